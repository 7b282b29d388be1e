// The delayed-move list of Windows NT: the REG_MULTI_SZ value
// PendingFileRenameOperations under the Session Manager key, as pairs of
// source and target ("" for a deletion, "!" before it for a replacing move).
#pragma once

#include <string>
#include <vector>

namespace velt {

// Holds an exclusive lock across processes on the queue while alive.
class NextStartLock {
public:
    NextStartLock();
    ~NextStartLock();
    NextStartLock(const NextStartLock&) = delete;
    NextStartLock& operator=(const NextStartLock&) = delete;

private:
    int fd_ = -1;
};

// The strings of the value; empty when the value is missing.
std::vector<std::string> ReadPendingRenames();
bool WritePendingRenames(const std::vector<std::string>& entries);
void ClearPendingRenames();

}  // namespace velt
