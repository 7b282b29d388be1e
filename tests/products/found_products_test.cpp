// The found-products page inside the real wizard frame: its rows, the
// check boxes that clicks and double clicks flip, and the ticks kept across
// going back and forth.
#include <QTreeWidget>

#include "resources/resource.h"
#include "tests/products/wizard_pages_fixture.h"

namespace {

using velt::test::WizardPagesTest;

// Drives the rows of the found-products page with synthetic mouse events and compares two sides of
// one tick: the box drawn in the list and the Selected flag of the record behind it. The records
// live in the global ProductList(), filled by a helper or, in the last test, by a real search on
// drive C:. The helper has to run before the frame opens, so that the search page finds the list
// filled and a second click on Next reaches the rows.
class FoundProductsTest : public WizardPagesTest {
public:
    // Three records as a search leaves them; only the second was checked.
    static void AddThreeProducts() {
        ProductList().ProductsFound = true;
        ProductList().AddProduct("Spiel Eins", "GAMEONE", "C:\\KESTRO\\GAME1\\", "Unbekannt", "1.0.0.0", "1.0.0.0");
        ProductList().AddProduct("Spiel Zwei", "GAMETWO", "C:\\KESTRO\\GAME2\\", "03/14/98", "1.0.0.2", "1.0.0.0");
        ProductList().AddProduct("Spiel Drei", "GAMETHREE", "C:\\KESTRO\\GAME3\\", "Unbekannt", "0.0.0.0", "0.0.0.0");
    }
    // On the found-products page, through the search page that finds the
    // list already filled.
    void OpenOnFoundProducts(CVELTAutomatedUpdate& frame) {
        Open(frame);
        Click(frame, IDC_NEXT);
        Click(frame, IDC_NEXT);
        // The first click on Next leads to the search page, index 1, the second to this one.
        // ASSERT_EQ returns from the enclosing function, so the helper has to stay void.
        ASSERT_EQ(frame.GetCurrentPage(), 2);
    }
    // Qt delivers the mouse input of a scroll area to its viewport. The cast holds as long as the
    // list control is built on a QTreeWidget.
    static QWidget* Viewport(CListCtrl& list) { return static_cast<QTreeWidget*>(list.GetWidget())->viewport(); }
    // The middle of a row's title, in viewport pixels.
    static QPoint RowPoint(CListCtrl& list, int row) {
        RECT r;
        list.GetItemRect(row, &r, LVIR_BOUNDS);
        // The rectangle is in the control's coordinates, the click needs the viewport's, whose
        // origin may lie below the header. A row from 20 to 40 gives y 30 before mapFrom takes
        // that offset off.
        return Viewport(list)->mapFrom(list.GetWidget(), QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    static void ClickRow(CListCtrl& list, int row) {
        QTest::mouseClick(Viewport(list), Qt::LeftButton, {}, RowPoint(list, row));
        velt::ui::ProcessPendingEvents();
    }
    // As the window system delivers one: press, release, double click, release.
    static void DoubleClickRow(CListCtrl& list, int row) {
        QPoint at = RowPoint(list, row);
        QTest::mousePress(Viewport(list), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Viewport(list), Qt::LeftButton, {}, at);
        QTest::mouseDClick(Viewport(list), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Viewport(list), Qt::LeftButton, {}, at);
        velt::ui::ProcessPendingEvents();
    }
    // The state image index sits in bits 12 to 15 of the item state, so 0x2000 yields 2. The
    // result compares directly with kTicked and kUnticked.
    static UINT Box(CListCtrl& list, int row) { return list.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12; }
    static bool Selected(int row) { return ProductList().GetAt(row).Selected; }
};

// Nothing here sets a tick: AddProduct leaves a new record selected, and the page shows that as a
// ticked box.
TEST_F(FoundProductsTest, ThreeProductsTickedWithUnknownForNeverChecked) {
    AddThreeProducts();
    CVELTAutomatedUpdate frame;
    OpenOnFoundProducts(frame);
    CVELTFoundProductsDlg& page = FoundPage(frame);
    CListCtrl& list = page.List();

    ASSERT_EQ(list.GetItemCount(), 3);
    const char* titles[] = {"Spiel Eins", "Spiel Zwei", "Spiel Drei"};
    const char* dates[] = {"Unbekannt", "03/14/98", "Unbekannt"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.GetItemText(i, 0), titles[i]);
        EXPECT_EQ(list.GetItemText(i, 1), dates[i]);
        EXPECT_EQ(Box(list, i), CVELTFoundProductsDlg::kTicked);
        EXPECT_TRUE(Selected(i));
    }

    // The date column as wide as its heading and 25 pixels, the title
    // column the rest of the list's outer width less 29.
    const int w = list.GetStringWidth("Zuletzt überprüft");
    RECT outer{};
    list.GetWindowRect(&outer);
    // The list measures w itself, so the check does not depend on the font. The heading width
    // cancels out in the sum: an outer width of 400 and w of 100 give columns of 125 and 271,
    // together 396.
    EXPECT_EQ(list.GetColumnWidth(1), w + 25);
    EXPECT_EQ(list.GetColumnWidth(0), (outer.right - outer.left) - w - 29);
    ASSERT_NE(list.GetImageList(LVSIL_STATE), nullptr);
    EXPECT_EQ(list.GetImageList(LVSIL_STATE)->GetImageCount(), 2);

    std::string tip;
    page.ToolTip().GetText(tip, &list);
    EXPECT_EQ(tip, "Klicken Sie auf das Kontrollkästchen, um das gewünschte Produkt auszuwählen");
    EXPECT_EQ(page.GetFirstTabStop(), &list);
    EXPECT_EQ(page.GetLastTabStop(), &list);
    frame.DestroyWindow();
}

// A double click toggles the box twice, so it ends where it began; if just one of the two counted,
// those steps would see the opposite box.
TEST_F(FoundProductsTest, ClickTogglesAndDoubleClickTogglesTwice) {
    AddThreeProducts();
    CVELTAutomatedUpdate frame;
    OpenOnFoundProducts(frame);
    CListCtrl& list = FoundPage(frame).List();

    // The steps run on one list, so later ones start from the boxes earlier ones left. The texts
    // count rows from one, the row field from zero: "row 2" is index 1.
    struct Step {
        const char* what;
        int row;
        bool doubleClick;
        UINT box;
        bool selected;
    } steps[] = {
        {"click on row 2 empties its box", 1, false, CVELTFoundProductsDlg::kUnticked, false},
        {"click again ticks it", 1, false, CVELTFoundProductsDlg::kTicked, true},
        {"double click on a ticked row leaves it ticked", 2, true, CVELTFoundProductsDlg::kTicked, true},
        {"click on row 1 empties its box", 0, false, CVELTFoundProductsDlg::kUnticked, false},
        {"double click on an unticked row leaves it unticked", 0, true, CVELTFoundProductsDlg::kUnticked, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.doubleClick)
            DoubleClickRow(list, s.row);
        else
            ClickRow(list, s.row);
        EXPECT_EQ(Box(list, s.row), s.box);
        EXPECT_EQ(Selected(s.row), s.selected);
    }
    // Below the rows: nothing changes.
    QTest::mouseClick(Viewport(list), Qt::LeftButton, {}, QPoint(5, Viewport(list)->height() - 3));
    velt::ui::ProcessPendingEvents();
    EXPECT_FALSE(Selected(0));
    EXPECT_TRUE(Selected(1));
    EXPECT_TRUE(Selected(2));
    frame.DestroyWindow();
}

TEST_F(FoundProductsTest, TicksKeptAcrossBackAndForward) {
    AddThreeProducts();
    CVELTAutomatedUpdate frame;
    OpenOnFoundProducts(frame);
    CListCtrl& list = FoundPage(frame).List();
    ClickRow(list, 0);
    ASSERT_FALSE(Selected(0));

    Click(frame, IDC_BACK);
    ASSERT_EQ(frame.GetCurrentPage(), 1);
    Click(frame, IDC_NEXT);
    ASSERT_EQ(frame.GetCurrentPage(), 2);
    // Still three: coming back must not append the same records as further rows.
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(Box(list, 0), CVELTFoundProductsDlg::kUnticked);
    EXPECT_FALSE(Selected(0));
    EXPECT_EQ(Box(list, 1), CVELTFoundProductsDlg::kTicked);
    frame.DestroyWindow();
}

// From the introduction page to the rows: what the search finds is listed.
TEST_F(FoundProductsTest, SearchedProductsBecomeRows) {
    WriteKestroIni("[KestroDirs]\r\nC:\\KESTRO=1\r\n");
    WriteProduct("KESTRO/GAME1", "PatchDate=03/14/98\r\n", "Title=Spiel Eins\r\n");
    // KESTRO.INF has no PatchDate here, so the second row shows Unbekannt as its date.
    WriteProduct("KESTRO/GAME2", "", "Title=Spiel Zwei\r\n");
    CVELTAutomatedUpdate frame;
    Open(frame);
    Click(frame, IDC_NEXT);
    WaitForOutcome(frame);
    ASSERT_EQ(frame.GetCurrentPage(), 2);
    CListCtrl& list = FoundPage(frame).List();
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 0), "Spiel Eins");
    EXPECT_EQ(list.GetItemText(0, 1), "03/14/98");
    EXPECT_EQ(list.GetItemText(1, 0), "Spiel Zwei");
    EXPECT_EQ(list.GetItemText(1, 1), "Unbekannt");
    frame.DestroyWindow();
}

}  // namespace
