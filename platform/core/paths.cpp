#include "platform/core/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/core/dir_names.h"
#include "platform/core/root.h"
#include "platform/core/text.h"

namespace velt {

namespace {
std::mutex g_cwdMutex;
std::string g_cwd;  // empty until first use

void ForgetCwd() {
    std::lock_guard lock(g_cwdMutex);
    g_cwd.clear();
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::vector<std::string> SplitComponents(std::string_view s) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (IsSep(c)) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Resolves "." and "..", which never climb above the drive root.
std::vector<std::string> Fold(const std::vector<std::string>& in) {
    std::vector<std::string> out;
    for (const auto& p : in) {
        if (p == ".") continue;
        if (p == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(p);
    }
    return out;
}

// Without parts the result is still a drive root such as C:\, so it has at least three characters.
std::string Join(char drive, const std::vector<std::string>& parts) {
    std::string s;
    s += AsciiUpper(drive);
    s += ":\\";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) s += '\\';
        s += parts[i];
    }
    return s;
}

// Drive targets resolved through dosdevices/, remembered while the link
// itself is unchanged (a replaced link is a new inode).
struct DriveEntry {
    std::string link;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec ctime{};
    std::string target;
};
std::mutex g_driveMutex;
DriveEntry g_drives[26];

void ForgetDrives() {
    std::lock_guard lock(g_driveMutex);
    for (auto& d : g_drives) d = DriveEntry{};
}

// The drives whose links this thread's batch has looked at.
struct DriveBatchState {
    int depth = 0;
    std::uint32_t checked = 0;
};
thread_local DriveBatchState t_driveBatch;

std::string DriveTarget(char drive) {
    static bool registered = (RegisterResetHook(&ForgetDrives), true);
    (void)registered;
    char lower = AsciiLower(drive);
    if (lower < 'a' || lower > 'z') return {};
    DriveEntry& entry = g_drives[lower - 'a'];
    const std::uint32_t bit = 1u << (lower - 'a');
    if (t_driveBatch.depth > 0 && (t_driveBatch.checked & bit)) {
        std::lock_guard lock(g_driveMutex);
        if (!entry.target.empty()) return entry.target;
    }
    std::string link = RootDir() + "/dosdevices/" + lower + ":";
    struct stat st;
    if (lstat(link.c_str(), &st) != 0) return {};
    if (t_driveBatch.depth > 0) t_driveBatch.checked |= bit;
    {
        std::lock_guard lock(g_driveMutex);
        if (!entry.target.empty() && entry.link == link && entry.dev == st.st_dev && entry.ino == st.st_ino &&
            entry.ctime.tv_sec == st.st_ctim.tv_sec && entry.ctime.tv_nsec == st.st_ctim.tv_nsec)
            return entry.target;
    }
    char buf[PATH_MAX];
    if (!realpath(link.c_str(), buf)) return {};
    std::lock_guard lock(g_driveMutex);
    entry = DriveEntry{link, st.st_dev, st.st_ino, st.st_ctim, buf};
    return entry.target;
}

// Windows' trailing dots and blanks of a component are dropped.
std::string TrimComponent(const std::string& c) {
    std::string s = c;
    while (!s.empty() && (s.back() == '.' || s.back() == ' ') && s != "." && s != "..") s.pop_back();
    return s;
}

// One stat of the directory and a cached listing in the usual case.
bool LookupComponent(const std::string& dir, const std::string& winName, std::string& hostName) {
    return FindNameNoCase(dir, winName, hostName);
}
}  // namespace

DriveLinkBatch::DriveLinkBatch() { ++t_driveBatch.depth; }

DriveLinkBatch::~DriveLinkBatch() {
    if (--t_driveBatch.depth == 0) t_driveBatch.checked = 0;
}

std::string HostName(std::string_view winName) { return Cp1252ToUtf8(winName); }
std::string WinName(std::string_view hostName) { return Utf8ToCp1252(hostName); }

std::string CurrentWinDirectory() {
    {
        std::lock_guard lock(g_cwdMutex);
        if (!g_cwd.empty()) return g_cwd;
    }
    static bool registered = (RegisterResetHook(&ForgetCwd), true);
    (void)registered;
    char buf[PATH_MAX];
    std::string win;
    if (getcwd(buf, sizeof buf)) win = HostToWin(buf);
    // Used when the working directory cannot be read or lies under no mapped drive.
    if (win.empty()) win = "C:\\";
    std::lock_guard lock(g_cwdMutex);
    // The lock was open during getcwd and HostToWin. A directory set by another thread meanwhile
    // must stand, so only an empty value is filled.
    if (g_cwd.empty()) g_cwd = win;
    return g_cwd;
}

// The path must begin with a drive letter and a colon: FullWinPath takes the drive from its first
// character and the components from the third on.
void SetCurrentWinDirectory(const std::string& fullWinPath) {
    static bool registered = (RegisterResetHook(&ForgetCwd), true);
    (void)registered;
    std::lock_guard lock(g_cwdMutex);
    g_cwd = fullWinPath;
}

std::string FullWinPath(std::string_view win) {
    if (win.empty()) return {};
    if (win.size() >= 2 && IsDriveLetter(win[0]) && win[1] == ':') {
        std::string_view rest = win.substr(2);
        if (!rest.empty() && IsSep(rest[0])) return Join(win[0], Fold(SplitComponents(rest)));
        // Drive-relative: against the current directory when it is on that drive.
        std::string cwd = CurrentWinDirectory();
        std::vector<std::string> parts;
        // With C:\GAME as current directory, C:foo becomes C:\GAME\foo, while D:foo becomes D:\foo
        // because no current directory is kept per drive.
        if (AsciiUpper(cwd[0]) == AsciiUpper(win[0])) parts = SplitComponents(std::string_view(cwd).substr(2));
        auto more = SplitComponents(rest);
        parts.insert(parts.end(), more.begin(), more.end());
        return Join(win[0], Fold(parts));
    }
    std::string cwd = CurrentWinDirectory();
    // A leading separator without a drive means the root of the current drive.
    if (IsSep(win[0])) return Join(cwd[0], Fold(SplitComponents(win)));
    auto parts = SplitComponents(std::string_view(cwd).substr(2));
    auto more = SplitComponents(win);
    parts.insert(parts.end(), more.begin(), more.end());
    return Join(cwd[0], Fold(parts));
}

namespace {

// A full path of plain ASCII names (C:\DIR\NAME.EXT): no "." or ".."
// components, no empty ones, none with trailing dots or blanks, nothing
// Windows forbids. Its full form is itself, its host names are its names.
bool IsPlainFullPath(std::string_view win) {
    if (win.size() < 4 || !IsDriveLetter(win[0]) || win[1] != ':' || win[2] != '\\') return false;
    char prev = '\\';
    for (std::size_t i = 3; i < win.size(); ++i) {
        unsigned char u = static_cast<unsigned char>(win[i]);
        char c = win[i];
        if (u < 32 || u >= 0x80 || c == '/' || c == ':' || c == '<' || c == '>' || c == '"' || c == '|' ||
            c == '*' || c == '?')
            return false;
        if (c == '\\' && (prev == '\\' || prev == '.' || prev == ' ')) return false;
        prev = c;
    }
    return prev != '\\' && prev != '.' && prev != ' ';
}

// The host path of a plain full path on a drive whose target is given.
std::string PlainHost(const std::string& driveTarget, std::string_view win) {
    std::string whole = driveTarget == "/" ? std::string() : driveTarget;
    whole.reserve(whole.size() + win.size());
    for (std::size_t i = 2; i < win.size(); ++i) whole += win[i] == '\\' ? '/' : win[i];
    return whole;
}

// A path that exists as written: its host path is the path itself.
bool FoundAsWritten(std::string full, std::string whole, const struct stat& st, WinPathLookup& out, DWORD* error) {
    out.full = std::move(full);
    out.isRoot = false;
    out.exists = out.parentExists = true;
    out.isLink = S_ISLNK(st.st_mode);
    out.hostAsWritten = whole;
    out.host = std::move(whole);
    if (error) *error = ERROR_SUCCESS;
    return true;
}

}  // namespace

bool PlainHostPath(std::string_view win, std::string& host) {
    if (!IsPlainFullPath(win)) return false;
    const std::string target = DriveTarget(win[0]);
    if (target.empty()) return false;
    host = PlainHost(target, win);
    return true;
}

bool LookupWinPath(std::string_view win, WinPathLookup& out, DWORD* error) {
    struct stat found;
    return LookupWinPath(win, out, error, &found);
}

bool LookupWinPath(std::string_view win, WinPathLookup& out, DWORD* error, struct stat* found) {
    // The usual case, a plain full path that exists as written: one lstat
    // and no taking apart.
    bool plainMissing = false;
    std::string plainTarget;
    if (IsPlainFullPath(win)) {
        plainTarget = DriveTarget(win[0]);
        if (!plainTarget.empty()) {
            std::string whole = PlainHost(plainTarget, win);
            struct stat& st = *found;
            if (lstat(whole.c_str(), &st) == 0) {
                std::string full(win);
                full[0] = AsciiUpper(win[0]);
                return FoundAsWritten(std::move(full), std::move(whole), st, out, error);
            }
            plainMissing = true;
        }
    }
    auto fail = [&](DWORD e) {
        if (error) *error = e;
        return false;
    };
    if (win.empty()) return fail(ERROR_PATH_NOT_FOUND);
    if (win.size() >= 2 && IsSep(win[0]) && IsSep(win[1])) return fail(ERROR_BAD_PATHNAME);
    for (char c : win) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || c == '<' || c == '>' || c == '"' || c == '|' || c == '*' || c == '?')
            return fail(ERROR_INVALID_NAME);
    }
    // A colon is allowed only after the drive letter.
    if (win.find(':', 2) != std::string_view::npos) return fail(ERROR_INVALID_NAME);
    std::string full = FullWinPath(win);
    if (full.size() < 3) return fail(ERROR_INVALID_NAME);
    std::string target = plainMissing ? std::move(plainTarget) : DriveTarget(full[0]);
    if (target.empty()) return fail(ERROR_INVALID_DRIVE);
    std::vector<std::string> comps;
    for (const auto& raw : SplitComponents(std::string_view(full).substr(2))) {
        std::string comp = TrimComponent(raw);
        if (!comp.empty()) comps.push_back(std::move(comp));
    }
    std::string cur = target == "/" ? "" : target;
    std::string parent = cur;
    bool exists = true;
    bool parentExists = true;
    // A name that exists as written is the match at every level, so a path
    // that exists as written is found with one lstat of it whole, and one
    // whose directories do with one lstat of them together instead of one
    // per level. Otherwise the walk below starts under the deepest such
    // prefix tried: the parent, else the root.
    std::size_t first = 0;
    if (!comps.empty()) {
        std::string written = cur;
        for (std::size_t i = 0; i + 1 < comps.size(); ++i) written += "/" + HostName(comps[i]);
        std::string whole = written + "/" + HostName(comps.back());
        struct stat& st = *found;
        if (!plainMissing && lstat(whole.c_str(), &st) == 0)
            return FoundAsWritten(std::move(full), std::move(whole), st, out, error);
        struct stat dir;
        if (comps.size() >= 2 && lstat(written.c_str(), &dir) == 0) {
            cur = std::move(written);
            first = comps.size() - 1;
        }
    }
    for (std::size_t i = first; i < comps.size(); ++i) {
        if (i + 1 == comps.size()) {
            parent = cur;
            parentExists = exists;
        }
        std::string hostName;
        if (exists && LookupComponent(cur.empty() ? "/" : cur, comps[i], hostName)) {
            cur += "/" + hostName;
        } else {
            exists = false;
            cur += "/" + HostName(comps[i]);
        }
    }
    if (parentExists && !exists) {
        // The last component's parent may be a file.
        struct stat st;
        parentExists = stat(parent.empty() ? "/" : parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    out.full = std::move(full);
    out.isRoot = comps.empty();
    out.parentExists = parentExists;
    out.host = cur.empty() ? "/" : cur;
    // What was found in a listing may have gone since.
    if (exists && lstat(out.host.c_str(), found) != 0) exists = false;
    out.exists = exists;
    out.isLink = exists && S_ISLNK(found->st_mode);
    out.hostAsWritten = comps.empty() ? out.host : parent + "/" + HostName(comps.back());
    if (error) *error = ERROR_SUCCESS;
    return true;
}

bool WinToHost(std::string_view win, std::string& host, DWORD* error) {
    WinPathLookup found;
    if (!LookupWinPath(win, found, error)) return false;
    host = std::move(found.host);
    return true;
}

void ForgetHostDirectory(const std::string& hostDir) { ForgetDirectoryNames(hostDir); }

std::string HostToWin(std::string_view hostIn) {
    std::string host(hostIn);
    char buf[PATH_MAX];
    // Drive targets come from realpath too, so links must be resolved here for the prefixes to
    // compare. A path that cannot be resolved is compared as given.
    if (realpath(host.c_str(), buf)) host = buf;
    std::string best;
    char bestDrive = 0;
    std::string devices = RootDir() + "/dosdevices";
    DIR* d = opendir(devices.c_str());
    if (!d) return {};
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() != 2 || n[1] != ':' || !IsDriveLetter(n[0])) continue;
        std::string t = DriveTarget(n[0]);
        if (t.empty()) continue;
        // The character after the prefix must be a slash, or a target /data/c would claim
        // /data/cd.
        bool inside = t == "/" ? true : (host == t || (host.size() > t.size() && host.compare(0, t.size(), t) == 0 && host[t.size()] == '/'));
        // The longest target wins; between equal ones the first that readdir returned stays.
        if (inside && (bestDrive == 0 || t.size() > best.size())) {
            best = t;
            bestDrive = AsciiUpper(n[0]);
        }
    }
    closedir(d);
    if (!bestDrive) return {};
    // The slash after the target stays in rest: /r/drive_c/a under the target /r/drive_c leaves
    // /a, which becomes C:\a.
    std::string rest = best == "/" ? host : host.substr(best.size());
    std::string win;
    win += bestDrive;
    win += ':';
    for (char c : rest) win += c == '/' ? '\\' : c;
    // The host path is the target itself, and a bare C: would mean the current directory of that
    // drive, not its root.
    if (win.size() == 2) win += '\\';
    return WinName(win);
}

}  // namespace velt
