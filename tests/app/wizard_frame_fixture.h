// The real wizard frame off screen, opened as the application opens it, for
// the tests of the frame and of its pages.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include "app/automated_update.h"
#include "platform/user/message_pump.h"
#include "platform/user/win_app.h"
#include "tests/support/ui_test.h"

namespace velt::test {

class WizardFrameFixture : public UiTest {
protected:
    // Created without owner, shown and active, without entering its modal
    // loop; with app, the frame is that application's main window.
    static void Open(CVELTAutomatedUpdate& frame, CWinApp* app = nullptr) {
        ASSERT_TRUE(frame.Create(CVELTAutomatedUpdate::IDD, nullptr));
        if (app) app->m_pMainWnd = &frame;
        frame.ShowWindow(SW_SHOW);
        frame.SetForegroundWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.GetWidget()));
    }
    // A mouse click on the control, and the messages it posts handled.
    static void Click(CWnd& dlg, int id) {
        CWnd* button = dlg.GetDlgItem(id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button->GetWidget(), Qt::LeftButton);
        velt::ui::ProcessPendingEvents();
    }
};

}  // namespace velt::test
