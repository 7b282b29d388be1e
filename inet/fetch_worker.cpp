#include "inet/fetch_worker.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "inet/fetch_job.h"
#include "inet/http_file.h"
#include "inet/internet_connection.h"
#include "inet/internet_exception.h"
#include "inet/internet_file.h"
#include "inet/internet_session.h"
#include "inet/wininet_binding.h"
#include "platform/process/process.h"

namespace {

constexpr UINT kChunk = 4096;
// Chunks are taken from pulls of this size, so that the library hands over
// the data in large pieces.
constexpr UINT kPull = 64 * 1024;
constexpr DWORD kLockWait = 1000;

struct FetchFailed {};

bool TakeLock(HANDLE lock, DWORD wait) {
    DWORD r = WaitForSingleObject(lock, wait);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void FailIfTerminated(const FetchShared& s) {
    if (s.terminated.load()) throw FetchFailed{};
}

// Progress and completion for the owner; a cancel request fails the fetch.
// Skipped when the lock is not free within its wait.
void Report(FetchShared& s, DWORD progress, DWORD done) {
    if (!TakeLock(s.lock, kLockWait)) return;
    s.progress = progress;
    s.done = done;
    const bool cancel = s.cancel == 1;
    ReleaseMutex(s.lock);
    if (cancel) throw FetchFailed{};
}

// After a failed FTP call: the server's last reply on this thread was 550,
// "file unavailable", which is final; its 4xx replies are temporary.
bool FtpFileUnavailable(DWORD error) {
    auto lastResponse = WININET(InternetGetLastResponseInfoA);
    if (error != ERROR_INTERNET_EXTENDED_ERROR || !lastResponse) return false;
    DWORD code = 0;
    char text[512];
    DWORD size = sizeof text;
    if (!lastResponse(&code, text, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    return code == 550;
}

// Runs an FTP call that raises on failure, noting a final refusal.
template <class Call>
auto RefusedIfUnavailable(FetchShared& s, Call call) {
    try {
        return call();
    } catch (SInternetException* e) {
        s.refused = FtpFileUnavailable(e->m_dwError);
        throw;
    }
}

// "host:port" as the host and its port. WinINet would look up the whole text
// as a host name, so an address with a port could never be fetched.
std::pair<std::string, INTERNET_PORT> HostAndPort(const std::string& host) {
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos || colon + 1 >= host.size() ||
        host.find_first_not_of("0123456789", colon + 1) != std::string::npos)
        return {host, INTERNET_INVALID_PORT_NUMBER};
    const unsigned long port = std::strtoul(host.c_str() + colon + 1, nullptr, 10);
    if (port == 0 || port > 65535) throw FetchFailed{};
    return {host.substr(0, colon), static_cast<INTERNET_PORT>(port)};
}

// The chunks go to the file in pieces of kPull: a write(2) per 4096 bytes
// costs more than the copy. Everything is written before the fetch reports
// its end, so the owner never sees a short file.
class ChunkWriter {
public:
    explicit ChunkWriter(FetchShared& s) : s_(s) { pending_.reserve(kPull); }
    void Add(UINT n) {
        total_ += n;
        if (s_.maxBytes && total_ > s_.maxBytes) throw FetchFailed{};
        pending_.insert(pending_.end(), s_.buffer, s_.buffer + n);
        if (pending_.size() >= kPull) Flush();
    }
    void Flush() {
        if (pending_.empty()) return;
        s_.file->Write(pending_.data(), static_cast<UINT>(pending_.size()));
        pending_.clear();
    }

private:
    FetchShared& s_;
    std::vector<char> pending_;
    std::uint64_t total_ = 0;
};

// Reads exactly `size` bytes, with whole-percent progress. Data that ends
// early is a failed fetch: a short file must not pass for a finished one.
void ReadCounted(FetchShared& s, CFile& remote, DWORD size) {
    if (size == 0) throw FetchFailed{};
    if (s.maxBytes && size > s.maxBytes) throw FetchFailed{};
    s.buffer = new char[kChunk];
    ChunkWriter out(s);
    DWORD remaining = size;
    while (remaining > 0) {
        FailIfTerminated(s);
        const UINT n = remote.Read(s.buffer, std::min<DWORD>(remaining, kChunk));
        if (n == 0) throw FetchFailed{};
        out.Add(n);
        remaining -= n;
        // In 64 bits: (size - remaining) * 100 overflows 32 bits from 43 MB on.
        Report(s, static_cast<DWORD>(std::uint64_t(size - remaining) * 100 / size), 0);
    }
    out.Flush();
    Report(s, 100, 1);
}

// Reads until the data ends, for sources whose size is not known in
// advance; progress stays 0 until the end.
void ReadToEnd(FetchShared& s, CFile& remote) {
    s.buffer = new char[kChunk];
    ChunkWriter out(s);
    for (;;) {
        FailIfTerminated(s);
        const UINT n = remote.Read(s.buffer, kChunk);
        if (n > 0) out.Add(n);
        if (n == 0) out.Flush();
        Report(s, n == 0 ? 100 : 0, n == 0 ? 1 : 0);
        if (n == 0) return;
    }
}

void RunHttp(FetchShared& s) {
    SplitUrl u;
    if (!SplitHttpUrl(s.url.c_str(), &u)) throw FetchFailed{};
    auto [host, port] = HostAndPort(u.host);
    const bool anonymous = s.userName.empty();
    auto* connection = s.session->GetHttpConnection(host.c_str(), port, anonymous ? "ftp" : s.userName.c_str(),
                                                    anonymous ? s.anonymousPassword.c_str() : s.password.c_str());
    s.connection = connection;
    if (u.file.empty()) throw FetchFailed{};
    const std::string object = u.path + "\\" + u.file + "?" + s.query;
    if (object.size() > kFetchFieldMax) throw FetchFailed{};
    SHttpFile* request = connection->OpenRequest(SHttpConnection::HTTP_VERB_GET, object.c_str(), nullptr, 1,
                                                 nullptr, nullptr, INTERNET_FLAG_EXISTING_CONNECT);
    s.remoteFile = request;
    request->SetReadBufferSize(kPull);
    request->SendRequest();
    // An error page is not the file that was asked for.
    const DWORD status = request->GetStatusCode();
    if (status < 200 || status > 299) {
        s.refused = status >= 400 && status <= 499;
        throw FetchFailed{};
    }
    s.file->SeekToBegin();
    ReadToEnd(s, *request);
}

void RunFtpLogin(FetchShared& s) {
    SplitUrl u;
    if (!SplitFtpUrl(s.url.c_str(), &u)) throw FetchFailed{};
    auto [host, port] = HostAndPort(u.host);
    auto* connection = s.session->GetFtpConnection(host.c_str(), s.userName.c_str(), s.password.c_str(), port, FALSE);
    s.connection = connection;
    FailIfTerminated(s);
    if (!u.path.empty() && !connection->SetCurrentDirectory(u.path.c_str())) {
        s.refused = FtpFileUnavailable(GetLastError());
        throw FetchFailed{};
    }
    if (u.file.empty()) throw FetchFailed{};
    WIN32_FIND_DATAA found{};
    DWORD size = 0;
    HINTERNET find =
        WININET(FtpFindFirstFileA)(connection->GetHandle(), u.file.c_str(), &found, INTERNET_FLAG_RAW_DATA, 1);
    if (find) {
        size = found.nFileSizeLow;
        WININET(InternetCloseHandle)(find);
    }
    SInternetFile* remote = RefusedIfUnavailable(
        s, [&] { return connection->OpenFile(u.file.c_str(), GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 1); });
    s.remoteFile = remote;
    remote->SetReadBufferSize(kPull);
    s.file->SeekToBegin();
    ReadCounted(s, *remote, size);
}

void RunUrl(FetchShared& s) {
    CStdioFile* remote = RefusedIfUnavailable(
        s, [&] { return s.session->OpenUrl(s.url.c_str(), 1, INTERNET_FLAG_NO_CACHE_WRITE, nullptr, 0); });
    if (!remote) throw FetchFailed{};
    s.connection = remote;
    s.file->SeekToBegin();
    const DWORD size = remote->GetLength();
    if (size == 0) throw FetchFailed{};
    // A network file's length is only what has arrived so far.
    if (auto* net = dynamic_cast<SInternetFile*>(remote)) {
        net->SetReadBufferSize(kPull);
        ReadToEnd(s, *remote);
    } else {
        ReadCounted(s, *remote, size);
    }
}

template <class T>
void CloseQuietly(T* object) {
    try {
        object->Close();
    } catch (CException* e) {
        e->Delete();
    }
}

void ReleaseResources(FetchShared& s) {
    delete[] s.buffer;
    if (s.remoteFile) {
        CloseQuietly(s.remoteFile);
        delete s.remoteFile;
    }
    if (auto* connection = dynamic_cast<SInternetConnection*>(s.connection)) {
        connection->Close();
    } else if (auto* file = dynamic_cast<CFile*>(s.connection)) {
        CloseQuietly(file);
    }
    delete s.connection;
    if (s.session) {
        s.session->Close();
        delete s.session;
    }
    s.buffer = nullptr;
    s.remoteFile = nullptr;
    s.connection = nullptr;
    s.session = nullptr;
    s.sessionHandle.store(nullptr);
}

}  // namespace

DWORD WINAPI FetchWorkerMain(LPVOID parameter) {
    auto& s = *static_cast<FetchShared*>(parameter);
    s.buffer = nullptr;
    s.remoteFile = nullptr;
    s.connection = nullptr;
    s.session = nullptr;
    bool ok = false;
    if (TakeLock(s.lock, kLockWait)) {
        s.progress = 0;
        s.status = 1;
        ReleaseMutex(s.lock);
        try {
            s.session = new SInternetSession(nullptr, 1, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr,
                                             INTERNET_FLAG_NO_CACHE_WRITE);
            s.sessionHandle.store(s.session->GetHandle());
            FailIfTerminated(s);
            switch (s.procedure) {
            case FetchShared::Procedure::Http: RunHttp(s); break;
            case FetchShared::Procedure::FtpLogin: RunFtpLogin(s); break;
            case FetchShared::Procedure::Url: RunUrl(s); break;
            }
            ok = true;
        } catch (CException* e) {
            e->Delete();
        } catch (const FetchFailed&) {
        } catch (const std::exception&) {
        }
    }
    if (!ok && TakeLock(s.lock, kLockWait)) {
        s.status = 0;
        ReleaseMutex(s.lock);
    }
    ReleaseResources(s);
    return ok ? 0 : 1;
}
