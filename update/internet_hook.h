// The utility's session with the publisher's FTP update server: login,
// the search for update files by patch level, the cross-reference file
// "VERSION.INI", and downloads in 512-byte blocks with progress for the owner.
//
// Server layout: every update file lies below "/private/update", in one
// folder per product named by its DirName ("VELTPATCH" for the utility
// itself). An archive is named by the patch level it applies to, without
// dots, and four further characters: "1005????.EXE"; its information text has
// the same name with "TXT". A folder may hold "VERSION.INI", section
// [VerRef]: product version -> patch level to search with.
//
// Every operation runs on the user-interface thread and pumps messages; the
// engine makes one object per update run. Nearly every server operation logs
// in anew, on the one Internet session of the run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/wintypes.h"
#include "platform/net/wininet.h"
#include "platform/system/clock_stride.h"
#include "products/product.h"
#include "update/transfer_owner.h"
#include "update/update_settings.h"

inline constexpr const char* kUpdateAgent = "VELT Patch";
inline constexpr const char* kUpdateRoot = "/private/update";
inline constexpr DWORD kTransferBlockSize = 512;
// The most a transfer of no listed size ("VERSION.INI", a signature) takes.
inline constexpr std::int64_t kMostUnlistedBytes = 8 * 1024 * 1024;

class CVELTInternetHook {
public:
    // Reads the server settings from the registry when the session opens.
    explicit CVELTInternetHook(CVELTTransferOwner* owner);
    // Uses these settings instead (tools that name the server themselves).
    CVELTInternetHook(CVELTTransferOwner* owner, const UpdateServerSettings& settings);
    virtual ~CVELTInternetHook();
    CVELTInternetHook(const CVELTInternetHook&) = delete;
    CVELTInternetHook& operator=(const CVELTInternetHook&) = delete;

    // Opens the Internet session and logs in; true when both worked.
    bool OpenSession();
    // A new FTP login; a failed one tells the user with a message box.
    bool Login();
    // Closes the connection and the session.
    void CloseSession();

    // Looks for level + "????." + extension in the product's folder. Found:
    // DirName becomes the file's path below the update root ("/GAME/1005ABCD.EXE")
    // and PatchSize its size (low 32 bits). Not found: DirName becomes
    // "No updates available". Reads DirName and PatchVersion (the level).
    bool FindUpdate(CVELTProduct& product, const std::string& extension);
    // Downloads the file at serverPath (below the update root, starting with
    // "/") into localPath, a Windows path. True when the file came whole or
    // the owner stopped the transfer; false when the local file cannot be
    // made, the server refuses the file, or a read or write fails. A server
    // that sends more than listedSize (kMostUnlistedBytes when the size is
    // not listed, below 0) is cut off there: false.
    // With keepPartial (an archive of a listed size), a record beside the
    // local file lets the next run continue a cut download, when the server's
    // file has the same size and modification time.
    bool RetrieveFile(const std::string& serverPath, const std::string& localPath, std::int64_t listedSize = -1,
                      bool keepPartial = false);
    // The last RetrieveFile continued a partial file of an earlier run.
    bool LastRetrieveContinued() const { return resumed_; }
    // For a product without patch level: its level from the folder's
    // "VERSION.INI" by its Version, "0" when it has no key for it; the level
    // stays as it was when the file cannot be fetched whole. Always true.
    bool CrossReference(CVELTProduct& product);

    bool HasSession() const { return session_ != nullptr; }
    // Why the last login failed (a WinINet error), ERROR_SUCCESS after one that worked.
    DWORD LoginError() const { return loginError_; }
    bool HasConnection() const { return connection_ != nullptr; }
    // The server logged into (the update server or a mirror), "host" or "host:port".
    std::string CurrentServer() const { return ServerName(server_); }

    // Tries to continue a cut transfer (with REST) before it fails.
    static constexpr int kResumeTries = 3;
    // The record of a partial download is brought up to date this often.
    static constexpr std::int64_t kRecordStride = 1024 * 1024;

private:
    struct ResumeTries {
        int made = 0;
        std::int64_t lastFrom = 0;
        bool whole = false;  // this server does not continue files: each try fetches it whole
    };
    // Logs in without telling the user (see HasConnection), at the current
    // server or the mirrors after it; false only when a server held to TLS
    // refused it.
    bool Connect();
    bool ConnectTo(size_t index);
    // The update server (0) or a mirror, as the log names it.
    std::string ServerName(size_t index) const;
    // Moves on to the next mirror; false when there is none.
    bool NextServer();
    // The server's modification time of the file (MDTM), YYYYMMDDhhmmss.
    bool ServerFileTime(const std::string& fullPath, std::string* time);
    // The server file, from offset on (REST) when that is above 0.
    HINTERNET OpenServerFile(const std::string& fullPath, std::int64_t offset);
    // After the server refused the file from an offset: logs in anew and
    // opens it from its start.
    HINTERNET OpenWholeFile(const std::string& fullPath);
    // Logs in anew and opens the file from *from (the bytes received) on;
    // reading_ is then the new file. On a server that does not continue
    // files it comes whole instead, and *from becomes 0. False when the
    // tries are used up or the user stopped.
    bool ResumeAfterCut(const std::string& fullPath, std::int64_t* from, ResumeTries& tries);
    void CloseConnection();
    void Pump();
    void LogServerReply();
    // While a read waits: pumps, and on a stop closes the file, which wakes the read.
    static void OnReadWait(void* self);
    void CloseReading();

    CVELTTransferOwner* owner_;
    UpdateServerSettings settings_;
    bool settingsGiven_ = false;
    HINTERNET session_ = nullptr;
    HINTERNET connection_ = nullptr;
    DWORD loginError_ = ERROR_SUCCESS;
    bool clearLoginTold_ = false;  // a login without TLS was logged in this run
    HINTERNET reading_ = nullptr;  // the server file RetrieveFile reads
    bool stoppedWhileWaiting_ = false;
    bool resumed_ = false;
    size_t server_ = 0;  // 0: the update server; 1 on: the mirrors
    // On a fast line a block takes well under a microsecond: the interface
    // is pumped every few hundred microseconds there, after every block on
    // a slow one.
    velt::ClockStride pumpStride_{std::chrono::microseconds(250), std::chrono::milliseconds(1)};
};
