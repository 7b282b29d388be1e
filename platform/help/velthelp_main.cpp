// velthelp FILE [CONTEXT]: shows a help file of ours until the user closes it.
#include <sys/stat.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/tool_options.h"
#include "platform/help/help_viewer.h"
#include "platform/user/display_connection.h"

namespace {

const velt::ToolText kTool{
    "velthelp",
    "usage: velthelp FILE [CONTEXT]",
    "Shows a help file of VELTPat (VELTPat.hlp, an HTML text) in a window of its\n"
    "own, at the topic CONTEXT when it has one, until the user closes it. The\n"
    "utility starts it for its help button and help mode.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY  the X display (without one: a message, status 1)\n"
    "\n"
    "Exit status: 0 closed, 1 no display or the file cannot be read, 2 wrong usage.\n"};

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    if (velt::AnswerToolOptions(argc, argv, kTool, status)) return status;
    if (argc < 2) return velt::UsageError(kTool, "missing FILE");
    struct stat st;
    // The file is checked before the display is touched, so a wrong path is reported even where no
    // display can be reached.
    if (::stat(argv[1], &st) != 0) {
        velt::SayFileError(kTool, argv[1], velt::ErrnoText());
        return 1;
    }
    if (S_ISDIR(st.st_mode)) {
        velt::SayFileError(kTool, argv[1], "Is a directory");
        return 1;
    }
    // Qt aborts when it cannot reach its display: the reason is said first.
    if (velt::ui::HoldDisplayConnection() == velt::ui::DisplayState::Unreachable) return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VeltHelp"));
    // Read back from Qt, because QApplication removes the options it handles itself from the
    // argument list.
    const QStringList args = QApplication::arguments();
    long context = -1;
    if (args.size() > 2) {
        bool ok = false;
        context = args[2].toLong(&ok);
        // A CONTEXT that is not a whole number is ignored and the help opens at its start: "12"
        // gives 12, "abc" gives -1.
        if (!ok) context = -1;
    }
    velt::ui::HelpViewer viewer;
    // A file that exists but may not be read passes the stat above and is caught here.
    if (!viewer.Open(argv[1], context)) {
        velt::SayFileError(kTool, argv[1], "cannot be read as a help file");
        return 1;
    }
    viewer.show();
    // Returns once the window is closed. The viewer is declared after app, so it is destroyed
    // first, as Qt requires of widgets.
    return QApplication::exec();
}
