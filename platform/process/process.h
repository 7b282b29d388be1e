// Processes: command lines, start, wait and termination of a process group.
#pragma once

#include "platform/core/handles.h"
#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

constexpr DWORD STARTF_USESHOWWINDOW = 0x1;
constexpr DWORD CREATE_NEW_CONSOLE = 0x10;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation);
// Values above 31 mean success, as on Windows.
UINT WinExec(LPCSTR cmdLine, UINT cmdShow);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// The command line this process was started with: the exact text given to
// CreateProcessA when a program of ours started it, otherwise the arguments
// rebuilt with Windows' quoting behind the Windows path of the executable.
LPSTR GetCommandLineA();

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x400;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x2000;
// German texts of our own for the errors that the personality produces.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     void* arguments);
// Frees a buffer that FORMAT_MESSAGE_ALLOCATE_BUFFER returned.
HANDLE LocalFree(HANDLE mem);

#include <string>
#include <vector>

namespace velt {
// Splits a command line by Windows' rules (CommandLineToArgvW's quoting):
// the program name ends at the next quote when it starts with one, at the
// first blank otherwise; the arguments follow the backslash-and-quote rules.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The arguments of a command line without a program name.
std::vector<std::string> SplitArguments(const std::string& arguments);
// One argument quoted so that SplitArguments gives it back unchanged.
std::string QuoteArgument(const std::string& argument);

// The host form of an argument that names a path on a mapped drive (a drive
// letter, ":\" and a path that exists or whose parent exists); any other
// argument is only converted to the host's text (UTF-8).
std::string HostArgument(const std::string& argument);

struct StartOptions {
    // A process group of its own, so that termination takes its children
    // too. The command interpreter keeps what it runs in its own group.
    bool ownProcessGroup = true;
    std::string currentDirectory;  // Windows path; empty: the personality's
};
// CreateProcessA's work: the handles of the started process, or FALSE with
// the last error set.
BOOL StartProcess(const std::string& commandLine, const StartOptions& options, PROCESS_INFORMATION& info);

// The program of a command line, found once as CreateProcessA finds it.
struct ResolvedProgram {
    std::string program;    // its full Windows path ("" for one on the host's PATH)
    std::string host;       // its host path
    std::string arguments;  // the rest of the command line after the name
};
// FALSE with the last error set when the command line names no program.
BOOL ResolveProgram(const std::string& commandLine, ResolvedProgram& resolved);
// Starts exactly that program with its arguments, no second search; the
// child sees commandLine as its command line.
BOOL StartResolvedProcess(const std::string& commandLine, const ResolvedProgram& resolved,
                          const StartOptions& options, PROCESS_INFORMATION& info);

// FormatMessageA's system text for an error, without its line end; "error N"
// for one it has no text for. Windows-1252, for the tools' terminal lines.
std::string SystemMessageText(DWORD error);
}  // namespace velt
