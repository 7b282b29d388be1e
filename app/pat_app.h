// The application object: checks for running games, reads the command line,
// runs one run mode, and at the exit step tells about a pending restart and
// hands over to the self-update helper.
#pragma once

#include <string>

#include "app/command_line.h"
#include "app/interpreter_check.h"
#include "common/instance_guard.h"
#include "common/process_flags.h"
#include "platform/user/win_app.h"

class CVELTPatApp : public CWinApp {
public:
    // Opens the diagnostic log when its file exists.
    CVELTPatApp();

    // Does all the work; false in every mode, so the framework goes straight
    // to the exit step.
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The steps of InitInstance after the busy cursor, for the tests.
    // False when a game interpreter stays open.
    bool CheckInterpreters(const InterpreterWait& wait = {});
    // Logs the command line and runs the mode it names; while another
    // utility runs on this personality root, it says so and runs nothing.
    void RunCommandLine(const std::string& commandLine);

    // The path of our own executable: the help-file path with its last
    // three characters replaced by "EXE".
    std::string OwnExecutablePath() const;

    std::string GameTitle;
    std::string GameClass;
    std::string InstalledPath;  // ends with "\"; file names are appended to it
    std::string RestartCommand;

private:
    void RunAllProducts();
    CInstanceGuard instance_;
    void RunSingleProduct();
    void OpenHelp();
    void StartSelfUpdateHelper();
};

// The application object of the process, or null before it exists.
CVELTPatApp* PatApp();
