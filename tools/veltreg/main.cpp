// veltreg: reg.exe of the personality, on its HKEY_LOCAL_MACHINE.
#include <cstdio>
#include <vector>

#include "platform/core/text.h"
#include "platform/core/tool_options.h"
#include "platform/system/personality.h"
#include "tools/veltreg/reg_tool.h"

namespace {

// The exit codes listed at the end are promises about main's return value, which after option
// handling is whatever RegTool::Run returns, so text and tool must change together.
const velt::ToolText kTool{
    "veltreg",
    "usage: veltreg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
    "       veltreg query KEY [/v NAME | /ve] [/s]\n"
    "       veltreg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "       veltreg import FILE.reg\n"
    "       veltreg export KEY FILE.reg [/y]",
    "Reads and changes the personality's registry (HKEY_LOCAL_MACHINE) with the\n"
    "commands and messages of reg.exe. KEY is HKLM\\SUBKEY or HKEY_LOCAL_MACHINE\\SUBKEY;\n"
    "files are REGEDIT4. \"veltreg COMMAND /?\" shows the syntax of one command.\n"
    "\n"
    "Types: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE.\n"
    "\n"
    "Environment:\n" VELT_ROOT_HELP
    "\n"
    "Exit status: 0 done (or a question answered No), 1 the command failed,\n"
    "2 wrong usage.\n"};

}  // namespace

// Core dumps are disabled before the arguments are looked at. If AnswerToolOptions returns true,
// status becomes the exit code and no RegTool is created.
int main(int argc, char** argv) {
    velt::DisableCoreDumps();  // it reads and writes the update password
    int status = 0;
    if (velt::AnswerToolOptions(argc, argv, kTool, status)) return status;
    std::vector<veltreg::Argument> args;
    // Each argument is kept twice, first converted to code page 1252, then as the bytes the host
    // passed. The program name is left out.
    for (int i = 1; i < argc; ++i) args.push_back({velt::Utf8ToCp1252(argv[i]), argv[i]});
    veltreg::RegTool tool(stdin, stdout, stderr);
    return tool.Run(args);
}
