// Entry points for sessions, connections, handles, reading and options.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/core/last_error.h"
#include "platform/net/ftp_connection.h"
#include "platform/net/ftp_path.h"
#include "platform/net/ftp_handles.h"
#include "platform/net/http_connection.h"
#include "platform/net/inet_error.h"
#include "platform/net/inet_handle.h"
#include "platform/net/readable_handle.h"
#include "platform/net/session.h"

using namespace velt::net;

namespace {

// Constructing a std::string from a null pointer is undefined, so null becomes an empty string.
// After this, null and "" can no longer be told apart.
std::string Text(LPCSTR s) { return s ? std::string(s) : std::string(); }

// Answers a DWORD query by WinINet's size rule. A null buffer, or a length of 2, fails and sets
// the length to 4; a length of 8 succeeds, writes 4 bytes and also sets the length to 4.
BOOL PutDword(DWORD value, LPVOID buffer, LPDWORD length) {
    if (!length) return FailBool(ERROR_INVALID_PARAMETER);
    if (!buffer || *length < sizeof(DWORD)) {
        *length = sizeof(DWORD);
        return FailBool(ERROR_INSUFFICIENT_BUFFER);
    }
    // Copied bytewise because the caller's buffer need not be aligned for a DWORD.
    std::memcpy(buffer, &value, sizeof value);
    *length = sizeof(DWORD);
    Succeed();
    return TRUE;
}

// The file handle this thread read last: a download reads one handle in
// 512-byte pulls, and the table's lock and search cost more than a pull
// served from the buffer. Handle values are never given out twice, and a
// closed object says so, so a hit is the handle the table would give.
struct LastRead {
    HINTERNET handle = nullptr;
    // Weak, so that remembering the last file does not keep its object alive after the handle is
    // closed.
    std::weak_ptr<ReadableHandle> object;
};
// One per thread, so it can be read and changed without a lock.
thread_local LastRead t_lastRead;

// Tries the thread's remembered file first, then the handle table, which also supplies the error.
// The shared_ptr returned keeps the object alive for the whole call, even if the handle is closed
// meanwhile.
std::shared_ptr<ReadableHandle> LookupReadable(HINTERNET h, DWORD* error) {
    if (h && h == t_lastRead.handle) {
        if (auto r = t_lastRead.object.lock(); r && !r->IsClosed()) return r;
    }
    auto r = LookupInetHandleOf<ReadableHandle>(h, error);
    // Only a successful lookup is remembered; a bad handle leaves the earlier entry in place.
    if (r) t_lastRead = {h, r};
    return r;
}

}  // namespace

// Checks the arguments, then prepares libcurl, then registers a session that holds its own copies
// of the texts. The null parent in the registration makes it a root handle.
WININETAPI HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                                   DWORD flags) {
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
        accessType != INTERNET_OPEN_TYPE_PROXY && accessType != INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY)
        return FailHandle(ERROR_INVALID_PARAMETER);
    if (accessType == INTERNET_OPEN_TYPE_PROXY && (!proxy || !*proxy)) return FailHandle(ERROR_INVALID_PARAMETER);
    EnsureCurlReady();
    SessionSettings s;
    s.agent = Text(agent);
    s.accessType = accessType;
    s.proxy = Text(proxy);
    s.proxyBypass = Text(proxyBypass);
    HINTERNET h = RegisterInetHandle(std::make_shared<Session>(std::move(s)), nullptr);
    Succeed();
    return h;
}

// Checks the session and host first, then builds the connection for the service, and registers it
// only at the end. Until then no handle exists, so each failure on the way just drops the object.
WININETAPI HINTERNET InternetConnectA(HINTERNET session, LPCSTR serverName, INTERNET_PORT port,
                                      LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                                      DWORD_PTR context) {
    DWORD error = 0;
    // This reference keeps the session object alive through the login below, which can outlast its
    // handle.
    auto s = LookupInetHandleOf<Session>(session, &error);
    if (!s) return FailHandle(error);
    if (!serverName || !*serverName) return FailHandle(ERROR_INVALID_PARAMETER);
    if (!IsUsableHostName(serverName)) return FailHandle(ERROR_INTERNET_NAME_NOT_RESOLVED);

    std::shared_ptr<InetHandle> connection;
    if (service == INTERNET_SERVICE_FTP) {
        FtpLogin login;
        login.host = serverName;
        login.port = port == INTERNET_INVALID_PORT_NUMBER ? INTERNET_DEFAULT_FTP_PORT : port;
        // No user name means an anonymous login, as on WinINet.
        login.user = userName && *userName ? userName : "anonymous";
        // A given password is used even for an anonymous login. With a null one, user "bob" gets
        // an empty password, and a login without a user name gets "anonymous@".
        login.password = password ? password : (userName && *userName ? "" : "anonymous@");
        login.passive = (flags & INTERNET_FLAG_PASSIVE) != 0;
        login.requireTls = (flags & INTERNET_FLAG_SECURE) != 0;
        // Open returns after the login and fills in error on failure. The lambda gives the session
        // the pool the login runs on; it holds s by reference, so it must not be kept beyond this
        // call.
        connection = FtpConnection::Open(s->settings, login, &error,
                                         [&s](const std::shared_ptr<CurlPool>& pool) { s->WatchLogin(pool); });
        if (!connection) return FailHandle(error);
    } else if (service == INTERNET_SERVICE_HTTP) {
        connection = std::make_shared<HttpConnection>(s->settings, serverName, port, Text(userName), Text(password));
    } else {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    // Set before registration, so that nobody can find the handle with its context still unset.
    connection->context = context;
    if (s->IsClosed()) {
        // The session was closed while the login ran.
        return FailHandle(ERROR_INTERNET_OPERATION_CANCELLED);
    }
    // Registered with the session as its parent. The connection is moved into the table and must
    // not be used after this line.
    HINTERNET h = RegisterInetHandle(std::move(connection), session);
    Succeed();
    return h;
}

// A handle that is unknown or already closed gives ERROR_INVALID_HANDLE, so a second close fails
// without touching another object.
WININETAPI BOOL InternetCloseHandle(HINTERNET handle) {
    if (!CloseInetHandle(handle)) return FailBool(ERROR_INVALID_HANDLE);
    Succeed();
    return TRUE;
}

// Pull style, as WinINet reads synchronously: the call returns when the
// buffer is full or the data has ended; TRUE with 0 bytes is the end.
WININETAPI BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
    DWORD error = 0;
    auto r = LookupReadable(file, &error);
    if (!r) return FailBool(error);
    // A null buffer is accepted only together with a length of 0.
    if (!bytesRead || (!buffer && bytesToRead)) return FailBool(ERROR_INVALID_PARAMETER);
    *bytesRead = 0;
    Transfer* t = r->Reading();
    if (!t) return FailBool(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // Held for the whole loop, because Ready, Drive, Take and Done work on state that belongs to
    // the transfer's pool.
    std::lock_guard lock(t->Pool().mutex);
    char* out = static_cast<char*>(buffer);
    DWORD total = 0;
    while (total < bytesToRead) {
        // Never waits for more than the transfer can buffer, since such a wait could not be met.
        // With a capacity of 4096, a read of 10000 asks for 4096, 4096 and then 1808.
        const size_t want = std::min<size_t>(bytesToRead - total, t->Capacity());
        // What is in hand is served without driving libcurl.
        const bool driven = t->Ready(want) || t->Drive([t, want] { return t->Buffered() >= want; }, &error);
        // Runs even when Drive has failed, so that bytes already buffered still reach the caller.
        total += static_cast<DWORD>(t->Take(out + total, bytesToRead - total));
        // A finished transfer may still hold data, so the loop goes on until the buffer is empty
        // too.
        if (!driven || (t->Done() && t->Buffered() == 0)) break;
    }
    // A closed handle's data is of no use any more.
    if (error == ERROR_INTERNET_OPERATION_CANCELLED) return FailBool(error);
    *bytesRead = total;
    // Data that arrived before a failure is handed out first; the failure
    // comes with the next call.
    if (total == 0 && t->Done() && !t->Succeeded()) return FailBool(t->Failure());
    Succeed();
    return TRUE;
}

WININETAPI BOOL InternetQueryDataAvailable(HINTERNET file, LPDWORD bytesAvailable, DWORD flags,
                                           DWORD_PTR context) {
    DWORD error = 0;
    auto r = LookupInetHandleOf<ReadableHandle>(file, &error);
    if (!r) return FailBool(error);
    if (!bytesAvailable) return FailBool(ERROR_INVALID_PARAMETER);
    *bytesAvailable = 0;
    Transfer* t = r->Reading();
    if (!t) return FailBool(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    std::lock_guard lock(t->Pool().mutex);
    // Waits for some data, as WinINet does in synchronous mode.
    t->Drive([t] { return t->Buffered() > 0; }, &error);
    *bytesAvailable = static_cast<DWORD>(t->Buffered());
    // A count of 0 is a failure only if the transfer ended badly; after a good end it is returned
    // with TRUE and marks the end of the data.
    if (*bytesAvailable == 0 && t->Done() && !t->Succeeded()) return FailBool(t->Failure());
    Succeed();
    return TRUE;
}

WININETAPI BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength) {
    if (!handle) {
        // Without a handle there is no object to ask; the error depends on whether the handle's
        // type was wanted.
        return FailBool(option == INTERNET_OPTION_HANDLE_TYPE ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE
                                                              : ERROR_INTERNET_INVALID_OPTION);
    }
    auto object = LookupInetHandle(handle);
    if (!object) return FailBool(ERROR_INVALID_HANDLE);
    // Null for handles other than sessions. The timeout cases test it and otherwise leave the
    // switch for ERROR_INTERNET_INVALID_OPTION.
    auto session = std::dynamic_pointer_cast<Session>(object);
    switch (option) {
    case INTERNET_OPTION_HANDLE_TYPE: return PutDword(object->HandleType(), buffer, bufferLength);
    // Repeats PutDword's size rule for a pointer-sized value, which PutDword would cut to 4 bytes
    // on a 64-bit build.
    case INTERNET_OPTION_CONTEXT_VALUE: {
        if (!bufferLength) return FailBool(ERROR_INVALID_PARAMETER);
        if (!buffer || *bufferLength < sizeof(DWORD_PTR)) {
            *bufferLength = sizeof(DWORD_PTR);
            return FailBool(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(buffer, &object->context, sizeof(DWORD_PTR));
        *bufferLength = sizeof(DWORD_PTR);
        Succeed();
        return TRUE;
    }
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        if (session) return PutDword(session->settings.connectTimeoutMs, buffer, bufferLength);
        break;
    case INTERNET_OPTION_SECURITY_FLAGS:
        if (auto ftp = std::dynamic_pointer_cast<FtpConnection>(object))
            return PutDword(ftp->Secure() ? SECURITY_FLAG_SECURE : 0, buffer, bufferLength);
        break;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_SEND_TIMEOUT:
        if (session) return PutDword(session->settings.receiveTimeoutMs, buffer, bufferLength);
        break;
    default: break;
    }
    return FailBool(ERROR_INTERNET_INVALID_OPTION);
}

// Takes the context on any live handle and the timeouts on a session. The buffer may be longer
// than the value; the extra bytes are not read.
WININETAPI BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength) {
    auto object = LookupInetHandle(handle);
    if (!object) return FailBool(handle ? ERROR_INVALID_HANDLE : ERROR_INTERNET_INVALID_OPTION);
    if (option == INTERNET_OPTION_CONTEXT_VALUE) {
        if (!buffer || bufferLength < sizeof(DWORD_PTR)) return FailBool(ERROR_INTERNET_BAD_OPTION_LENGTH);
        std::memcpy(&object->context, buffer, sizeof(DWORD_PTR));
        Succeed();
        return TRUE;
    }
    auto session = std::dynamic_pointer_cast<Session>(object);
    if (session && (option == INTERNET_OPTION_CONNECT_TIMEOUT || option == INTERNET_OPTION_RECEIVE_TIMEOUT ||
                    option == INTERNET_OPTION_SEND_TIMEOUT)) {
        if (!buffer || bufferLength < sizeof(DWORD)) return FailBool(ERROR_INTERNET_BAD_OPTION_LENGTH);
        DWORD value = 0;
        std::memcpy(&value, buffer, sizeof value);
        // Taken by connections opened from now on.
        if (option == INTERNET_OPTION_CONNECT_TIMEOUT) session->settings.connectTimeoutMs = value;
        else session->settings.receiveTimeoutMs = value;
        Succeed();
        return TRUE;
    }
    return FailBool(ERROR_INTERNET_INVALID_OPTION);
}

WININETAPI BOOL InternetSetOptionExA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength,
                                     DWORD flags) {
    return InternetSetOptionA(handle, option, buffer, bufferLength);
}

// Only downloads are offered: files open for reading only.
WININETAPI BOOL InternetWriteFile(HINTERNET file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten) {
    // Cleared before any check, so the caller sees 0 written whichever error follows.
    if (bytesWritten) *bytesWritten = 0;
    if (!LookupInetHandle(file)) return FailBool(ERROR_INVALID_HANDLE);
    return FailBool(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
}

WININETAPI DWORD InternetSetFilePointer(HINTERNET file, LONG distance, PLONG distanceHigh, DWORD moveMethod,
                                        DWORD_PTR context) {
    // Always fails; the lookup only decides whether the handle or the operation is to blame.
    SetLastError(LookupInetHandle(file) ? ERROR_INTERNET_INVALID_OPERATION : ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
}

// There is no dialog to offer; the caller goes on as after "Cancel".
WININETAPI DWORD InternetErrorDlg(HWND window, HINTERNET request, DWORD error, DWORD flags, LPVOID* data) {
    return ERROR_CANCELLED;
}
