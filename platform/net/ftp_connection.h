// An FTP connection handle: one login, reused by every later operation of
// the connection, and the connection's current directory.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/curl_transfer.h"
#include "platform/net/ftp_listing.h"
#include "platform/net/inet_handle.h"
#include "platform/net/net_settings.h"

namespace velt::net {

struct FtpLogin {
    std::string host;
    WORD port = 21;
    std::string user;      // Windows-1252, as the caller gave it
    std::string password;  // never logged
    bool passive = false;
    bool requireTls = false;  // no login unless the server completes AUTH TLS
};

class FtpConnection : public InetHandle {
public:
    // Connects and logs in; null with *error set when that fails. watch,
    // when given, learns the login's pool before the login starts, so that
    // its owner can cancel it.
    static std::shared_ptr<FtpConnection> Open(
        const SessionSettings& settings, const FtpLogin& login, DWORD* error,
        const std::function<void(const std::shared_ptr<CurlPool>&)>& watch = {});
    DWORD HandleType() const override { return INTERNET_HANDLE_TYPE_CONNECT_FTP; }
    void OnClose() override { pool_->CancelAll(); }

    // Paths are Windows-1252 and relative to the current directory unless
    // they start with "/".
    bool SetCurrentDirectory(const std::string& directory, DWORD* error);
    std::string CurrentDirectory() const;
    // The entries of pattern's directory that match its last part.
    bool Find(const std::string& pattern, std::vector<ListingEntry>* matches, DWORD* error);
    // Starts the download and waits for the server to accept it; from the
    // restart offset when one was set (REST), which it uses up.
    std::unique_ptr<Transfer> OpenFile(const std::string& path, bool ascii, DWORD* error);
    void SetRestartOffset(std::int64_t offset) { restart_ = offset; }
    // The server's modification time of the file (MDTM), in seconds since
    // 1970 (UTC); false when the server gives none.
    bool FileTime(const std::string& path, std::int64_t* seconds, DWORD* error);
    // Commands without data ("DELE /x"), in the server encoding, with paths
    // from AbsolutePath.
    bool RunCommands(const std::vector<std::string>& commands, DWORD* error);
    std::string AbsolutePath(const std::string& path) const;  // server encoding

    // One search or file at a time, as on WinINet.
    bool Claim() { return !busy_.exchange(true); }
    void Release() { busy_.store(false); }

    CurlPool& Pool() { return *pool_; }
    // The login went over TLS.
    bool Secure() const { return secure_; }

private:
    FtpConnection(const SessionSettings& settings, const FtpLogin& login);
    std::unique_ptr<Transfer> NewTransfer(const std::string& url, Transfer::Mode mode);

    SessionSettings settings_;
    FtpLogin login_;
    std::string origin_;
    std::string userUtf8_, passwordUtf8_;
    std::string cwd_;  // absolute, server encoding
    std::shared_ptr<CurlPool> pool_;
    std::atomic<bool> busy_{false};
    bool secure_ = false;
    std::int64_t restart_ = 0;
};

}  // namespace velt::net
