// Entry points of the FTP service.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/net/ftp_connection.h"
#include "platform/net/ftp_handles.h"
#include "platform/net/inet_error.h"
#include "platform/net/inet_handle.h"

using namespace velt::net;

namespace {

// Runs FTP commands, directory searches and file opening on a connection that serves one of them
// at a time. FreeConnection takes the connection's claim; a short command releases it before
// returning, while a search passes it on to the find handle, which keeps the connection busy
// between calls. A path that leaves early after claiming must release, or later commands keep
// failing with ERROR_FTP_TRANSFER_IN_PROGRESS.
void FillFindData(const ListingEntry& e, WIN32_FIND_DATAA* data) {
    // Also ends the file name: the copy below brings no terminator and relies on these zeros.
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = e.isDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // The 64-bit size is split in two halves: 5368709120 bytes give high 1 and low 1073741824.
    data->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(e.size);
    // A listing entry has a single time, so all three fields get it.
    data->ftCreationTime = data->ftLastAccessTime = data->ftLastWriteTime = e.lastWrite;
    // The name must be shorter than MAX_PATH to fit with its terminator. FtpFindFirstFileA drops
    // longer ones before they get here.
    std::memcpy(data->cFileName, e.name.data(), e.name.size());
}

// A connection that is free for a command: no search or file open on it.
std::shared_ptr<FtpConnection> FreeConnection(HINTERNET h, DWORD* error) {
    auto c = LookupInetHandleOf<FtpConnection>(h, error);
    if (!c) return nullptr;
    // On success the caller owns the claim and must release it or hand it on.
    if (!c->Claim()) {
        *error = ERROR_FTP_TRANSFER_IN_PROGRESS;
        return nullptr;
    }
    return c;
}

// Takes verbs and paths in turn and sends them as one batch under one claim. A rename passes four
// strings, which become two commands, RNFR and RNTO, each followed by the path AbsolutePath gives
// for its name.
BOOL RunOnConnection(HINTERNET h, const std::vector<std::string>& verbsAndPaths) {
    DWORD error = 0;
    auto c = FreeConnection(h, &error);
    if (!c) return FailBool(error);
    std::vector<std::string> commands;
    // Written as i + 1 < size so that an empty list or an unpaired last string is skipped, with no
    // unsigned underflow.
    for (size_t i = 0; i + 1 < verbsAndPaths.size(); i += 2)
        commands.push_back(verbsAndPaths[i] + " " + c->AbsolutePath(verbsAndPaths[i + 1]));
    const bool ok = c->RunCommands(commands, &error);
    // Released before the result is looked at, so both outcomes free the connection.
    c->Release();
    if (!ok) return FailBool(error);
    Succeed();
    return TRUE;
}

}  // namespace

// Lists the pattern's directory and keeps the matches in the server's
// order; no match is ERROR_NO_MORE_FILES, as on WinINet.
WININETAPI HINTERNET FtpFindFirstFileA(HINTERNET connection, LPCSTR searchFile, LPWIN32_FIND_DATAA findData,
                                       DWORD flags, DWORD_PTR context) {
    DWORD error = 0;
    auto c = FreeConnection(connection, &error);
    if (!c) return FailHandle(error);
    std::vector<ListingEntry> all;
    if (!c->Find(searchFile ? searchFile : "", &all, &error)) {
        c->Release();
        return FailHandle(error);
    }
    std::vector<ListingEntry> matches;
    for (auto& e : all)
        if (e.name.size() < MAX_PATH) matches.push_back(std::move(e));  // a longer name cannot be given back
    // No find object has taken over the claim yet, so it is released here.
    if (matches.empty()) {
        c->Release();
        return FailHandle(ERROR_NO_MORE_FILES);
    }
    auto find = std::make_shared<FtpFind>(c, std::move(matches));  // holds the connection's claim
    // Cannot be null, as matches is not empty. Next also moves on, so InternetFindNextFileA starts
    // with the second match.
    const ListingEntry* first = find->Next();
    if (findData) FillFindData(*first, findData);
    find->context = context;
    HINTERNET h = RegisterInetHandle(find, connection);
    Succeed();
    return h;
}

WININETAPI BOOL InternetFindNextFileA(HINTERNET find, LPVOID findData) {
    DWORD error = 0;
    auto f = LookupInetHandleOf<FtpFind>(find, &error);
    if (!f) return FailBool(error);
    const ListingEntry* next = f->Next();
    // At the end of the matches findData is left untouched.
    if (!next) return FailBool(ERROR_NO_MORE_FILES);
    if (findData) FillFindData(*next, static_cast<WIN32_FIND_DATAA*>(findData));
    Succeed();
    return TRUE;
}

WININETAPI BOOL FtpSetCurrentDirectoryA(HINTERNET connection, LPCSTR directory) {
    DWORD error = 0;
    auto c = FreeConnection(connection, &error);
    if (!c) return FailBool(error);
    // A missing directory stops before the connection is asked and leaves error at 0, which is why
    // the failure line below picks its own code.
    const bool ok = directory && *directory && c->SetCurrentDirectory(directory, &error);
    c->Release();
    if (!ok) return FailBool(directory && *directory ? error : ERROR_INVALID_PARAMETER);
    Succeed();
    return TRUE;
}

WININETAPI BOOL FtpGetCurrentDirectoryA(HINTERNET connection, LPSTR directory, LPDWORD length) {
    DWORD error = 0;
    // Looked up without a claim, so the directory can be asked for while a search or file is open.
    auto c = LookupInetHandleOf<FtpConnection>(connection, &error);
    if (!c) return FailBool(error);
    if (!length) return FailBool(ERROR_INVALID_PARAMETER);
    const std::string cwd = c->CurrentDirectory();
    // For "/pub" the buffer needs 5 bytes. Too small a one gets 5 in length, counting the
    // terminator; success gives 4, without it.
    if (!directory || *length < cwd.size() + 1) {
        *length = static_cast<DWORD>(cwd.size() + 1);
        return FailBool(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(directory, cwd.c_str(), cwd.size() + 1);
    *length = static_cast<DWORD>(cwd.size());
    Succeed();
    return TRUE;
}

WININETAPI HINTERNET FtpOpenFileA(HINTERNET connection, LPCSTR fileName, DWORD access, DWORD flags,
                                  DWORD_PTR context) {
    DWORD error = 0;
    // Only checks the handle, so the argument errors below can return with no claim to release.
    auto lookup = LookupInetHandleOf<FtpConnection>(connection, &error);
    if (!lookup) return FailHandle(error);
    if (!fileName || !*fileName) return FailHandle(ERROR_INVALID_PARAMETER);
    if (access != GENERIC_READ) {
        // Uploads are not offered.
        return FailHandle(access == GENERIC_WRITE ? ERROR_CALL_NOT_IMPLEMENTED : ERROR_INVALID_PARAMETER);
    }
    auto c = FreeConnection(connection, &error);
    if (!c) return FailHandle(error);
    // The low two bits hold the transfer type. Anything but ASCII, including no type at all,
    // counts as binary.
    const bool ascii = (flags & 3) == FTP_TRANSFER_TYPE_ASCII;
    // Receives the claimed connection; nothing is released here afterwards, whether it succeeds or
    // fails.
    HINTERNET h = OpenFtpFileHandle(c, fileName, ascii, false, context, connection, &error);
    if (!h) return FailHandle(error);
    Succeed();
    return h;
}

WININETAPI BOOL FtpGetFileA(HINTERNET connection, LPCSTR remoteFile, LPCSTR newFile, BOOL failIfExists,
                            DWORD attributes, DWORD flags, DWORD_PTR context) {
    // Fails before looking at its arguments, so no local file is created.
    return FailBool(ERROR_CALL_NOT_IMPLEMENTED);
}

WININETAPI BOOL FtpPutFileA(HINTERNET connection, LPCSTR localFile, LPCSTR newRemoteFile, DWORD flags,
                            DWORD_PTR context) {
    return FailBool(ERROR_CALL_NOT_IMPLEMENTED);
}

WININETAPI BOOL FtpDeleteFileA(HINTERNET connection, LPCSTR fileName) {
    if (!fileName || !*fileName) return FailBool(ERROR_INVALID_PARAMETER);
    return RunOnConnection(connection, {"DELE", fileName});
}

WININETAPI BOOL FtpRenameFileA(HINTERNET connection, LPCSTR existing, LPCSTR newName) {
    if (!existing || !*existing || !newName || !*newName) return FailBool(ERROR_INVALID_PARAMETER);
    // The order matters: the server must be told the existing name before the new one.
    return RunOnConnection(connection, {"RNFR", existing, "RNTO", newName});
}

WININETAPI BOOL FtpCreateDirectoryA(HINTERNET connection, LPCSTR directory) {
    if (!directory || !*directory) return FailBool(ERROR_INVALID_PARAMETER);
    return RunOnConnection(connection, {"MKD", directory});
}

WININETAPI BOOL FtpRemoveDirectoryA(HINTERNET connection, LPCSTR directory) {
    if (!directory || !*directory) return FailBool(ERROR_INVALID_PARAMETER);
    return RunOnConnection(connection, {"RMD", directory});
}

namespace {

bool StartsWithWord(const std::string& text, const char* word) {
    const size_t n = std::strlen(word);
    if (text.size() <= n || text[n] != ' ') return false;
    for (size_t i = 0; i < n; ++i)
        if ((text[i] & ~0x20) != word[i]) return false;
    return true;
}

}  // namespace

// WinINet sends REST at once and the next transfer command resumes; libcurl
// sends it itself right before RETR, so it is kept for the next open.
WININETAPI BOOL FtpCommandA(HINTERNET connection, BOOL expectResponse, DWORD flags, LPCSTR command,
                            DWORD_PTR context, HINTERNET* ftpCommand) {
    if (!command || !*command || expectResponse) return FailBool(ERROR_INVALID_PARAMETER);
    if (ftpCommand) *ftpCommand = nullptr;
    const std::string text = command;
    DWORD error = 0;
    auto c = FreeConnection(connection, &error);
    if (!c) return FailBool(error);
    bool ok = true;
    if (StartsWithWord(text, "REST")) {
        char* end = nullptr;
        const long long offset = std::strtoll(text.c_str() + 5, &end, 10);
        ok = end && *end == '\0' && offset >= 0;
        if (ok) c->SetRestartOffset(offset);
        else error = ERROR_INVALID_PARAMETER;
    } else if (StartsWithWord(text, "MDTM")) {
        std::int64_t seconds = 0;
        ok = c->FileTime(text.substr(5), &seconds, &error);
        if (ok) {
            const std::time_t t = static_cast<std::time_t>(seconds);
            std::tm utc{};
            gmtime_r(&t, &utc);
            char reply[64];
            std::snprintf(reply, sizeof reply, "213 %04d%02d%02d%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                          utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
            SetLastResponse(213, reply);
        }
    } else {
        ok = c->RunCommands({text}, &error);
    }
    c->Release();
    if (!ok) return FailBool(error);
    Succeed();
    return TRUE;
}
