// A directory search behind a HANDLE: the matching entries, read when the
// search starts, handed out one by one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/wintypes.h"

namespace velt::files {

class FindSearch : public HandleObject {
public:
    // Lists hostDir for entries matching pattern; "." and ".." are listed
    // unless the directory is a drive's root. Sorted as NTFS lists names:
    // "." and ".." first, then by upper-case name.
    static FindSearch Read(const std::string& hostDir, const std::string& pattern, bool isDriveRoot);

    bool Empty() const { return entries_.empty(); }
    // Copies the next entry; false when none is left.
    bool Next(WIN32_FIND_DATAA& out);

private:
    std::vector<WIN32_FIND_DATAA> entries_;
    std::size_t next_ = 0;
};

// A host file's status as a find record's attributes, times and size.
void FillFindData(const std::string& hostPath, const std::string& winName, WIN32_FIND_DATAA& out);

}  // namespace velt::files
