// Is a host file open or mapped by any process? Read from /proc: the
// descriptors of every process, the program each one runs and its memory
// maps. Processes that cannot be read (another user's, or gone meanwhile)
// are skipped.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/cores.h"
#include "platform/files/files.h"
#include "platform/files/share_registry.h"

namespace {

// What a scan of /proc meets; a true return ends the scan of the process.
class Sink {
public:
    virtual bool Held(dev_t dev, ino_t ino) = 0;
    // A mapping as its maps line shows it: stacked file systems give the
    // lower file's device there, so the path is looked at as well.
    virtual bool Mapped(dev_t dev, ino_t ino, std::string_view path) = 0;

protected:
    ~Sink() = default;
};

bool IsPid(const char* name) {
    if (!*name) return false;
    for (const char* p = name; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Descriptors of one process, compared by device and inode: one stat
// through each descriptor's link, which also tells pipes, sockets and
// devices apart.
bool ScanFds(int procFd, const char* pid, Sink& sink) {
    std::string dirPath = std::string(pid) + "/fd";
    int dfd = ::openat(procFd, dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return false;
    }
    bool done = false;
    while (!done) {
        dirent* e = ::readdir(d);
        if (!e) break;
        if (e->d_name[0] == '.') continue;
        struct stat st;
        if (::fstatat(dfd, e->d_name, &st, 0) != 0) {
            // Access is granted per process, not per descriptor: one refusal
            // (the process went to another user by exec) holds for the rest.
            if (errno == EACCES) break;
            continue;  // closed meanwhile
        }
        if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) done = sink.Held(st.st_dev, st.st_ino);
    }
    ::closedir(d);
    return done;
}

// The program a process runs. A program just started is named here before
// its image is mapped.
bool ScanExe(int procFd, const char* pid, Sink& sink) {
    std::string path = std::string(pid) + "/exe";
    struct stat st;
    return ::fstatat(procFd, path.c_str(), &st, 0) == 0 && sink.Held(st.st_dev, st.st_ino);
}

template <typename T>
bool ParseNumber(std::string_view text, T& value, int base) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

// One line of /proc/PID/maps: "start-end perms offset major:minor inode path".
bool ScanMapLine(std::string_view line, Sink& sink) {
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
    unsigned int maj = 0, min = 0;
    unsigned long long ino = 0;
    if (colon == std::string_view::npos || !ParseNumber(devText.substr(0, colon), maj, 16) ||
        !ParseNumber(devText.substr(colon + 1), min, 16) || !ParseNumber(inoText, ino, 10))
        return false;
    std::string_view path;
    if (inoEnd != std::string_view::npos) {
        std::size_t pathStart = line.find('/', inoEnd);
        if (pathStart != std::string_view::npos) path = line.substr(pathStart);
    }
    return sink.Mapped(makedev(maj, min), static_cast<ino_t>(ino), path);
}

bool ScanMaps(int procFd, const char* pid, Sink& sink) {
    std::string path = std::string(pid) + "/maps";
    int fd = ::openat(procFd, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string pending;
    char buf[1 << 16];
    bool done = false;
    while (!done) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t nl; !done && (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
            done = ScanMapLine(std::string_view(pending).substr(start, nl - start), sink);
        pending.erase(0, start);
    }
    if (!done && !pending.empty()) done = ScanMapLine(pending, sink);
    ::close(fd);
    return done;
}

// What one process holds: its descriptors, its program and its mappings.
bool ScanProcess(int procFd, const char* pid, Sink& sink) {
    return ScanFds(procFd, pid, sink) || ScanExe(procFd, pid, sink) || ScanMaps(procFd, pid, sink);
}

// The process directories of /proc.
std::vector<std::string> ListProcesses(int procFd) {
    std::vector<std::string> pids;
    DIR* proc = ::fdopendir(::dup(procFd));
    if (!proc) return pids;
    while (dirent* e = ::readdir(proc))
        if (IsPid(e->d_name)) pids.emplace_back(e->d_name);
    ::closedir(proc);
    return pids;
}

// The canonical path of a file, looked up only when a mapping's inode
// matches on another device.
class CanonicalPath {
public:
    explicit CanonicalPath(const std::string& hostPath) : host_(hostPath) {}
    const std::string& Get() {
        if (!known_) {
            char real[PATH_MAX];
            path_ = ::realpath(host_.c_str(), real) ? real : host_;
            known_ = true;
        }
        return path_;
    }

private:
    const std::string& host_;
    std::string path_;
    bool known_ = false;
};

struct FileIdHash {
    std::size_t operator()(const std::pair<dev_t, ino_t>& id) const noexcept {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.first) * 0x9E3779B97F4A7C15ull ^ id.second);
    }
};

// Whether this process has a descriptor of the file open now.
bool OwnDescriptorHolds(dev_t dev, ino_t ino) {
    class Match final : public Sink {
    public:
        Match(dev_t dev, ino_t ino) : dev_(dev), ino_(ino) {}
        bool Held(dev_t dev, ino_t ino) override { return found_ = found_ || (dev == dev_ && ino == ino_); }
        bool Mapped(dev_t, ino_t, std::string_view) override { return false; }
        bool found_ = false;

    private:
        dev_t dev_;
        ino_t ino_;
    } match(dev, ino);
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) return true;  // unknown: as the pass found it
    ScanFds(procFd, std::to_string(::getpid()).c_str(), match);
    ::close(procFd);
    return match.found_;
}

constexpr std::size_t kProcessesPerWorker = 32;
constexpr std::size_t kMostWorkers = 8;

// Everything that other processes hold, gathered in one pass: for callers
// that check many files in a row (a patch of a thousand files would
// otherwise read /proc a thousand times).
class HeldSet final : public Sink {
public:
    bool Held(dev_t dev, ino_t ino) override {
        ids_.emplace(dev, ino);
        return false;
    }
    bool Mapped(dev_t dev, ino_t ino, std::string_view path) override {
        ids_.emplace(dev, ino);
        if (!path.empty()) AddPath(ino, path);
        return false;
    }
    bool Holds(const struct stat& st, CanonicalPath& path) const {
        if (ids_.count({st.st_dev, st.st_ino}) != 0) return true;
        if (ownFds_.count({st.st_dev, st.st_ino}) != 0 && OwnDescriptorHolds(st.st_dev, st.st_ino)) return true;
        auto it = mappedPaths_.find(st.st_ino);
        if (it == mappedPaths_.end()) return false;
        for (const std::string& p : it->second)
            if (p == path.Get()) return true;
        return false;
    }
    // Several threads share the processes out: a pass costs about its
    // largest share rather than the sum (hundreds of processes on a busy
    // machine).
    void Take() {
        Clear();
        taken_ = std::chrono::steady_clock::now();
        fresh_ = true;
        int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (procFd < 0) return;
        const std::vector<std::string> pids = ListProcesses(procFd);
        const std::size_t most = std::min<std::size_t>(kMostWorkers, velt::UsableCores());
        const std::size_t workers = std::clamp<std::size_t>(pids.size() / kProcessesPerWorker, 1, most);
        std::vector<HeldSet> parts(workers);
        std::atomic<std::size_t> next{0};
        const std::string self = std::to_string(::getpid());
        auto work = [&](HeldSet& part) {
            for (std::size_t i; (i = next.fetch_add(1)) < pids.size();) {
                if (pids[i] != self) {
                    ScanProcess(procFd, pids[i].c_str(), part);
                    continue;
                }
                OwnFds own(part);
                ScanFds(procFd, self.c_str(), own);
                ScanExe(procFd, self.c_str(), part) || ScanMaps(procFd, self.c_str(), part);
            }
        };
        std::vector<std::thread> threads;
        for (std::size_t w = 1; w < workers; ++w) {
            // Without a thread to spare, this one does the rest.
            try {
                threads.emplace_back(work, std::ref(parts[w]));
            } catch (const std::system_error&) {
                break;
            }
        }
        work(parts[0]);
        for (std::thread& t : threads) t.join();
        ::close(procFd);
        for (HeldSet& part : parts) Merge(part);
    }
    void Clear() {
        ids_.clear();
        ownFds_.clear();
        mappedPaths_.clear();
        fresh_ = false;
    }
    void Merge(HeldSet& part) {
        ids_.merge(part.ids_);
        ownFds_.merge(part.ownFds_);
        for (auto& [ino, paths] : part.mappedPaths_)
            for (std::string& p : paths) AddPath(ino, p);
    }
    bool Aged(std::chrono::steady_clock::duration lifetime) const {
        return !fresh_ || std::chrono::steady_clock::now() - taken_ > lifetime;
    }

private:
    void AddPath(ino_t ino, std::string_view path) {
        std::vector<std::string>& paths = mappedPaths_[ino];
        for (const std::string& p : paths)
            if (p == path) return;
        paths.emplace_back(path);
    }

    // This process's own descriptors change under its own hands (reads ahead
    // open files for a moment while the pass runs): one found by the pass
    // counts only while it is still open when a check meets it.
    class OwnFds final : public Sink {
    public:
        explicit OwnFds(HeldSet& set) : set_(set) {}
        bool Held(dev_t dev, ino_t ino) override {
            set_.ownFds_.emplace(dev, ino);
            return false;
        }
        bool Mapped(dev_t dev, ino_t ino, std::string_view path) override { return set_.Mapped(dev, ino, path); }

    private:
        HeldSet& set_;
    };

    std::unordered_set<std::pair<dev_t, ino_t>, FileIdHash> ids_;
    std::unordered_set<std::pair<dev_t, ino_t>, FileIdHash> ownFds_;
    std::unordered_map<ino_t, std::vector<std::string>> mappedPaths_;
    std::chrono::steady_clock::time_point taken_;
    bool fresh_ = false;
};

// A pass stays good for this long; then the next check takes a new one.
constexpr auto kSnapshotLifetime = std::chrono::milliseconds(200);

struct ScopeState {
    int depth = 0;
    HeldSet held;
    // The scope's first pass, begun on a thread of its own when the scope
    // opens: the caller's work until its first check hides its cost.
    HeldSet ahead;
    std::thread taking;

    void Adopt() {
        if (!taking.joinable()) return;
        taking.join();
        held = std::move(ahead);
    }
};
thread_local ScopeState tScope;

}  // namespace

namespace velt {

InUseScanScope::InUseScanScope() {
    if (tScope.depth++ != 0) return;
    tScope.held.Clear();
    try {
        tScope.taking = std::thread([state = &tScope] { state->ahead.Take(); });
    } catch (const std::system_error&) {
        // The first check takes the pass.
    }
}

InUseScanScope::~InUseScanScope() {
    if (--tScope.depth != 0) return;
    tScope.Adopt();
    tScope.held.Clear();
}

namespace {

bool HeldInProc(const std::string& hostPath, const struct stat& st) {
    CanonicalPath path(hostPath);
    if (tScope.depth > 0) {
        // This process's own handles count at once; what it holds otherwise
        // (descriptors opened by host code, mappings) comes with the pass.
        if (files::ShareRegistry::Instance().Holds(st.st_dev, st.st_ino)) return true;
        tScope.Adopt();
        HeldSet& held = tScope.held;
        if (held.Aged(kSnapshotLifetime)) held.Take();
        return held.Holds(st, path);
    }
    // One pass for one file: shared out as well, it costs less than a walk
    // that could stop early.
    HeldSet held;
    held.Take();
    return held.Holds(st, path);
}

// Our programs that hold a password hide their /proc entries; each holds a
// shared lock on its program file instead (DisableCoreDumps).
bool RunByHiddenProgram(const std::string& hostPath, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || !(st.st_mode & 0111)) return false;
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // releases the lock when it was had
    return held;
}

}  // namespace

bool IsHostFileInUse(const std::string& hostPath) {
    struct stat st;
    return ::stat(hostPath.c_str(), &st) == 0 && IsHostFileInUse(hostPath, st);
}

bool IsHostFileInUse(const std::string& hostPath, const struct stat& st) {
    return HeldInProc(hostPath, st) || RunByHiddenProgram(hostPath, st);
}

}  // namespace velt
