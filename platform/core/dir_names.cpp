#include "platform/core/dir_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/core/text.h"

namespace velt {

namespace {

std::string UpperKey(std::string_view winName) {
    std::string key(winName);
    for (char& c : key) c = Cp1252Upper(c);
    return key;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
// Is a at least the settling time before b?
constexpr long kSettleSeconds = 2;
bool SettledBefore(const timespec& a, const timespec& b) {
    return a.tv_sec + kSettleSeconds < b.tv_sec || (a.tv_sec + kSettleSeconds == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// What identifies one state of a directory's entries.
struct DirStamp {
    dev_t dev;
    ino_t ino;
    timespec mtime;
    timespec ctime;
    off_t size;
    nlink_t nlink;

    static DirStamp Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, st.st_size, st.st_nlink}; }
    bool operator==(const DirStamp& o) const {
        return dev == o.dev && ino == o.ino && SameTime(mtime, o.mtime) && SameTime(ctime, o.ctime) && size == o.size &&
               nlink == o.nlink;
    }
};

// Listings of directories by upper-case Windows name. A listing is used only
// while the directory's stamp is unchanged, and is kept only when the
// directory had not changed for a while before the reading: a later change
// within the file system's time granularity (a second on some, two on FAT)
// could carry the same times.
class DirNameCache {
public:
    static DirNameCache& Instance() {
        static DirNameCache cache;
        return cache;
    }

    bool Find(const std::string& dir, std::string_view winName, std::string& hostName) {
        struct stat st;
        // A name that exists as written is the match (it wins over names that
        // differ only in case), and needs no listing: directories that change
        // all the time, as during a patch, are not re-read for every name.
        std::string exact = HostName(winName);
        if (::lstat((dir == "/" ? "/" + exact : dir + "/" + exact).c_str(), &st) == 0) {
            hostName = std::move(exact);
            return true;
        }
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        DirStamp stamp = DirStamp::Of(st);
        std::string key = UpperKey(winName);
        {
            std::lock_guard lock(mutex_);
            auto it = entries_.find(dir);
            if (it != entries_.end() && it->second.stamp == stamp) return Pick(it->second, key, winName, hostName);
        }
        timespec readTime;
        ::clock_gettime(CLOCK_REALTIME_COARSE, &readTime);
        Listing listing;
        listing.stamp = stamp;
        if (!Read(dir, listing)) return false;
        bool found = Pick(listing, key, winName, hostName);
        if (SettledBefore(stamp.mtime, readTime) && SettledBefore(stamp.ctime, readTime)) {
            std::lock_guard lock(mutex_);
            if (entries_.size() >= kMaxDirectories) entries_.clear();
            entries_[dir] = std::move(listing);
        }
        return found;
    }

    void Forget(const std::string& dir) {
        std::lock_guard lock(mutex_);
        entries_.erase(dir);
    }

    void Clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    static constexpr std::size_t kMaxDirectories = 512;

    struct Listing {
        DirStamp stamp{};
        std::unordered_map<std::string, std::vector<std::string>> names;  // upper-case name -> host names
    };

    DirNameCache() { RegisterResetHook([] { Instance().Clear(); }); }

    static bool Read(const std::string& dir, Listing& listing) {
        DIR* d = ::opendir(dir.c_str());
        if (!d) return false;
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            listing.names[UpperKey(WinName(n))].push_back(std::move(n));
        }
        ::closedir(d);
        return true;
    }

    // Where names differ only in case, the one written exactly wins.
    static bool Pick(const Listing& listing, const std::string& key, std::string_view winName, std::string& hostName) {
        auto it = listing.names.find(key);
        if (it == listing.names.end()) return false;
        const auto& candidates = it->second;
        if (candidates.size() > 1) {
            std::string exact = HostName(winName);
            for (const auto& c : candidates) {
                if (c == exact) {
                    hostName = c;
                    return true;
                }
            }
        }
        hostName = candidates.front();
        return true;
    }

    std::mutex mutex_;
    std::unordered_map<std::string, Listing> entries_;
};

}  // namespace

bool FindNameNoCase(const std::string& hostDir, std::string_view winName, std::string& hostName) {
    return DirNameCache::Instance().Find(hostDir, winName, hostName);
}

void ForgetDirectoryNames(const std::string& hostDir) { DirNameCache::Instance().Forget(hostDir); }

}  // namespace velt
