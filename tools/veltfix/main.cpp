// VELTFix.exe UTILITY_PATH
//
// The self-update helper. The utility's own update archive leaves the new
// utility in the temporary directory; at its exit the utility starts this
// helper from there with its own executable's path (unquoted, so the rest of
// the command line is that path) and ends. The helper waits until the old
// utility has ended, puts the new one in its place, and ends.
//
// "Ended" is read from the file itself: while any process runs the utility
// (its image is mapped) or holds it open, replacing it fails with a sharing
// violation. The helper polls every 250 ms for at most 60 s (personality
// time); after that it leaves everything as it is.
//
// Exit status: 0 replaced, 1 usage, 2 no new utility, 3 still in use after
// the wait, 4 the replacement failed.
#include <cstdio>
#include <string>

#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/core/tool_options.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "platform/system/clock.h"
#include "platform/system/next_start.h"
#include "platform/system/system.h"

namespace {

constexpr DWORD kPollMs = 250;
constexpr DWORD kWaitMs = 60000;

// The argument is a host path when the program starter mapped it, or still
// a Windows path; either way the Windows path of the file.
std::string UtilityWinPath(const std::string& argument) {
    if (!argument.empty() && argument[0] == '/') return velt::HostToWin(argument);
    return velt::FullWinPath(velt::Utf8ToCp1252(argument));
}

std::string LastComponent(const std::string& winPath) {
    const size_t slash = winPath.rfind('\\');
    return slash == std::string::npos ? winPath : winPath.substr(slash + 1);
}

const velt::ToolText kTool{
    "VELTFix.exe",
    "usage: VELTFix.exe UTILITY_PATH",
    "The self-update helper: the utility starts it from the temporary directory\n"
    "with its own path when it has updated itself. It waits until the old utility is\n"
    "no longer in use (at most 60 s), puts the new one from the temporary directory\n"
    "in its place and ends.\n"
    "\n"
    "Environment:\n" VELT_ROOT_HELP
    "\n"
    "Exit status: 0 replaced, 1 wrong usage, 2 no new utility, 3 still in use after\n"
    "the wait, 4 the replacement failed.\n"};

void Say(const char* what, const std::string& winPath) {
    std::fprintf(stderr, "VELTFix: %s %s\n", what, velt::Cp1252ToUtf8(winPath).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    if (velt::AnswerStandardOption(argc, argv, kTool, status)) return status;
    std::string argument;
    for (int i = 1; i < argc; ++i) argument += (i > 1 ? " " : "") + std::string(argv[i]);
    // Its exit status 2 has a meaning of its own: a wrong usage is 1 here.
    if (argument.empty() || velt::IsLongOption(argv[1])) {
        velt::UsageError(kTool, argument.empty() ? "missing UTILITY_PATH" : "unrecognized option '" + argument + "'");
        return 1;
    }
    const std::string target = UtilityWinPath(argument);
    if (target.empty()) {
        std::fprintf(stderr, "VELTFix: %s is on no drive\n", argument.c_str());
        return 1;
    }
    char temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof temp, temp);
    const std::string source = std::string(temp, n < sizeof temp ? n : 0) + LastComponent(target);
    if (GetFileAttributesA(source.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Say("no new utility at", source);
        return 2;
    }

    const std::int64_t deadline = velt::TickCount64() + kWaitMs;
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return 0;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
            std::fprintf(stderr, "VELTFix: could not replace %s: %s\n", velt::Cp1252ToUtf8(target).c_str(),
                         velt::Cp1252ToUtf8(velt::SystemMessageText(error)).c_str());
            return 4;
        }
        if (velt::TickCount64() >= deadline) {
            Say("still in use, left as it is:", target);
            return 3;
        }
        Sleep(kPollMs);
    }
}
