// The patch details dialog off screen: the text it shows and deletes, its
// results, and where its controls go when it is resized.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>

#include "patch/patch_details_dlg.h"
#include "platform/files/files.h"
#include "platform/user/application.h"
#include "platform/user/message_pump.h"
#include "tests/support/ui_test.h"
#include "tests/support/on_activation.h"
#include "tests/support/temp_root.h"

namespace {

using velt::test::HostC;
using velt::test::WriteHostFile;

// Runs a CVELTPatchDetailsDlg through its real modal loop and checks what it displays, what it
// returns and where its controls lie. A test writes the text under the host root, hands the
// matching Windows path to SetTextPath and gives RunModal an action for the live window. DoModal
// blocks until the dialog ends, so the action has to close it. Whatever the action reads goes into
// locals, and the expectations on them run after the loop.
constexpr char kTextPath[] = "C:\\GAME\\~VELTPat\\10050001.TXT";

class DetailsDialogTest : public velt::test::UiTest {
protected:
    // Runs the dialog modally; act runs once its window is active, inside
    // its loop.
    static int RunModal(CVELTPatchDetailsDlg& dlg, std::function<void()> act) {
        // Has to exist before DoModal, which does not return until the dialog is over. As a local
        // it also outlives the loop, so the references captured by act stay valid while it runs.
        velt::test::OnActivation later(dlg, std::move(act));
        return dlg.DoModal();
    }
    static std::string Text(CWnd& dlg) {
        std::string text;
        dlg.GetDlgItemText(IDC_DETAILS_TEXT, text);
        return text;
    }
    static RECT Rect(CWnd& dlg, int id) {
        RECT r{};
        dlg.GetDlgItem(id)->GetWindowRect(&r);
        // GetWindowRect answers in screen coordinates. After this conversion the result can be
        // compared with GetClientRect, whose origin is 0,0, wherever the window stands on the
        // screen.
        dlg.ScreenToClient(&r);
        return r;
    }
};

TEST_F(DetailsDialogTest, ShowsTheTextAndDeletesItsFile) {
    WriteHostFile(HostC("GAME/~VELTPat/10050001.TXT"), "Neu in 1.0.0.6:\r\n- schnellere Grafik\r\n\r\nEnde");
    CVELTPatchDetailsDlg dlg;
    dlg.SetTextPath(kTextPath);
    std::string shown, caption;
    // Stays 0 when no CWnd belongs to the focused widget, so a missing focus shows up as a wrong
    // id below.
    int focus = 0;
    int result = RunModal(dlg, [&] {
        shown = Text(dlg);
        dlg.GetWindowText(caption);
        // The control that has (or gets, once the window is active) the focus.
        if (CWnd* f = CWnd::FromWidget(dlg.GetWidget()->focusWidget())) focus = f->GetDlgCtrlID();
        // This is the message a clicked button sends to its parent. It reaches the Fortfahren
        // command without a mouse event, and it is what ends the loop.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CONTINUE, BN_CLICKED), 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, "Neu in 1.0.0.6:\r\n- schnellere Grafik\r\n\r\nEnde");
    EXPECT_EQ(caption, "Patch-Einzelheiten");
    EXPECT_EQ(focus, IDC_CANCEL_PATCH);
    // The test itself never removes the file, so the failed attribute query shows that the dialog
    // did so by the time DoModal returned.
    EXPECT_EQ(GetFileAttributesA(kTextPath), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DetailsDialogTest, EveryWayOutButContinueSkipsThePatch) {
    struct Case {
        const char* how;
        std::function<void(CVELTPatchDetailsDlg&)> act;
        int result;
    } cases[] = {
        {"Fortfahren", [](CVELTPatchDetailsDlg& d) {
             QTest::mouseClick(d.GetDlgItem(IDC_CONTINUE)->GetWidget(), Qt::LeftButton);
         }, IDOK},
        {"Abbrechen", [](CVELTPatchDetailsDlg& d) {
             QTest::mouseClick(d.GetDlgItem(IDC_CANCEL_PATCH)->GetWidget(), Qt::LeftButton);
         }, IDCANCEL},
        {"Escape at the focused button", [](CVELTPatchDetailsDlg&) {
             // The action runs after activation, so the application's focus widget is the button
             // that the dialog gave the focus.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
         }, IDCANCEL},
        {"Escape at the text", [](CVELTPatchDetailsDlg& d) {
             // An edit control handles keys itself, so this row checks that Escape gets through it
             // to the dialog.
             QTest::keyClick(d.GetDlgItem(IDC_DETAILS_TEXT)->GetWidget(), Qt::Key_Escape);
         }, IDCANCEL},
        {"close box", [](CVELTPatchDetailsDlg& d) { d.GetWidget()->close(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Written again for each row, since the dialog deletes the file it has shown.
        WriteHostFile(HostC("GAME/~VELTPat/10050001.TXT"), "Text\r\n");
        CVELTPatchDetailsDlg dlg;
        dlg.SetTextPath(kTextPath);
        EXPECT_EQ(RunModal(dlg, [&] { c.act(dlg); }), c.result);
    }
}

TEST_F(DetailsDialogTest, MissingTextLeavesTheEditEmpty) {
    CVELTPatchDetailsDlg dlg;
    dlg.SetTextPath("C:\\GAME\\~VELTPat\\MISSING.TXT");
    // A value the dialog would not produce: if the action never ran, the comparison with the empty
    // string fails.
    std::string shown = "unchanged";
    EXPECT_EQ(RunModal(dlg, [&] {
                  shown = Text(dlg);
                  dlg.EndDialog(IDCANCEL);
              }),
              IDCANCEL);
    EXPECT_EQ(shown, "");
}

TEST_F(DetailsDialogTest, TextEndsAtAZeroByte) {
    // The length must be given, or the string would end at its first zero. Eight characters before
    // the zero, the zero, seven after it and the literal's own terminator make 17.
    WriteHostFile(HostC("GAME/~VELTPat/10050001.TXT"), std::string("vorher\r\n\0nachher", 17));
    CVELTPatchDetailsDlg dlg;
    dlg.SetTextPath(kTextPath);
    std::string shown;
    RunModal(dlg, [&] {
        shown = Text(dlg);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(shown, "vorher\r\n");
}

TEST_F(DetailsDialogTest, ResizingKeepsTheButtonsTogetherAtTheBottomRight) {
    WriteHostFile(HostC("GAME/~VELTPat/10050001.TXT"), "Text\r\n");
    CVELTPatchDetailsDlg dlg;
    dlg.SetTextPath(kTextPath);
    // Collected with the window size in front, so that one run reports the failures of all three
    // sizes.
    std::vector<std::string> failures;
    RunModal(dlg, [&] {
        const RECT before = Rect(dlg, IDC_CONTINUE);
        for (QSize size : {QSize(900, 500), QSize(640, 700), QSize(520, 380)}) {
            dlg.GetWidget()->resize(size);  // WM_SIZE follows
            // Lets events queued by the resize run, so that the rectangles below show the finished
            // layout.
            velt::ui::ProcessPendingEvents();
            RECT client{};
            dlg.GetClientRect(&client);
            RECT cont = Rect(dlg, IDC_CONTINUE);
            RECT cancel = Rect(dlg, IDC_CANCEL_PATCH);
            RECT print = Rect(dlg, IDC_PRINT);
            RECT edit = Rect(dlg, IDC_DETAILS_TEXT);
            auto check = [&](bool ok, const char* what) {
                if (!ok) failures.push_back(std::to_string(size.width()) + "x" + std::to_string(size.height()) + ": " + what);
            };
            check(client.right == size.width() && client.bottom == size.height(), "client size");
            // The margin is 7: at 900 x 500 the button must end at 893 across and 493 down. The
            // other two buttons are measured from their right neighbour, so one wrong position
            // shows in the next check too.
            check(cont.right == client.right - 7 && cont.bottom == client.bottom - 7, "Fortfahren at the corner");
            check(cont.right - cont.left == before.right - before.left, "Fortfahren keeps its size");
            check(cancel.right == cont.left - 7 && cancel.bottom == client.bottom - 7, "Abbrechen beside it");
            check(print.right == cancel.left - 7 && print.bottom == client.bottom - 7, "Drucken beside that");
            check(edit.left == 7 && edit.top == 7 && edit.right == client.right - 7, "edit across");
            // Comes to print.top - 7, the same gap as between the buttons: with Drucken starting
            // at 470, the edit ends at 463.
            check(edit.bottom == 7 + print.top - 14, "edit down to the buttons");
        }
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

}  // namespace
