// veltcmd, the personality's COMMAND.COM: "/C command" runs the command as a
// Windows command line, waits for it and ends with its exit code. Without
// "/C" there is nothing to do (no interactive prompt).
#include <cstdio>

#include "interpreter_line.h"
#include "platform/core/text.h"
#include "platform/core/tool_options.h"
#include "platform/process/process.h"
#include "platform/system/personality.h"

namespace {

const velt::ToolText kTool{
    "veltcmd",
    "usage: veltcmd [/SWITCH...] /C COMMAND [ARGUMENTS...]",
    "The personality's command interpreter, installed as C:\\WINDOWS\\COMMAND.COM: /C runs\n"
    "the rest of the line as a Windows command line (paths on the personality's\n"
    "drives), waits for it and ends with its exit status. Other switches are\n"
    "ignored; without /C there is nothing to do (no interactive prompt).\n"
    "\n"
    "Environment:\n" VELT_ROOT_HELP
    "\n"
    "Exit status: the command's, 0 without /C, 1 the command could not be started,\n"
    "2 wrong usage.\n"};

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    if (velt::AnswerToolOptions(argc, argv, kTool, status)) return status;
    velt::InitPersonality();
    velt::InterpreterLine line = velt::ParseInterpreterLine(GetCommandLineA());
    if (!line.run || line.command.empty()) return 0;

    // What it runs stays in its process group: terminating the interpreter
    // ends the command too.
    velt::StartOptions options;
    options.ownProcessGroup = false;
    PROCESS_INFORMATION pi{};
    if (!velt::StartProcess(line.command, options, pi)) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            std::fputs(velt::Cp1252ToUtf8("Befehl oder Dateiname nicht gefunden.\n").c_str(), stderr);
        } else {
            std::fputs(velt::Cp1252ToUtf8(velt::SystemMessageText(error) + "\n").c_str(), stderr);
        }
        return 1;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
