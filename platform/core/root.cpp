/*
 * Chooses the root directory from the environment and builds its folders and drive links on first
 * use. RootDir goes through EnsureRoot, which does the work under the mutex and then sets g_ready.
 * ResetPersonality clears that state and runs the registered hooks, so the next RootDir reads the
 * environment again.
 */
#include "platform/core/root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace velt {

namespace fs = std::filesystem;

namespace {
std::mutex g_mutex;
std::string g_root;
bool g_ready = false;

// A local static is built on the first call, so registering does not depend on the order in which
// source files initialise their globals.
std::vector<void (*)()>& Hooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

std::string ComputeRoot() {
    if (const char* r = std::getenv("VELTPAT_ROOT"); r && *r) {
        std::string s = r;
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    }
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        base = x;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        base = std::string(h) + "/.local/share";
    } else {
        base = "/tmp";
    }
    return base + "/veltpat";
}

// Owner-writable only, whatever the umask: the root holds the registry with
// the update password, so only its owner may enter it at all.
void Restrict(const std::string& dir, mode_t mode) {
    struct stat st;
    // lstat keeps a symbolic link from being followed here; links and directories of other users
    // keep their modes.
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) ::chmod(dir.c_str(), mode);
}

void MakeLayout(const std::string& root) {
    std::error_code ec;
    const std::string system = IsWin95Identity() ? "/drive_c/WINDOWS/SYSTEM" : "/drive_c/WINDOWS/SYSTEM32";
    fs::create_directories(root + "/drive_c/WINDOWS/TEMP", ec);
    fs::create_directories(root + system, ec);
    fs::create_directories(root + "/dosdevices", ec);
    Restrict(root, 0700);
    for (const char* dir : {"/drive_c", "/drive_c/WINDOWS", "/drive_c/WINDOWS/TEMP", "/dosdevices"})
        Restrict(root + dir, 0755);
    Restrict(root + system, 0755);
    // symlink_status looks at the link itself, so an existing mapping is kept even when its target
    // is gone. The relative target lets the root be moved as a whole.
    if (!fs::exists(fs::symlink_status(root + "/dosdevices/c:", ec)))
        fs::create_directory_symlink("../drive_c", root + "/dosdevices/c:", ec);
    if (!fs::exists(fs::symlink_status(root + "/dosdevices/z:", ec)))
        fs::create_directory_symlink("/", root + "/dosdevices/z:", ec);
}
}  // namespace

bool IsWin95Identity() {
    const char* v = std::getenv("VELTPAT_WINVER");
    return v && std::string(v) == "95";
}

// The reference is to g_root itself, which ResetPersonality empties; copy the string to keep it
// across a reset.
const std::string& RootDir() {
    EnsureRoot();
    return g_root;
}

void EnsureRoot() {
    std::lock_guard lock(g_mutex);
    if (!g_ready) {
        g_root = ComputeRoot();
        MakeLayout(g_root);
        g_ready = true;
    }
}

std::string WindowsDirWin() { return "C:\\WINDOWS"; }
std::string SystemDirWin() { return IsWin95Identity() ? "C:\\WINDOWS\\SYSTEM" : "C:\\WINDOWS\\SYSTEM32"; }
std::string TempDirWin() { return "C:\\WINDOWS\\TEMP\\"; }

std::string OwnExecutableHostPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminator, which is why one byte of the buffer was held back.
    buf[n] = 0;
    return buf;
}

void ResetPersonality() {
    {
        std::lock_guard lock(g_mutex);
        g_ready = false;
        g_root.clear();
    }
    // The hooks run after the lock is released, because one that calls RootDir or
    // RegisterResetHook takes the same non-recursive mutex.
    for (auto hook : Hooks()) hook();
}

void RegisterResetHook(void (*hook)()) {
    std::lock_guard lock(g_mutex);
    for (auto h : Hooks())
        if (h == hook) return;
    Hooks().push_back(hook);
}

}  // namespace velt
