// The FTP side of the download benchmarks: a large file served on loopback
// by vsftpd where it can run (pyftpdlib otherwise), and the updater's
// settings pointed at it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/wintypes.h"
#include "tests/servers/servers.h"
#include "update/transfer_owner.h"

namespace velt::bench {

class DownloadServer {
public:
    // Serves root; false when neither server starts.
    bool Start(const std::string& root);
    void Stop();

    int port = 0;
    std::string name, user, password;

private:
    std::unique_ptr<velt::test::VsftpdServer> vsftpd_;
    std::unique_ptr<velt::test::FtpServer> pyftpd_;
};

// An owner of the session's transfers that shows nothing.
class QuietTransferOwner : public CVELTTransferOwner {
public:
    void ShowStatus(const std::string&) override {}
    void TransferStarted() override {}
    void TransferProgress(DWORD) override {}
    void TransferEnded() override {}
    HWND OwnerWindow() const override { return nullptr; }
};

// A file of size bytes with a pattern that does not compress to nothing.
bool WritePatternFile(const std::string& hostPath, std::uint64_t size);

// Writes one value of the updater's settings key.
void SetUpdateSetting(const char* name, const std::string& value);
void SetUpdateSetting(const char* name, DWORD value);

// Downloads ftp://127.0.0.1:port/serverPath to hostPath with the curl
// program (active mode unless passive); false when curl fails.
bool CurlDownload(const DownloadServer& server, const std::string& serverPath, const std::string& hostPath,
                  bool passive);

// Host 127.0.0.1, the server's port, user and password.
void PointUpdateSettingsAt(const DownloadServer& server);

}  // namespace velt::bench
