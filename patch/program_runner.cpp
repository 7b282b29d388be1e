#include "patch/program_runner.h"

#include <vector>

#include "common/diagnostic_log.h"
#include "platform/files/files.h"
#include "platform/files/private_dir.h"
#include "platform/process/process.h"
#include "platform/system/system.h"
#include "platform/dialogs/message_box.h"
#include "platform/user/wnd.h"

namespace {

constexpr DWORD kExplosionTimeout = 30000;
constexpr int kMostWaits = 82;
constexpr DWORD kNeutralDefaultLanguage = 0x0400;  // MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)

// A static inside a function is built at the first call, so the hook can be set even from another
// file's static initializer.
std::function<void()>& RepaintHook() {
    static std::function<void()> hook;
    return hook;
}

void RepaintMainWindow() {
    if (RepaintHook()) {
        RepaintHook()();
        return;
    }
    // Only the paint: no messages are handled while a program is waited for.
    if (CWnd* main = AfxGetMainWnd()) main->UpdateWindow();
}

bool StartHidden(const std::string& commandLine, PROCESS_INFORMATION& pi) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // Without this flag CreateProcessA ignores wShowWindow.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    // CreateProcessA may write into the command line, so it gets a zero-terminated copy of its
    // own. With no application name passed, the program is the line's first token.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                          &si, &pi) != FALSE;
}

// The system's own text for the last error, in a box titled "GetLastError".
void ShowLastError() {
    DWORD error = GetLastError();
    if (error == ERROR_WINE_NOT_INSTALLED) LogPrintf("Wine is not installed: a Windows program cannot run\n");
    LPSTR text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error,
                   kNeutralDefaultLanguage, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    MessageBoxA(nullptr, text ? text : "", "GetLastError", MB_OK | MB_ICONINFORMATION);
    LocalFree(text);
}

// Quotes only a path that holds a blank; any other command line is the
// plain concatenation.
std::string QuotedIfBlank(const std::string& path) {
    return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

// Closing the handles does not end the process: a program that is not waited for runs on.
void CloseProcess(PROCESS_INFORMATION& pi) {
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

}  // namespace

void SetRepaintHook(std::function<void()> hook) { RepaintHook() = std::move(hook); }

bool ExplodeArchive(const std::string& archivePath) {
    char comspec[260] = {};
    DWORD length = GetEnvironmentVariableA("COMSPEC", comspec, sizeof comspec);
    if (length == 0 || length >= sizeof comspec) {
        MessageBoxA(nullptr,
                    "Der Befehlsinterpreter wurde nicht gefunden.\nBitte überprüfen Sie Ihre Windows-Installation.",
                    "Befehl gescheitert", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return false;
    }
    std::size_t slash = archivePath.rfind('\\');
    std::string directory = slash == std::string::npos ? std::string() : archivePath.substr(0, slash);
    std::string command =
        std::string(comspec) + " /C " + QuotedIfBlank(archivePath) + " -o -d " + QuotedIfBlank(directory);
    LogPrintf("Explode command: %s\n", command.c_str());

    PROCESS_INFORMATION pi{};
    if (!StartHidden(command, pi)) {
        ShowLastError();
        LogPrintf("Failed to explode %s\n", archivePath.c_str());
        return false;
    }
    bool result = true;
    switch (WaitForSingleObject(pi.hProcess, kExplosionTimeout)) {
        case WAIT_TIMEOUT:
            LogPrintf("Time out occurred on explosion of %s\n", archivePath.c_str());
            result = false;
            break;
        case WAIT_ABANDONED:
            LogPrintf("ABANDONED occurred on explosion of %s\n", archivePath.c_str());
            result = false;
            break;
        case WAIT_OBJECT_0: {
            // A truncated or corrupt archive, or a full disk, ends the
            // unpacking early and says so only in its exit status.
            DWORD code = 0;
            if (GetExitCodeProcess(pi.hProcess, &code) && code != 0) {
                LogPrintf("Explosion of %s failed with exit code %lu\n", archivePath.c_str(),
                          static_cast<unsigned long>(code));
                result = false;
            } else {
                LogPrintf("Explosion Worked\n");
            }
            break;
        }
        default:  // the wait itself failed
            break;
    }
    // The interpreter's process group holds the archive: both end here.
    if (!result) TerminateProcess(pi.hProcess, 0);
    CloseProcess(pi);
    if (result) {
        // The archive restores the modes its maker's files had.
        velt::LimitTreeModes(directory);
        DeleteFileA(archivePath.c_str());
    }
    return result;
}

bool RunProgram(const std::string& commandLine, const std::string& programDir, int wait, DWORD waitTime) {
    // Found once: what is checked here is what runs, and what is deleted.
    velt::ResolvedProgram program;
    if (!velt::ResolveProgram(commandLine, program)) {
        ShowLastError();
        LogPrintf("Failed to RunEXE %s\n", commandLine.c_str());
        return false;
    }
    if (!velt::HostFileInsideDirectory(programDir, program.host)) {
        LogPrintf("Path leaves its directory in %s, program not run\n", commandLine.c_str());
        return false;
    }
    PROCESS_INFORMATION pi{};
    if (!velt::StartResolvedProcess(commandLine, program, velt::StartOptions{}, pi)) {
        ShowLastError();
        LogPrintf("Failed to RunEXE %s\n", commandLine.c_str());
        return false;
    }
    bool result = true;
    if (wait == 1) {
        DWORD outcome = WaitForSingleObject(pi.hProcess, waitTime);
        for (int waits = 1; outcome == WAIT_TIMEOUT; ++waits) {
            RepaintMainWindow();
            if (waits == kMostWaits) break;
            outcome = WaitForSingleObject(pi.hProcess, waitTime);
        }
        switch (outcome) {
            case WAIT_TIMEOUT:
                LogPrintf("Time out occurred on RunEXE of %s\n", commandLine.c_str());
                result = false;
                break;
            case WAIT_ABANDONED:
                LogPrintf("ABANDONED occurred on RunEXE of %s\n", commandLine.c_str());
                result = false;
                break;
            case WAIT_OBJECT_0:
                LogPrintf("RunEXE Worked\n");
                break;
            default:
                break;
        }
        if (!result) TerminateProcess(pi.hProcess, 0);
    }
    CloseProcess(pi);
    // A bare program path deletes the program; with arguments nothing goes.
    if (result && program.arguments.find_first_not_of(" \t") == std::string::npos)
        DeleteFileA(program.program.c_str());
    return result;
}
