// The record beside a partial download that a cut run left behind: which
// server file it is part of (path, size and modification time as the
// server gives them) and how many bytes were written. The next run
// continues the file only when all of it still holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PartialRecord {
    std::string serverPath;  // below the update root
    std::int64_t size = 0;   // the listed size
    std::string time;        // the server's MDTM time, YYYYMMDDhhmmss
    std::int64_t written = 0;
};

// Beside the partial file: "<file>.RESUME".
std::string PartialRecordPath(const std::string& localPath);
// False when there is none, or it is not one whole record.
bool ReadPartialRecord(const std::string& localPath, PartialRecord* record);
// Written through a new file and a rename, so a cut run leaves the old
// record or the new one, whole.
bool WritePartialRecord(const std::string& localPath, const PartialRecord& record);
void DeletePartialRecord(const std::string& localPath);

// The bytes of the partial file at localPath that may be continued for this
// server file, or 0 (with the reason in *why) to start afresh.
std::int64_t ContinuableBytes(const std::string& localPath, const PartialRecord& now, std::string* why);

// The names in a download directory that a new run keeps: the archive and
// its record, when the record is a whole one (anything else goes).
std::vector<std::string> PartialDownloadNames(const std::string& localDir, const std::string& archiveName);
