// GetFileVersionInfoSizeA, GetFileVersionInfoA and VerQueryValueA over the
// PE reader, the block view and the utility's own block.
#include "platform/version/version.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/version/byte_source.h"
#include "platform/version/module_search.h"
#include "platform/version/own_version.h"
#include "platform/version/pe_resource.h"
#include "platform/version/version_tree.h"

namespace {

using namespace velt::version;

// Windows tells a missing file from a missing directory, but ENOENT covers both, so the parent is
// looked up: for "/a/b.dll" the answer depends on whether "/a" is a directory.
DWORD OpenError(int err, const std::string& host) {
    switch (err) {
        case ENOENT: {
            const std::size_t slash = host.rfind('/');
            struct stat st;
            const std::string dir = slash == std::string::npos || slash == 0 ? "/" : host.substr(0, slash);
            return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        }
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        default: return ERROR_ACCESS_DENIED;  // EACCES, EPERM, EISDIR and the like
    }
}

// The version block of a file, named as the A functions name it.
DWORD LoadVersionBlock(LPCSTR fileName, std::vector<std::uint8_t>& block) {
    block.clear();
    if (!fileName) return ERROR_INVALID_PARAMETER;
    const std::string name = fileName;
    if (name.empty()) return ERROR_BAD_PATHNAME;

    std::string host;
    FileByteSource file;
    int err = 0;
    const bool searched = IsBareName(name);
    if (searched) {
        if (!SearchModule(name, host)) return ERROR_FILE_NOT_FOUND;
        if (!file.Open(host, err)) return OpenError(err, host);
    } else if (!velt::PlainHostPath(name, host) || !file.Open(host, err)) {
        // Not there as written: the lookup finds a name in another case.
        DWORD error = ERROR_SUCCESS;
        if (!velt::WinToHost(name, host, &error)) return error;
        if (!file.Open(host, err)) return OpenError(err, host);
    }
    std::vector<std::uint8_t> data;
    DWORD error = FindVersionResource(file, data);
    if (error == ERROR_BAD_FORMAT && searched && velt::EqualsNoCase(name, kOwnExecutableName)) {
        // The utility itself: not a PE file here, its block is compiled in.
        block = OwnVersionBlock();
        return ERROR_SUCCESS;
    }
    if (error != ERROR_SUCCESS) return error;
    const std::size_t length = ValidBlockLength(data);
    if (length == 0) return ERROR_INVALID_DATA;
    data.resize(length);
    block = std::move(data);
    return ERROR_SUCCESS;
}

}  // namespace

// A block of 512 bytes asks for 2 * 512 + 4 = 1028. The handle carries nothing between calls; it
// is zeroed even when the lookup fails.
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
    if (handle) *handle = 0;
    std::vector<std::uint8_t> block;
    if (DWORD error = LoadVersionBlock(fileName, block); error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(VersionBufferSize(block.size()));
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD len, LPVOID data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The file is read again here, independently of the size query, so the needed size is worked
    // out afresh and compared with len.
    std::vector<std::uint8_t> block;
    if (DWORD error = LoadVersionBlock(fileName, block); error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    const std::size_t needed = VersionBufferSize(block.size());
    if (len < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The span covers the needed bytes, not len, so whatever the caller has beyond them stays
    // untouched.
    std::span<std::uint8_t> buffer(static_cast<std::uint8_t*>(data), needed);
    std::memcpy(buffer.data(), block.data(), block.size());
    WriteAnsiCopies(buffer, block.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Sizes the buffer from the block it has just loaded, so no change to the file can come between
// size and copy. On failure the buffer is left empty.
BOOL ReadFileVersionInfo(LPCSTR fileName, std::vector<BYTE>& buffer) {
    buffer.clear();
    std::vector<std::uint8_t> block;
    if (DWORD error = LoadVersionBlock(fileName, block); error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    buffer.resize(VersionBufferSize(block.size()));
    std::memcpy(buffer.data(), block.data(), block.size());
    WriteAnsiCopies(std::span<std::uint8_t>(buffer.data(), buffer.size()), block.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Like Windows, trusts that the block is one that GetFileVersionInfoA
// filled: its root's wLength bounds every read, and text values come from
// the copies kept after it.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* len) {
    if (!block || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    // No buffer size is passed in, so the root's wLength serves twice: as the limit of the tree
    // and as the distance to the copies behind it.
    const std::size_t length = static_cast<std::size_t>(bytes[0] | (bytes[1] << 8));
    VersionTree tree(std::span<const std::uint8_t>(bytes, length));
    VersionNode node;
    const std::string_view path = subBlock ? subBlock : "";
    // On failure neither *buffer nor *len is written.
    if (!tree.Find(path, node)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    // Offset 0 means the root and nothing else, since a child starts after its parent's header and
    // key.
    if (node.offset == 0) {
        // The root: its value is the fixed part, and callers read all of it.
        if (node.valueBytes < sizeof(VS_FIXEDFILEINFO)) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
        *buffer = const_cast<std::uint8_t*>(bytes + node.valueOffset);
        // Thirteen DWORDs, 52 bytes, even if the block declares a longer value.
        if (len) *len = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    // Binary values need no conversion, so the pointer goes straight into the block and len counts
    // bytes: 4 for a single language/code-page pair.
    if (!node.text) {
        *buffer = const_cast<std::uint8_t*>(bytes + node.valueOffset);
        if (len) *len = static_cast<UINT>(node.valueBytes);
        return TRUE;
    }
    // CopyTexts makes no copy of an empty value. Its valueOffset can also equal the block length,
    // which would put the copy one past the end of the buffer. Nodes that only hold children, such
    // as StringFileInfo, also end here when they are marked as text.
    if (node.valueBytes == 0) {
        static char empty[1] = "";
        *buffer = empty;
        if (len) *len = 0;
        return TRUE;
    }
    const char* copy = AnsiCopy(bytes, length, node);
    if (!copy) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    *buffer = const_cast<char*>(copy);
    // Measured on the copy, so "1.0" gives 4 with its zero. The block's own wValueLength is not
    // used.
    if (len) *len = static_cast<UINT>(std::strlen(copy) + 1);
    return TRUE;
}
