/*
 * Keeps a small INI record beside a partial download and decides from it whether the file can be
 * continued. WritePartialRecord replaces the record as a whole, and ReadPartialRecord accepts it
 * only when all four fields hold. ContinuableBytes then compares it with what the server lists now
 * and with the size of the local file.
 */
#include "update/partial_download.h"

#include <cstdlib>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/private_dir.h"
#include "platform/profile/profile.h"
#include "platform/system/next_start.h"

namespace {

constexpr const char* kSection = "Resume";
// Counts the closing null: a longer value comes back cut to 511 characters, and a server path cut
// that way no longer equals the current one, so the download starts afresh.
constexpr DWORD kFieldWidth = 512;

std::string Field(const std::string& path, const char* key) {
    std::vector<char> value(kFieldWidth, '\0');
    const DWORD n = GetPrivateProfileStringA(kSection, key, "", value.data(), kFieldWidth, path.c_str());
    return std::string(value.data(), n);
}

// A whole decimal number of at most 18 digits, or -1.
std::int64_t Number(const std::string& text) {
    // Any 18-digit number fits in 64 bits, so strtoll cannot overflow.
    if (text.empty() || text.size() > 18) return -1;
    for (char c : text)
        if (c < '0' || c > '9') return -1;
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::int64_t FileSizeOf(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    CloseHandle(file);
    // The size comes in two halves: high 1 and low 5 make 4294967301.
    return (static_cast<std::int64_t>(high) << 32) | low;
}

}  // namespace

std::string PartialRecordPath(const std::string& localPath) { return localPath + ".RESUME"; }

bool ReadPartialRecord(const std::string& localPath, PartialRecord* record) {
    const std::string path = PartialRecordPath(localPath);
    PartialRecord r;
    r.serverPath = Field(path, "Server");
    r.size = Number(Field(path, "Size"));
    r.time = Field(path, "Time");
    r.written = Number(Field(path, "Written"));
    // A missing file or key reads as empty text and fails here, leaving *record untouched. The
    // time is checked for 14 digits, not for being a real date.
    if (r.serverPath.empty() || r.size < 0 || r.time.size() != 14 || Number(r.time) < 0 || r.written < 0) return false;
    *record = r;
    return true;
}

bool WritePartialRecord(const std::string& localPath, const PartialRecord& record) {
    const std::string path = PartialRecordPath(localPath);
    const std::string fresh = path + ".NEW";
    const std::string text = "[Resume]\r\nServer=" + record.serverPath + "\r\nSize=" + std::to_string(record.size) +
                             "\r\nTime=" + record.time + "\r\nWritten=" + std::to_string(record.written) + "\r\n";
    HANDLE file = CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    // Closed before the rename, because the handle shares nothing and an open file could not be
    // moved.
    CloseHandle(file);
    if (!ok || !MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // The half-made file goes; an earlier record under the final name stays as it was.
        DeleteFileA(fresh.c_str());
        return false;
    }
    return true;
}

void DeletePartialRecord(const std::string& localPath) { DeleteFileA(PartialRecordPath(localPath).c_str()); }

std::int64_t ContinuableBytes(const std::string& localPath, const PartialRecord& now, std::string* why) {
    PartialRecord before;
    if (!ReadPartialRecord(localPath, &before)) {
        *why = "no readable record";
        return 0;
    }
    if (before.serverPath != now.serverPath || before.size != now.size || before.time != now.time) {
        *why = "the server's file changed";
        return 0;
    }
    const std::int64_t have = FileSizeOf(localPath);
    // Bytes beyond the record were written after it, by the cut run; fewer
    // mean the file is not the one the record speaks of.
    if (have < before.written || have <= 0 || have >= now.size) {
        *why = "the partial file does not fit its record";
        return 0;
    }
    // The size on disk counts, not the recorded one: with 1000 bytes recorded and 5000 listed, a
    // file of 1400 gives 1400, while 900 or 5000 gives 0.
    return have;
}

std::vector<std::string> PartialDownloadNames(const std::string& localDir, const std::string& archiveName) {
    PartialRecord record;
    // Joined without a separator, so localDir must end in one.
    const std::string archive = localDir + archiveName;
    if (archiveName.empty() || velt::IsLink(archive) || velt::IsLink(PartialRecordPath(archive)) ||
        !ReadPartialRecord(archive, &record))
        return {};
    return {archiveName, archiveName + ".RESUME"};
}
