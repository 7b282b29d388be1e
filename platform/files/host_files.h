// Whole host files for the tools that work on host paths (registry files,
// keys, signatures): nothing above platform/ opens a host file itself.
// Errors come back as false plus the system's message.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velt::files {

enum class HostAccess {
    Shared,     // readable by all, written by the owner (0644 at most)
    OwnerOnly,  // only the owner may read or write it (0600)
};

bool ReadHostFile(const std::string& hostPath, std::string& bytes, std::string* error = nullptr);

// Hands the file over in pieces, for files of any size.
bool ReadHostFilePieces(const std::string& hostPath, const std::function<void(const char*, std::size_t)>& piece,
                        std::string* error = nullptr);

// Writes a new file of the caller's and renames it over whatever the path
// held: a link there is replaced, never followed.
bool WriteHostFile(const std::string& hostPath, std::string_view bytes, HostAccess access = HostAccess::Shared,
                   std::string* error = nullptr);

// Fails when anything exists at the path already (a link included).
bool CreateNewHostFile(const std::string& hostPath, std::string_view bytes, HostAccess access,
                       std::string* error = nullptr);

bool HostFileExists(const std::string& hostPath);

}  // namespace velt::files
