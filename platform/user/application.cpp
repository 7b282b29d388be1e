#include "platform/user/application.h"

#include <QApplication>
#include <string>

#include "platform/core/root.h"
#include "platform/user/display_connection.h"

namespace velt::ui {

namespace {
QApplication* g_ours = nullptr;
int g_argc = 1;
std::string g_argv0;
char* g_argv[2] = {nullptr, nullptr};
}  // namespace

QApplication* EnsureApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    if (QCoreApplication::instance()) return nullptr;  // a non-GUI application object: not ours to replace
    // Qt ends the process when it cannot reach its display: ours is reached
    // (or found unreachable) first.
    if (HoldDisplayConnection() == DisplayState::Unreachable) return nullptr;
    std::string exe = OwnExecutableHostPath();
    g_argv0 = exe.empty() ? std::string("VELTPat") : exe;
    g_argv[0] = g_argv0.data();
    g_argc = 1;
    g_ours = new QApplication(g_argc, g_argv);
    return g_ours;
}

void DestroyApplication() {
    delete g_ours;
    g_ours = nullptr;
}

}  // namespace velt::ui
