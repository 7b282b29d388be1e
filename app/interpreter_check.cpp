#include "app/interpreter_check.h"

#include <cstring>

#include "platform/system/clock.h"
#include "platform/dialogs/message_box.h"
#include "platform/windows/top_windows.h"

namespace {

std::string ClassOf(HWND window) {
    char name[260] = {};
    int n = GetClassNameA(window, name, 260);
    return n > 0 ? std::string(name, static_cast<size_t>(n)) : std::string(name);
}

std::string TitleOf(HWND window) {
    char title[260] = {};
    int n = GetWindowTextA(window, title, 260);
    return n > 0 ? std::string(title, static_cast<size_t>(n)) : std::string(title);
}

}  // namespace

bool CheckGameInterpreters(const std::string& caption, const InterpreterWait& wait) {
    // Set once, outside the walk, so the waiting is bounded for all windows together: 6 tries of
    // 3300 ms are 19.8 seconds at most.
    int triesLeft = kInterpreterTries;
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        if (ClassOf(window).find("GxiWin") == std::string::npos) continue;

        while (triesLeft > 0) {
            --triesLeft;
            SetForegroundWindow(window);
            if (wait) {
                wait(kInterpreterTryWait);
            } else {
                Sleep(kInterpreterTryWait);
            }
            if (!IsWindow(window)) break;
        }
        // Once the tries are used up, the loop above is skipped, and a further matching window is
        // reported without any wait.
        if (IsWindow(window)) {
            std::string text = TitleOf(window) +
                               " läuft noch.\nBitte schließen Sie diese Anwendung, und führen Sie die "
                               "AutoAktualisierung erneut aus.";
            MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
            return false;
        }
        // A window that has closed has no successor any more, which ends the walk.
    }
    return true;
}
