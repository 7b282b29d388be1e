// velthelp FILE [CONTEXT]: shows a help file of ours until the user closes it.
#include <QApplication>
#include <cstdio>

#include "platform/help/help_viewer.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VeltHelp"));
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: velthelp FILE [CONTEXT]\n");
        return 2;
    }
    long context = -1;
    if (args.size() > 2) {
        bool ok = false;
        context = args[2].toLong(&ok);
        if (!ok) context = -1;
    }
    velt::ui::HelpViewer viewer;
    if (!viewer.Open(argv[1], context)) {
        std::fprintf(stderr, "velthelp: cannot read %s\n", argv[1]);
        return 1;
    }
    viewer.show();
    return QApplication::exec();
}
