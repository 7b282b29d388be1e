// The wizard's banner as the screen of a real X server shows it: wholly
// inside the frame's client area, its sunken frame on all four sides, and
// the default picture inside while there is no ad.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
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
};

unsigned Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

TEST_F(WizardBannerScreenTest, BannerAndItsFrameLieInsideTheClientArea) {
    Frame frame;
    ASSERT_TRUE(frame.Create(CVELTAutomatedUpdate::IDD, nullptr));
    frame.ShowWindow(SW_SHOW);
    frame.SetForegroundWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.GetWidget()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.HasBanner(); }, 20000));
    ASSERT_NE(frame.shownBanner, nullptr);

    RECT client{}, banner{};
    frame.GetClientRect(&client);
    frame.shownBanner->GetWindowRect(&banner);
    frame.ScreenToClient(&banner);
    EXPECT_GE(banner.left, client.left);
    EXPECT_GE(banner.top, client.top);
    EXPECT_LE(banner.right, client.right);
    EXPECT_LE(banner.bottom, client.bottom);

    // The frame's client area as the server's screen shows it.
    POINT origin{0, 0};
    frame.ClientToScreen(&origin);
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
        shot = QGuiApplication::primaryScreen()->grabWindow(0, origin.x, origin.y, client.right, client.bottom).toImage();
        for (const Edge& e : edges)
            if ((shot.pixel(e.x, e.y) & 0xFFFFFFu) != Rgb(e.colour)) return false;
        // The default picture inside the frame: the header is never blank.
        long same = 0;
        for (int y = 0; y < header.height(); ++y)
            for (int x = 0; x < header.width(); ++x)
                same += (shot.pixel(L + 2 + x, T + 2 + y) & 0xFFFFFFu) == (header.pixel(x, y) & 0xFFFFFFu);
        return same > header.width() * header.height() * 99 / 100;
    };
    EXPECT_TRUE(QTest::qWaitFor(framed, 20000));
    for (const Edge& e : edges)
        EXPECT_EQ(shot.pixel(e.x, e.y) & 0xFFFFFFu, Rgb(e.colour)) << e.what << " at " << e.x << "," << e.y;
    frame.DestroyWindow();
}

}  // namespace
