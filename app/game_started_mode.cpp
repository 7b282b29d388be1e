#include "app/game_started_mode.h"

#include "app/diagnostic_log.h"
#include "platform/ui/message_box.h"
#include "platform/ui/win_app.h"

// Patching for a running game is not part of this build yet: nothing is
// closed, applied or restarted, and the user is told so.
void RunGameStartedMode(const std::string& gameTitle, const std::string& gameClass, const std::string& installedPath,
                        const std::string& restartCommand) {
    LogPrintf("Game-started mode not available in this build\n");
    CWinApp* app = AfxGetApp();
    const char* caption = app && app->m_pszAppName ? app->m_pszAppName : "VELTPat";
    MessageBoxA(nullptr, "Die Aktualisierung für ein Spiel ist in dieser Version noch nicht enthalten.", caption,
                MB_ICONINFORMATION | MB_OK);
}
