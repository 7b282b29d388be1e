#include "app/pat_app.h"

#include "common/diagnostic_log.h"
#include "app/game_started_mode.h"
#include "app/wizard_entry.h"
#include "platform/process/process.h"
#include "platform/profile/profile.h"
#include "platform/system/clock.h"
#include "platform/system/system.h"
#include "platform/resource/cursor.h"
#include "platform/help/help.h"
#include "platform/dialogs/message_box.h"
#include "products/product_readers.h"

namespace {

constexpr DWORD kStartupWait = 2000;
constexpr UINT kHelpContents = 3;

void UseCursor(LPCSTR cursor) { SetCursor(LoadCursorA(nullptr, cursor)); }

}  // namespace

CVELTPatApp::CVELTPatApp() { LogStartup(); }

// The cast also gives null when the application object is of another class.
CVELTPatApp* PatApp() { return dynamic_cast<CVELTPatApp*>(AfxGetApp()); }

BOOL CVELTPatApp::InitInstance() {
    UseCursor(IDC_APPSTARTING);
    Enable3dControls();

    if (!CheckInterpreters()) return FALSE;

    Sleep(kStartupWait);
    // A null command line counts as empty, which selects the all-products mode.
    RunCommandLine(m_lpCmdLine ? m_lpCmdLine : "");
    return FALSE;
}

bool CVELTPatApp::CheckInterpreters(const InterpreterWait& wait) {
    return CheckGameInterpreters(m_pszAppName ? m_pszAppName : "", wait);
}

void CVELTPatApp::RunCommandLine(const std::string& commandLine) {
    LogPrintf("Command line: %s\n", commandLine.c_str());
    // Taken before any mode runs. The guard is a member, not a local, so it is not destroyed when
    // this method returns and still exists during ExitInstance.
    if (!instance_.Acquire()) {
        LogPrintf("Another utility runs on this root: nothing done\n");
        MessageBoxA(nullptr, kAlreadyRunningText, m_pszAppName ? m_pszAppName : "VELTPat", MB_OK | MB_ICONINFORMATION);
        return;
    }

    ParsedCommandLine parsed = ParseCommandLine(commandLine);
    GameTitle = parsed.GameTitle;
    GameClass = parsed.GameClass;
    InstalledPath = parsed.InstalledPath;
    RestartCommand = parsed.RestartCommand;

    switch (parsed.Mode) {
    case RunMode::AllProducts:
        RunAllProducts();
        return;
    case RunMode::SingleProduct:
        LogPrintf("Installed Path: %s\n", InstalledPath.c_str());
        RunSingleProduct();
        return;
    // Help also logs the fields, which shows why the line was not accepted. For "-a/b" the title
    // is "a", the restart command is "b", and the directory stays empty, so the parser chose Help.
    case RunMode::GameStarted:
    case RunMode::Help:
        LogPrintf("Application Title: %s\n", GameTitle.c_str());
        LogPrintf("Class Name: %s\n", GameClass.c_str());
        LogPrintf("Installed Path: %s\n", InstalledPath.c_str());
        LogPrintf("Restart: %s\n", RestartCommand.c_str());
        if (parsed.Mode == RunMode::Help) {
            OpenHelp();
        } else {
            RunGameStartedMode(GameTitle, GameClass, InstalledPath, RestartCommand);
        }
        return;
    }
}

void CVELTPatApp::RunAllProducts() {
    UseCursor(IDC_ARROW);
    RunWizard();
}

void CVELTPatApp::RunSingleProduct() {
    std::string kestroInf = InstalledPath + "KESTRO.INF";
    bool found = AddProductFromInfFiles(kestroInf, InstalledPath + "LANGUAGE.INF", kTitleDefaultSingleProduct);
    if (!found) {
        char shortTitle[260] = {};
        // The second attempt takes the name of the product's registry key from the same file.
        // Without the file or the entry, "Unbekannt" is looked up.
        GetPrivateProfileStringA("Ident", "ShortTitle", "Unbekannt", shortTitle, sizeof shortTitle,
                                 kestroInf.c_str());
        found = AddProductFromRegistry(std::string(kSetupKeyPath) + "\\" + shortTitle);
    }
    if (!found) {
        MessageBoxA(nullptr,
                    "Das angegebene Produkt konnte nicht gefunden werden.\nPrüfen Sie bitte, ob das Produkt "
                    "installiert ist.",
                    "AutoAktualisierung Gescheitert", MB_ICONWARNING | MB_OK);
        return;
    }
    // Set only once the product is found, and before RunWizard, because the frame reads the flag
    // while it opens.
    SingleProductMode = true;
    UseCursor(IDC_ARROW);
    RunWizard();
}

void CVELTPatApp::OpenHelp() {
    HWND owner = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    WinHelpA(owner, "VELTPat.hlp", kHelpContents, kHelpContents);
}

int CVELTPatApp::ExitInstance() {
    LogShutdown();
    // A pending restart rules out the helper: with RebootRequired set, the user sees the message
    // and the helper is not started, even when SelfUpdated is set.
    if (RebootRequired) {
        MessageBoxA(nullptr, "Die Änderungen werden erst nach einem Neustart des Systems wirksam.", "Systemneustart",
                    MB_OK);
    }
    if (SelfUpdated && !RebootRequired) StartSelfUpdateHelper();
    return CWinApp::ExitInstance();
}

std::string CVELTPatApp::OwnExecutablePath() const {
    std::string path = m_pszHelpFilePath ? m_pszHelpFilePath : "";
    // A shorter path is returned unchanged, as the subtraction below would wrap round. Otherwise
    // "C:\VELT\VELTPat.HLP" loses "HLP" and becomes "C:\VELT\VELTPat.EXE".
    if (path.size() < 3) return path;
    return path.substr(0, path.size() - 3) + "EXE";
}

void CVELTPatApp::StartSelfUpdateHelper() {
    char temp[MAX_PATH + 1] = {};
    DWORD n = GetTempPathA(sizeof temp, temp);
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small.
    // Otherwise the path ends with a backslash, so the file name can follow directly.
    if (n == 0 || n > sizeof temp) temp[0] = '\0';
    // The helper takes our path as its only argument, unquoted; whether it
    // starts is not checked, as there is nothing left to do about it.
    std::string command = std::string(temp) + "VELTFix.exe " + OwnExecutablePath();
    WinExec(command.c_str(), SW_MINIMIZE);
}
