/*
 * Gives a WinINet handle the framework's file interface, either for reading or for writing, as
 * fixed at construction. Read and ReadString consume the same read buffer, which ReadDirect fills,
 * so calls to them can be mixed. Written bytes may wait in the write buffer until Flush sends
 * them. Close flushes before it gives up the handle, whereas the destructor goes through Abort and
 * drops what was not sent, so a writer has to call Close or Flush first.
 */
#include "inet/internet_file.h"

#include <algorithm>
#include <cstring>

#include "inet/internet_exception.h"
#include "inet/wininet_binding.h"

SInternetFile::SInternetFile(HINTERNET file, LPCSTR objectName, LPCSTR server, DWORD_PTR context, BOOL readMode)
    : m_hFile(file), m_bReadMode(readMode), m_dwContext(context), m_strServerName(server ? server : "") {
    m_strFileName = objectName ? objectName : "";
}

SInternetFile::~SInternetFile() {
    // Close could throw from its flush, and an exception leaving a destructor ends the program;
    // Abort sends nothing.
    if (m_hFile) Abort();
}

// A return of 0 means the end of the data; a failed read throws instead.
UINT SInternetFile::ReadDirect(void* buffer, UINT count) {
    if (!m_bReadMode || !m_hFile) ThrowInternetException(m_dwContext, ERROR_INVALID_HANDLE);
    DWORD read = 0;
    if (!WININET(InternetReadFile)(m_hFile, buffer, count, &read)) ThrowInternetException(m_dwContext);
    return read;
}

// With a read buffer, small reads are served from large pulls; a read
// still returns fewer bytes than asked only at the end of the data.
UINT SInternetFile::Read(void* buffer, UINT count) {
    char* out = static_cast<char*>(buffer);
    UINT total = 0;
    while (total < count) {
        if (m_nReadBufferPos < m_nReadBufferBytes) {
            const UINT n = std::min(count - total, m_nReadBufferBytes - m_nReadBufferPos);
            std::memcpy(out + total, m_readBuffer.data() + m_nReadBufferPos, n);
            m_nReadBufferPos += n;
            total += n;
            continue;
        }
        // A request at least as large as the buffer goes straight into the caller's memory. With a
        // buffer of 4096, 1000 bytes left in it and 5000 asked, the 1000 are copied first; the
        // missing 4000 are fewer than 4096, so the buffer is refilled and can keep 96 for the next
        // read.
        if (m_nReadBufferSize == 0 || count - total >= m_nReadBufferSize) {
            total += ReadDirect(out + total, count - total);
            break;
        }
        // SetReadBufferSize only records a number, so the memory is sized here, where the buffer
        // has no unread bytes to lose.
        m_readBuffer.resize(m_nReadBufferSize);
        m_nReadBufferPos = 0;
        m_nReadBufferBytes = ReadDirect(m_readBuffer.data(), m_nReadBufferSize);
        if (m_nReadBufferBytes == 0) break;
    }
    return total;
}

void SInternetFile::Write(const void* buffer, UINT count) {
    if (m_bReadMode || !m_hFile) ThrowInternetException(m_dwContext, ERROR_INVALID_HANDLE);
    const char* bytes = static_cast<const char*>(buffer);
    // With a limit of 100 and 80 bytes held, 20 more still fit and wait; 21 would not, so the 80
    // are flushed and the 21 sent directly.
    if (m_nWriteBufferSize > 0 && m_writeBuffer.size() + count <= m_nWriteBufferSize) {
        m_writeBuffer.insert(m_writeBuffer.end(), bytes, bytes + count);
        return;
    }
    // Held bytes are older and must go out before the new ones to keep the order.
    Flush();
    DWORD written = 0;
    if (!WININET(InternetWriteFile)(m_hFile, bytes, count, &written)) ThrowInternetException(m_dwContext);
}

void SInternetFile::Flush() {
    if (m_writeBuffer.empty() || !m_hFile) return;
    DWORD written = 0;
    // The buffer is emptied before the send, so when that throws, a later Flush or Close does not
    // send the same bytes again.
    std::vector<char> pending;
    pending.swap(m_writeBuffer);
    if (!WININET(InternetWriteFile)(m_hFile, pending.data(), static_cast<DWORD>(pending.size()), &written))
        ThrowInternetException(m_dwContext);
}

LONG SInternetFile::Seek(LONG offset, UINT from) {
    if (from != begin && from != current && from != end) ThrowInternetException(m_dwContext, ERROR_INVALID_PARAMETER);
    // Bytes read ahead belong to the old position and would be served after the move if they
    // stayed. Held writes go out next, while the pointer is still where they belong.
    m_nReadBufferPos = m_nReadBufferBytes = 0;
    Flush();
    DWORD at = WININET(InternetSetFilePointer)(m_hFile, offset, nullptr, from, m_dwContext);
    if (at == INVALID_SET_FILE_POINTER) ThrowInternetException(m_dwContext);
    return static_cast<LONG>(at);
}

// Bytes already pulled into the read buffer are not counted, and a failed query gives 0.
DWORD SInternetFile::GetLength() const {
    DWORD available = 0;
    if (!m_hFile || !WININET(InternetQueryDataAvailable)(m_hFile, &available, 0, 0)) return 0;
    return available;
}

void SInternetFile::Close() {
    if (!m_hFile) return;
    try {
        Flush();
    } catch (SInternetException* e) {
        // The handle is closed even when the last flush fails; the same exception then travels on
        // to the caller.
        WININET(InternetCloseHandle)(m_hFile);
        m_hFile = nullptr;
        throw;
    }
    WININET(InternetCloseHandle)(m_hFile);
    m_hFile = nullptr;
    m_writeBuffer.clear();
    m_readBuffer.clear();
    m_nReadBufferPos = m_nReadBufferBytes = 0;
}

void SInternetFile::Abort() {
    if (!m_hFile) return;
    WININET(InternetCloseHandle)(m_hFile);
    m_hFile = nullptr;
    m_writeBuffer.clear();
    m_readBuffer.clear();
}

BOOL SInternetFile::SetWriteBufferSize(UINT size) {
    if (m_bReadMode) return FALSE;
    // Sends what was gathered under the old limit, so that the buffer starts empty under the new
    // one.
    Flush();
    m_nWriteBufferSize = size;
    return TRUE;
}

BOOL SInternetFile::SetReadBufferSize(UINT size) {
    if (!m_bReadMode) return FALSE;
    // Bytes already buffered stay readable; the new size takes effect at the next refill.
    m_nReadBufferSize = size;
    return TRUE;
}

// Returns FALSE only when the data ends before a single byte is read, so an empty line still
// counts as a line. "ab\r\n\r\ncd" gives "ab", "", "cd" and then FALSE.
BOOL SInternetFile::ReadString(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (m_nReadBufferPos >= m_nReadBufferBytes) {
            // Without buffering, one byte is pulled at a time, so nothing beyond the line end is
            // taken from the handle.
            m_readBuffer.resize(std::max<UINT>(m_nReadBufferSize, 1));
            m_nReadBufferPos = 0;
            m_nReadBufferBytes = ReadDirect(m_readBuffer.data(), static_cast<UINT>(m_readBuffer.size()));
            if (m_nReadBufferBytes == 0) break;
        }
        char c = m_readBuffer[m_nReadBufferPos++];
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// The whole line is consumed even when it does not fit: "hello" with a max of 4 gives "hel", and
// the next call starts at the following line. At the end of the data the buffer is left untouched.
LPSTR SInternetFile::ReadString(LPSTR buffer, UINT max) {
    if (!buffer || max == 0) return nullptr;
    std::string line;
    if (!ReadString(line)) return nullptr;
    std::strncpy(buffer, line.c_str(), max - 1);
    buffer[max - 1] = '\0';
    return buffer;
}

// Adds no line end; the text must carry its own.
void SInternetFile::WriteString(LPCSTR text) {
    if (text) Write(text, static_cast<UINT>(std::strlen(text)));
}
