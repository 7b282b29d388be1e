/*
 * Finds out whether a wineserver serves a prefix, and can hold the server's lock in its place.
 * ServerDirs() derives the candidate folders, Running() tests the lock in each and then searches
 * /proc, and Hold() takes those same locks and keeps their descriptors in held_ until Release().
 * The locks are POSIX record locks: they belong to the process, and closing one descriptor of the
 * file drops them.
 */
#include "platform/registry/wine_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace velt {

namespace {

// F_GETLK only asks whether another process would block a write lock, and sets l_type to F_UNLCK
// if none would. The zeroed l_len makes the question cover the whole file.
bool LockHeld(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    bool held = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// "server-DEV-INODE" of the prefix folder, as Wine names its folder.
std::string ServerDirName(const std::string& prefix) {
    struct stat st;
    if (::stat(prefix.c_str(), &st) != 0) return {};
    char buf[64];
    // Device 2049 and inode 6699 give "server-801-1a2b".
    std::snprintf(buf, sizeof buf, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return buf;
}

// A wineserver process whose working folder is the prefix's server folder.
bool ServerProcessRuns(const std::string& name) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    bool found = false;
    std::string suffix = "/" + name;
    while (dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string base = std::string("/proc/") + e->d_name;
        if (ReadSmallFile(base + "/comm").rfind("wineserver", 0) != 0) continue;
        char cwd[4096];
        ssize_t n = ::readlink((base + "/cwd").c_str(), cwd, sizeof cwd - 1);
        // A process that has ended, or whose folder may not be read, is passed over.
        if (n <= 0) continue;
        std::string dir(cwd, static_cast<std::size_t>(n));
        // The leading slash in suffix makes the whole last component match, not just its tail.
        if (dir.size() >= suffix.size() && dir.compare(dir.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

}  // namespace

std::vector<std::string> WineServerGuard::ServerDirs() const {
    std::string name = ServerDirName(prefix_);
    if (name.empty()) return {};
    std::vector<std::string> dirs{"/tmp/.wine-" + std::to_string(::getuid()) + "/" + name};
    // Some builds of Wine keep the folder under a random name that the
    // prefix records.
    std::string recorded = ReadSmallFile(prefix_ + "/wineserver");
    // Only a single path component is accepted, so the folder stays directly below /tmp.
    if (!recorded.empty() && recorded.find('/') == std::string::npos && recorded != "." && recorded != "..")
        dirs.push_back("/tmp/" + recorded + "/" + name);
    return dirs;
}

bool WineServerGuard::Running() const {
    for (const auto& dir : ServerDirs())
        if (LockHeld(dir + "/lock")) return true;
    std::string name = ServerDirName(prefix_);
    return !name.empty() && ServerProcessRuns(name);
}

bool WineServerGuard::Hold() {
    Release();
    for (const auto& dir : ServerDirs()) {
        struct stat st;
        // A folder that does not exist yet is not created, so a server that makes it later is not
        // held off; Commit() tests again for that.
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        int fd = ::open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_SETLK, &fl) != 0) {
            ::close(fd);
            Release();
            return false;
        }
        held_.push_back(fd);
    }
    // Locks come first, then the processes: a server whose folder is not among the candidates
    // shows up only here.
    std::string name = ServerDirName(prefix_);
    if (!name.empty() && ServerProcessRuns(name)) {
        Release();
        return false;
    }
    return true;
}

void WineServerGuard::Release() {
    for (int fd : held_) ::close(fd);
    held_.clear();
}

}  // namespace velt
