#include "platform/user/win_app.h"

#include <QApplication>
#include <cstdio>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/process/process.h"
#include "platform/user/app_names.h"
#include "platform/user/application.h"

namespace {
CWinApp* g_app = nullptr;
}

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return m_nExitCode; }

void CWinApp::SetCurrentHandles() {
    std::string host = velt::OwnExecutableHostPath();
    std::string win = velt::HostToWin(host);
    if (win.empty()) win = host.substr(host.find_last_of('/') + 1);
    velt::ui::AppNames names = velt::ui::AppNamesFromPath(win);
    appName_ = names.appName;
    exeName_ = names.exeName;
    helpFilePath_ = names.helpFilePath;
    const char* line = GetCommandLineA();
    cmdLine_ = velt::ui::ArgumentsAfterProgramName(line ? line : "");
    m_pszAppName = appName_.c_str();
    m_pszExeName = exeName_.c_str();
    m_pszHelpFilePath = helpFilePath_.c_str();
    m_lpCmdLine = cmdLine_.data();
}

CWinApp* AfxGetApp() { return g_app; }

int AfxWinMain(int argc, char** argv) {
    (void)argc;
    (void)argv;  // GetCommandLineA knows the command line, quoting and all
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "VELTPat: no application object\n");
        return -1;
    }
    app->SetCurrentHandles();
    // Without a display there is no window to show: the reason is on stderr.
    if (!velt::ui::EnsureApplication()) return 1;
    int code;
    if (!app->InitInstance()) {
        code = app->ExitInstance();
    } else {
        // With a main window the framework runs the message loop until it
        // closes; without one there is nothing to keep it running.
        if (app->m_pMainWnd) QApplication::exec();
        code = app->ExitInstance();
    }
    velt::ui::DestroyApplication();
    return code;
}
