/*
 * Translates between the status and extended attribute of a host file and a Windows attribute
 * word. Reads parse the stored text and combine it with the mode bits; writes store the text, or
 * remove the attribute for the default state. Read-only never enters the text written from
 * attribute bits, so applying a full attribute word takes both a store call and SetReadOnly.
 */
#include "platform/files/dos_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velt::files {

namespace {

constexpr const char* kXattrName = "user.DOSATTRIB";

// Parses the text form "0x..."; other forms (Samba's binary blobs) are
// taken as absent.
bool ParseStored(const char* buf, ssize_t len, DWORD& bits) {
    if (len < 3 || buf[0] != '0' || (buf[1] != 'x' && buf[1] != 'X')) return false;
    char text[32];
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), sizeof text - 1);
    std::memcpy(text, buf, n);
    text[n] = 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(text + 2, &end, 16);
    if (end == text + 2) return false;
    // The mask drops bits kept elsewhere: "0x23" yields 0x22, hidden and archive, without
    // read-only.
    bits = static_cast<DWORD>(v) & kStoredBits;
    return true;
}

DWORD Compose(const struct stat& st, bool haveStored, DWORD stored) {
    bool dir = S_ISDIR(st.st_mode);
    DWORD attrs = haveStored ? stored : (dir ? 0 : FILE_ATTRIBUTE_ARCHIVE);
    if (IsReadOnly(st)) attrs |= FILE_ATTRIBUTE_READONLY;
    if (dir) return attrs | FILE_ATTRIBUTE_DIRECTORY;
    // A stored 0 on a writable file gives FILE_ATTRIBUTE_NORMAL, while no stored value gives
    // archive.
    return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

// ENODATA comes from removing an attribute that is not there, which is already the wanted state.
bool Ignorable(int e) { return e == ENOTSUP || e == EOPNOTSUPP || e == EPERM || e == ENOSPC || e == E2BIG || e == ENODATA; }

std::string Format(DWORD bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(bits));
    return text;
}

// The default state (a file archived, a directory plain) is no attribute.
bool IsDefault(bool isDirectory, DWORD bits) { return bits == (isDirectory ? 0u : FILE_ATTRIBUTE_ARCHIVE); }

}  // namespace

DWORD AttributesOf(const std::string& hostPath, const struct stat& st) {
    char buf[64];
    ssize_t n = getxattr(hostPath.c_str(), kXattrName, buf, sizeof buf);
    DWORD stored = 0;
    // A failed read, including a value too long for the buffer, counts as no attribute.
    bool have = n > 0 && ParseStored(buf, n, stored);
    return Compose(st, have, stored);
}

DWORD AttributesOfFd(int fd, const struct stat& st) {
    char buf[64];
    ssize_t n = fgetxattr(fd, kXattrName, buf, sizeof buf);
    DWORD stored = 0;
    bool have = n > 0 && ParseStored(buf, n, stored);
    return Compose(st, have, stored);
}

bool StoreDosBits(const std::string& hostPath, bool isDirectory, DWORD attributes) {
    DWORD bits = attributes & kStoredBits;
    int r;
    // A file with no bits is not the default: it is stored as "0x0", which keeps it apart from an
    // archived one.
    if (IsDefault(isDirectory, bits)) {
        r = removexattr(hostPath.c_str(), kXattrName);
    } else {
        std::string text = Format(bits);
        r = setxattr(hostPath.c_str(), kXattrName, text.data(), text.size(), 0);
    }
    return r == 0 || Ignorable(errno);
}

bool StoreDosBitsFd(int fd, bool isDirectory, DWORD attributes) {
    DWORD bits = attributes & kStoredBits;
    int r;
    if (IsDefault(isDirectory, bits)) {
        r = fremovexattr(fd, kXattrName);
    } else {
        std::string text = Format(bits);
        r = fsetxattr(fd, kXattrName, text.data(), text.size(), 0);
    }
    return r == 0 || Ignorable(errno);
}

void MarkArchivedFd(int fd) {
    char buf[64];
    ssize_t n = fgetxattr(fd, kXattrName, buf, sizeof buf);
    DWORD stored = 0;
    if (n <= 0 || !ParseStored(buf, n, stored)) return;  // none: archived already
    if (stored & FILE_ATTRIBUTE_ARCHIVE) return;
    // For a file stored as "0x0" the result is the default state, so the attribute is removed.
    StoreDosBitsFd(fd, false, stored | FILE_ATTRIBUTE_ARCHIVE);
}

bool SetReadOnly(const std::string& hostPath, const struct stat& st, bool readOnly) {
    mode_t mode = st.st_mode & 07777;
    mode_t next;
    if (readOnly) {
        // Takes the write bit from everyone: 0664 becomes 0444, and turning read-only off again
        // gives 0644.
        next = mode & ~static_cast<mode_t>(0222);
    } else {
        // Writable for the owner alone: never for others, whatever the umask.
        next = mode | S_IWUSR;
    }
    if (next == mode) return true;
    return chmod(hostPath.c_str(), next) == 0;
}

bool ReadDosAttrib(int fd, std::string& value) {
    char buf[256];
    ssize_t n = fgetxattr(fd, kXattrName, buf, sizeof buf);
    // The raw bytes are passed on, even in forms that ParseStored rejects; value is left untouched
    // on false.
    if (n <= 0) return false;
    value.assign(buf, static_cast<std::size_t>(n));
    return true;
}

void WriteDosAttrib(int fd, const std::string& value) { fsetxattr(fd, kXattrName, value.data(), value.size(), 0); }

}  // namespace velt::files
