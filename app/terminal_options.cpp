/*
 * Decides whether a command line is answered on the terminal and, if so, answers it from one
 * constant block of texts. AnswerTerminalOptions first puts the line through the filter
 * ForTheTerminal, then offers it to velt::AnswerStandardOption, and turns whatever that declines
 * into a usage error. When the filter refuses the line, status is left untouched, so a caller may
 * read it only after a true result.
 */
#include "app/terminal_options.h"

#include <cstring>
#include <string>

#include "platform/core/tool_options.h"

namespace {

// VELT_ROOT_HELP stands between string literals, so it must itself expand to literals for the help
// to stay one text.
const velt::ToolText kTool{
    "veltpat",
    "usage: veltpat                       the wizard over every installed product\n"
    "       veltpat /i:PRODUCT_DIR        the wizard for one product (C:\\KESTRO\\GAME\\)\n"
    "       veltpat -TITLE/CLASS/PRODUCT_DIR/RESTART_COMMAND\n"
    "                                     started by a game: wait for its window TITLE\n"
    "                                     of class CLASS to close, apply the patch that\n"
    "                                     lies ready, run RESTART_COMMAND\n"
    "       veltpat --help | --version",
    "Finds the installed KestroWorks products, looks for their updates on the update\n"
    "server, downloads and applies them, and updates itself. It runs as the Windows\n"
    "program VELTPat.exe on a Windows personality of its own. Any other command line\n"
    "opens the help window.\n"
    "\n"
    "Files:\n"
    "  root      VELTPAT_ROOT, by default $XDG_DATA_HOME/veltpat (~/.local/share/veltpat):\n"
    "            drive C: in drive_c/, drive letters in dosdevices/, the registry in\n"
    "            registry.db; made on first use\n"
    "  settings  registry values of HKLM\\SOFTWARE\\KestroWorks\\VELTPatch (change them\n"
    "            with veltreg), the defaults from defaults.reg beside the program\n"
    "  log       \\VELTPatch.log in the root of the drive the utility starts on\n"
    "            ($VELTPAT_ROOT/drive_c/VELTPatch.log): written only when it exists\n"
    "\n"
    "Environment:\n" VELT_ROOT_HELP
    "  WINEPREFIX    a Wine prefix to use as the root when VELTPAT_ROOT is not set\n"
    "  VELTPAT_WINVER=95  the personality reports Windows 95\n"
    "  VELTPAT_CA_FILE    certificate authorities for TLS (also CURL_CA_BUNDLE)\n"
    "  DISPLAY       the X display of the windows (no display: a message, status 1)\n"
    "  BROWSER       the web browser that xdg-open starts for the banner's links\n"
    "  http_proxy, ftp_proxy, all_proxy, no_proxy  proxies for the downloads\n"
    "\n"
    "Exit status: 0 after the run, 1 no display, 2 wrong usage.\n"};

bool ForTheTerminal(int argc, char** argv) {
    // The count is tested first because argv[1] is null when there are no arguments.
    if (argc < 2 || !velt::IsLongOption(argv[1])) return false;
    // Starts at 1 because the program's own path in argv[0] may hold a slash. One separator in any
    // argument is enough: "--help C:\GAME" returns false.
    for (int i = 1; i < argc; ++i)
        if (std::strpbrk(argv[i], "/\\")) return false;
    return true;
}

}  // namespace

bool AnswerTerminalOptions(int argc, char** argv, int& status) {
    if (!ForTheTerminal(argc, argv)) return false;
    if (velt::AnswerStandardOption(argc, argv, kTool, status)) return true;
    // For "--foo bar" the message names '--foo' alone.
    status = velt::UsageError(kTool, std::string("unrecognized option '") + argv[1] + "'");
    return true;
}
