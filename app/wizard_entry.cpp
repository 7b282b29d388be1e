#include "app/wizard_entry.h"

#include "app/diagnostic_log.h"
#include "platform/ui/message_box.h"
#include "platform/ui/win_app.h"

// The wizard frame is not part of this build yet: say so instead of
// pretending to look for updates.
void RunWizard() {
    LogPrintf("Update wizard not available in this build\n");
    CWinApp* app = AfxGetApp();
    const char* caption = app && app->m_pszAppName ? app->m_pszAppName : "VELTPat";
    MessageBoxA(nullptr, "Der Assistent ist in dieser Version noch nicht enthalten.", caption,
                MB_ICONINFORMATION | MB_OK);
}
