#include "platform/help/help.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/user/application.h"
#include "platform/help/help_file.h"
#include "platform/help/help_viewer.h"
#include "platform/dialogs/message_box.h"

extern char** environ;

namespace velt::ui {

namespace {

std::mutex g_mutex;
std::optional<std::string> g_program;     // set by SetHelpViewerProgram
std::map<std::string, pid_t> g_viewers;   // help file -> viewer process of ours
std::vector<QPointer<HelpViewer>> g_windows;  // viewers inside this process

void AppendLog(const char* path, LPCSTR file, UINT command, ULONG_PTR data) {
    std::string line = std::string(file ? file : "") + "\t" + std::to_string(command) + "\t" + std::to_string(data) + "\n";
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

bool Executable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

std::string ViewerProgram() {
    if (g_program) return *g_program;
    std::string beside = OwnExecutableDir() + "/velthelp";
    if (Executable(beside)) return beside;
    if (const char* bin = std::getenv("VELTPAT_BIN"); bin && *bin && Executable(std::string(bin) + "/velthelp"))
        return std::string(bin) + "/velthelp";
    return {};
}

// Still running (or not yet reaped): the pid is still ours.
bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

void EndViewer(pid_t pid) {
    if (!Running(pid)) return;
    kill(pid, SIGTERM);
    // It is a window program that ends at once; do not leave a zombie.
    for (int i = 0; i < 100 && Running(pid); ++i) usleep(10000);
    if (Running(pid)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

bool StartViewer(const std::string& program, const std::string& hostFile, long context) {
    // A new request for the same file replaces its window, so that the
    // help comes to the front at the place asked for.
    if (auto it = g_viewers.find(hostFile); it != g_viewers.end()) {
        EndViewer(it->second);
        g_viewers.erase(it);
    }
    std::vector<std::string> args = {program, hostFile};
    if (context >= 0) args.push_back(std::to_string(context));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: it outlives this process and its terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    // Detached from our output too: nobody waiting on it (a terminal, a test
    // runner's pipe) is kept waiting by the help window.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;
    g_viewers[hostFile] = pid;
    return true;
}

bool OpenInProcess(HWND owner, const std::string& hostFile, long context) {
    if (!EnsureApplication()) return false;
    // A window of the owner stays usable while the owner is modal.
    QWidget* parent = owner ? QWidget::find(reinterpret_cast<WId>(owner)) : nullptr;
    auto* viewer = new HelpViewer(parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    if (!viewer->Open(hostFile, context)) {
        delete viewer;
        return false;
    }
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    g_windows.emplace_back(viewer);
    return true;
}

void QuitViewers() {
    for (auto& [file, pid] : g_viewers) EndViewer(pid);
    g_viewers.clear();
    for (auto& w : g_windows)
        if (w) w->close();
    g_windows.clear();
}

}  // namespace

void SetHelpViewerProgram(std::optional<std::string> hostPath) {
    std::lock_guard lock(g_mutex);
    g_program = std::move(hostPath);
}

}  // namespace velt::ui

BOOL WinHelpA(HWND owner, LPCSTR helpFile, UINT command, ULONG_PTR data) {
    using namespace velt::ui;
    if (const char* log = std::getenv("VELTPAT_HELP_LOG"); log && *log) {
        AppendLog(log, helpFile, command, data);
        return TRUE;
    }
    std::unique_lock lock(g_mutex);
    if (command == HELP_QUIT) {
        QuitViewers();
        return TRUE;
    }
    if (command == HELP_SETCONTENTS) return TRUE;
    std::string name = helpFile ? helpFile : "";
    std::string host = FindHelpFile(name, OwnExecutableDir());
    if (host.empty()) {
        lock.unlock();
        std::string text = "Die Hilfedatei " + name + " wurde nicht gefunden.";
        MessageBoxA(owner, text.c_str(), "Hilfe", MB_OK | MB_ICONERROR);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    long context = command == HELP_CONTEXT || command == HELP_CONTEXTPOPUP ? static_cast<long>(data) : -1;
    std::string program = ViewerProgram();
    if (!program.empty() && StartViewer(program, host, context)) return TRUE;
    return OpenInProcess(owner, host, context) ? TRUE : FALSE;
}
