// The popup text window: its placement at the screen's edges, its colours
// and font from the system, and its painting.
#include "banner/popup_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/application.h"
#include "platform/ui/gdi.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/window_styles.h"
#include "platform/ui/window_surface.h"
#include "tests/banner/banner_fixture.h"

namespace {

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
        popup_->DestroyWindow();
        owner_->DestroyWindow();
    }
    std::unique_ptr<CWnd> owner_;
    std::unique_ptr<CPopupCtrl> popup_;
};

TEST_F(PopupTest, PlacementAtTheScreenEdges) {
    const LONG sw = GetSystemMetrics(SM_CXFULLSCREEN), sh = GetSystemMetrics(SM_CYFULLSCREEN);
    const LONG below = 2 * GetSystemMetrics(SM_CYCURSOR) / 3;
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
    popup_->SetColors(POPUP_NO_CHANGE, RGB(1, 2, 3), RGB(9, 9, 9));
    EXPECT_EQ(popup_->BackColour(), RGB(1, 2, 3));
    EXPECT_EQ(popup_->FrameColour(), RGB(9, 9, 9));
    popup_->SetColors(POPUP_NO_CHANGE, POPUP_SYSTEM_COLOUR, RGB(9, 9, 9));
    EXPECT_EQ(popup_->FrameColour(), RGB(0, 0, 0));  // the system's back colour brings a black frame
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
    ASSERT_TRUE(velt::test::PumpUntil([&] {
        return (static_cast<unsigned>(surface->Pixels().pixel(1, r.bottom - 2)) & 0xFFFFFF) == 0xFFFFE1u;
    }));
    EXPECT_EQ(static_cast<unsigned>(surface->Pixels().pixel(0, 0)) & 0xFFFFFF, 0u);  // the frame
    // A longer text while shown: resized in place.
    std::string longer = "Ein viel längerer Text für das Fenster";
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

}  // namespace
