// The banner's painting on a real window of the framework, checked on the
// window's pixels: the frame styles (the sunken width-2 frame row by row),
// the default picture, pictures smaller and larger than the area with
// sampled and solid backgrounds, the picture formats by extension, and
// the use records and deletions of the cached files.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "banner/ad_painting.h"
#include "image/image.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/paint_dc.h"
#include "platform/user/window_styles.h"
#include "platform/user/wnd.h"
#include "resources/resource.h"
#include "tests/support/ui_test.h"
#include "tests/support/temp_root.h"

namespace {

// A banner-like window: its painting state, the ad's background, and the
// use records (the image cache's part, a double here).
class TestBanner : public CWnd, public CAdPaintSite {
public:
    AdPaintState state;
    AdBackground background;
    bool showingAds = false;
    std::vector<std::string> used;
    int paints = 0;

    void DrawFrame(CDC* dc, const RECT* rect) override { DrawAdFrame(dc, rect, state.frame, this); }
    void RecordImageUse(const std::string& path) override { used.push_back(path); }

    void OnPaint() {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        if (showingAds)
            PaintAd(&dc, client, state, background, *this);
        else
            PaintDefault(&dc, client, state, *this);
        ++paints;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestBanner, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

constexpr COLORREF kSentinel = RGB(1, 2, 3);
constexpr COLORREF kBackground = RGB(0, 0, 200);

class AdPaintingTest : public velt::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(top_.Create(nullptr, nullptr, 0, RECT{0, 0, 600, 200}, nullptr, 0));
        banner_.state.defaultBackground = kBackground;
    }
    void TearDown() override {
        banner_.DestroyWindow();
        top_.DestroyWindow();
        UiTest::TearDown();
    }

    // The banner at that size, shown, then painted over the sentinel colour
    // so that pixels no drawing touches show as such.
    void Show(int width, int height) {
        ASSERT_TRUE(banner_.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{4, 4, 4 + width, 4 + height}, &top_, 0));
        top_.ShowWindow(SW_SHOW);
        ASSERT_TRUE(QTest::qWaitFor([&] { return banner_.paints > 0; }, 10000));
        Repaint();
    }
    void Repaint() {
        {
            CClientDC dc(&banner_);
            CBrush sentinel(kSentinel);
            RECT all{0, 0, 1000, 1000};
            dc.FillRect(&all, &sentinel);
        }
        int before = banner_.paints;
        banner_.Invalidate(FALSE);
        ASSERT_TRUE(QTest::qWaitFor([&] { return banner_.paints > before; }, 10000));
        RECT client;
        banner_.GetClientRect(&client);
        CClientDC window(&banner_);
        CDC memory;
        memory.CreateCompatibleDC(&window);
        CBitmap copy;
        copy.CreateCompatibleBitmap(&window, client.right, client.bottom);
        CBitmap* old = memory.SelectObject(&copy);
        memory.BitBlt(0, 0, client.right, client.bottom, &window, 0, 0, SRCCOPY);
        memory.SelectObject(old);
        shown_ = *velt::ui::BitmapImage(copy);
    }
    QRgb At(int x, int y) const { return shown_.pixel(x, y) & 0xFFFFFF; }
    // H highlight, S shadow, L 3D light, D 3D dark shadow, B background,
    // ? untouched; any other colour as '*'.
    char Kind(int x, int y) const {
        QRgb p = At(x, y);
        auto is = [&](COLORREF c) { return p == (qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF); };
        if (is(GetSysColor(COLOR_BTNHIGHLIGHT))) return 'H';
        if (is(GetSysColor(COLOR_BTNSHADOW))) return 'S';
        if (is(GetSysColor(COLOR_3DLIGHT))) return 'L';
        if (is(GetSysColor(COLOR_3DDKSHADOW))) return 'D';
        if (is(kBackground)) return 'B';
        if (is(kSentinel)) return '?';
        return '*';
    }
    std::string Row(int y) const {
        std::string s;
        for (int x = 0; x < shown_.width(); ++x) s += Kind(x, y);
        return s;
    }
    std::string Column(int x) const {
        std::string s;
        for (int y = 0; y < shown_.height(); ++y) s += Kind(x, y);
        return s;
    }

    CWnd top_;
    TestBanner banner_;
    QImage shown_;
};

// Index i of the test pictures' palette, and its colour.
QRgb PictureColour(int index) { return qRgb(index, 255 - index, (index * 7) % 256); }
int PictureIndex(int x, int y) { return (x + 16 * y) % 256; }

// An 8-bit picture with those colours, x and y counted from the top left.
void WritePicture(const std::string& winPath, int w, int h) {
    CImage image;
    ASSERT_TRUE(image.Create(w, h, 8, -1));
    std::vector<BYTE> triples;
    for (int i = 0; i < 256; ++i) {
        QRgb c = PictureColour(i);
        triples.insert(triples.end(), {static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qBlue(c))});
    }
    ASSERT_TRUE(image.SetPaletteFromTriples(256, triples.data()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.SetPixelIndex(x, h - 1 - y, PictureIndex(x, y));
    ASSERT_TRUE(image.GetBody()->Save(winPath));
}

TEST_F(AdPaintingTest, SunkenFrameOfWidthTwo) {
    SetAdFrame(banner_.state.frame, AD_FRAME_SUNKEN, 2, CLR_NONE, nullptr);
    Show(100, 50);
    EXPECT_EQ(Row(0), std::string(98, 'S') + "HH");
    EXPECT_EQ(Row(1), "S" + std::string(96, 'D') + "?LH");
    EXPECT_EQ(Row(25), "SD" + std::string(96, 'B') + "LH");
    EXPECT_EQ(Row(47), "S?" + std::string(96, 'B') + "LH");
    EXPECT_EQ(Row(48), "H" + std::string(97, 'L') + "HH");
    EXPECT_EQ(Row(49), std::string(99, 'H') + "?");
    EXPECT_EQ(Column(0), std::string(48, 'S') + "HH");
    EXPECT_EQ(Column(1), "S" + std::string(46, 'D') + "?LH");
}

TEST_F(AdPaintingTest, FrameStyles) {
    struct Probe {
        int x, y;
        char kind;
    };
    struct Case {
        int style, width;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // Etched: shadow outside, highlight inside at the top and left;
        // the other way round at the bottom and right. Always 2 wide.
        {AD_FRAME_ETCHED, 5, {{10, 0, 'S'}, {10, 1, 'H'}, {10, 2, 'B'}, {10, 8, 'S'}, {10, 9, 'H'}, {0, 5, 'S'}, {1, 5, 'H'}, {18, 5, 'S'}, {19, 5, 'H'}}},
        // Raised: the outermost ring in light and dark shadow, the next in
        // highlight and shadow.
        {AD_FRAME_RAISED, 2, {{10, 0, 'L'}, {10, 1, 'H'}, {10, 8, 'S'}, {10, 9, 'D'}, {0, 5, 'L'}, {1, 5, 'H'}, {18, 5, 'S'}, {19, 5, 'D'}, {2, 5, 'B'}}},
        {AD_FRAME_RAISED, 1, {{10, 0, 'H'}, {10, 9, 'S'}, {0, 5, 'H'}, {19, 5, 'S'}, {1, 5, 'B'}}},
        {AD_FRAME_NONE, 3, {{0, 0, 'B'}, {19, 9, 'B'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        SetAdFrame(banner_.state.frame, c.style, c.width, CLR_NONE, nullptr);
        if (!banner_.GetSafeHwnd()) Show(20, 10);
        else Repaint();
        for (const Probe& p : c.probes) EXPECT_EQ(Kind(p.x, p.y), p.kind) << p.x << "," << p.y;
    }
    // Flat, 3 wide, in the frame colour.
    SetAdFrame(banner_.state.frame, AD_FRAME_FLAT, 3, RGB(250, 0, 0), nullptr);
    Repaint();
    for (int x : {0, 1, 2, 17, 18, 19}) EXPECT_EQ(At(x, 5), qRgb(250, 0, 0) & 0xFFFFFF) << x;
    EXPECT_EQ(Kind(3, 5), 'B');
    // The callback draws instead.
    static CWnd* seen = nullptr;
    SetAdFrame(banner_.state.frame, AD_FRAME_CALLBACK, 1, CLR_NONE, [](CDC* dc, CWnd* banner) {
        seen = banner;
        CBrush green(RGB(0, 150, 0));
        RECT r{0, 0, 2, 2};
        dc->FillRect(&r, &green);
    });
    Repaint();
    EXPECT_EQ(seen, &banner_);
    EXPECT_EQ(At(0, 0), qRgb(0, 150, 0) & 0xFFFFFF);
    EXPECT_EQ(banner_.state.frame.colour, RGB(250, 0, 0));  // -1 keeps the colour
}

TEST_F(AdPaintingTest, SetFrameWidths) {
    struct {
        int style, width, want;
    } cases[] = {{AD_FRAME_ETCHED, 5, 2}, {AD_FRAME_ETCHED, 0, 2}, {AD_FRAME_NONE, 7, 0},
                 {AD_FRAME_SUNKEN, 3, 3}, {AD_FRAME_FLAT, 1, 1},   {AD_FRAME_CALLBACK, 4, 4}};
    for (const auto& c : cases) {
        AdFrame frame;
        SetAdFrame(frame, c.style, c.width, RGB(1, 1, 1), nullptr);
        EXPECT_EQ(frame.width, c.want) << c.style;
        EXPECT_EQ(frame.style, c.style);
        EXPECT_EQ(frame.colour, RGB(1, 1, 1));
    }
}

TEST_F(AdPaintingTest, DefaultPictureAndIdle) {
    SetAdFrame(banner_.state.frame, AD_FRAME_SUNKEN, 2, CLR_NONE, nullptr);
    banner_.state.defaultBitmapId = IDB_HEADER;
    banner_.state.idle = true;
    Show(300, 40);
    // Idle: the background and the frame only.
    EXPECT_EQ(Kind(100, 20), 'B');
    banner_.state.idle = false;
    Repaint();
    QImage header = velt::ui::BitmapResourceImage(IDB_HEADER);
    ASSERT_FALSE(header.isNull());
    int wrong = 0;
    // Cut to the inner area: 296 x 36 of the header picture at (2, 2).
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 296; ++x) wrong += At(2 + x, 2 + y) != (header.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Kind(299, 39), '?');  // the one corner no line reaches
    // A bitmap that cannot be loaded leaves the background.
    banner_.state.defaultBitmapId = 4711;
    Repaint();
    EXPECT_EQ(Kind(100, 20), 'B');
}

TEST_F(AdPaintingTest, SmallPictureWithTheLowerRightBlockAsBackground) {
    WritePicture("C:\\AD.BMP", 10, 6);
    banner_.showingAds = true;
    banner_.state.currentImagePath = "C:\\AD.BMP";  // capitals: still a BMP
    banner_.background = AdBackground{CLR_NONE, AD_SAMPLE_LOWER_RIGHT, AD_SAMPLE_LOWER_RIGHT, 4};
    Show(30, 20);
    ASSERT_NE(banner_.state.loadedImage, nullptr);
    int wrong = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            QRgb want = x < 10 && y < 6 ? PictureColour(PictureIndex(x, y))
                                        // The 4 x 4 block at (6, 2), tiled over an 8 x 8 brush from the origin.
                                        : PictureColour(PictureIndex(6 + x % 4, 2 + y % 4));
            wrong += At(x, y) != (want & 0xFFFFFF);
        }
    }
    EXPECT_EQ(wrong, 0);
    // Loaded once and recorded once, however often it is painted.
    Repaint();
    ASSERT_EQ(banner_.used.size(), 1u);
    EXPECT_EQ(banner_.used[0], "C:\\AD.BMP");

    // A sample at an offset, block 2; then a solid colour, then the default.
    banner_.background = AdBackground{CLR_NONE, 3, 1, 2};
    Repaint();
    EXPECT_EQ(At(12, 0), PictureColour(PictureIndex(3 + 12 % 2, 1 + 0)) & 0xFFFFFF);
    EXPECT_EQ(At(5, 11), PictureColour(PictureIndex(3 + 5 % 2, 1 + 11 % 2)) & 0xFFFFFF);
    banner_.background = AdBackground{RGB(0, 99, 0), AD_SAMPLE_NONE, AD_SAMPLE_NONE, 1};
    Repaint();
    EXPECT_EQ(At(29, 19), qRgb(0, 99, 0) & 0xFFFFFF);
    EXPECT_EQ(At(0, 7), qRgb(0, 99, 0) & 0xFFFFFF);
    banner_.background = AdBackground{CLR_NONE, 10, AD_SAMPLE_NONE, 1};  // "(10": a solid colour
    Repaint();
    EXPECT_EQ(Kind(29, 19), 'B');
    EXPECT_EQ(banner_.used.size(), 1u);
}

TEST_F(AdPaintingTest, LargerPictureIsCutAndNothingFilled) {
    WritePicture("C:\\big.bmp", 40, 30);
    SetAdFrame(banner_.state.frame, AD_FRAME_SUNKEN, 2, CLR_NONE, nullptr);
    banner_.showingAds = true;
    banner_.state.currentImagePath = "C:\\big.bmp";
    banner_.background = AdBackground{RGB(0, 99, 0), AD_SAMPLE_NONE, AD_SAMPLE_NONE, 1};
    Show(30, 20);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 26; ++x) wrong += At(2 + x, 2 + y) != (PictureColour(PictureIndex(x, y)) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Row(19), std::string(29, 'H') + "?");
}

TEST_F(AdPaintingTest, FilesThatGiveNoPictureAreDeleted) {
    WritePicture("C:\\ok.bmp", 4, 4);
    std::filesystem::copy_file(std::string(VELT_PICTURES) + "/baseline.jpg", velt::test::HostC("ad.jpeg"));
    std::filesystem::copy_file(std::string(VELT_PICTURES) + "/bad_header.jpg", velt::test::HostC("bad.jpg"));
    velt::test::WriteHostFile(velt::test::HostC("ad.gif"), "GIF89a....");
    velt::test::WriteHostFile(velt::test::HostC("ad.png"), "\x89PNG....");
    velt::test::WriteHostFile(velt::test::HostC("ad.txt"), "text");
    velt::test::WriteHostFile(velt::test::HostC("noext"), "BM");
    banner_.showingAds = true;
    banner_.state.showDefaultPicture = true;
    banner_.state.idle = false;
    banner_.state.defaultBitmapId = IDB_HEADER;
    Show(60, 20);
    struct {
        const char* win;
        const char* host;
        bool shown;
    } cases[] = {{"C:\\ad.jpeg", "ad.jpeg", true}, {"C:\\ok.bmp", "ok.bmp", true},  {"C:\\bad.jpg", "bad.jpg", false},
                 {"C:\\ad.gif", "ad.gif", false},  {"C:\\ad.png", "ad.png", false}, {"C:\\ad.txt", "ad.txt", false},
                 {"C:\\noext", "noext", false},    {"C:\\gone.jpg", "gone.jpg", false}};
    QImage header = velt::ui::BitmapResourceImage(IDB_HEADER);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.win);
        banner_.used.clear();
        banner_.state.currentImagePath = c.win;
        Repaint();
        EXPECT_EQ(banner_.state.loadedImage != nullptr, c.shown);
        EXPECT_EQ(banner_.used.size(), c.shown ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(velt::test::HostC(c.host)), c.shown);
        EXPECT_EQ(banner_.state.loadedImagePath, c.win);
        if (!c.shown) {
            EXPECT_EQ(At(10, 10), header.pixel(10, 10) & 0xFFFFFF);  // the default picture
        }
    }
    // Without the default picture the area keeps what was there.
    banner_.state.showDefaultPicture = false;
    banner_.state.currentImagePath = "C:\\gone2.jpg";
    Repaint();
    EXPECT_EQ(Kind(10, 10), '?');
}

}  // namespace
