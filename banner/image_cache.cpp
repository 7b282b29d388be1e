#include "banner/image_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "banner/ad_list.h"
#include "common/diagnostic_log.h"
#include "platform/core/handles.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/system/clock.h"
#include "platform/system/system.h"

namespace {

constexpr DWORD kNameMax = 260;
constexpr DWORD kDefaultDiskLimit = 1048576;
constexpr DWORD kDefaultDayLimit = 30;
constexpr char kAdListFileName[] = "AdBanner.adl";

// Closes the keys opened so far, whatever way the clean-up ends.
class KeyChain {
public:
    ~KeyChain() {
        for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) RegCloseKey(*it);
    }
    // A failed open returns null and adds nothing to keys_, so the destructor closes just the keys
    // that were really opened.
    HKEY Open(HKEY parent, const char* name, REGSAM access) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(parent, name, 0, access, &key) != ERROR_SUCCESS) return nullptr;
        keys_.push_back(key);
        return key;
    }
    HKEY Create(HKEY parent, const char* name) {
        HKEY key = nullptr;
        if (RegCreateKeyA(parent, name, &key) != ERROR_SUCCESS) return nullptr;
        keys_.push_back(key);
        return key;
    }

private:
    std::vector<HKEY> keys_;
};

// Month first and zero-padded, such as "03/05/2024 08:10:00"; ParseCacheTime and CleanUpCache read
// the numbers back in this order, so the format must change together with them.
std::string FormatNow() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char text[64];
    std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u:%02u", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// The size decides, not the type: a value that does not fill exactly four bytes gives the
// fallback, as a missing one does.
DWORD ReadNumber(HKEY key, const char* name, DWORD fallback) {
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        size != sizeof value)
        return fallback;
    return value;
}

// Compares just the first n characters, folding ASCII letters; a caller that wants equality must
// compare the lengths as well.
bool SameTextNoCase(const std::string& a, const std::string& b, size_t n) {
    if (a.size() < n || b.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The records come from our own registry, yet whatever else wrote there
// must not make the clean-up delete a file outside the cache, nor the list.
bool IsCachedPicture(const std::string& path, const std::string& cacheDirectory) {
    // An empty directory would be a prefix of any path and let every record through, so it is
    // refused first.
    if (cacheDirectory.empty() || !SameTextNoCase(path, cacheDirectory, cacheDirectory.size())) return false;
    std::string name = path.substr(cacheDirectory.size());
    std::string list = kAdListFileName;
    // Without the length test a picture named "AdBanner.adl.jpg" would pass for the list, since
    // only the first 12 characters are compared.
    bool isList = name.size() == list.size() && SameTextNoCase(name, list, list.size());
    return IsSafeCacheFileName(name) && !isList;
}

// One use record: the picture's full path and its last use in seconds. The defaults mark a record
// that could not be read.
struct Record {
    std::string name;
    std::int64_t time = 0;
};

// Goes through the use records from the newest to the oldest and keeps a
// picture while it was shown after cutoff and fits into what is left of
// limit; the others are deleted with their records, and so are the records
// of missing files. keep (the picture in use) stays and is not counted.
// False when the records cannot be counted or held.
bool KeepNewest(HKEY images, const std::string& cacheDirectory, std::int64_t limit, std::int64_t cutoff,
                const std::string& keep) {
    DWORD count = 0;
    if (RegQueryInfoKeyA(images, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    std::vector<Record> records;
    try {
        records.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        char name[kNameMax + 1] = {};
        char data[kNameMax + 1] = {};
        DWORD nameSize = sizeof name, dataSize = kNameMax, valueType = 0;
        if (RegEnumValueA(images, i, name, &nameSize, nullptr, &valueType, reinterpret_cast<BYTE*>(data),
                          &dataSize) != ERROR_SUCCESS)
            continue;  // name "" and time 0
        records[i].name.assign(name, nameSize);
        records[i].time = ParseCacheTime(std::string(data, strnlen(data, std::min<DWORD>(dataSize, kNameMax))));
    }
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.time < b.time; });

    std::int64_t kept = 0;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const std::string& path = it->name;
        // A record that could not be read names nothing; deleting "" would
        // remove the key's default value.
        if (path.empty()) continue;
        if (!IsCachedPicture(path, cacheDirectory)) {
            LogPrintf("AdBanner: cache record outside the cache dropped: %s\n", path.c_str());
            RegDeleteValueA(images, path.c_str());
            continue;
        }
        HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            RegDeleteValueA(images, path.c_str());
            continue;
        }
        SetLastError(ERROR_SUCCESS);
        DWORD size = GetFileSize(file, nullptr);
        bool sizeKnown = size != INVALID_FILE_SIZE || GetLastError() == ERROR_SUCCESS;
        // Our own handle would make the deletion fail: the file counts as
        // in use while any handle is open.
        CloseHandle(file);
        if (!sizeKnown) continue;
        if (!keep.empty() && SameTextNoCase(path, keep, keep.size()) && path.size() == keep.size()) continue;
        if (it->time > cutoff && kept + size <= limit) {
            kept += size;
            continue;
        }
        if (DeleteFileA(path.c_str())) RegDeleteValueA(images, path.c_str());
    }

    return true;
}

}  // namespace

std::string BannerCacheDirectory() {
    char dir[MAX_PATH + 1] = {};
    UINT n = GetWindowsDirectoryA(dir, sizeof dir);
    std::string path(dir, n < sizeof dir ? n : 0);
    // A Windows directory that is a drive's root comes with its backslash, which would double the
    // one added below. The closing backslash of the result matters too: IsCachedPicture cuts this
    // prefix off and expects a bare file name to remain.
    if (!path.empty() && path.back() == '\\') path.pop_back();
    return path + "\\kwocache\\";
}

void RecordImageUse(const std::string& path) {
    std::string now = FormatNow();
    KeyChain keys;
    HKEY key = HKEY_LOCAL_MACHINE;
    // Each key becomes the parent of the next, and missing ones are created on the way, so the
    // first use of a picture builds the path that CleanUpCache later needs.
    for (const char* name : {"SOFTWARE", "KestroWorks", "AdBanner", "Images"})
        if (!(key = keys.Create(key, name))) return;
    RegSetValueExA(key, path.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(now.data()),
                   static_cast<DWORD>(now.size()));
}

std::int64_t ParseCacheTime(const std::string& text) {
    NumberReader r(text);
    // The declarators are evaluated left to right, which keeps the reads in the order of the text.
    // Passing the Next calls directly as arguments would leave their order open.
    std::int64_t month = r.Next(1), day = r.Next(1), year = r.Next(1970);
    std::int64_t hour = r.Next(0), minute = r.Next(0), second = r.Next(0);
    return LocalCalendarSeconds(year, month, day, hour, minute, second);
}

bool CleanUpCache(const std::string& cacheDirectory, std::int64_t limit, bool force) {
    KeyChain keys;
    HKEY software = keys.Open(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_READ);
    HKEY kestro = software ? keys.Open(software, "KestroWorks", KEY_READ) : nullptr;
    const REGSAM rw = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
    HKEY banner = kestro ? keys.Open(kestro, "AdBanner", rw) : nullptr;
    HKEY images = banner ? keys.Open(banner, "Images", rw) : nullptr;
    if (!images) return false;

    char last[kNameMax + 1] = {};
    DWORD lastSize = kNameMax, type = 0;
    std::string lastText;
    if (RegQueryValueExA(banner, "Last Clean Up", nullptr, &type, reinterpret_cast<BYTE*>(last), &lastSize) ==
        ERROR_SUCCESS)
        lastText.assign(last, strnlen(last, std::min<DWORD>(lastSize, kNameMax)));
    NumberReader lastReader(lastText);
    std::int64_t month = lastReader.Next(1), day = lastReader.Next(1), year = lastReader.Next(1970);
    std::int64_t lastClean = LocalCalendarSeconds(year, month, day, 23, 59, 59);
    std::int64_t now = velt::NowSeconds();
    if (!force && lastClean >= now) return false;

    if (limit == -1) limit = ReadNumber(banner, "Image Disk Limit", kDefaultDiskLimit);

    std::int64_t days = ReadNumber(banner, "Image Day Limit", kDefaultDayLimit);
    if (!KeepNewest(images, cacheDirectory, limit, now - days * 86400, "")) return false;

    std::string stamp = FormatNow();
    RegSetValueExA(banner, "Last Clean Up", 0, REG_SZ, reinterpret_cast<const BYTE*>(stamp.data()),
                   static_cast<DWORD>(stamp.size()));
    return true;
}

bool HoldCacheToLimit(const std::string& cacheDirectory, const std::string& inUse) {
    KeyChain keys;
    HKEY key = HKEY_LOCAL_MACHINE;
    HKEY banner = nullptr;
    for (const char* name : {"SOFTWARE", "KestroWorks", "AdBanner", "Images"}) {
        banner = key;
        if (!(key = keys.Create(key, name))) return false;
    }
    std::int64_t limit = ReadNumber(banner, "Image Disk Limit", kDefaultDiskLimit);
    return KeepNewest(key, cacheDirectory, limit, INT64_MIN, inUse);
}
