#include "banner/ad_request.h"

#include <cstring>
#include <memory>

#include "inet/fetch_job.h"
#include "platform/registry/registry.h"
#include "platform/system/clock.h"

namespace {

constexpr int kAttempts = 3;
constexpr DWORD kNoProgressTimeout = 30000;
constexpr DWORD kStopWait = 3000;
constexpr DWORD kPollInterval = 1000;
constexpr DWORD kMachineIdBytes = 260;

bool Aborted(const AdRequestContext& c) { return c.AbortFetch && c.AbortFetch->load(); }

enum class Attempt { Done, Failed, Refused };

Attempt FetchOnce(const AdRequestContext& c, const std::string& url, const std::string& fileName, DWORD maxBytes) {
    auto job = std::make_unique<CFetchJob>(url.c_str(), c.CacheDirectory.c_str(), fileName.c_str(),
                                           BuildQuery(c).c_str(), c.FtpUser.c_str(), c.FtpPassword.c_str());
    job->SetMaxBytes(maxBytes);
    const DWORD start = GetTickCount();
    job->Start();
    DWORD status = 1;
    DWORD done = 0;
    WORD progress = 0;
    do {
        job->GetStatus(&status, &done, &progress);
        if (done != 1) {
            // Only silence counts: a transfer that reports progress may take long.
            if ((progress == 0 && GetTickCount() - start > kNoProgressTimeout) || Aborted(c)) {
                job->Stop(kStopWait);
                status = 0;
            }
            if (status == 1) Sleep(kPollInterval);
        }
    } while (done != 1 && status == 1);
    if (status == 0) return job->WasRefused() ? Attempt::Refused : Attempt::Failed;
    CStdioFile* file = job->DetachFile();
    job.reset();
    if (!file) return Attempt::Failed;
    try {
        file->Close();
    } catch (CException* e) {
        e->Delete();
        delete file;
        return Attempt::Failed;
    }
    delete file;
    return Attempt::Done;
}

}  // namespace

std::string Escape(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that the shift below gives an index from 0 to 15: a blank becomes %20 and byte
    // 0xE9 becomes %E9.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string ReadMachineId() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks", 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    // One zeroed byte more than the query may fill, so a value of the full 260 bytes is still
    // terminated.
    char value[kMachineIdBytes + 1] = {};
    DWORD size = kMachineIdBytes;
    DWORD type = 0;
    const LSTATUS rc = RegQueryValueExA(key, "MachineID", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return "";
    // Registry strings may be stored with or without a final zero; the bounded length handles
    // both.
    return std::string(value, strnlen(value, size));
}

std::string BuildQuery(const AdRequestContext& c) {
    const std::string machine = ReadMachineId();
    return "user=" + Escape(c.UserName) + "&gp=" + Escape(c.GameId) + "&sku=" + Escape(c.Sku) +
           "&machine=" + Escape(machine);
}

bool Fetch(const AdRequestContext& c, const std::string& url, const std::string& fileName, DWORD maxBytes) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Attempt result = FetchOnce(c, url, fileName, maxBytes);
        if (result == Attempt::Done) return true;
        // A missing picture is asked for once: the answer would not change.
        if (result == Attempt::Refused || Aborted(c)) return false;
    }
    return false;
}

std::string AppendPlayerInfo(const AdRequestContext& c, const std::string& url) {
    return url + "?playerId=" + (c.UserName.empty() ? "Anonymous" : c.UserName) + "&gameId=" + c.GameId;
}
