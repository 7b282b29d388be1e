/*
 * Makes, empties, tightens and removes directories named by Windows paths, and answers whether
 * paths are or cross links. The functions that change something first map the path to the host,
 * then open it without following a link in its last component and work through that descriptor, so
 * a path swapped midway does not redirect them. EmptyAt and RemoveEntryAt recurse into each other
 * to clear a tree. After entries come or go, ForgetHostDirectory is told which host directory
 * changed.
 */
#include "platform/files/private_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/core/unique_fd.h"
#include "platform/files/path_arg.h"

namespace velt {

namespace {

using Fd = velt::UniqueFd;

std::string HostPathOf(const std::string& winPath) {
    // Final separators go, but never below three characters: "C:\TEMP\" becomes "C:\TEMP" while
    // "C:\" stays a root.
    std::string win = winPath;
    while (win.size() > 3 && (win.back() == '\\' || win.back() == '/')) win.pop_back();
    std::string host;
    if (!WinToHost(win, host)) return {};
    return host;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

bool RemoveEntryAt(int dirFd, const char* name);

// The names in the directory open at fd, without "." and ".."; false when
// it cannot be read.
bool EntryNames(int fd, std::vector<std::string>& names) {
    // closedir closes the descriptor it was given, so it gets a duplicate and the caller's fd
    // stays usable. Both share one read position, so a second listing through the same fd would
    // start at the end.
    int copy = ::dup(fd);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

// Empties the directory open at fd, entries in keep excepted.
bool EmptyAt(int fd, const std::vector<std::string>& keep) {
    // The names are collected before anything is removed, so the deletions cannot disturb the
    // directory read.
    std::vector<std::string> names;
    if (!EntryNames(fd, names)) return false;
    bool ok = true;
    for (const auto& name : names) {
        bool kept = false;
        // Names to keep are compared in their Windows form, ignoring ASCII case, not as the host
        // spells them.
        const std::string winName = WinName(name);
        for (const auto& k : keep) kept = kept || SameNameNoCase(k, winName);
        // The removal stands left of && so that one failure is remembered without sparing the
        // remaining entries.
        if (!kept) ok = RemoveEntryAt(fd, name.c_str()) && ok;
    }
    return ok;
}

bool RemoveEntryAt(int dirFd, const char* name) {
    struct stat st;
    // An entry that is already gone counts as removed.
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    Fd sub(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) return false;
    // Our own directory may have lost its write bit; what we made we may empty.
    ::fchmod(sub.get(), 0700);
    // The caller's keep list covers the top level only; below it everything goes.
    const bool emptied = EmptyAt(sub.get(), {});
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 && emptied;
}

// Opens a directory at a host path without following a link in its place.
int OpenDirectoryNoFollow(const std::string& host) {
    return ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

// Creates the directory or adopts an existing one of the same user. The parent must exist, since a
// single level is made.
bool MakePrivateDirectory(const std::string& winDir) {
    const std::string host = HostPathOf(winDir);
    if (host.empty()) return false;
    struct stat st;
    if (::lstat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        // A link (or a file) where our directory belongs is removed, never followed.
        if (::unlink(host.c_str()) != 0) return false;
    }
    if (::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST) return false;
    ForgetHostDirectory(files::HostParent(host));
    Fd fd(OpenDirectoryNoFollow(host));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return false;
    // Owner and mode are handled through the same descriptor, so the directory checked is the one
    // changed.
    if (st.st_uid != ::geteuid()) return false;
    // The umask may have narrowed mkdir's mode, and an adopted directory brings its own, so the
    // mode is set outright.
    return ::fchmod(fd.get(), 0700) == 0;
}

bool EmptyDirectory(const std::string& winDir, const std::vector<std::string>& keep) {
    const std::string host = HostPathOf(winDir);
    if (host.empty()) return false;
    Fd fd(OpenDirectoryNoFollow(host));
    if (fd.get() < 0) return false;
    const bool ok = EmptyAt(fd.get(), keep);
    // Told even after a failure, because some entries may be gone by then.
    ForgetHostDirectory(host);
    return ok;
}

// winDir is written only on success.
bool MakeFreshDirectory(const std::string& winParent, std::string& winDir) {
    const std::string host = HostPathOf(winParent);
    if (host.empty()) return false;
    Fd parent(OpenDirectoryNoFollow(host));
    if (parent.get() < 0) return false;
    static std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[16];
        // A draw of 0x1A2B gives "VP001A2B.DIR", a name in 8.3 form.
        std::snprintf(name, sizeof name, "VP%06X.DIR", static_cast<unsigned>(random() & 0xFFFFFF));
        // mkdirat fails on anything already there, a link included.
        if (::mkdirat(parent.get(), name, 0700) != 0) {
            // Only a taken name is worth another draw; other errors would repeat.
            if (errno == EEXIST) continue;
            return false;
        }
        Fd made(::openat(parent.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made.get() < 0 || ::fchmod(made.get(), 0700) != 0) return false;
        ForgetHostDirectory(host);
        winDir = winParent;
        if (winDir.empty() || winDir.back() != '\\') winDir += '\\';
        winDir += std::string(name) + "\\";
        return true;
    }
    return false;
}

bool RemoveDirectoryTree(const std::string& winDir) {
    const std::string host = HostPathOf(winDir);
    if (host.empty()) return false;
    const size_t slash = host.rfind('/');
    // A host path with no name after its last slash, such as "/", is refused.
    if (slash == std::string::npos || slash + 1 >= host.size()) return false;
    Fd parent(OpenDirectoryNoFollow(slash == 0 ? "/" : host.substr(0, slash)));
    if (parent.get() < 0) return false;
    const bool ok = RemoveEntryAt(parent.get(), host.c_str() + slash + 1);
    ForgetHostDirectory(host.substr(0, slash));
    return ok;
}

bool MakeOwnPlainFile(const std::string& winPath) {
    const std::string host = HostPathOf(winPath);
    if (host.empty()) return false;
    // O_NONBLOCK keeps the open from waiting when the path turns out to be a FIFO.
    Fd fd(::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return false;
    // With a second hard link, the mode change would also reach the file under its other name.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) return false;
    return ::fchmod(fd.get(), 0700) == 0;
}

bool IsLink(const std::string& winPath) {
    const std::string host = HostPathOf(winPath);
    struct stat st;
    return !host.empty() && ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool PathPassesThroughLink(const std::string& winDir, const std::string& winPath) {
    std::string base = winDir;
    while (!base.empty() && base.back() == '\\') base.pop_back();
    // The separator after the base is required, so "C:\APPS\X" is not taken to lie below "C:\APP".
    if (winPath.size() <= base.size() || !SameNameNoCase(winPath.substr(0, base.size()), base) ||
        winPath[base.size()] != '\\')
        return false;
    // Each component below the directory, from the top down.
    for (size_t at = base.size() + 1; at <= winPath.size(); ++at) {
        // For "C:\APP" and "C:\APP\A\B.TXT" the prefixes looked up are "C:\APP\A" and then the
        // whole path; the directory itself is not tested.
        if (at < winPath.size() && winPath[at] != '\\') continue;
        const std::string prefix = winPath.substr(0, at);
        // Doubled or final separators produce no component of their own.
        if (prefix.back() == '\\') continue;
        WinPathLookup found;
        if (!LookupWinPath(prefix, found) || !found.exists) return false;  // the rest is still to be made
        if (found.isLink) return true;
    }
    return false;
}

bool HostFileInsideDirectory(const std::string& winDir, const std::string& hostFile) {
    const std::string dirHost = HostPathOf(winDir);
    if (dirHost.empty()) return false;
    char dir[PATH_MAX];
    char file[PATH_MAX];
    // Both paths must exist. Links are resolved first, so a link inside the directory is judged by
    // where it leads.
    if (!::realpath(dirHost.c_str(), dir) || !::realpath(hostFile.c_str(), file)) return false;
    // The final slash keeps "/a/bc" from matching "/a/b"; the root already has one.
    const std::string base = std::string(dir) == "/" ? "/" : std::string(dir) + "/";
    return std::string(file).compare(0, base.size(), base) == 0 && std::string(file).size() > base.size();
}

namespace {

// Below the directory open at fd: links are left alone, everything else of
// ours loses group and other write and the set-id bits.
bool LimitModesAt(int fd) {
    std::vector<std::string> names;
    if (!EntryNames(fd, names)) return false;
    bool ok = true;
    for (const auto& name : names) {
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
        // Another user's directory is skipped together with all below it.
        if (st.st_uid != ::geteuid()) continue;
        // Mode 04775 becomes 0755 and 0664 becomes 0644, while 0644 needs no call. The sticky bit
        // is dropped too.
        if ((st.st_mode & 07777 & ~0755) && ::fchmodat(fd, name.c_str(), st.st_mode & 0755, 0) != 0) ok = false;
        if (!S_ISDIR(st.st_mode)) continue;
        Fd sub(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        ok = sub.get() >= 0 && LimitModesAt(sub.get()) && ok;
    }
    return ok;
}

}  // namespace

// The top directory keeps its own mode; only what lies below is limited.
bool LimitTreeModes(const std::string& winDir) {
    const std::string host = HostPathOf(winDir);
    Fd fd(host.empty() ? -1 : OpenDirectoryNoFollow(host));
    return fd.get() >= 0 && LimitModesAt(fd.get());
}

}  // namespace velt
