// The popup text window: its placement at the screen's edges, its colours
// and font from the system, and its painting.
#include "banner/popup_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "platform/system/clock.h"
#include "platform/user/application.h"
#include "platform/gdi/gdi.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window_styles.h"
#include "platform/user/window_surface.h"
#include "tests/banner/banner_fixture.h"
#include "tests/support/xvfb.h"

namespace {

// Gives each test a visible owner window of 200 by 100 pixels and a popup that has its text but is
// not yet shown. The tests call Show themselves, with or without an anchor point.
class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(velt::ui::EnsureApplication(), nullptr);
        owner_ = std::make_unique<CWnd>();
        RECT r{50, 50, 250, 150};
        ASSERT_TRUE(owner_->Create(nullptr, "Owner", WS_POPUP | WS_VISIBLE, r, nullptr, 0));
        popup_ = std::make_unique<CPopupCtrl>();  // after the application: it reads the system font
        ASSERT_TRUE(popup_->Create(owner_.get()));
        popup_->SetText("Jetzt im Shop");
    }
    void TearDown() override {
        // The popup goes before the window that owns it. The members are declared in the matching
        // order, so the popup object is also destroyed first.
        popup_->DestroyWindow();
        owner_->DestroyWindow();
    }
    std::unique_ptr<CWnd> owner_;
    std::unique_ptr<CPopupCtrl> popup_;
};

TEST_F(PopupTest, PlacementAtTheScreenEdges) {
    const LONG sw = GetSystemMetrics(SM_CXFULLSCREEN), sh = GetSystemMetrics(SM_CYFULLSCREEN);
    // The popup's distance below the pointer: two thirds of the cursor's height, rounded down. A
    // cursor of 32 pixels gives 64 / 3 = 21.
    const LONG below = 2 * GetSystemMetrics(SM_CYCURSOR) / 3;
    // Shown once without an anchor, just to learn its size. A client rectangle starts at 0, so
    // right and bottom are the width and height that the table below is built from.
    popup_->Show(true, nullptr);
    RECT r{};
    popup_->GetClientRect(&r);
    const LONG w = r.right, h = r.bottom;
    ASSERT_GT(w, 6);
    ASSERT_GT(h, 2);
    struct Case {
        const char* what;
        POINT anchor;
        POINT place;
    };
    // The popup hangs below the pointer unless its bottom would pass the screen's; then its bottom
    // edge sits at the pointer's height. Sideways it is only pushed back: an anchor at sw - 3
    // gives left = sw - w. In the last row the bottom is exactly sh, which still counts as
    // fitting.
    const Case cases[] = {
        {"middle", {100, 100}, {100, 100 + below}},
        {"near the bottom: above the pointer", {100, sh - 5}, {100, sh - 5 - h}},
        {"near the right: right edge on the screen's", {sw - 3, 100}, {sw - w, 100 + below}},
        {"bottom right corner", {sw - 1, sh - 1}, {sw - w, sh - 1 - h}},
        {"exactly fits below", {100, sh - h - below}, {100, sh - h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        popup_->Show(true, &c.anchor);
        RECT at{};
        popup_->GetWindowRect(&at);
        EXPECT_EQ(at.left, c.place.x);
        EXPECT_EQ(at.top, c.place.y);
        // The window is as large as the client area measured before: moving it does not change the
        // size, and the frame is drawn inside the client area.
        EXPECT_EQ(at.right - at.left, w);
        EXPECT_EQ(at.bottom - at.top, h);
    }
}

TEST_F(PopupTest, SizeColoursFontAndPainting) {
    EXPECT_EQ(popup_->TextColour(), GetSysColor(COLOR_INFOTEXT));
    EXPECT_EQ(popup_->BackColour(), GetSysColor(COLOR_INFOBK));
    EXPECT_EQ(popup_->FrameColour(), RGB(0, 0, 0));
    EXPECT_TRUE(popup_->SizeFromSystem());
    EXPECT_TRUE(popup_->FaceFromSystem());
    EXPECT_GT(popup_->FontSize(), 0);
    // Both calls pass the same frame colour; it counts only beside a back colour of the caller's
    // own.
    popup_->SetColors(POPUP_NO_CHANGE, RGB(1, 2, 3), RGB(9, 9, 9));
    EXPECT_EQ(popup_->BackColour(), RGB(1, 2, 3));
    EXPECT_EQ(popup_->FrameColour(), RGB(9, 9, 9));
    popup_->SetColors(POPUP_NO_CHANGE, POPUP_SYSTEM_COLOUR, RGB(9, 9, 9));
    EXPECT_EQ(popup_->FrameColour(), RGB(0, 0, 0));  // the system's back colour brings a black frame
    // Size and face are tracked apart: an own size with the face kept ends only the size's tie to
    // the system.
    popup_->SetFont(120, POPUP_KEEP_FACE);
    EXPECT_FALSE(popup_->SizeFromSystem());
    EXPECT_TRUE(popup_->FaceFromSystem());
    popup_->SetFont(POPUP_SYSTEM_SIZE, POPUP_DEFAULT_FACE);

    POINT at{120, 120};
    popup_->Show(true, &at);
    EXPECT_TRUE(popup_->IsWindowVisible());
    // Shown without taking the activation from its owner.
    EXPECT_EQ(popup_->GetWidget()->isActiveWindow(), false);
    RECT r{};
    popup_->GetClientRect(&r);
    auto* surface = velt::ui::SurfaceOf(popup_->GetSafeHwnd());
    ASSERT_NE(surface, nullptr);
    // Painting comes through the event loop, so the test pumps until it has happened. The pixel
    // lies just inside the one-pixel frame at the lower left, clear of the text; the mask drops
    // the alpha byte.
    ASSERT_TRUE(velt::test::PumpUntil([&] {
        return (static_cast<unsigned>(surface->Pixels().pixel(1, r.bottom - 2)) & 0xFFFFFF) == 0xFFFFE1u;
    }));
    EXPECT_EQ(static_cast<unsigned>(surface->Pixels().pixel(0, 0)) & 0xFFFFFF, 0u);  // the frame
    // A longer text while shown: resized in place.
    std::string longer = "Ein viel längerer Text für das Fenster";
    // The width must grow without a new Show, and the left edge must stay at the anchor's 120.
    popup_->SetText(longer);
    RECT wider{};
    popup_->GetClientRect(&wider);
    EXPECT_GT(wider.right, r.right);
    RECT place{};
    popup_->GetWindowRect(&place);
    EXPECT_EQ(place.left, 120);
    popup_->Show(false);
    EXPECT_FALSE(popup_->IsWindowVisible());
}

// On a real X server: what the screen shows where the popup is, read back
// from the server, not from the window's own pixels.
class PopupOnScreenTest : public velt::test::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        // A fatal failure inside the base class's SetUp returns only from that function, so it
        // must be asked for here before an application is started on the display.
        if (HasFatalFailure()) return;
        // Qt chooses its platform when the application is constructed, so the variable has to be
        // set first.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        ASSERT_NE(velt::ui::EnsureApplication(), nullptr);
    }
    void TearDown() override {
        // The application is a client of the X server and goes before the base class's TearDown.
        // Setting the platform back lets a later application start off-screen again.
        velt::ui::DestroyApplication();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        XvfbTest::TearDown();
    }
};

// Whether the screen, read back from the server's root window, shows the
// popup: mostly its background inside the frame, and some dark text.
bool ScreenShowsPopup(const CPopupCtrl& popup, std::string* detail) {
    RECT place{};
    popup.GetWindowRect(&place);
    const int w = place.right - place.left, h = place.bottom - place.top;
    const COLORREF backRef = popup.BackColour();
    const unsigned backRgb = (GetRValue(backRef) << 16) | (GetGValue(backRef) << 8) | GetBValue(backRef);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || w <= 8 || h <= 4) return false;
    QImage shot = screen->grabWindow(0, place.left, place.top, w, h).toImage();
    if (shot.width() < w || shot.height() < h) return false;
    int backPixels = 0, textPixels = 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            unsigned p = shot.pixel(x, y) & 0xFFFFFF;
            if (p == backRgb) ++backPixels;
            else if (qGray(p) < 128) ++textPixels;
        }
    *detail = "background pixels " + std::to_string(backPixels) + ", text pixels " + std::to_string(textPixels) +
              " of " + std::to_string(w) + "x" + std::to_string(h);
    return backPixels > (w - 2) * (h - 2) / 2 && textPixels > 10;
}

TEST_F(PopupOnScreenTest, ScreenShowsTheBackgroundAndTheText) {
    CWnd owner;
    RECT r{20, 20, 220, 120};
    ASSERT_TRUE(owner.Create(nullptr, "Owner", WS_POPUP | WS_VISIBLE, r, nullptr, 0));
    CPopupCtrl popup;
    ASSERT_TRUE(popup.Create(&owner));
    popup.SetText("Jetzt im Shop");
    POINT at{300, 300};
    popup.Show(true, &at);
    std::string detail;
    EXPECT_TRUE(velt::test::PumpUntil([&] { return ScreenShowsPopup(popup, &detail); }, 20000)) << detail;
    popup.DestroyWindow();
    owner.DestroyWindow();
}

// The real banner in a window on a real X server, with the real pointer.
using BannerOnScreenTest = velt::test::BannerOnScreenFixture;

TEST_F(BannerOnScreenTest, PopupUnderTheRestingPointerStaysOverTheBannerAndGoesWithIt) {
    std::string bmp = Picture("ad_welcome.bmp");
    ServeFile("ads/ad_welcome.bmp", bmp);
    ServeList("[AdList]\nFile00=ad_welcome.bmp\nSrcPath00=" + Url("/ads") + "\nSize00=" +
              std::to_string(bmp.size()) + "\nVisibleTime00=60000\nPopupText00=Willkommen im Shop\n");
    CAdBanner& b = StartBanner();
    ASSERT_TRUE(velt::test::PumpUntil([&] {
        return b.GetState() == AdBannerState::ShowingAds && b.GetCurrentIndex() == 0 && !b.IsImageFetchPending();
    }));
    RECT banner{};
    b.GetWindowRect(&banner);
    // The pointer rests on the banner, high enough for the popup below it to
    // lie over the banner too.
    QCursor::setPos(banner.left + 150, banner.top + 15);
    ASSERT_TRUE(velt::test::PumpUntil([&] { return b.IsPopupShown(); }));
    CPopupCtrl* popup = b.Popup();
    ASSERT_NE(popup, nullptr);
    RECT place{};
    popup->GetWindowRect(&place);
    EXPECT_GT(place.top, banner.top);
    EXPECT_LT(place.bottom, banner.bottom);
    std::string detail;
    EXPECT_TRUE(velt::test::PumpUntil([&] { return ScreenShowsPopup(*popup, &detail); })) << detail;

    // Shown without taking the activation: it stays over a run of the
    // banner's ticks while the pointer rests.
    EXPECT_EQ(GetForegroundWindow(), frame_->GetSafeHwnd());
    const DWORD since = GetTickCount();
    bool hidden = false;
    velt::test::PumpUntil([&] {
        hidden = hidden || !b.IsPopupShown() || !popup->IsWindowVisible();
        return hidden || GetTickCount() - since >= 1000;
    });
    EXPECT_FALSE(hidden);
    EXPECT_EQ(GetForegroundWindow(), frame_->GetSafeHwnd());

    // Away from the program's windows altogether: the popup goes.
    QCursor::setPos(5, 5);
    EXPECT_TRUE(velt::test::PumpUntil([&] { return !b.IsPopupShown() && !popup->IsWindowVisible(); }));
}

}  // namespace
