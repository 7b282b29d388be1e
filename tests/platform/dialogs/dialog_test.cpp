// Dialogs built from templates: controls at their ids and places, message
// maps, the dialog keys, modal and modeless life, icons and posted messages.
#include "platform/dialogs/dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/dialogs/dialog_builder.h"
#include "platform/user/message_pump.h"
#include "platform/resource/resource_icons.h"
#include "platform/gdi/screen_text.h"
#include "platform/user/wnd_state.h"
#include "resources/resource.h"
#include "resources/resources.h"
#include "tests/support/on_activation.h"
#include "tests/support/ui_test.h"

namespace {

using velt::ui::ControlKind;
using velt::ui::DialogTemplate;

// There is no WS_VISIBLE here, so a dialog made from the frame template stays hidden until a test
// shows it.
constexpr DWORD kPopup = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// A frame like the wizard's: three buttons, the last one the default, a
// disabled one between, a label, an edit field.
DialogTemplate Frame() {
    // Places and sizes are in dialog units, not pixels. The order of the controls is also the tab
    // order, which the keyboard tests rely on. Control 1008 has style 0, so it is neither visible
    // nor a tab stop and only marks the area where a page goes.
    return DialogTemplate{
        900, "Rahmen", 0, 0, 200, 100, kPopup, "MS Sans Serif", 8,
        {
            {1005, ControlKind::PushButton, "&Hilfe", 5, 80, 40, 14, kButton},
            {1002, ControlKind::PushButton, "< &Zurück", 50, 80, 40, 14, kButton | WS_DISABLED},
            {1003, ControlKind::PushButton, "&Weiter >", 95, 80, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
            {2, ControlKind::PushButton, "Abbrechen", 140, 80, 40, 14, kButton},
            {1029, ControlKind::StaticText, "&Name:", 5, 5, 60, 8, WS_VISIBLE},
            {1040, ControlKind::Edit, "", 70, 5, 100, 12, WS_VISIBLE | WS_TABSTOP},
            {1008, ControlKind::PushButton, "LOCATOR", 5, 20, 190, 50, 0},
        }};
}

// Writes down each handler it reaches, in order, so that a test can compare the whole sequence
// with one list.
class FrameDlg : public CDialog {
public:
    std::vector<std::string> calls;
    // When false, a cancel is recorded but does not end the dialog, so a test can send several and
    // still find the window there.
    bool cancelEnds = true;

    void OnNext() { calls.push_back("next"); }
    void OnHelp() { calls.push_back("help"); }
    // The base class is not called, so OK is recorded without closing the dialog.
    void OnOK() override { calls.push_back("ok"); }
    void OnCancel() override {
        calls.push_back("cancel");
        if (cancelEnds) CDialog::OnCancel();
    }
    BOOL OnInitDialog() override {
        // Records init:1 if the controls already exist when this is called, and init:0 if they do
        // not.
        calls.push_back("init:" + std::to_string(GetDlgItem(1003) != nullptr));
        return CDialog::OnInitDialog();
    }
    void OnTimer(UINT_PTR id) {
        calls.push_back("timer:" + std::to_string(id));
        // Timers repeat, so this one is stopped before the dialog ends. The 42 becomes the result
        // of DoModal.
        KillTimer(id);
        EndDialog(42);
    }
    void OnDestroy() {
        calls.push_back("destroy");
        CDialog::OnDestroy();
    }
    LRESULT OnPing(WPARAM w, LPARAM l) {
        // The parameters are written out as numbers, so a negative LPARAM that lost its sign on
        // the way would show.
        calls.push_back("ping:" + std::to_string(w) + ":" + std::to_string(l));
        return 7;
    }

    DECLARE_MESSAGE_MAP()
};

constexpr UINT kPing = WM_USER + 5;

// OnOK and OnCancel need no entries because they are virtual functions of CDialog and are reached
// through the overrides.
BEGIN_MESSAGE_MAP(FrameDlg, CDialog)
    ON_BN_CLICKED(1003, &FrameDlg::OnNext)
    ON_BN_CLICKED(1005, &FrameDlg::OnHelp)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(kPing, &FrameDlg::OnPing)
END_MESSAGE_MAP()

class DialogTest : public velt::test::UiTest {
protected:
    // Shows the dialog and makes it the active window, so that keys go to
    // its focus control.
    static void Activate(CDialog& dlg) {
        dlg.ShowWindow(SW_SHOW);
        dlg.SetForegroundWindow();
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // and its key presses then fail too.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetWidget()));
    }
    static void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Keys go to whatever control has the focus in the whole application. Without an active
        // window there is none, so Activate has to come first.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, mods);
    }
    static int FocusId() { return velt::ui::ControlIdOf(QApplication::focusWidget()); }
};

TEST_F(DialogTest, WaitDialogTemplateHasItsControlsAtTheirIds) {
    const DialogTemplate* t = velt::res::FindDialogTemplate(IDD_WAIT);
    ASSERT_NE(t, nullptr);
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_WAIT));
    EXPECT_FALSE(dlg.IsWindowVisible());  // shown by its owner, not by the template
    std::string text;
    dlg.GetWindowText(text);
    EXPECT_EQ(text, "Internet-Patch-Dienstprogramm");

    // qobject_cast gives null for a widget of another class, so the check below also proves that
    // the control is a label.
    auto* status = qobject_cast<QLabel*>(dlg.GetDlgItem(IDC_WAIT_STATUS)->GetWidget());
    ASSERT_NE(status, nullptr);
    // The returned length counts the characters without the terminating null.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_WAIT_STATUS, text), 54);
    EXPECT_EQ(text, "Bitte warten Sie, bis Ihrem System aktualisiert ist...");
    auto* cancel = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDCANCEL)->GetWidget());
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Abbrechen"));

    // The icon: a label showing icon 129 at its own size.
    QLabel* icon = nullptr;
    // The icon is searched for by class and id, because IDC_STATIC is the customary id for statics
    // that need none of their own.
    for (QLabel* l : dlg.GetWidget()->findChildren<QLabel*>())
        if (velt::ui::ControlIdOf(l) == IDC_STATIC) icon = l;
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_EQ(icon->size(), QSize(32, 32));

    // Every control sits where its dialog units say, with the dialog's font.
    auto units = velt::ui::DialogUnitsOf(dlg.GetWidget()->font());
    for (const auto& c : t->controls) {
        // The icon is left out because it keeps the size of its image, checked above, and not the
        // one in the template.
        if (c.id == IDC_STATIC) continue;
        RECT r;
        dlg.GetDlgItem(c.id)->GetWindowRect(&r);
        // GetWindowRect answers in screen coordinates, while the template places controls relative
        // to the client area.
        dlg.ScreenToClient(&r);
        EXPECT_EQ(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), units.Map(c.x, c.y, c.cx, c.cy)) << c.id;
    }
    RECT client;
    dlg.GetClientRect(&client);
    // The template's size is that of the client area; caption and border come on top of it.
    EXPECT_EQ(client.right, units.MapX(t->cx));
    EXPECT_EQ(client.bottom, units.MapY(t->cy));
    dlg.DestroyWindow();
}

// A horizontal unit is a quarter of baseX and a vertical one an eighth of baseY. The edges are
// rounded, and the size is the distance between the rounded edges. One unit of width at x = 0
// would be 1.5 and so 2 pixels, but at x = 1 the edges 1.5 and 3 become 2 and 3, which leaves 1.
TEST_F(DialogTest, DialogUnitsBecomePixelsAsWindowsRoundsThem) {
    velt::ui::DialogUnits u;  // the base units of the system font at 96 dpi
    u.baseX = 6;
    u.baseY = 13;
    struct Case {
        int x, y, cx, cy;
        QRect pixels;
    } cases[] = {
        {0, 0, 4, 8, QRect(0, 0, 6, 13)},
        {1, 1, 1, 1, QRect(2, 2, 1, 1)},      // 1.5 -> 2, 1.625 -> 2; 3 -> 3, 3.25 -> 3
        {7, 7, 50, 14, QRect(11, 11, 75, 23)},  // 10.5 -> 11, 11.375 -> 11; 85.5 -> 86, 34.1 -> 34
        {196, 64, 0, 0, QRect(294, 104, 0, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(u.Map(c.x, c.y, c.cx, c.cy), c.pixels) << c.x << "," << c.y;

    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Frame()));
    auto units = velt::ui::DialogUnitsOf(dlg.GetWidget()->font());
    // Four by eight units are exactly one base unit each way, so the mapped rectangle shows the
    // base units of the dialog's font directly.
    RECT r{0, 0, 4, 8};
    dlg.MapDialogRect(&r);
    EXPECT_EQ(r.right, units.baseX);
    EXPECT_EQ(r.bottom, units.baseY);
    EXPECT_GT(units.baseX, 2);
    EXPECT_GT(units.baseY, 6);
    dlg.DestroyWindow();
}

TEST_F(DialogTest, CommandMapRoutesButtonsAndMessages) {
    FrameDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Frame()));
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"init:1"}));
    // The init entry is checked and cleared, so the list below holds only what the clicks and
    // messages cause.
    dlg.calls.clear();
    Activate(dlg);

    QTest::mouseClick(dlg.GetDlgItem(1003)->GetWidget(), Qt::LeftButton);
    QTest::mouseClick(dlg.GetDlgItem(1005)->GetWidget(), Qt::LeftButton);
    QTest::mouseClick(dlg.GetDlgItem(1002)->GetWidget(), Qt::LeftButton);  // disabled: nothing
    // The dialog has to survive the click on Abbrechen, since a message is sent to it and its
    // visibility checked afterwards.
    dlg.cancelEnds = false;
    QTest::mouseClick(dlg.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton);
    // SendMessage runs the handler before it returns, so the 7 from OnPing comes back here and the
    // entry is already in the list.
    EXPECT_EQ(dlg.SendMessage(kPing, 3, -4), 7);
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"next", "help", "cancel", "ping:3:-4"}));
    EXPECT_TRUE(dlg.IsWindowVisible());

    // A command nobody maps does nothing.
    dlg.calls.clear();
    // Control 1040 exists, but the message map has no entry for it.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1040, BN_CLICKED), 0);
    EXPECT_TRUE(dlg.calls.empty());
    dlg.DestroyWindow();
    // Destruction is synchronous too: the entry is there without a turn of the event loop.
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"destroy"}));
}

TEST_F(DialogTest, EscapeEnterAndTheCloseBoxReachTheVirtuals) {
    FrameDlg dlg;
    dlg.cancelEnds = false;
    ASSERT_TRUE(dlg.CreateIndirect(Frame()));
    Activate(dlg);
    // The starting focus decides where Enter goes. From this field it reaches 1003, which the
    // template marks as the default button, and so records "next".
    dlg.GetDlgItem(1040)->SetFocus();  // an edit field: Enter goes to the default button
    ASSERT_EQ(FocusId(), 1040);
    dlg.calls.clear();

    Key(Qt::Key_Escape);
    Key(Qt::Key_Return);
    dlg.GetDlgItem(1005)->SetFocus();  // a focused push button takes Enter itself
    Key(Qt::Key_Return);
    // Takes the default away from 1003; otherwise the next Enter would record "next" again instead
    // of "ok".
    dlg.SetDefID(0);
    dlg.GetDlgItem(1040)->SetFocus();
    // Key_Enter is the key on the numeric pad, which Qt keeps apart from Key_Return; both must
    // work.
    Key(Qt::Key_Enter);  // no default button: IDOK
    dlg.GetWidget()->close();
    velt::ui::ProcessPendingEvents();  // the close box's IDCANCEL is posted
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"cancel", "next", "help", "ok", "cancel"}));
    // The override records the cancels without calling the base class, so neither Escape nor the
    // close box has ended the dialog.
    EXPECT_TRUE(dlg.IsWindowVisible());
    dlg.DestroyWindow();
}

TEST_F(DialogTest, TabRunsThroughTheTabStopsInTemplateOrder) {
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Frame()));
    Activate(dlg);
    EXPECT_EQ(FocusId(), 1005);  // the first tab stop has the focus after initialisation
    // The disabled button, the label and the hidden placeholder are passed over.
    std::vector<int> forward, backward;
    // There are four tab stops, so the fifth step goes past the first one again and shows that the
    // order wraps.
    for (int i = 0; i < 5; ++i) {
        Key(Qt::Key_Tab);
        forward.push_back(FocusId());
    }
    for (int i = 0; i < 5; ++i) {
        // Qt delivers Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier set.
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.push_back(FocusId());
    }
    EXPECT_EQ(forward, (std::vector<int>{1003, 2, 1040, 1005, 1003}));
    // The walk back starts at 1003, where the forward one ended, so its first stop is 1005 and the
    // next wraps to 1040.
    EXPECT_EQ(backward, (std::vector<int>{1005, 1040, 2, 1003, 1005}));
    dlg.DestroyWindow();
}

// A page of the wizard: a child dialog inside the frame.
class PageDlg : public CDialog {
public:
    // OnCancel is not overridden or recorded here, so an Escape that is to be seen has to reach
    // the frame.
    std::vector<std::string> calls;
    void OnStart() { calls.push_back("start"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PageDlg, CDialog)
    ON_BN_CLICKED(1018, &PageDlg::OnStart)
END_MESSAGE_MAP()

DialogTemplate Page() {
    // WS_CHILD puts the dialog inside its parent instead of giving it a window of its own, and
    // DS_CONTROL makes it work as a control of that parent.
    return DialogTemplate{903, "", 0, 0, 190, 50, WS_CHILD | DS_CONTROL, "MS Sans Serif", 8,
                          {
                              {1017, ControlKind::Edit, "", 5, 5, 100, 12, WS_VISIBLE | WS_TABSTOP},
                              {1018, ControlKind::PushButton, "&Starten", 110, 5, 50, 14, kButton},
                          }};
}

TEST_F(DialogTest, ChildDialogNavigatesItselfAndLeavesEscapeToItsFrame) {
    FrameDlg frame;
    frame.cancelEnds = false;
    ASSERT_TRUE(frame.CreateIndirect(Frame()));
    PageDlg page;
    ASSERT_TRUE(page.CreateIndirect(Page(), &frame));
    EXPECT_EQ(page.GetParent(), &frame);
    EXPECT_FALSE(page.GetWidget()->isWindow());
    RECT placeholder;
    frame.GetDlgItem(1008)->GetWindowRect(&placeholder);
    // MoveWindow takes a child's position in the client coordinates of its parent, so the
    // placeholder's screen rectangle has to be converted first.
    frame.ScreenToClient(&placeholder);
    page.MoveWindow(&placeholder);
    page.ShowWindow(SW_SHOW);
    Activate(frame);
    // Drops the init entry, so that the cancel is the only thing left to find.
    frame.calls.clear();

    page.GetDlgItem(1017)->SetFocus();
    std::vector<int> inPage;
    // The page has two tab stops, so three steps show that Tab turns back inside it and never goes
    // on to the frame. They also leave the focus on 1018, which the Return below needs.
    for (int i = 0; i < 3; ++i) {
        Key(Qt::Key_Tab);
        inPage.push_back(FocusId());
    }
    EXPECT_EQ(inPage, (std::vector<int>{1018, 1017, 1018}));
    Key(Qt::Key_Return);  // the page's own button, to the page
    EXPECT_EQ(page.calls, (std::vector<std::string>{"start"}));
    Key(Qt::Key_Escape);  // the frame's cancel
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"cancel"}));

    // The frame's own navigation passes over the page.
    frame.GetDlgItem(1040)->SetFocus();
    Key(Qt::Key_Tab);
    EXPECT_EQ(FocusId(), 1005);
    page.DestroyWindow();
    frame.DestroyWindow();
}

TEST_F(DialogTest, DoModalEndsWithTheResultAndDestroysTheWindow) {
    FrameDlg dlg;
    // This only hands over the template; the window itself is made inside DoModal.
    ASSERT_TRUE(dlg.InitModalIndirect(Frame()));
    // The timer ends the dialog from inside its modal loop.
    struct Starter : QObject {
        FrameDlg* d;
        bool eventFilter(QObject*, QEvent* e) override {
            // The filter sees the show events of the whole application, so the widget is checked
            // first: it is null until the dialog has its window. Returning false lets the event go
            // on to its receiver.
            if (e->type() == QEvent::Show && d->GetWidget()) d->SetTimer(5, 10);
            return false;
        }
    } starter;
    starter.d = &dlg;
    // DoModal does not return until the dialog ends, and the widget does not exist before it, so
    // the filter is installed on the application beforehand.
    qApp->installEventFilter(&starter);
    int result = dlg.DoModal();
    qApp->removeEventFilter(&starter);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(dlg.calls.back(), "destroy");
    // The object outlives its window: after DoModal it has neither handle nor widget, though its
    // list of calls can still be read.
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.GetWidget(), nullptr);

    // There is no template with this id, so no window is made and DoModal reports -1 at once.
    CDialog missing(777);
    EXPECT_EQ(missing.DoModal(), -1);
}

// Every way that Escape can take ends the dialog through its cancel command
// and EndDialog: with IDCANCEL, never with Qt's own rejection (-1).
TEST_F(DialogTest, EscapeEndsAModalDialogWithIdCancel) {
    struct Case {
        const char* how;
        std::function<void(FrameDlg&)> act;
    } cases[] = {
        {"at the focused button", [](FrameDlg& d) {
             d.GetDlgItem(1005)->SetFocus();
             Key(Qt::Key_Escape);
         }},
        {"at a control without the focus", [](FrameDlg& d) {
             d.GetDlgItem(1005)->SetFocus();
             // The key goes straight to a control that does not have the focus, so the handling
             // must not depend on the focus widget.
             QTest::keyClick(d.GetDlgItem(1040)->GetWidget(), Qt::Key_Escape);
         }},
        {"through the window's rejection", [](FrameDlg& d) {
             static_cast<QDialog*>(d.GetWidget())->reject();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        FrameDlg dlg;
        ASSERT_TRUE(dlg.InitModalIndirect(Frame()));
        // Has to be set up before DoModal, which blocks; the action then runs inside the modal
        // loop once the dialog is active.
        velt::test::OnActivation later(dlg, [&] { c.act(dlg); });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.calls.back(), "destroy");
        // One Escape must give one cancel. A second would mean that the key was handled both by
        // the dialog's own code and by Qt's rejection.
        EXPECT_EQ(std::count(dlg.calls.begin(), dlg.calls.end(), "cancel"), 1);
    }
}

TEST_F(DialogTest, DestroyedWindowLeavesNoHandleOrControl) {
    FrameDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Frame()));
    HWND hwnd = dlg.GetSafeHwnd();
    // Both handles are kept as plain values, so that they can be tried again after the window is
    // gone.
    HWND button = dlg.GetDlgItem(1003)->GetSafeHwnd();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_NE(button, hwnd);
    EXPECT_EQ(CWnd::FromHandle(hwnd), &dlg);
    EXPECT_EQ(CWnd::FromHandle(button)->GetDlgCtrlID(), 1003);
    EXPECT_EQ(CWnd::FromHandle(button)->GetParent(), &dlg);

    // A posted message arrives with the next turn of the loop, and not at
    // all once the window is gone.
    EXPECT_TRUE(PostMessageA(hwnd, kPing, 1, 2));
    velt::ui::ProcessPendingEvents();
    EXPECT_EQ(dlg.calls.back(), "ping:1:2");
    // Posted but not yet delivered when the window goes. "destroy" must stay the last entry, which
    // shows that the message was dropped and not run on a destroyed dialog.
    dlg.PostMessage(kPing, 9, 9);
    ASSERT_TRUE(dlg.DestroyWindow());
    velt::ui::ProcessPendingEvents();
    EXPECT_EQ(dlg.calls.back(), "destroy");
    EXPECT_EQ(CWnd::FromHandle(hwnd), nullptr);
    EXPECT_EQ(CWnd::FromHandle(button), nullptr);
    EXPECT_EQ(dlg.GetDlgItem(1003), nullptr);
    // A second call finds no window and reports failure, so calling it twice does no harm.
    EXPECT_FALSE(dlg.DestroyWindow());
    EXPECT_FALSE(PostMessageA(hwnd, kPing, 0, 0));
    EXPECT_TRUE(PostMessageA(nullptr, WM_PAINT, 0, 0));  // the thread's queue
}

TEST_F(DialogTest, TextsAreWindows1252AndStaticsKeepTheirMnemonics) {
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Frame()));
    struct Case {
        int id;
        const char* text;
        QString shown;
    } cases[] = {
        {1029, "&Prüfung läuft", QStringLiteral("Prüfung läuft")},
        {1029, "A && B", QStringLiteral("A & B")},
        {1003, "&Weiter >", QStringLiteral("&Weiter >")},
        {1040, "Größe: 5 €", QStringLiteral("Größe: 5 €")},
    };
    // The text read back must equal the text that was set, whatever the screen shows. A label
    // shows "A && B" as "A & B" and drops the mark of a mnemonic, so reading the text from the
    // widget alone would lose it.
    for (const auto& c : cases) {
        dlg.SetDlgItemText(c.id, c.text);
        std::string back;
        dlg.GetDlgItemText(c.id, back);
        EXPECT_EQ(back, c.text);
        QWidget* w = dlg.GetDlgItem(c.id)->GetWidget();
        // Labels and buttons are asked for the text they display. Another widget, such as the edit
        // field, gives its Windows-1252 text, which is converted for the comparison.
        QString shown = qobject_cast<QLabel*>(w)        ? qobject_cast<QLabel*>(w)->text()
                        : qobject_cast<QPushButton*>(w) ? qobject_cast<QPushButton*>(w)->text()
                                                        : velt::ui::ToScreen(velt::ui::WidgetText(w));
        EXPECT_EQ(shown, c.shown) << c.text;
    }
    char small[4];
    // Four bytes hold three characters and the terminating null, so the text is cut to "&We" and
    // the result counts only what was copied.
    EXPECT_EQ(dlg.GetDlgItemText(1003, small, sizeof small), 3u);
    EXPECT_STREQ(small, "&We");
    // An unknown id gives 0 and also empties the buffer, so the "&We" from the call before does
    // not remain in it.
    EXPECT_EQ(dlg.GetDlgItemText(4711, small, sizeof small), 0u);
    EXPECT_STREQ(small, "");
    dlg.DestroyWindow();
}

TEST_F(DialogTest, IconsComeFromTheResources) {
    HICON big = LoadIconA(nullptr, MAKEINTRESOURCEA(IDI_VELTPAT));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(IDI_VELTPAT)), big);  // shared
    EXPECT_NE(LoadIconA(nullptr, MAKEINTRESOURCEA(IDI_WAIT)), big);
    // Cleared first, so that the code found below must come from the failed load.
    SetLastError(0);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(4711)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadIconA(nullptr, "NAMED"), nullptr);

    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Frame()));
    // SetIcon returns the icon it replaces, and a new dialog has none.
    EXPECT_EQ(dlg.SetIcon(big, TRUE), nullptr);
    dlg.SetIcon(big, FALSE);
    EXPECT_EQ(dlg.GetIcon(TRUE), big);
    EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_GETICON, ICON_SMALL)), big);
    QIcon shown = dlg.GetWidget()->windowIcon();
    EXPECT_FALSE(shown.isNull());
    auto sizes = shown.availableSizes();
    // Both sizes must be on offer, since the window icon serves as the small and the large one.
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    dlg.DestroyWindow();
}

}  // namespace
