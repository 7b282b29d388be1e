/*
 * Checks how an application object gets its names and command line, and in what order AfxWinMain
 * drives it. Two tests feed plain strings to the functions that split the program path and the
 * command line. The others build a local RecordingApp, which becomes what AfxGetApp returns until
 * it is destroyed. Its InitInstance copies what it finds set at that moment, and its ExitInstance
 * supplies the value AfxWinMain returns.
 */
#include "platform/user/win_app.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/process/process.h"
#include "platform/user/app_names.h"

namespace {

using velt::ui::AppNamesFromPath;
using velt::ui::ArgumentsAfterProgramName;

TEST(AppNames, NamesComeFromTheExecutablePath) {
    struct Case {
        const char* path;
        const char* appName;
        const char* helpFilePath;
    } cases[] = {
        {"C:\\PROGRA~1\\VELT\\VELTPat.exe", "VELTPat", "C:\\PROGRA~1\\VELT\\VELTPat.HLP"},
        {"Z:\\work\\build\\bin\\VELTPat.exe", "VELTPat", "Z:\\work\\build\\bin\\VELTPat.HLP"},
        {"C:\\A.B\\prog", "prog", "C:\\A.B\\prog.HLP"},  // the dot of a directory is no extension
        {"C:\\X\\name.tar.gz", "name.tar", "C:\\X\\name.tar.HLP"},
        {"VELTPat.exe", "VELTPat", "VELTPat.HLP"},
    };
    // Both names are the file name without its last extension, so exeName is held against
    // c.appName as well: name.tar.gz gives name.tar for each.
    for (const auto& c : cases) {
        auto names = AppNamesFromPath(c.path);
        EXPECT_EQ(names.appName, c.appName) << c.path;
        EXPECT_EQ(names.exeName, c.appName) << c.path;
        EXPECT_EQ(names.helpFilePath, c.helpFilePath) << c.path;
    }
}

TEST(AppNames, CommandLineStartsAfterTheProgramNameAndItsBlanks) {
    struct Case {
        const char* line;
        const char* arguments;
    } cases[] = {
        {"VELTPat.exe", ""},
        {"VELTPat.exe    ", ""},
        {"VELTPat.exe /i:C:\\GAMES\\X\\ -q", "/i:C:\\GAMES\\X\\ -q"},
        {"VELTPat.exe\t \t-Title/Class/C:\\G\\/C:\\G\\GAME.EXE /restart ",
         "-Title/Class/C:\\G\\/C:\\G\\GAME.EXE /restart "},
        {"\"C:\\Program Files\\VELTPat.exe\" /i:C:\\X\\", "/i:C:\\X\\"},
        {"\"C:\\a b\\v.exe\"x y", "x y"},  // the quoted name ends at its quote
        {"\"C:\\unclosed quote", ""},
        {"", ""},
    };
    // Blanks are dropped only between the program name and the arguments; the one after /restart
    // belongs to the arguments and stays.
    for (const auto& c : cases) EXPECT_EQ(ArgumentsAfterProgramName(c.line), c.arguments) << c.line;
}

class RecordingApp : public CWinApp {
public:
    // The names are copied here because this is the point by which AfxWinMain must have set them.
    // A null pointer is stored as "(null)", since a std::string can't be built from null.
    BOOL InitInstance() override {
        ++inits;
        hadQt = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
        appName = m_pszAppName ? m_pszAppName : "(null)";
        exeName = m_pszExeName ? m_pszExeName : "(null)";
        helpPath = m_pszHelpFilePath ? m_pszHelpFilePath : "(null)";
        cmdLine = m_lpCmdLine ? m_lpCmdLine : "(null)";
        return keepRunning;
    }
    int ExitInstance() override {
        ++exits;
        // The 7 is added so that AfxWinMain's result can only come from here: with an exit code of
        // 0 it returns 0 + 7 = 7.
        return m_nExitCode + 7;
    }
    bool keepRunning = FALSE;
    int inits = 0, exits = 0;
    bool hadQt = false;
    std::string appName, exeName, helpPath, cmdLine;
};

TEST(WinApp, ConstructionTouchesNeitherQtNorNames) {
    if (QCoreApplication::instance()) GTEST_SKIP() << "an application exists in this process";
    RecordingApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(app.m_pszAppName, nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_TRUE(app.Enable3dControls());
}

TEST(WinApp, AfxWinMainRunsInitThenExitAndReturnsTheExitCode) {
    RecordingApp app;
    char arg0[] = "test_platform_user";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(AfxWinMain(1, argv), 7);
    EXPECT_EQ(app.inits, 1);
    EXPECT_EQ(app.exits, 1);
    EXPECT_TRUE(app.hadQt);
    EXPECT_EQ(app.appName, "test_platform_user");
    EXPECT_EQ(app.exeName, "test_platform_user");
    // The Windows path of this very executable, ".HLP" for its extension.
    ASSERT_GT(app.helpPath.size(), 3u);
    EXPECT_EQ(app.helpPath[1], ':');
    // 23 is the length of the backslash, the 18 letters of the name and ".HLP", so the whole file
    // name is compared.
    EXPECT_EQ(app.helpPath.substr(app.helpPath.size() - 23), "\\test_platform_user.HLP");
    EXPECT_EQ(app.cmdLine, ArgumentsAfterProgramName(GetCommandLineA()));
}

TEST(WinApp, InitInstanceTrueWithoutMainWindowEndsAtOnce) {
    RecordingApp app;
    // TRUE asks for the message loop, but no main window was set, so AfxWinMain must still come
    // back, and by way of ExitInstance.
    app.keepRunning = TRUE;
    char arg0[] = "x";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(AfxWinMain(1, argv), 7);
    EXPECT_EQ(app.exits, 1);
}

TEST(WinApp, AppObjectGoesAwayWithItsObject) {
    {
        RecordingApp app;
        EXPECT_EQ(AfxGetApp(), &app);
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}

}  // namespace
