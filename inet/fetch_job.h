// One download on a worker thread of its own: HTTP by a GET request, FTP
// with a login, or any other URL through the session's OpenUrl. The owner
// polls GetStatus; the worker's shared state is guarded by a mutex named by
// the URL, so two jobs for one URL, in any processes of one root, take turns
// at their status updates.
#pragma once

#include <atomic>
#include <string>

#include "inet/url_splitter.h"
#include "platform/net/wininet.h"
#include "platform/framework/file.h"

class SInternetSession;
class SInternetFile;

// What the worker shares with its owner. The lock guards progress, status,
// done and cancel; the texts and the file are written before the worker
// starts; the slots belong to the worker until it has ended.
struct FetchShared {
    HANDLE lock = nullptr;
    DWORD progress = 0;
    DWORD status = 1;
    DWORD done = 0;
    DWORD cancel = 0;
    CStdioFile* file = nullptr;
    std::string url;
    std::string query;
    SInternetSession* session = nullptr;
    CObject* connection = nullptr;  // a connection, or the file that OpenUrl gave
    SInternetFile* remoteFile = nullptr;
    char* buffer = nullptr;
    std::string userName;
    std::string password;

    std::string anonymousPassword;
    DWORD maxBytes = 0;  // 0: no bound
    // "Terminate": the owner closes the worker's session handle, which makes
    // its blocking call return; the worker then ends on its own.
    std::atomic<HINTERNET> sessionHandle{nullptr};
    std::atomic<bool> terminated{false};
    // The server answered the request with a client error (HTTP 404,
    // 403..., FTP 550): asking again would get the same answer.
    std::atomic<bool> refused{false};
    enum class Procedure { Http, FtpLogin, Url } procedure = Procedure::Url;
};

class CFetchJob : public CObject {
public:
    CFetchJob(LPCSTR url, LPCSTR directory, LPCSTR fileName, LPCSTR query, LPCSTR userName, LPCSTR password);
    ~CFetchJob() override;
    CFetchJob(const CFetchJob&) = delete;
    CFetchJob& operator=(const CFetchJob&) = delete;

    // A download longer than this fails (0: no bound). Before Start.
    void SetMaxBytes(DWORD maxBytes) { m_dwMaxBytes = maxBytes; }
    // Raises nothing; a start that fails leaves the status at 0.
    void Start();
    // Any pointer may be null.
    void GetStatus(DWORD* status, DWORD* done, WORD* progress);
    // Ends the transfer; the result of the last wait on the worker, 0
    // without one.
    DWORD Stop(DWORD timeoutMs);
    // The finished file, flushed; the caller closes and deletes it.
    CStdioFile* DetachFile();
    // After a failure: the server refused the request (an HTTP 4xx answer,
    // an FTP 550 "file unavailable"; an FTP 4xx only asks to try again).
    bool WasRefused() const { return m_shared.refused.load(); }

    // The splits of the constructor, for tests.
    const SplitUrl& Parsed() const { return m_parsed; }

private:
    void Terminate();
    void FailStart();
    void CopyShared();

    std::string m_strUrl;
    std::string m_strDirectory;
    std::string m_strFileName;
    std::string m_strQuery;
    std::string m_strUserName;
    std::string m_strPassword;
    CStdioFile* m_pFile = nullptr;
    WORD m_nProgress = 0;
    DWORD m_dwStatus = 1;
    DWORD m_dwDone = 0;
    HANDLE m_hThread = nullptr;
    DWORD m_dwMaxBytes = 0;
    SplitUrl m_parsed;
    FetchShared m_shared;
};

// The fetch jobs' e-mail style password for anonymous logins: the
// "AnonymousPassword" setting.
std::string ReadAnonymousPassword();
