/*
 * Collects the bytes of one local file in a buffer and writes them out in large pieces. Create or
 * Continue opens the handle and empties the buffer; the caller then fills Space and calls Commit,
 * which writes once kCapacity is reached. Flush, Drain and Close write whatever is left, so the
 * file is complete only after one of them.
 */
#include "update/local_file_writer.h"

#include "platform/core/last_error.h"
#include "platform/files/files.h"

bool CLocalFileWriter::Create(const std::string& path) {
    Close();
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    security.lpSecurityDescriptor = nullptr;
    security.bInheritHandle = FALSE;
    // Never through a link: one left in the download directory would send
    // the server's bytes elsewhere.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, &security, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    file_ = h;
    // Commit leaves at most kCapacity - 1 bytes behind, so twice the size always has room for
    // another full block.
    gathered_.resize(2 * kCapacity);
    used_ = 0;
    return true;
}

bool CLocalFileWriter::Continue(const std::string& path, std::int64_t offset) {
    Close();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LONG high = static_cast<LONG>(offset >> 32);
    // 0xFFFFFFFF can also be the low half of a valid position; only GetLastError tells the two
    // apart.
    if (SetFilePointer(h, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        CloseHandle(h);
        return false;
    }
    // Cuts off old bytes beyond offset, which would otherwise remain behind a shorter
    // continuation.
    if (!SetEndOfFile(h)) {
        CloseHandle(h);
        return false;
    }
    file_ = h;
    gathered_.resize(2 * kCapacity);
    used_ = 0;
    return true;
}

bool CLocalFileWriter::WriteGathered() {
    if (!file_) return false;
    if (used_ == 0) return true;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(used_);
    const bool ok = WriteFile(file_, gathered_.data(), size, &written, nullptr) && written == size;
    // Emptied after a failed write too, so Close does not write the same bytes again.
    used_ = 0;
    return ok;
}

bool CLocalFileWriter::Commit(DWORD size) {
    if (!file_) return false;
    used_ += size;
    return used_ < kCapacity || WriteGathered();
}

bool CLocalFileWriter::Flush() { return WriteGathered() && FlushFileBuffers(file_); }

void CLocalFileWriter::Close() {
    if (!file_) return;
    WriteGathered();
    CloseHandle(file_);
    file_ = nullptr;
}
