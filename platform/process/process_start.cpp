// CreateProcessA and WinExec over posix_spawn.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/core/file_modes.h"
#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/core/text.h"
#include "platform/process/command_line_tag.h"
#include "platform/process/process.h"
#include "platform/process/process_object.h"
#include "platform/process/program_lookup.h"
#include "platform/system/host_errors.h"
#include "platform/system/system.h"

namespace velt {

namespace {

enum class ExeKind { Native, Windows, Unknown };

// Judges a program by its first bytes, whatever its extension. A file that cannot be opened for
// reading counts as Unknown, which Spawn reports as ERROR_BAD_EXE_FORMAT.
ExeKind KindOf(const std::string& host) {
    char magic[4] = {};
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ExeKind::Unknown;
    ssize_t n = ::read(fd, magic, sizeof magic);
    ::close(fd);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    if (n >= 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0) return ExeKind::Native;
    if (n >= 2 && magic[0] == '#' && magic[1] == '!') return ExeKind::Native;
    if (n >= 2 && magic[0] == 'M' && magic[1] == 'Z') return ExeKind::Windows;
    return ExeKind::Unknown;
}

// Windows knows no execute permission: a program that arrived by download
// or copy may lack it. It gets it where it may be read.
void MakeRunnable(const std::string& host) {
    if (::access(host.c_str(), X_OK) == 0) return;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return;
    // Each class of user gains execute only where it has read: 0644 becomes 0755 and 0600 becomes
    // 0700.
    mode_t add = 0;
    if (st.st_mode & S_IRUSR) add |= S_IXUSR;
    if (st.st_mode & S_IRGRP) add |= S_IXGRP;
    if (st.st_mode & S_IROTH) add |= S_IXOTH;
    ::chmod(host.c_str(), st.st_mode | add);
}

std::string EnvName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Replaces the value of the first entry with this name, or appends one. Names are compared with
// case.
void SetEntry(std::vector<std::string>& env, const std::string& name, const std::string& value) {
    for (auto& e : env)
        if (EnvName(e) == name) {
            e = name + "=" + value;
            return;
        }
    env.push_back(name + "=" + value);
}

// An explicit environment block ("A=1\0B=2\0\0", Windows-1252); the
// personality's own VELTPAT_ variables are kept so that the child finds the
// same root.
std::vector<std::string> BlockEnvironment(const char* block) {
    std::vector<std::string> env;
    // Each step skips one string and its zero byte, 4 bytes for "A=1"; an empty string ends the
    // block.
    for (const char* p = block; *p; p += std::strlen(p) + 1) env.push_back(Cp1252ToUtf8(p));
    for (const auto& e : ChildEnvironment()) {
        std::string name = EnvName(e);
        if (name.rfind("VELTPAT_", 0) != 0) continue;
        // A VELTPAT_ variable that the caller's block sets itself wins over the personality's
        // value.
        bool present = false;
        for (const auto& x : env) present = present || EnvName(x) == name;
        if (!present) env.push_back(e);
    }
    return env;
}

// Ties both spawn objects to the scope, so that they are destroyed on the failure return as well
// as on success.
struct SpawnAttrs {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnAttrs() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnAttrs() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

// A Windows program runs through wine. In a prefix of its own it is named,
// and its arguments are left, as Windows paths of that prefix's drives;
// elsewhere Wine's own prefix has other drives, so it gets host paths.
bool ProgramArgv(const std::string& programHost, const std::string& arguments, std::vector<std::string>& argv) {
    bool windowsPaths = false;
    switch (KindOf(programHost)) {
        case ExeKind::Native:
            MakeRunnable(programHost);
            argv.push_back(programHost);
            break;
        case ExeKind::Windows: {
            std::string wine = FindOnHostPath("wine");
            if (wine.empty()) {
                SetLastError(ERROR_WINE_NOT_INSTALLED);
                return false;
            }
            argv.push_back(wine);
            std::string win = WinePrefixDir().empty() ? std::string() : HostToWin(programHost);
            windowsPaths = !win.empty();
            argv.push_back(windowsPaths ? Cp1252ToUtf8(win) : programHost);
            break;
        }
        case ExeKind::Unknown:
            SetLastError(ERROR_BAD_EXE_FORMAT);
            return false;
    }
    for (const auto& a : SplitArguments(arguments)) argv.push_back(windowsPaths ? Cp1252ToUtf8(a) : HostArgument(a));
    return true;
}

BOOL Spawn(const std::string& commandLine, const std::string& programHost, const std::string& arguments,
           const StartOptions& options, const char* environmentBlock, PROCESS_INFORMATION& info) {
    std::vector<std::string> argv;
    if (!ProgramArgv(programHost, arguments, argv)) return FALSE;

    std::string cwdWin = options.currentDirectory.empty() ? CurrentWinDirectory() : FullWinPath(options.currentDirectory);
    std::string cwdHost;
    struct stat st;
    if (!WinToHost(cwdWin, cwdHost) || ::stat(cwdHost.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }

    std::vector<std::string> env = environmentBlock ? BlockEnvironment(environmentBlock) : ChildEnvironment();
    // Wine, and a program of ours, find the same prefix.
    if (!WinePrefixDir().empty()) SetEntry(env, "WINEPREFIX", WinePrefixDir());
    SetEntry(env, kCommandLineVariable, Cp1252ToUtf8(commandLine));
    std::vector<std::string> digestArgs(argv.begin() + 1, argv.end());
    SetEntry(env, kCommandLineDigestVariable, ArgumentDigest(digestArgs));

    std::vector<char*> argvp, envp;
    for (auto& a : argv) argvp.push_back(a.data());
    argvp.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    SpawnAttrs s;
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&s.attr, &none);
    posix_spawnattr_setsigdefault(&s.attr, &all);
    if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&s.attr, 0);
        // Outside the terminal's foreground group a read from it would stop
        // the program; a hidden program has no console to read anyway.
        if (::isatty(0)) posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawnattr_setflags(&s.attr, flags);
    posix_spawn_file_actions_addchdir_np(&s.actions, cwdHost.c_str());
    // Handles are never inherited.
    posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);

    // The child inherits the umask: what it unpacks is not writable by others.
    NarrowUmask();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argvp[0], &s.actions, &s.attr, argvp.data(), envp.data());
    if (rc != 0) {
        SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : WinErrorFromErrno(rc));
        return FALSE;
    }
    auto state = ProcessState::Watch(pid, options.ownProcessGroup);
    info.hProcess = NewHandle(std::make_shared<ProcessObject>(state, false));
    info.hThread = NewHandle(std::make_shared<ProcessObject>(state, true));
    info.dwProcessId = static_cast<DWORD>(pid);
    info.dwThreadId = static_cast<DWORD>(pid);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace

// The zero byte keeps argument borders in the hash: "ab", "c" and "a", "bc" multiply at different
// places. The number of arguments stands in front, as in "2:" and 16 hex digits.
std::string ArgumentDigest(const std::vector<std::string>& args) {
    // FNV-1a over the arguments, each ended by a zero byte.
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& a : args) {
        for (unsigned char c : a) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0u) * 1099511628211ull;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%zu:%016llx", args.size(), static_cast<unsigned long long>(h));
    return buf;
}

BOOL ResolveProgram(const std::string& commandLine, ResolvedProgram& resolved) {
    DWORD error = ERROR_SUCCESS;
    if (!FindProgram(commandLine, resolved, error)) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL StartResolvedProcess(const std::string& commandLine, const ResolvedProgram& resolved,
                          const StartOptions& options, PROCESS_INFORMATION& info) {
    return Spawn(commandLine, resolved.host, resolved.arguments, options, nullptr, info);
}

BOOL StartProcess(const std::string& commandLine, const StartOptions& options, PROCESS_INFORMATION& info) {
    ResolvedProgram match;
    DWORD error = ERROR_SUCCESS;
    if (!FindProgram(commandLine, match, error)) {
        SetLastError(error);
        return FALSE;
    }
    return Spawn(commandLine, match.host, match.arguments, options, nullptr, info);
}

}  // namespace velt

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD, LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA,
                    LPPROCESS_INFORMATION processInformation) {
    if (!processInformation || (!applicationName && !commandLine)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    velt::StartOptions options;
    if (currentDirectory) options.currentDirectory = currentDirectory;
    std::string line = commandLine ? commandLine : applicationName;
    std::string program;
    std::string arguments;
    DWORD error = ERROR_SUCCESS;
    if (applicationName) {
        if (!velt::FindApplication(applicationName, program, error)) {
            SetLastError(error);
            return FALSE;
        }
        // The program itself skips its own name in the command line.
        auto args = velt::SplitCommandLine(line);
        for (std::size_t i = 1; i < args.size(); ++i) arguments += velt::QuoteArgument(args[i]) + " ";
    } else {
        velt::ResolvedProgram match;
        if (!velt::FindProgram(line, match, error)) {
            SetLastError(error);
            return FALSE;
        }
        program = match.host;
        arguments = match.arguments;
    }
    PROCESS_INFORMATION info{};
    if (!velt::Spawn(line, program, arguments, options, static_cast<const char*>(environment), info)) return FALSE;
    *processInformation = info;
    return TRUE;
}

// Windows' WinExec results: above 31 on success, else 0 (out of memory),
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_BAD_FORMAT.
UINT WinExec(LPCSTR cmdLine, UINT cmdShow) {
    if (!cmdLine) return ERROR_FILE_NOT_FOUND;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(cmdShow);
    // CreateProcessA takes a writable command line, hence the copy of the constant text.
    std::string line = cmdLine;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        // Error codes can exceed 31, which a caller would read as success; ERROR_BAD_EXE_FORMAT is
        // 193, for instance. Whatever has no result of its own therefore becomes ERROR_BAD_FORMAT.
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return e;
        if (e == ERROR_NOT_ENOUGH_MEMORY || e == ERROR_OUTOFMEMORY) return 0;
        return ERROR_BAD_FORMAT;
    }
    // Closing the handles does not end the program; its reaper thread holds the state on its own.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 33;
}
