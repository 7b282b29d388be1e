// The application object and the program's entry into the framework.
#pragma once

#include <string>

#include "platform/core/wintypes.h"
#include "platform/user/wnd.h"

class CWinApp {
public:
    // The one application object is a static object built before main, so
    // the constructor only registers it and touches neither Qt nor files.
    CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    // True keeps the application running; false goes straight to ExitInstance.
    virtual BOOL InitInstance();
    // The framework's exit code, 0 unless set otherwise.
    virtual int ExitInstance();

    // Dialog controls always have the three-dimensional look here.
    BOOL Enable3dControls() { return TRUE; }

    // Set by the framework's entry before InitInstance, from the executable's
    // Windows path and the command line. They stay valid as long as the object.
    const char* m_pszAppName = nullptr;       // executable's file name without extension
    const char* m_pszExeName = nullptr;       // the same
    const char* m_pszHelpFilePath = nullptr;  // executable's path with ".HLP" for its extension
    LPSTR m_lpCmdLine = nullptr;              // the command line after the program name
    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;

    // Fills the names above from this process's executable and command line.
    void SetCurrentHandles();

protected:
    int m_nExitCode = 0;

private:
    std::string appName_;
    std::string exeName_;
    std::string helpFilePath_;
    std::string cmdLine_;
};

// The application object, or null when none exists.
CWinApp* AfxGetApp();

// Creates the QApplication, runs InitInstance and, since no main window
// keeps the application running, ExitInstance; returns its exit code.
// argv is not handed to Qt: the command line belongs to the application.
int AfxWinMain(int argc, char** argv);
