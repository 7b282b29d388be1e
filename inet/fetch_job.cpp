/*
 * Keeps the owner's side of one download. The constructor copies the texts and splits the URL;
 * Start checks them, opens the target, fills m_shared and launches the worker on it. From then on
 * the owner answers from its own copies of status, done and progress, which GetStatus and Stop
 * refresh under the mutex. DetachFile goes by the copied done flag, so one of those two must have
 * seen the end first.
 */
#include "inet/fetch_job.h"

#include <strings.h>

#include "common/settings.h"
#include "inet/fetch_worker.h"
#include "inet/internet_session.h"
#include "inet/wininet_binding.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/system/clock.h"

namespace {

constexpr DWORD kLockWait = 1000;
constexpr DWORD kDestructorStop = 1000;

// An abandoned mutex, whose owner thread ended without releasing it, is still granted to the
// waiter, so it counts as taken and must be released.
bool TakeLock(HANDLE lock, DWORD wait) {
    DWORD r = WaitForSingleObject(lock, wait);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

// A target name must stay in its directory: no separator, no drive, no "..".
bool IsBareFileName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..";
}

}  // namespace

std::string ReadAnonymousPassword() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    std::string password = ReadSettingString(key, "AnonymousPassword");
    RegCloseKey(key);
    return password.size() <= kFetchFieldMax ? password : "";
}

CFetchJob::CFetchJob(LPCSTR url, LPCSTR directory, LPCSTR fileName, LPCSTR query, LPCSTR userName,
                     LPCSTR password) {
    if (url) {
        m_strUrl = url;
        // A URL that does not split is kept as empty text, which makes Start refuse the job.
        if (!SplitHttpUrl(url, &m_parsed)) {
            m_strUrl.clear();
            m_parsed = SplitUrl{};
        }
    }
    if (directory) m_strDirectory = directory;
    if (fileName) {
        m_strFileName = fileName;
    } else if (url) {
        m_strFileName = m_parsed.file;
    }
    if (query) m_strQuery = query;
    if (userName) m_strUserName = userName;
    if (password) m_strPassword = password;
}

// The worker uses m_pFile and the lock until it ends, so both are let go only after the wait. A
// detached file is null here and stays the caller's.
CFetchJob::~CFetchJob() {
    Stop(kDestructorStop);
    // No worker may outlive the job: after the stop it ends at the latest
    // when its blocking call gives up.
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
    if (m_pFile) {
        try {
            m_pFile->Close();
        } catch (CException* e) {
            e->Delete();
            m_pFile->Abort();
        }
        delete m_pFile;
    }
    if (m_shared.lock) CloseHandle(m_shared.lock);
}

// Runs only while no worker exists, so it needs no lock. Status 0 is final: GetStatus reports it
// and Start does nothing more.
void CFetchJob::FailStart() {
    m_dwStatus = 0;
    if (m_pFile) {
        m_pFile->Abort();
        delete m_pFile;
        m_pFile = nullptr;
    }
    m_shared.file = nullptr;
    if (m_shared.lock) CloseHandle(m_shared.lock);
    m_shared.lock = nullptr;
}

// Works once per job: a thread, a lock or status 0 left by an earlier call makes it return at
// once.
void CFetchJob::Start() {
    if (m_hThread || m_shared.lock || m_dwStatus == 0) return;
    std::string target = m_strDirectory;
    if (!target.empty() && target.back() != '\\') target += '\\';
    target += m_strFileName;
    // Longer texts would be cut into something else; refused instead.
    if (m_strUrl.empty() || m_strQuery.size() > kFetchFieldMax || m_strUserName.size() > kFetchFieldMax ||
        m_strPassword.size() > kFetchFieldMax || target.size() > kFetchFieldMax || !IsBareFileName(m_strFileName)) {
        FailStart();
        return;
    }
    m_shared.lock = CreateMutexA(nullptr, FALSE, m_strUrl.c_str());
    if (!m_shared.lock) {
        FailStart();
        return;
    }
    m_shared.status = 1;
    m_shared.cancel = 0;
    m_shared.done = 0;
    m_shared.progress = 0;
    m_shared.url = m_strUrl;
    m_shared.query = m_strQuery;
    m_pFile = new CStdioFile;
    if (!m_pFile->Open(target.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
        FailStart();
        return;
    }
    m_shared.file = m_pFile;
    if (!m_strUserName.empty()) {
        m_shared.userName = m_strUserName;
        m_shared.password = m_strPassword;
    }
    m_shared.anonymousPassword = ReadAnonymousPassword();
    m_shared.maxBytes = m_dwMaxBytes;
    if (strncasecmp(m_strUrl.c_str(), "http:", 5) == 0) {
        m_shared.procedure = FetchShared::Procedure::Http;
    } else if (!m_strUserName.empty()) {
        m_shared.procedure = FetchShared::Procedure::FtpLogin;
    } else {
        m_shared.procedure = FetchShared::Procedure::Url;
    }
    // The worker gets a pointer into this object, so the job must stay in place until the thread
    // ends. Created suspended, it has its priority before it runs.
    m_hThread = CreateThread(nullptr, 0, FetchWorkerMain, &m_shared, CREATE_SUSPENDED, nullptr);
    if (!m_hThread) {
        FailStart();
        return;
    }
    SetThreadPriority(m_hThread, THREAD_PRIORITY_NORMAL);
    ResumeThread(m_hThread);
    Sleep(0);
}

void CFetchJob::CopyShared() {
    m_nProgress = static_cast<WORD>(m_shared.progress & 0xFFFF);
    m_dwStatus = m_shared.status;
    m_dwDone = m_shared.done;
}

// A job not yet started reads as status 0, like a failed one. If the lock stays busy for
// kLockWait, the previous copies are returned.
void CFetchJob::GetStatus(DWORD* status, DWORD* done, WORD* progress) {
    if (m_dwStatus == 0 || !m_shared.lock) {
        if (status) *status = 0;
        if (done) *done = 0;
        if (progress) *progress = m_nProgress;
        return;
    }
    if (m_dwDone == 1) {
        if (status) *status = 1;
        if (done) *done = 1;
        if (progress) *progress = 100;
        return;
    }
    if (TakeLock(m_shared.lock, kLockWait)) {
        CopyShared();
        ReleaseMutex(m_shared.lock);
    }
    if (status) *status = m_dwStatus;
    if (done) *done = m_dwDone;
    if (progress) *progress = m_nProgress;
}

// The flag is set before the handle is read, while the worker stores its handle before testing the
// flag. Whichever comes first, either the handle is closed here or the worker sees the flag.
void CFetchJob::Terminate() {
    m_shared.terminated.store(true);
    if (HINTERNET session = m_shared.sessionHandle.load()) WININET(InternetCloseHandle)(session);
}

// The timeout applies to each wait, not to the whole: with 1000 ms, the lock and the two thread
// waits can add up to 3000 ms.
DWORD CFetchJob::Stop(DWORD timeoutMs) {
    if (!m_hThread) return 0;
    if (m_dwDone != 1) {
        if (TakeLock(m_shared.lock, timeoutMs)) {
            CopyShared();
            m_shared.cancel = 1;
            ReleaseMutex(m_shared.lock);
        }
        // A worker inside a blocking call (libcurl waiting for a server's
        // final reply) sees the flag only after it: closing its session
        // ends that call at once.
        if (m_dwDone != 1) Terminate();
    }
    DWORD result = WaitForSingleObject(m_hThread, timeoutMs);
    if (result == WAIT_TIMEOUT) {
        Terminate();
        result = WaitForSingleObject(m_hThread, timeoutMs);
    }
    return result;
}

CStdioFile* CFetchJob::DetachFile() {
    if (!m_pFile || m_dwDone != 1) return nullptr;
    // The worker is past its last write; wait for its clean-up so that the
    // file is the caller's alone.
    WaitForSingleObject(m_hThread, INFINITE);
    CStdioFile* file = m_pFile;
    file->Flush();
    // With both pointers cleared the destructor leaves the file alone, and a second call returns
    // null.
    m_pFile = nullptr;
    m_shared.file = nullptr;
    return file;
}
