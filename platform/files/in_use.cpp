// Is a host file open or mapped by any process? Read from /proc: the
// descriptors of every process and their memory maps. Processes that cannot
// be read (another user's, or gone meanwhile) are skipped.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <set>
#include <utility>
#include <string>
#include <string_view>

#include "platform/files/files.h"

namespace {

struct Target {
    dev_t dev;
    ino_t ino;
    std::string path;  // canonical, for file systems whose maps show another device
};

bool IsPid(const char* name) {
    if (!*name) return false;
    for (const char* p = name; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Descriptors of one process: the link text rules out pipes, sockets and
// the like cheaply; the rest are compared by device and inode.
bool FdsHold(int procFd, const char* pid, const Target& t) {
    std::string dirPath = std::string(pid) + "/fd";
    int dfd = ::openat(procFd, dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return false;
    }
    bool held = false;
    char link[PATH_MAX];
    while (!held) {
        dirent* e = ::readdir(d);
        if (!e) break;
        if (e->d_name[0] == '.') continue;
        ssize_t n = ::readlinkat(dfd, e->d_name, link, sizeof link - 1);
        if (n <= 0 || link[0] != '/') continue;  // "pipe:[...]", "socket:[...]", "anon_inode:..."
        link[n] = 0;
        struct stat st;
        if (::fstatat(dfd, e->d_name, &st, 0) == 0 && st.st_dev == t.dev && st.st_ino == t.ino) held = true;
    }
    ::closedir(d);
    return held;
}

// One line of /proc/PID/maps: "start-end perms offset major:minor inode path".
bool MapLineHolds(std::string_view line, const Target& t) {
    std::size_t pos = 0;
    for (int field = 0; field < 3; ++field) {
        pos = line.find(' ', pos);
        if (pos == std::string_view::npos) return false;
        ++pos;
    }
    std::size_t devEnd = line.find(' ', pos);
    if (devEnd == std::string_view::npos) return false;
    std::string_view devText = line.substr(pos, devEnd - pos);
    std::size_t inoStart = devEnd + 1;
    std::size_t inoEnd = line.find(' ', inoStart);
    std::string_view inoText = line.substr(inoStart, inoEnd == std::string_view::npos ? std::string_view::npos : inoEnd - inoStart);
    if (inoText == "0") return false;  // anonymous memory
    std::size_t colon = devText.find(':');
    if (colon == std::string_view::npos) return false;
    unsigned long maj = std::strtoul(std::string(devText.substr(0, colon)).c_str(), nullptr, 16);
    unsigned long min = std::strtoul(std::string(devText.substr(colon + 1)).c_str(), nullptr, 16);
    unsigned long long ino = std::strtoull(std::string(inoText).c_str(), nullptr, 10);
    if (ino == t.ino && makedev(maj, min) == t.dev) return true;
    // Stacked file systems show the lower file's device; its path still tells.
    if (inoEnd == std::string_view::npos) return false;
    std::size_t pathStart = line.find('/', inoEnd);
    return pathStart != std::string_view::npos && line.substr(pathStart) == t.path && ino == t.ino;
}

bool MapsHold(int procFd, const char* pid, const Target& t) {
    std::string path = std::string(pid) + "/maps";
    int fd = ::openat(procFd, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string pending;
    char buf[1 << 16];
    bool held = false;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
            if (MapLineHolds(std::string_view(pending).substr(start, nl - start), t)) {
                held = true;
                break;
            }
        }
        if (held) break;
        pending.erase(0, start);
    }
    if (!held && !pending.empty()) held = MapLineHolds(pending, t);
    ::close(fd);
    return held;
}

// Everything that other processes hold, gathered in one pass: for callers
// that check many files in a row (a patch of a thousand files would
// otherwise read /proc a thousand times).
struct HeldSet {
    std::set<std::pair<dev_t, ino_t>> ids;
    std::set<std::pair<ino_t, std::string>> mappedPaths;  // stacked file systems: by inode, then path
    std::chrono::steady_clock::time_point taken;
};

void CollectFds(int procFd, const char* pid, HeldSet& held) {
    std::string dirPath = std::string(pid) + "/fd";
    int dfd = ::openat(procFd, dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return;
    }
    char link[PATH_MAX];
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        ssize_t n = ::readlinkat(dfd, e->d_name, link, sizeof link - 1);
        if (n < 0 && errno == EACCES) break;  // another user's process: none of its descriptors can be read
        if (n <= 0 || link[0] != '/') continue;
        struct stat st;
        if (::fstatat(dfd, e->d_name, &st, 0) == 0) held.ids.emplace(st.st_dev, st.st_ino);
    }
    ::closedir(d);
}

void CollectMapLine(std::string_view line, HeldSet& held) {
    std::size_t pos = 0;
    for (int field = 0; field < 3; ++field) {
        pos = line.find(' ', pos);
        if (pos == std::string_view::npos) return;
        ++pos;
    }
    std::size_t devEnd = line.find(' ', pos);
    if (devEnd == std::string_view::npos) return;
    std::string_view devText = line.substr(pos, devEnd - pos);
    std::size_t inoStart = devEnd + 1;
    std::size_t inoEnd = line.find(' ', inoStart);
    std::string_view inoText = line.substr(inoStart, inoEnd == std::string_view::npos ? std::string_view::npos : inoEnd - inoStart);
    if (inoText == "0") return;
    std::size_t colon = devText.find(':');
    if (colon == std::string_view::npos) return;
    unsigned long maj = std::strtoul(std::string(devText.substr(0, colon)).c_str(), nullptr, 16);
    unsigned long min = std::strtoul(std::string(devText.substr(colon + 1)).c_str(), nullptr, 16);
    ino_t ino = static_cast<ino_t>(std::strtoull(std::string(inoText).c_str(), nullptr, 10));
    held.ids.emplace(makedev(maj, min), ino);
    if (inoEnd == std::string_view::npos) return;
    std::size_t pathStart = line.find('/', inoEnd);
    if (pathStart != std::string_view::npos) held.mappedPaths.emplace(ino, std::string(line.substr(pathStart)));
}

void CollectMaps(int procFd, const char* pid, HeldSet& held) {
    std::string path = std::string(pid) + "/maps";
    int fd = ::openat(procFd, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string pending;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
            CollectMapLine(std::string_view(pending).substr(start, nl - start), held);
        pending.erase(0, start);
    }
    if (!pending.empty()) CollectMapLine(pending, held);
    ::close(fd);
}

// What every process but this one holds, and this one's mappings (its
// descriptors are read afresh at every check).
void CollectPass(HeldSet& held) {
    held.ids.clear();
    held.mappedPaths.clear();
    held.taken = std::chrono::steady_clock::now();
    int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) return;
    DIR* proc = ::fdopendir(::dup(procFd));
    if (!proc) {
        ::close(procFd);
        return;
    }
    std::string self = std::to_string(::getpid());
    while (dirent* e = ::readdir(proc)) {
        if (!IsPid(e->d_name)) continue;
        if (self != e->d_name) CollectFds(procFd, e->d_name, held);
        CollectMaps(procFd, e->d_name, held);
    }
    ::closedir(proc);
    ::close(procFd);
}

// A pass stays good for this long; then the next check takes a new one.
constexpr auto kSnapshotLifetime = std::chrono::milliseconds(200);

struct ScopeState {
    int depth = 0;
    HeldSet held;
};
thread_local ScopeState tScope;

// This process's descriptors, compared with fstat alone: cheaper than
// reading their links through /proc.
bool OwnDescriptorsHold(const Target& t) {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return false;
    int own = ::dirfd(d);
    bool held = false;
    while (!held) {
        dirent* e = ::readdir(d);
        if (!e) break;
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        int fd = std::atoi(e->d_name);
        struct stat st;
        held = fd != own && ::fstat(fd, &st) == 0 && st.st_dev == t.dev && st.st_ino == t.ino;
    }
    ::closedir(d);
    return held;
}

}  // namespace

namespace velt {

InUseScanScope::InUseScanScope() {
    if (tScope.depth++ == 0) tScope.held.taken = {};
}

InUseScanScope::~InUseScanScope() {
    if (--tScope.depth == 0) {
        tScope.held.ids.clear();
        tScope.held.mappedPaths.clear();
    }
}

bool IsHostFileInUse(const std::string& hostPath) {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) return false;
    Target t{st.st_dev, st.st_ino, {}};
    char real[PATH_MAX];
    if (tScope.depth > 0) {
        // Our own descriptors are looked at afresh; the rest through the pass.
        if (OwnDescriptorsHold(t)) return true;
        HeldSet& held = tScope.held;
        if (std::chrono::steady_clock::now() - held.taken > kSnapshotLifetime) CollectPass(held);
        if (held.ids.count({t.dev, t.ino}) != 0) return true;
        auto it = held.mappedPaths.lower_bound({t.ino, std::string()});
        if (it == held.mappedPaths.end() || it->first != t.ino) return false;
        t.path = ::realpath(hostPath.c_str(), real) ? real : hostPath;
        return held.mappedPaths.count({t.ino, t.path}) != 0;
    }
    t.path = ::realpath(hostPath.c_str(), real) ? real : hostPath;
    int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) return false;
    DIR* proc = ::fdopendir(::dup(procFd));
    if (!proc) {
        ::close(procFd);
        return false;
    }
    bool inUse = false;
    while (!inUse) {
        dirent* e = ::readdir(proc);
        if (!e) break;
        if (!IsPid(e->d_name)) continue;
        inUse = FdsHold(procFd, e->d_name, t) || MapsHold(procFd, e->d_name, t);
    }
    ::closedir(proc);
    ::close(procFd);
    return inUse;
}

}  // namespace velt
