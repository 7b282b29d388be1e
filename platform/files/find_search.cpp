/*
 * Builds the result list of a directory search in one pass and then hands it out by position. Read
 * matches each name against the pattern, has FillFindData turn the host's status into a find
 * record, and sorts the records by upper-case name. Next copies them out in that order and does
 * not go back to the host, so a record shows the state at the time of the search.
 */
#include "platform/files/find_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/files/dos_attributes.h"
#include "platform/files/dos_pattern.h"

namespace velt::files {

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kEpochDelta = 116444736000000000ull;

// Counts in 100-ns steps: one second after 1970 is kEpochDelta + 10000000. A time before 1970
// becomes 1970-01-01 itself, since a negative second count would wrap when made unsigned.
FILETIME ToFileTime(const struct timespec& ts) {
    std::uint64_t v = kEpochDelta;
    if (ts.tv_sec >= 0) v += static_cast<std::uint64_t>(ts.tv_sec) * 10000000ull + static_cast<std::uint64_t>(ts.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

// Makes the sort key; the record keeps the name in its own case.
std::string UpperName(const char* name) {
    std::string s = name;
    for (char& c : s) c = Cp1252Upper(c);
    return s;
}

bool IsDotName(const char* n) { return std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0; }

}  // namespace

void FillFindData(const std::string& hostPath, const std::string& winName, WIN32_FIND_DATAA& out) {
    std::memset(&out, 0, sizeof out);
    struct stat st;
    // A dangling link is listed as what it is.
    if (::stat(hostPath.c_str(), &st) != 0 && ::lstat(hostPath.c_str(), &st) != 0) std::memset(&st, 0, sizeof st);
    out.dwFileAttributes = AttributesOf(hostPath, st);
    out.ftLastWriteTime = ToFileTime(st.st_mtim);
    out.ftLastAccessTime = ToFileTime(st.st_atim);
    // Stands in when no birth time is known. statx can succeed without one, so the mask has to be
    // tested too.
    out.ftCreationTime = out.ftLastWriteTime;
    struct statx sx;
    if (::statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec b = {static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
        out.ftCreationTime = ToFileTime(b);
    }
    // Directories keep the zero size from the memset, not the size the host gives them.
    if (!S_ISDIR(st.st_mode)) {
        std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
        out.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
        out.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    }
    // Leaves room for the final zero, so a longer name is cut to MAX_PATH - 1 bytes.
    std::size_t n = std::min<std::size_t>(winName.size(), MAX_PATH - 1);
    std::memcpy(out.cFileName, winName.data(), n);
    out.cFileName[n] = 0;
}

FindSearch FindSearch::Read(const std::string& hostDir, const std::string& pattern, bool isDriveRoot) {
    FindSearch search;
    // Avoids a double slash when the host directory is the root.
    std::string prefix = hostDir == "/" ? "/" : hostDir + "/";
    if (!isDriveRoot) {
        // These two go into entries_ directly, ahead of the sorted names, and must match the
        // pattern like the others: "*.txt" should not list them.
        for (const char* dot : {".", ".."}) {
            if (!MatchDosPattern(pattern, dot)) continue;
            WIN32_FIND_DATAA data;
            FillFindData(prefix + dot, dot, data);
            search.entries_.push_back(data);
        }
    }
    DIR* d = ::opendir(hostDir.c_str());
    // A directory that cannot be read is no error here; the search holds at most the dot entries
    // and may be empty.
    if (!d) return search;
    std::vector<std::pair<std::string, WIN32_FIND_DATAA>> found;
    while (dirent* e = ::readdir(d)) {
        if (IsDotName(e->d_name)) continue;
        std::string win = WinName(e->d_name);
        if (win.size() >= MAX_PATH) continue;  // no ANSI caller could hold it
        if (!MatchDosPattern(pattern, win)) continue;
        WIN32_FIND_DATAA data;
        // The status is read under the host's own name, while the record gets the Windows form.
        // Names that do not match were dropped before this, which saves their status calls.
        FillFindData(prefix + e->d_name, win, data);
        found.emplace_back(UpperName(data.cFileName), data);
    }
    ::closedir(d);
    // The key ignores case, so the order of "a.txt" and "A.txt" in one directory is not fixed.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& f : found) search.entries_.push_back(f.second);
    return search;
}

// On false, out keeps its old contents.
bool FindSearch::Next(WIN32_FIND_DATAA& out) {
    if (next_ >= entries_.size()) return false;
    out = entries_[next_++];
    return true;
}

}  // namespace velt::files
