// Windows of the framework's own, painted through WM_PAINT: creation with
// WM_CREATE, the paint bracket and its update rectangle, invalidation with
// and without erasing (also from another thread), window device contexts
// that read back what was drawn, and mouse messages.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <thread>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/paint_dc.h"
#include "platform/user/window_styles.h"
#include "platform/user/wnd.h"
#include "tests/support/ui_test.h"

namespace {

class WindowPaintTest : public velt::test::UiTest {};

class PaintedWnd : public CWnd {
public:
    struct Paint {
        RECT rect;
        BOOL erase;
    };
    std::vector<Paint> paints;
    std::vector<POINT> clicks;
    int createdWidth = 0;
    int createResult = 0;
    COLORREF colour = RGB(10, 20, 30);

    int OnCreate(LPCREATESTRUCTA cs) {
        createdWidth = cs->cx;
        return createResult;
    }
    void OnPaint() {
        CPaintDC dc(this);
        paints.push_back({dc.m_ps.rcPaint, dc.m_ps.fErase});
        // Everything asked for, though only the update rectangle gets it.
        RECT all{0, 0, 1000, 1000};
        CBrush brush(colour);
        dc.FillRect(&all, &brush);
    }
    LRESULT OnLButtonDown(WPARAM keys, LPARAM at) {
        clicks.push_back(POINT{LOWORD(static_cast<DWORD_PTR>(at)), HIWORD(static_cast<DWORD_PTR>(at))});
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaintedWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_MESSAGE(WM_LBUTTONDOWN, &PaintedWnd::OnLButtonDown)
END_MESSAGE_MAP()

// The window's pixels, through a window device context.
QImage ReadBack(CWnd& w, int width, int height) {
    CClientDC window(&w);
    CDC memory;
    memory.CreateCompatibleDC(&window);
    CBitmap copy;
    copy.CreateCompatibleBitmap(&window, width, height);
    CBitmap* old = memory.SelectObject(&copy);
    EXPECT_TRUE(memory.BitBlt(0, 0, width, height, &window, 0, 0, SRCCOPY));
    memory.SelectObject(old);
    return *velt::ui::BitmapImage(copy);
}

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(WindowPaintTest, PaintsWhatIsInvalidAndReadsItBack) {
    CWnd top;
    ASSERT_TRUE(top.Create(nullptr, "Rahmen", WS_OVERLAPPED, RECT{0, 0, 200, 120}, nullptr, 0));
    PaintedWnd child;
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 60}, &top, 77));
    EXPECT_EQ(child.createdWidth, 100);
    EXPECT_EQ(child.GetDlgCtrlID(), 77);
    EXPECT_EQ(child.GetParent(), &top);
    RECT client;
    child.GetClientRect(&client);
    EXPECT_TRUE(Same(client, RECT{0, 0, 100, 50}));

    top.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !child.paints.empty(); }, 10000));
    EXPECT_TRUE(Same(child.paints[0].rect, RECT{0, 0, 100, 50}));
    EXPECT_TRUE(child.paints[0].erase);  // a new window's background was never drawn
    QImage first = ReadBack(child, 100, 50);
    EXPECT_EQ(first.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(first.pixel(99, 49), qRgb(10, 20, 30));

    // A part, without erasing: only that part is painted.
    child.colour = RGB(200, 0, 0);
    size_t before = child.paints.size();
    RECT part{5, 5, 15, 25};
    ASSERT_TRUE(InvalidateRect(child.GetSafeHwnd(), &part, FALSE));
    ASSERT_TRUE(QTest::qWaitFor([&] { return child.paints.size() > before; }, 10000));
    EXPECT_TRUE(Same(child.paints.back().rect, part));
    EXPECT_FALSE(child.paints.back().erase);
    QImage second = ReadBack(child, 100, 50);
    EXPECT_EQ(second.pixel(5, 5), qRgb(200, 0, 0));
    EXPECT_EQ(second.pixel(14, 24), qRgb(200, 0, 0));
    EXPECT_EQ(second.pixel(15, 24), qRgb(10, 20, 30));
    EXPECT_EQ(second.pixel(14, 25), qRgb(10, 20, 30));

    // From another thread, with erasing: the whole window at the next turn.
    child.colour = RGB(0, 0, 255);
    before = child.paints.size();
    std::thread job([&] { child.Invalidate(TRUE); });
    job.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return child.paints.size() > before; }, 10000));
    EXPECT_TRUE(Same(child.paints.back().rect, RECT{0, 0, 100, 50}));
    EXPECT_TRUE(child.paints.back().erase);
    EXPECT_EQ(ReadBack(child, 100, 50).pixel(50, 40), qRgb(0, 0, 255));

    // Drawing outside WM_PAINT stays in the window and reaches the screen.
    {
        CClientDC dc(&child);
        CBrush green(RGB(0, 160, 0));
        RECT r{90, 40, 100, 50};
        dc.FillRect(&r, &green);
    }
    EXPECT_EQ(ReadBack(child, 100, 50).pixel(95, 45), qRgb(0, 160, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return child.GetWidget()->grab().toImage().pixel(95, 45) == qRgb(0, 160, 0); },
                                10000));
    EXPECT_EQ(child.GetWidget()->grab().toImage().pixel(5, 5), qRgb(0, 0, 255));

    // The mouse: WM_LBUTTONDOWN with the client position.
    QTest::mouseClick(child.GetWidget(), Qt::LeftButton, {}, QPoint(33, 22));
    ASSERT_EQ(child.clicks.size(), 1u);
    EXPECT_EQ(child.clicks[0].x, 33);
    EXPECT_EQ(child.clicks[0].y, 22);

    child.DestroyWindow();
    EXPECT_FALSE(InvalidateRect(child.GetSafeHwnd(), nullptr, TRUE));
    EXPECT_EQ(GetDC(nullptr), nullptr);
    top.DestroyWindow();
}

TEST_F(WindowPaintTest, CreateFailsWhenWmCreateRefuses) {
    CWnd top;
    ASSERT_TRUE(top.Create(nullptr, nullptr, 0, RECT{0, 0, 50, 50}, nullptr, 0));
    PaintedWnd child;
    child.createResult = -1;
    EXPECT_FALSE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, &top, 1));
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
    EXPECT_EQ(child.GetWidget(), nullptr);
    PaintedWnd orphan;
    EXPECT_FALSE(orphan.Create(nullptr, nullptr, WS_CHILD, RECT{0, 0, 10, 10}, nullptr, 1));
    top.DestroyWindow();
}

}  // namespace
