#include "platform/profile/profile_cache.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "platform/core/root.h"
#include "platform/profile/profile.h"

namespace velt::profile {

namespace {

// A file changed within this time of its modification stamp may change again
// without the stamp moving (stamps advance by clock ticks, by two seconds on
// FAT), so such an entry is read again, though parsed again only when its
// bytes differ.
constexpr std::int64_t kRacyNs = 2'000'000'000;
// Bytes of file text the cache keeps at most, and files: a search reads two
// small files for each of thousands of products, and an entry's own cost
// (its path, index and bookkeeping) outweighs such a file's text.
constexpr std::size_t kCacheBytes = 128u * 1024 * 1024;
constexpr std::size_t kCacheFiles = 4096;

struct Entry {
    FileIdentity id;
    DocumentPtr doc;
    bool racy = false;
    std::int64_t checkedTick = -1;  // the millisecond in which the file was last looked at
};

std::mutex g_mutex;
std::unordered_map<std::string, Entry> g_entries;
std::size_t g_bytes = 0;
std::atomic<std::uint64_t> g_parses{0};

// Within a read batch a file is looked at once per millisecond.
thread_local int t_batchDepth = 0;

std::int64_t NowTick() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void EnsureHook() {
    static bool registered = (RegisterResetHook(&ForgetAllProfiles), true);
    (void)registered;
}

void EraseLocked(const std::string& hostPath) {
    auto it = g_entries.find(hostPath);
    if (it == g_entries.end()) return;
    g_bytes -= it->second.doc->Bytes().size();
    g_entries.erase(it);
}

void PutLocked(const std::string& hostPath, DocumentPtr doc, const FileIdentity& id, bool racy) {
    EraseLocked(hostPath);
    const std::size_t size = doc->Bytes().size();
    if (size > kCacheBytes) return;
    // Crude but bounded: make room by dropping the other entries.
    if (g_bytes + size > kCacheBytes || g_entries.size() >= kCacheFiles) {
        g_entries.clear();
        g_bytes = 0;
    }
    g_entries[hostPath] = Entry{id, std::move(doc), racy, NowTick()};
    g_bytes += size;
}

}  // namespace

DocumentPtr LoadProfile(const std::string& hostPath, DWORD& error) {
    EnsureHook();
    const std::int64_t tick = NowTick();
    {
        std::lock_guard lock(g_mutex);
        auto it = g_entries.find(hostPath);
        if (it != g_entries.end() && t_batchDepth > 0 && it->second.checkedTick == tick) return it->second.doc;
    }
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) {
        error = ErrorFromErrno(errno);
        std::lock_guard lock(g_mutex);
        EraseLocked(hostPath);
        return nullptr;
    }
    DocumentPtr previous;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_entries.find(hostPath);
        if (it != g_entries.end() && it->second.id == IdentityOf(st)) {
            it->second.checkedTick = tick;
            if (!it->second.racy) return it->second.doc;
            previous = it->second.doc;
        }
    }
    std::string bytes;
    FileIdentity id;
    if (!ReadWholeFile(hostPath, bytes, id, error)) {
        std::lock_guard lock(g_mutex);
        EraseLocked(hostPath);
        return nullptr;
    }
    DocumentPtr doc;
    if (previous && previous->Bytes() == bytes) {
        doc = previous;
    } else {
        doc = std::make_shared<const ProfileDocument>(std::move(bytes));
        ++g_parses;
    }
    const bool racy = id.size < 0 || NowNs() - id.mtimeNs < kRacyNs;
    std::lock_guard lock(g_mutex);
    PutLocked(hostPath, doc, id, racy);
    return doc;
}

void StoreProfile(const std::string& hostPath, DocumentPtr doc, const FileIdentity& id) {
    EnsureHook();
    std::lock_guard lock(g_mutex);
    PutLocked(hostPath, std::move(doc), id, true);
}

void ForgetProfile(const std::string& hostPath) {
    std::lock_guard lock(g_mutex);
    EraseLocked(hostPath);
}

void ForgetAllProfiles() {
    std::lock_guard lock(g_mutex);
    g_entries.clear();
    g_bytes = 0;
}

std::uint64_t ProfileParseCount() { return g_parses.load(); }

}  // namespace velt::profile

namespace velt {

ProfileReadBatch::ProfileReadBatch() { ++profile::t_batchDepth; }
ProfileReadBatch::~ProfileReadBatch() { --profile::t_batchDepth; }

}  // namespace velt
