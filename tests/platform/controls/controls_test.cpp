// The common controls on the program's templates: list views with state
// images, hit tests and click notifications; animations; pictures;
// progress bars; WM_SHOWWINDOW and WM_SIZE.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <thread>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/controls/animate_ctrl.h"
#include "platform/controls/animation_widget.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_builder.h"
#include "platform/controls/image_list_data.h"
#include "platform/controls/list_ctrl.h"
#include "platform/controls/progress_ctrl.h"
#include "platform/controls/static_ctrl.h"
#include "resources/frame_layout.h"
#include "resources/resource.h"
#include "tests/support/ui_test.h"

namespace {

class ControlsTest : public velt::test::UiTest {};

// The found-products page as its class uses it: a tick per row that a
// click or a double-click on the row flips.
class CheckListDlg : public CDialog {
public:
    CListCtrl list;
    CImageList states;
    std::vector<std::string> calls;
    std::vector<bool> selected;

    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_PRODUCTS, list); }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        states.Create(IDB_CHECKBOXES, 16, 1, RGB(255, 0, 0));
        list.SetImageList(&states, LVSIL_STATE);
        RECT r;
        list.GetWindowRect(&r);
        int w = list.GetStringWidth("Zuletzt überprüft");
        list.InsertColumn(0, "Gefundene Produkte", LVCFMT_LEFT, (r.right - r.left) - w - 29);
        list.InsertColumn(1, "Zuletzt überprüft", LVCFMT_LEFT, w + 25);
        return TRUE;
    }
    void Toggle() {
        POINT p;
        GetCursorPos(&p);
        RECT r;
        list.GetWindowRect(&r);
        p.x -= r.left;
        p.y -= r.top;
        int row = list.HitTest(p);
        if (row < 0) return;
        selected[row] = !selected[row];
        list.SetItemState(row, INDEXTOSTATEIMAGEMASK(selected[row] ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
    void OnClick(NMHDR* h, LRESULT*) {
        calls.push_back("click:" + std::to_string(reinterpret_cast<NMITEMACTIVATE*>(h)->iItem));
        Toggle();
    }
    void OnDblClick(NMHDR* h, LRESULT*) {
        calls.push_back("dblclick:" + std::to_string(reinterpret_cast<NMITEMACTIVATE*>(h)->iItem));
        Toggle();
    }
    void OnShowWindow(BOOL show, UINT status) {
        calls.push_back(show ? "show" : "hide");
        CDialog::OnShowWindow(show, status);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CheckListDlg, CDialog)
    ON_NOTIFY(NM_CLICK, IDC_PRODUCTS, &CheckListDlg::OnClick)
    ON_NOTIFY(NM_DBLCLK, IDC_PRODUCTS, &CheckListDlg::OnDblClick)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

class SizeDlg : public CDialog {
public:
    std::vector<QSize> sizes;
    void OnSize(UINT, int cx, int cy) { sizes.emplace_back(cx, cy); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SizeDlg, CDialog)
    ON_WM_SIZE()
END_MESSAGE_MAP()

void Fill(CheckListDlg& d, int rows) {
    for (int i = 0; i < rows; ++i) {
        d.list.InsertItem(LVIF_TEXT | LVIF_STATE, i, ("Spiel " + std::to_string(i)).c_str(), INDEXTOSTATEIMAGEMASK(2),
                          LVIS_STATEIMAGEMASK, 0, 0);
        d.selected.push_back(true);
    }
    for (int i = 0; i < rows; ++i) d.list.SetItemText(i, 1, "Unbekannt");
}

QWidget* Viewport(CListCtrl& list) { return static_cast<QTreeWidget*>(list.GetWidget())->viewport(); }

// The centre of a row's label and of its state image, in viewport pixels.
QPoint LabelPoint(CListCtrl& list, int row) {
    RECT r;
    list.GetItemRect(row, &r, LVIR_BOUNDS);
    QPoint client((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return Viewport(list)->mapFrom(list.GetWidget(), client);
}

QPoint StatePoint(CListCtrl& list, int row) {
    RECT r;
    list.GetItemRect(row, &r, LVIR_ICON);
    QPoint client(r.left + 8, (r.top + r.bottom) / 2);
    return Viewport(list)->mapFrom(list.GetWidget(), client);
}

TEST_F(ControlsTest, ListViewColumnsRowsAndStateImages) {
    CheckListDlg d;
    ASSERT_TRUE(d.Create(IDD_FOUND_PRODUCTS));
    ASSERT_NE(d.list.GetSafeHwnd(), nullptr);
    int w = d.list.GetStringWidth("Zuletzt überprüft");
    EXPECT_GT(w, 40);
    EXPECT_GT(d.list.GetStringWidth("Zuletzt überprüft"), d.list.GetStringWidth("Zuletzt"));
    EXPECT_EQ(d.list.GetColumnWidth(1), w + 25);
    RECT r;
    d.list.GetWindowRect(&r);
    EXPECT_EQ(d.list.GetColumnWidth(0), (r.right - r.left) - w - 29);
    EXPECT_EQ(d.list.GetColumnWidth(2), 0);

    Fill(d, 3);
    EXPECT_EQ(d.list.GetItemCount(), 3);
    EXPECT_EQ(d.list.GetItemText(1, 0), "Spiel 1");
    EXPECT_EQ(d.list.GetItemText(2, 1), "Unbekannt");
    EXPECT_EQ(d.list.GetItemState(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    EXPECT_TRUE(d.list.SetItemState(0, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK));
    EXPECT_EQ(d.list.GetItemState(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    EXPECT_FALSE(d.list.SetItemState(7, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK));
    EXPECT_FALSE(d.list.SetItemText(1, 5, "x"));
    // Past the end: appended.
    EXPECT_EQ(d.list.InsertItem(99, "Letztes"), 3);
    EXPECT_TRUE(d.list.DeleteAllItems());
    EXPECT_EQ(d.list.GetItemCount(), 0);
    d.DestroyWindow();
}

TEST_F(ControlsTest, StateImagesComeFromBitmap130WithRedTransparent) {
    CImageList images;
    ASSERT_TRUE(images.Create(IDB_CHECKBOXES, 16, 1, RGB(255, 0, 0)));
    ASSERT_EQ(images.GetImageCount(), 2);
    QImage empty = images.Data()->images[0].toImage();
    QImage ticked = images.Data()->images[1].toImage();
    EXPECT_EQ(empty.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(empty.pixel(0, 0)), 0);         // red corner: transparent
    EXPECT_EQ(qAlpha(empty.pixel(8, 8)), 255);       // the box
    EXPECT_EQ(empty.pixel(8, 8) | 0xFF000000u, 0xFFFFFFFFu);  // an empty white box
    EXPECT_NE(ticked.pixel(8, 9), empty.pixel(8, 9));          // the tick
    CImageList none;
    SetLastError(0);
    EXPECT_FALSE(none.Create(999, 16, 1, RGB(255, 0, 0)));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(ControlsTest, HitTestFindsRowAndPart) {
    CheckListDlg d;
    ASSERT_TRUE(d.Create(IDD_FOUND_PRODUCTS));
    d.ShowWindow(SW_SHOW);
    Fill(d, 2);
    QWidget* list = d.list.GetWidget();
    struct Case {
        QPoint viewportPoint;
        int row;
        UINT flags;
    };
    const Case cases[] = {
        {StatePoint(d.list, 0), 0, LVHT_ONITEMSTATEICON},
        {LabelPoint(d.list, 1), 1, LVHT_ONITEMLABEL},
        {QPoint(5, Viewport(d.list)->height() - 3), -1, LVHT_NOWHERE},  // below the rows
    };
    for (const auto& c : cases) {
        QPoint client = Viewport(d.list)->mapTo(list, c.viewportPoint);
        UINT flags = 0;
        EXPECT_EQ(d.list.HitTest(POINT{client.x(), client.y()}, &flags), c.row);
        EXPECT_EQ(flags, c.flags);
        LVHITTESTINFO info{{client.x(), client.y()}, 0, 0, 0};
        EXPECT_EQ(d.list.HitTest(&info), c.row);
        EXPECT_EQ(info.flags & LVHT_ONITEM ? info.flags : LVHT_NOWHERE, c.flags);
    }
    EXPECT_TRUE(LVHT_ONITEM & LVHT_ONITEMSTATEICON);
    d.DestroyWindow();
}

TEST_F(ControlsTest, ClicksAndDoubleClicksReachTheParent) {
    CheckListDlg d;
    ASSERT_TRUE(d.Create(IDD_FOUND_PRODUCTS));
    d.ShowWindow(SW_SHOW);
    Fill(d, 3);
    QWidget* vp = Viewport(d.list);

    QTest::mouseClick(vp, Qt::LeftButton, {}, LabelPoint(d.list, 1));
    EXPECT_EQ(d.calls.back(), "click:1");
    EXPECT_FALSE(d.selected[1]);
    EXPECT_EQ(d.list.GetItemState(1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));

    QTest::mouseClick(vp, Qt::LeftButton, {}, StatePoint(d.list, 1));
    EXPECT_TRUE(d.selected[1]);

    // A double click is a click and a double click: two flips.
    d.calls.clear();
    // As the window system delivers one: press, release, double click, release.
    QPoint at = LabelPoint(d.list, 2);
    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    EXPECT_EQ(d.calls, (std::vector<std::string>{"click:2", "dblclick:2"}));
    EXPECT_TRUE(d.selected[2]);
    EXPECT_EQ(d.list.GetItemState(2, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));

    // Outside the rows: notified with no row, nothing flips.
    d.calls.clear();
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(5, vp->height() - 3));
    EXPECT_EQ(d.calls, (std::vector<std::string>{"click:-1"}));
    EXPECT_TRUE(d.selected[0] && d.selected[1] && d.selected[2]);
    d.DestroyWindow();
}

TEST_F(ControlsTest, ShowWindowAndSizeMessages) {
    CheckListDlg d;
    ASSERT_TRUE(d.Create(IDD_FOUND_PRODUCTS));
    d.calls.clear();
    d.ShowWindow(SW_SHOW);
    d.ShowWindow(SW_SHOW);  // no change: no message
    d.ShowWindow(SW_HIDE);
    EXPECT_EQ(d.calls, (std::vector<std::string>{"show", "hide"}));
    d.DestroyWindow();

    // A sizeable dialog hears of its new size.
    SizeDlg sized;
    ASSERT_TRUE(sized.Create(IDD_PATCH_DETAILS));
    sized.ShowWindow(SW_SHOW);
    sized.sizes.clear();
    sized.GetWidget()->resize(520, 330);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sized.sizes.empty() && sized.sizes.back() == QSize(520, 330); }, 5000));
    sized.DestroyWindow();
}

TEST_F(ControlsTest, AnimationPlaysFromFirstToLastAndStops) {
    CDialog d;
    ASSERT_TRUE(d.Create(IDD_PRODUCT_SEARCH));
    CAnimateCtrl anim;
    ASSERT_TRUE(anim.SubclassDlgItem(IDC_SEARCH_ANIMATION, &d));
    auto* widget = dynamic_cast<velt::ui::AnimationWidget*>(anim.GetWidget());
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(anim.Play(0, -1, -1));  // nothing open
    EXPECT_FALSE(anim.Open(999));
    ASSERT_TRUE(anim.Open(IDR_SEARCH_CLIP));
    ASSERT_GT(widget->FrameCount(), 2);
    ASSERT_TRUE(anim.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1)));
    EXPECT_TRUE(anim.IsPlaying());
    // It runs through the last frame and starts over.
    int last = widget->FrameCount() - 1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget->CurrentFrame() == last; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget->CurrentFrame() == 0; }, 10000));
    EXPECT_TRUE(anim.IsPlaying());
    EXPECT_TRUE(anim.Stop());
    EXPECT_FALSE(anim.IsPlaying());
    int frame = widget->CurrentFrame();
    QTest::qWait(250);
    EXPECT_EQ(widget->CurrentFrame(), frame);
    EXPECT_TRUE(anim.Close());
    EXPECT_FALSE(widget->IsOpen());

    // Once through: it stops by itself on the last frame.
    ASSERT_TRUE(anim.Open(MAKEINTRESOURCEA(IDR_TRANSFER_CLIP)));
    ASSERT_TRUE(anim.Play(0, 0xFFFF, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !anim.IsPlaying(); }, 10000));
    EXPECT_EQ(widget->CurrentFrame(), widget->FrameCount() - 1);
    d.DestroyWindow();
}

// Work that blocks the event loop (the product search) still sees its clip
// play: the window updates that it asks for advance the frames that are due.
TEST_F(ControlsTest, AnimationPlaysWhileTheThreadIsBlocked) {
    CDialog d;
    ASSERT_TRUE(d.Create(501));
    d.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.GetWidget()));
    CAnimateCtrl anim;
    ASSERT_TRUE(anim.SubclassDlgItem(1009, &d));
    auto* widget = dynamic_cast<velt::ui::AnimationWidget*>(anim.GetWidget());
    ASSERT_NE(widget, nullptr);
    anim.ShowWindow(SW_SHOW);
    ASSERT_TRUE(anim.Open(138));
    ASSERT_TRUE(anim.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1)));
    anim.UpdateWindow();
    const int first = widget->CurrentFrame();
    CWnd* status = d.GetDlgItem(1019);  // the count of products found
    ASSERT_NE(status, nullptr);
    // No event is handled from here on: the thread is busy, as in a search,
    // and only asks for a status line to be painted now and then.
    std::vector<int> seen;
    for (int step = 0; step < 6; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the blocking work
        status->UpdateWindow();
        seen.push_back(widget->CurrentFrame());
        EXPECT_EQ(widget->PaintedFrame(), widget->CurrentFrame());
    }
    EXPECT_NE(std::find_if(seen.begin(), seen.end(), [&](int f) { return f != first; }), seen.end());
    EXPECT_TRUE(anim.IsPlaying());
    d.DestroyWindow();
}

TEST_F(ControlsTest, HeaderPicturesAndBitmaps) {
    CDialog frame;
    ASSERT_TRUE(frame.Create(IDD_WIZARD));
    // The header fills the frame's width: no strip beside it, whatever the
    // font makes of the dialog units. The pictures are drawn for the
    // frame's font, so there the header shows its bitmap unscaled, as the
    // banner over it does.
    const velt::ui::DialogUnits units = velt::ui::DialogUnitsOf(frame.GetWidget()->font());
    EXPECT_EQ(units.baseX, velt::res::kFrameBaseX) << "the frame's pictures are drawn for other dialog units";
    EXPECT_EQ(units.baseY, velt::res::kFrameBaseY) << "the frame's pictures are drawn for other dialog units";
    auto* top = qobject_cast<QLabel*>(frame.GetDlgItem(IDC_HEADER)->GetWidget());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->geometry().left(), 0);
    EXPECT_EQ(top->width(), frame.GetWidget()->width());
    EXPECT_EQ(top->pixmap().size(), top->size());
    EXPECT_TRUE(top->hasScaledContents());
    // The second picture stands on the left side, below the header and
    // beside the pages' place.
    auto* side = qobject_cast<QLabel*>(frame.GetDlgItem(IDC_SIDE_PICTURE)->GetWidget());
    ASSERT_NE(side, nullptr);
    QRect pages = frame.GetDlgItem(IDC_LOCATOR)->GetWidget()->geometry();
    EXPECT_EQ(side->geometry().left(), 0);
    EXPECT_LE(side->geometry().right(), pages.left());
    EXPECT_GE(side->geometry().top(), top->geometry().bottom());
    EXPECT_GT(side->height(), side->width());
    EXPECT_EQ(frame.GetWidget()->childAt(side->geometry().center()), side);
    EXPECT_EQ(frame.GetWidget()->childAt(40, 30), top);

    CStatic picture;
    ASSERT_TRUE(picture.SubclassDlgItem(IDC_SIDE_PICTURE, &frame));
    CBitmap boxes;
    ASSERT_TRUE(boxes.LoadBitmap(130));
    BITMAP info{};
    ASSERT_EQ(boxes.GetBitmap(&info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 32);
    EXPECT_EQ(info.bmHeight, 16);
    picture.SetBitmap(boxes);
    EXPECT_EQ(picture.GetBitmap(), static_cast<HBITMAP>(boxes));
    EXPECT_EQ(picture.GetWidget()->size(), QSize(32, 16));

    HBITMAP header = LoadBitmapA(nullptr, MAKEINTRESOURCEA(IDB_HEADER));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(GetObjectA(header, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, top->width());
    EXPECT_TRUE(DeleteObject(header));
    EXPECT_FALSE(DeleteObject(header));
    SetLastError(0);
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(999)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    frame.DestroyWindow();
}

TEST_F(ControlsTest, ProgressBarKeepsItsRange) {
    CDialog d;
    ASSERT_TRUE(d.Create(IDD_DOWNLOAD));
    CProgressCtrl bar;
    ASSERT_TRUE(bar.SubclassDlgItem(IDC_PROGRESS, &d));
    int lo = -1, hi = -1;
    bar.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    EXPECT_EQ(bar.SetPos(40), 0);
    EXPECT_EQ(bar.SetPos(250), 40);
    EXPECT_EQ(bar.GetPos(), 100);
    bar.SetPos(-5);
    EXPECT_EQ(bar.GetPos(), 0);
    bar.SetRange32(0, 1000);
    bar.SetPos(999);
    EXPECT_EQ(bar.GetPos(), 999);
    d.DestroyWindow();
}

}  // namespace
