#include "app/wizard_entry.h"

#include "app/automated_update.h"
#include "platform/user/win_app.h"

void RunWizard() {
    // The frame has no owner. While it runs it is the application's main
    // window: the pages pump its messages and post commands to it.
    CVELTAutomatedUpdate frame(nullptr);
    CWinApp* app = AfxGetApp();
    CWnd* previous = app ? app->m_pMainWnd : nullptr;
    if (app) app->m_pMainWnd = &frame;
    frame.DoModal();
    if (app) app->m_pMainWnd = previous;
}
