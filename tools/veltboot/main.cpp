// veltboot: carries out the moves and deletions queued for the next system
// start (PendingFileRenameOperations and "Wininit.ini" [rename]) and says
// what it did. Exit status 1 when a step failed.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/root.h"
#include "platform/core/text.h"
#include "platform/core/tool_options.h"
#include "platform/system/next_start.h"

namespace {

// Runs the queue once through RunBootQueue, which fills a list of actions, and then prints one
// line for each action in list order. The exit status comes from the result of that call and not
// from the list, so the printing has no influence on it. The root is set up before the queue is
// run.
const velt::ToolText kTool{
    "veltboot",
    "usage: veltboot",
    "Carries out the moves and deletions queued for the next system start\n"
    "(PendingFileRenameOperations, or \"Wininit.ini\" [rename] as Windows 95) and says\n"
    "what it did. The personality runs the queue by itself the first time it is used\n"
    "after the machine booted.\n"
    "\n"
    "Environment:\n" VELT_ROOT_HELP
    "  VELTPAT_WINVER=95  the personality is Windows 95 (the queue is Wininit.ini)\n"
    "\n"
    "Exit status: 0 every step done (or nothing queued), 1 a step failed, 2 wrong usage.\n"};

// Paths in the actions are Windows-1252; the terminal gets UTF-8.
std::string Host(const std::string& win) { return velt::Cp1252ToUtf8(win); }

// Any kind other than Delete is reported as a rename with its target. The error number appears
// just for a step that was not done.
void Print(const velt::BootAction& a) {
    const char* queue = a.queue.c_str();
    if (a.kind == velt::BootAction::Kind::Delete) {
        if (a.done)
            std::printf("%s: deleted %s\n", queue, Host(a.source).c_str());
        else
            std::printf("%s: could not delete %s (error %u)\n", queue, Host(a.source).c_str(), a.error);
    } else {
        if (a.done)
            std::printf("%s: renamed %s to %s\n", queue, Host(a.source).c_str(), Host(a.target).c_str());
        else
            std::printf("%s: could not rename %s to %s (error %u)\n", queue, Host(a.source).c_str(),
                        Host(a.target).c_str(), a.error);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    if (velt::AnswerStandardOption(argc, argv, kTool, status)) return status;
    // Extra arguments are refused before the queue is touched, as running it changes files.
    // "--now" is reported as an unrecognized option, "now" as an unexpected argument.
    if (argc > 1)
        return velt::UsageError(kTool, velt::IsLongOption(argv[1]) ? std::string("unrecognized option '") + argv[1] + "'"
                                                                   : std::string("no argument expected"));
    velt::EnsureRoot();
    std::vector<velt::BootAction> actions;
    bool ok = velt::RunBootQueue(&actions);
    // Printed whether or not the run succeeded, so a failed step shows beside those that were
    // done.
    for (const auto& a : actions) Print(a);
    if (actions.empty()) std::printf("nothing queued\n");
    return ok ? 0 : 1;
}
