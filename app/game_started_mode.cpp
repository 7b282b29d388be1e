#include "app/game_started_mode.h"

#include "common/diagnostic_log.h"
#include "common/process_flags.h"
#include "common/utilities.h"
#include "app/wait_dlg.h"
#include "patch/patch_installer.h"
#include "platform/core/text.h"
#include "platform/process/process.h"
#include "platform/system/clock.h"
#include "platform/system/system.h"
#include "platform/resource/cursor.h"
#include "platform/dialogs/message_box.h"
#include "platform/windows/top_windows.h"
#include "products/product.h"
#include "products/product_readers.h"

namespace {

constexpr DWORD kGameWait = 8000;
constexpr DWORD kClosePoll = 100;

// Waits for the window to go, handling the wait dialog's messages
// meanwhile. False when it is still there after the bound.
bool AwaitWindowGone(HWND game, CVELTWaitDlg& dialog) {
    DWORD start = GetTickCount();
    while (IsWindow(game)) {
        if (GetTickCount() - start >= kGameCloseBound) return false;
        PumpMessages(dialog.GetSafeHwnd());
        Sleep(kClosePoll);
    }
    return true;
}

// Asks the game to close until no window of its class and title is left.
void CloseGame(const std::string& title, const std::string& cls, CVELTWaitDlg& dialog) {
    HWND game = FindWindowA(cls.c_str(), title.c_str());
    if (!game) return;
    for (;;) {
        ShowWindow(game, SW_SHOWNORMAL);
        SetForegroundWindow(game);
        SendMessageA(game, WM_CLOSE, 0, 0);
        if (!AwaitWindowGone(game, dialog))
            LogPrintf("The application did not close within %u seconds\n", kGameCloseBound / 1000);

        dialog.ShowWindow(SW_SHOW);
        dialog.SetForegroundWindow();
        dialog.UpdateWindow();
        Sleep(kGameWait);

        game = FindWindowA(cls.c_str(), title.c_str());
        if (!game) break;
        dialog.ShowWindow(SW_HIDE);
        std::string text = "Bitte schließen Sie " + title + " bevor Sie fortfahren.";
        MessageBoxA(nullptr, text.c_str(), "Bitte warten...", MB_ICONWARNING | MB_OK);
    }
    LogPrintf("The application terminated normally\n");
}

// The game-started record: not one of the product list.
CVELTProduct GameProduct(const std::string& installedPath) {
    CVELTProduct product;
    std::string languageInf = installedPath + "LANGUAGE.INF";
    product.Directory = installedPath;
    product.Title = ReadIdentValue(languageInf, "Title", kTitleDefaultSingleProduct, kTitleWidth);
    product.DirName = velt::ToUpperAscii(ReadIdentValue(languageInf, "DirName", "Unbekannt", kDirNameWidth));
    char temp[MAX_PATH + 1] = {};
    DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n > sizeof temp) temp[0] = '\0';
    product.PatchPath = temp;
    return product;
}

}  // namespace

void RunGameStartedMode(const std::string& gameTitle, const std::string& gameClass, const std::string& installedPath,
                        const std::string& restartCommand) {
    CVELTWaitDlg dialog;
    dialog.Create();
    dialog.SetStatus("Bitte warten Sie, bis das Produkt aktualisiert ist...");
    dialog.ShowWindow(SW_SHOW);
    dialog.UpdateWindow();
    Sleep(kGameWait);

    CloseGame(gameTitle, gameClass, dialog);
    Sleep(kGameWait);

    // Without a title the game would have the driver treat the temporary
    // directory itself as an archive: run it as a program, then install
    // relative to the current directory, since that path holds no "~". The
    // game names no archive; what lies ready is the prepared files, so
    // they are applied as with a title.
    if (gameTitle.empty()) LogPrintf("No application title: applying the prepared files of the temporary directory\n");
    CVELTPatchInstaller installer(CVELTPatchInstaller::PatchFromDirectory);
    CVELTProduct product = GameProduct(installedPath);
    installer.ApplyPatch(product);  // a failed patch restarts the game too

    if (!RebootRequired) WinExec(restartCommand.c_str(), SW_SHOWNORMAL);

    dialog.DestroyWindow();
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}
