/*
 * Finds the folder that holds the personality's drives and registry, and builds it on first use
 * unless it is a Wine prefix. RootDir, WinePrefixDir and StateDir pass through EnsureRoot, which
 * under g_mutex reads the environment, fills the globals and sets g_ready; later calls return the
 * stored strings. The functions for the Windows folders call WinePrefixDir before they touch
 * g_windows, g_system or g_temp, since those are filled only for a prefix. ResetPersonality
 * empties the cache and runs the registered hooks, after which the next getter starts over.
 */
#include "platform/core/root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/core/file_modes.h"
#include "platform/core/text.h"

namespace velt {

namespace fs = std::filesystem;

namespace {
std::mutex g_mutex;
std::string g_root;
std::string g_prefix;  // g_root when it is a Wine prefix
std::string g_state;
// A prefix's spelling of its Windows directory and the two folders in it.
std::string g_windows;
std::string g_system;
std::string g_temp;
bool g_ready = false;

// Built on first use, so a hook registered while another file's statics are being set up still
// finds a list to join.
std::vector<void (*)()>& Hooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string WithoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string DefaultRoot() {
    std::string base = Env("XDG_DATA_HOME");
    if (base.empty()) base = Env("HOME").empty() ? "/tmp" : Env("HOME") + "/.local/share";
    return base + "/veltpat";
}

// Wine takes a relative WINEPREFIX from the working directory; a child
// started elsewhere must find the same prefix.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    // lexically_normal folds ".." but keeps a final slash: from /home/u, "a/../p/" becomes
    // "/home/u/p/", then "/home/u/p".
    return ec ? path : WithoutTrailingSlash(p.lexically_normal().string());
}

// One folder per prefix, named by a hash of the prefix's real path.
std::string StateFolderOf(const std::string& prefix) {
    std::error_code ec;
    // Links are resolved first, so a prefix reached by two paths gets one state folder. A part
    // that does not exist yet is kept, which lets this work before the prefix is made.
    std::string real = fs::weakly_canonical(prefix, ec).string();
    if (ec) real = prefix;
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : real) hash = (hash ^ c) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "/wine-%016llx", static_cast<unsigned long long>(hash));
    std::string base = Env("XDG_STATE_HOME");
    if (base.empty()) base = Env("HOME").empty() ? "/tmp" : Env("HOME") + "/.local/state";
    return base + "/veltpat" + name;
}

// The entry of dir whose name is name without regard to case, or name.
std::string EntrySpelling(const std::string& dir, const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string found = it->path().filename().string();
        if (EqualsNoCase(found, name)) return found;
    }
    return name;
}

void ComputeRoot() {
    std::string own = WithoutTrailingSlash(Env("VELTPAT_ROOT"));
    std::string wine = Env("WINEPREFIX");
    g_prefix.clear();
    // VELTPAT_ROOT wins over WINEPREFIX but counts as a prefix only if it holds system.reg;
    // WINEPREFIX counts as one even before that file exists.
    if (!own.empty()) {
        g_root = own;
        if (IsRegularFile(own + "/system.reg")) g_prefix = own;
    } else if (!wine.empty()) {
        g_root = g_prefix = Absolute(wine);
    } else {
        g_root = DefaultRoot();
    }
    if (g_prefix.empty()) {
        g_state = g_root;
        return;
    }
    g_state = StateFolderOf(g_prefix);
    // Wine spells them in lower case; an older prefix may not.
    g_windows = EntrySpelling(g_prefix + "/drive_c", "windows");
    // The spelling found for the Windows folder is part of the path searched here, so g_windows
    // must be set first.
    g_system = EntrySpelling(g_prefix + "/drive_c/" + g_windows, "system32");
    g_temp = EntrySpelling(g_prefix + "/drive_c/" + g_windows, "temp");
}

// Owner-writable only, whatever the umask: the root holds the registry with
// the update password, so only its owner may enter it at all.
void Restrict(const std::string& dir, mode_t mode) {
    struct stat st;
    // lstat does not follow links, so nothing is changed through a link, nor in a directory that
    // another user owns.
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) ::chmod(dir.c_str(), mode);
}

void MakeLayout(const std::string& root) {
    std::error_code ec;
    const std::string system = IsWin95Identity() ? "/drive_c/WINDOWS/SYSTEM" : "/drive_c/WINDOWS/SYSTEM32";
    fs::create_directories(root + "/drive_c/WINDOWS/TEMP", ec);
    fs::create_directories(root + system, ec);
    fs::create_directories(root + "/dosdevices", ec);
    // The mode of the root itself keeps other users out; the folders below can stay at 0755.
    Restrict(root, 0700);
    for (const char* dir : {"/drive_c", "/drive_c/WINDOWS", "/drive_c/WINDOWS/TEMP", "/dosdevices"})
        Restrict(root + dir, 0755);
    Restrict(root + system, 0755);
    // symlink_status sees the link and not its target, so a drive link that was pointed elsewhere,
    // even at nothing, is kept. The relative target lets the whole root be moved.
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

// The reference is to the global itself, which ResetPersonality empties; copy the string to keep
// it across a reset.
const std::string& RootDir() {
    EnsureRoot();
    return g_root;
}

const std::string& WinePrefixDir() {
    EnsureRoot();
    return g_prefix;
}

const std::string& StateDir() {
    EnsureRoot();
    return g_state;
}

void EnsureRoot() {
    std::lock_guard lock(g_mutex);
    if (g_ready) return;
    NarrowUmask();
    ComputeRoot();
    if (g_prefix.empty()) {
        MakeLayout(g_root);
    } else {
        std::error_code ec;
        fs::create_directories(g_state, ec);
        Restrict(g_state, 0700);
        if (!IsRegularFile(g_prefix + "/system.reg"))
            std::fprintf(stderr, "veltpat: %s is no Wine prefix yet (no system.reg); wineboot makes one\n",
                         g_prefix.c_str());
    }
    // Set whether or not the folders could be made, so creation is not tried again before a reset.
    g_ready = true;
}

std::string WindowsDirWin() {
    if (WinePrefixDir().empty()) return "C:\\WINDOWS";
    return "C:\\" + g_windows;
}
std::string SystemDirWin() {
    if (WinePrefixDir().empty()) return IsWin95Identity() ? "C:\\WINDOWS\\SYSTEM" : "C:\\WINDOWS\\SYSTEM32";
    return WindowsDirWin() + "\\" + g_system;
}
std::string TempDirWin() {
    if (WinePrefixDir().empty()) return "C:\\WINDOWS\\TEMP\\";
    return WindowsDirWin() + "\\" + g_temp + "\\";
}

std::string OwnExecutableHostPath() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, hence the byte kept free for the one set below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return buf;
}

std::string CompanionProgramHostPath(const std::string& name) {
    std::vector<std::string> dirs;
    std::string own = OwnExecutableHostPath();
    if (!own.empty()) dirs.push_back(fs::path(own).parent_path().string());
    if (std::string bin = Env("VELTPAT_BIN"); !bin.empty()) dirs.push_back(bin);
    for (const auto& dir : dirs) {
        std::string candidate = dir + "/" + name;
        if (!IsRegularFile(candidate) || ::access(candidate.c_str(), X_OK) != 0) continue;
        std::error_code ec;
        fs::path absolute = fs::absolute(candidate, ec);
        return ec ? candidate : absolute.string();
    }
    return {};
}

void ResetPersonality() {
    {
        std::lock_guard lock(g_mutex);
        g_ready = false;
        g_root.clear();
        g_prefix.clear();
        g_state.clear();
    }
    // The lock is released by now: g_mutex is not recursive, and a hook that asks for RootDir
    // would otherwise block on it.
    for (auto hook : Hooks()) hook();
}

void RegisterResetHook(void (*hook)()) {
    std::lock_guard lock(g_mutex);
    for (auto h : Hooks())
        if (h == hook) return;
    Hooks().push_back(hook);
}

}  // namespace velt
