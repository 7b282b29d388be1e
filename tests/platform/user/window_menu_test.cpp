// The window menu with an appended item, opened by Alt+Space and by a right
// click on the header picture, and tooltips on controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <vector>

#include "platform/dialogs/dialog.h"
#include "platform/user/menu.h"
#include "platform/gdi/screen_text.h"
#include "platform/resource/string_resource.h"
#include "platform/controls/tool_tip_ctrl.h"
#include "platform/user/window_menu.h"
#include "resources/resource.h"
#include "tests/support/ui_test.h"

namespace {

// The low four bits are clear because OnSysCommand masks them off before it compares.
constexpr UINT kAbout = 0x10;

class WindowMenuTest : public velt::test::UiTest {};

// A dialog that edits its window menu while it is being created and keeps each system command it
// receives, in order of arrival, for the tests to compare.
class FrameDlg : public CDialog {
public:
    std::vector<UINT> commands;
    BOOL OnInitDialog() override {
        // This runs inside Create, so the tests find the menu already changed when Create returns.
        CDialog::OnInitDialog();
        std::string about;
        LoadStringResource(5, about);
        CMenu* menu = GetSystemMenu(FALSE);
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, kAbout, about.c_str());
        menu->DeleteMenu(SC_MAXIMIZE, MF_BYCOMMAND);
        return TRUE;
    }
    void OnSysCommand(UINT id, LPARAM lParam) {
        commands.push_back(id);
        // The id is recorded unmasked above. Everything but the appended item goes on to CDialog,
        // which has to see SC_KEYMENU and SC_CLOSE to act on them.
        if ((id & 0xFFF0) != kAbout) CDialog::OnSysCommand(id, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(FrameDlg, CDialog)
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

QAction* ActionNamed(QMenu* menu, const QString& text) {
    // The text must match exactly, with the & of its mnemonic; null means there is no such item,
    // which one test relies on to show that an item is gone.
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

TEST_F(WindowMenuTest, MenuHoldsWindowsItemsAndTheAppendedOne) {
    FrameDlg frame;
    ASSERT_TRUE(frame.Create(IDD_WIZARD));
    CMenu* menu = frame.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    std::vector<UINT> ids;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) ids.push_back(menu->GetMenuItemID(i));
    // Separators report id 0. The first belongs to the standard menu, the second was appended: 7
    // standard items, less SC_MAXIMIZE, plus 2 make these 8.
    EXPECT_EQ(ids, (std::vector<UINT>{SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, 0, SC_CLOSE, 0, kAbout}));
    std::string text;
    menu->GetMenuString(kAbout, text, MF_BYCOMMAND);
    EXPECT_EQ(text, "Info über AutoAktualisierung");
    // The frame has a minimise box but no sizing border.
    EXPECT_FALSE(menu->GetMenuState(SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(menu->GetMenuState(SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(menu->DeleteMenu(SC_MAXIMIZE, MF_BYCOMMAND));  // gone already
    // Revert: Windows' items again.
    EXPECT_EQ(frame.GetSystemMenu(TRUE), nullptr);
    // Seven again: SC_MAXIMIZE is back, and the appended separator and item are gone.
    EXPECT_EQ(frame.GetSystemMenu(FALSE)->GetMenuItemCount(), 7);
    // Controls have no window menu.
    EXPECT_EQ(frame.GetDlgItem(IDC_NEXT)->GetSystemMenu(FALSE), nullptr);
    // The fixture's TearDown fails a test that leaves a top-level window, so each frame is
    // destroyed before its test ends.
    frame.DestroyWindow();
}

TEST_F(WindowMenuTest, AltSpaceOpensItAndTheItemSendsSysCommand) {
    FrameDlg frame;
    ASSERT_TRUE(frame.Create(IDD_WIZARD));
    frame.ShowWindow(SW_SHOW);
    frame.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.GetWidget()));
    frame.GetDlgItem(IDC_NEXT)->SetFocus();
    // The key goes to the focused button rather than to the frame, so this also shows that
    // Alt+Space in a control reaches the window around it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, Qt::AltModifier);
    QMenu* open = velt::ui::OpenSystemMenu();
    ASSERT_NE(open, nullptr);
    QAction* about = ActionNamed(open, velt::ui::ToScreen("Info über AutoAktualisierung"));
    ASSERT_NE(about, nullptr);
    // The item FrameDlg deleted must be missing from the menu on screen too, not just from the
    // CMenu.
    EXPECT_EQ(ActionNamed(open, QStringLiteral("Ma&ximieren")), nullptr);
    about->trigger();
    open->close();
    // The command need not have arrived when trigger returns, hence the wait of up to 5 seconds.
    // SC_KEYMENU comes first, from the key press that opened the menu, then kAbout from the item.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.commands.size() >= 2; }, 5000));
    EXPECT_EQ(frame.commands, (std::vector<UINT>{SC_KEYMENU, kAbout}));
    frame.DestroyWindow();
}

TEST_F(WindowMenuTest, RightClickOnTheHeaderOpensIt) {
    FrameDlg frame;
    ASSERT_TRUE(frame.Create(IDD_WIZARD));
    frame.ShowWindow(SW_SHOW);
    QWidget* header = frame.GetDlgItem(IDC_HEADER)->GetWidget();
    // The event takes the same point twice, in the header's coordinates and in those of the
    // screen. sendEvent delivers it before returning, so the open menu can be checked right after.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), header->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(header, &click);
    QMenu* open = velt::ui::OpenSystemMenu();
    ASSERT_NE(open, nullptr);
    ActionNamed(open, QStringLiteral("&Schließen"))->trigger();
    open->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.commands.empty(); }, 5000));
    // Opening by mouse sends no SC_KEYMENU, so the chosen item's command is the only one.
    EXPECT_EQ(frame.commands, (std::vector<UINT>{SC_CLOSE}));
    // A right click on a button is the button's.
    QWidget* button = frame.GetDlgItem(IDC_NEXT)->GetWidget();
    QContextMenuEvent onButton(QContextMenuEvent::Mouse, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(button, &onButton);
    // The earlier menu was closed above, so a menu found here could only come from this click.
    EXPECT_EQ(velt::ui::OpenSystemMenu(), nullptr);
    frame.DestroyWindow();
}

TEST_F(WindowMenuTest, TooltipsOnControls) {
    CDialog page;
    ASSERT_TRUE(page.Create(IDD_PRODUCT_SEARCH));
    CToolTipCtrl tip;
    EXPECT_FALSE(tip.AddTool(page.GetDlgItem(IDC_SEARCH_START), "x"));  // not created yet
    ASSERT_TRUE(tip.Create(&page));
    tip.Activate(TRUE);
    std::string text;
    LoadStringResource(3, text);
    ASSERT_TRUE(tip.AddTool(page.GetDlgItem(IDC_SEARCH_START), text.c_str()));
    QWidget* button = page.GetDlgItem(IDC_SEARCH_START)->GetWidget();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Produktsuche starten"));
    // The new text must reach the widget at once, without the control being added again.
    tip.UpdateTipText("Überprüfen", page.GetDlgItem(IDC_SEARCH_START));
    EXPECT_EQ(button->toolTip(), velt::ui::ToScreen("Überprüfen"));
    // Deactivating empties the widget's tooltip but keeps the text in the control, so activating
    // again brings it back without another AddTool.
    tip.Activate(FALSE);
    EXPECT_TRUE(button->toolTip().isEmpty());
    tip.Activate(TRUE);
    EXPECT_FALSE(button->toolTip().isEmpty());
    MSG msg{};
    tip.RelayEvent(&msg);
    // One tool: neither the AddTool refused before Create nor the change of text counts as
    // another.
    EXPECT_EQ(tip.GetToolCount(), 1);
    // The texts go with the tooltip control.
    tip.DestroyWindow();
    EXPECT_TRUE(button->toolTip().isEmpty());
    page.DestroyWindow();
}

}  // namespace
