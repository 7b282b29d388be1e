// The wizard's banner as the screen of a real X server shows it: wholly
// inside the frame's client area, its sunken frame on all four sides, and
// the default picture inside while there is no ad, out to its right end.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "app/automated_update.h"
#include "common/settings.h"
#include "platform/registry/registry.h"
#include "platform/user/application.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_objects.h"
#include "resources/resource.h"
#include "tests/support/xvfb.h"

namespace {

// The real frame with the real banner, which it keeps a look at.
class Frame : public CVELTAutomatedUpdate {
public:
    CWnd* shownBanner = nullptr;

protected:
    std::unique_ptr<CWnd> MakeBanner(const RECT& place) override {
        auto banner = CVELTAutomatedUpdate::MakeBanner(place);
        shownBanner = banner.get();
        return banner;
    }
};

class WizardBannerScreenTest : public velt::test::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (HasFatalFailure()) return;
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        ASSERT_NE(velt::ui::EnsureApplication(), nullptr);
        // No ad server: the banner shows its default picture.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "AdServerHost", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
        RegCloseKey(key);
    }
    void TearDown() override {
        velt::ui::DestroyApplication();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        XvfbTest::TearDown();
    }

    // Shows the frame and waits for its banner; the banner's rectangle in
    // the frame's client coordinates.
    void ShowWithBanner(Frame& frame, RECT* client, RECT* banner) {
        ASSERT_TRUE(frame.Create(CVELTAutomatedUpdate::IDD, nullptr));
        frame.ShowWindow(SW_SHOW);
        frame.SetForegroundWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.GetWidget()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame.HasBanner(); }, 20000));
        ASSERT_NE(frame.shownBanner, nullptr);
        frame.GetClientRect(client);
        frame.shownBanner->GetWindowRect(banner);
        frame.ScreenToClient(banner);
    }

    // The frame's client area as the server's screen shows it.
    static QImage ScreenOfClient(CWnd& frame, const RECT& client) {
        POINT origin{0, 0};
        frame.ClientToScreen(&origin);
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x, origin.y, client.right, client.bottom)
            .toImage();
    }
};

unsigned Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

TEST_F(WizardBannerScreenTest, BannerAndItsFrameLieInsideTheClientArea) {
    Frame frame;
    RECT client{}, banner{};
    ShowWithBanner(frame, &client, &banner);
    if (HasFatalFailure()) return;
    EXPECT_GE(banner.left, client.left);
    EXPECT_GE(banner.top, client.top);
    EXPECT_LE(banner.right, client.right);
    EXPECT_LE(banner.bottom, client.bottom);

    const QImage header = velt::ui::BitmapResourceImage(IDB_HEADER);
    const int L = banner.left, T = banner.top, R = banner.right - 1, B = banner.bottom - 1;
    const int midX = (L + R) / 2, midY = (T + B) / 2;
    struct Edge {
        const char* what;
        int x, y;
        COLORREF colour;
    };
    // The sunken frame of width 2: shadow and dark shadow at the top and
    // left, highlight and light at the bottom and right.
    const Edge edges[] = {
        {"outer top", midX, T, GetSysColor(COLOR_BTNSHADOW)},
        {"inner top", midX, T + 1, GetSysColor(COLOR_3DDKSHADOW)},
        {"outer left", L, midY, GetSysColor(COLOR_BTNSHADOW)},
        {"inner left", L + 1, midY, GetSysColor(COLOR_3DDKSHADOW)},
        {"outer bottom", midX, B, GetSysColor(COLOR_BTNHIGHLIGHT)},
        {"inner bottom", midX, B - 1, GetSysColor(COLOR_3DLIGHT)},
        {"outer right", R, midY, GetSysColor(COLOR_BTNHIGHLIGHT)},
        {"inner right", R - 1, midY, GetSysColor(COLOR_3DLIGHT)},
    };
    QImage shot;
    auto framed = [&] {
        shot = ScreenOfClient(frame, client);
        for (const Edge& e : edges)
            if ((shot.pixel(e.x, e.y) & 0xFFFFFFu) != Rgb(e.colour)) return false;
        // The default picture inside the frame: the header is never blank.
        const int w = std::min(header.width(), R - L - 3), h = std::min(header.height(), B - T - 3);
        long same = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                same += (shot.pixel(L + 2 + x, T + 2 + y) & 0xFFFFFFu) == (header.pixel(x, y) & 0xFFFFFFu);
        return same > long{w} * h * 99 / 100;
    };
    EXPECT_TRUE(QTest::qWaitFor(framed, 20000));
    for (const Edge& e : edges)
        EXPECT_EQ(shot.pixel(e.x, e.y) & 0xFFFFFFu, Rgb(e.colour)) << e.what << " at " << e.x << "," << e.y;
    frame.DestroyWindow();
}

// Offline, the banner shows the header picture across its whole inner
// area: its last columns are the picture's, not a strip of background.
TEST_F(WizardBannerScreenTest, HeaderPictureReachesTheBannersRightEnd) {
    Frame frame;
    RECT client{}, banner{};
    ShowWithBanner(frame, &client, &banner);
    if (HasFatalFailure()) return;
    const QImage header = velt::ui::BitmapResourceImage(IDB_HEADER);
    // The inner area inside the frame of width 2.
    const int left = banner.left + 2, top = banner.top + 2;
    const int width = banner.right - banner.left - 4, height = banner.bottom - banner.top - 4;
    ASSERT_GE(header.height(), height);
    constexpr int kColumns = 24;
    QImage shot;
    int wrong = 0, background = 0;
    auto rightEndShown = [&] {
        shot = ScreenOfClient(frame, client);
        wrong = background = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = width - kColumns; x < width; ++x) {
                const unsigned got = shot.pixel(left + x, top + y) & 0xFFFFFFu;
                wrong += x >= header.width() || got != (header.pixel(x, y) & 0xFFFFFFu);
                background += got == 0xFFFFFFu;
            }
        }
        return wrong == 0;
    };
    EXPECT_TRUE(QTest::qWaitFor(rightEndShown, 20000))
        << wrong << " of " << kColumns * height << " pixels of the right end differ from the header picture, "
        << background << " of them white (the header picture is " << header.width() << " wide, the banner's inner area "
        << width << ")";
    frame.DestroyWindow();
}

}  // namespace
