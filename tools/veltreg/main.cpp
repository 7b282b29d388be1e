// veltreg: reg.exe of the personality, on its HKEY_LOCAL_MACHINE.
#include <cstdio>
#include <vector>

#include "platform/core/text.h"
#include "platform/system/personality.h"
#include "tools/veltreg/reg_tool.h"

int main(int argc, char** argv) {
    velt::DisableCoreDumps();  // it reads and writes the update password
    std::vector<veltreg::Argument> args;
    for (int i = 1; i < argc; ++i) args.push_back({velt::Utf8ToCp1252(argv[i]), argv[i]});
    veltreg::RegTool tool(stdin, stdout, stderr);
    return tool.Run(args);
}
