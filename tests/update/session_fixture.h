// Shared pieces of the update session tests: an owner that records what the
// session tells it, real servers with a served directory, the settings in
// the registry, and the diagnostic log on drive C:.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"
#include "tests/servers/servers.h"
#include "update/transfer_owner.h"

namespace velt::test {

// Records every call as a line: "status TEXT", "started", "progress N", "ended".
class RecordingOwner : public CVELTTransferOwner {
public:
    void ShowStatus(const std::string& text) override { events.push_back("status " + text); }
    void TransferStarted() override { events.push_back("started"); }
    void TransferProgress(DWORD received) override {
        events.push_back("progress " + std::to_string(received));
        progress.push_back(received);
        if (cancelAt && received >= cancelAt) Cancelled = true;
        if (onProgress) onProgress(received);
    }
    void TransferEnded() override { events.push_back("ended"); }
    HWND OwnerWindow() const override { return nullptr; }

    size_t Count(const std::string& event) const;
    std::vector<std::string> Statuses() const;

    std::vector<std::string> events;
    std::vector<DWORD> progress;
    DWORD cancelAt = 0;  // sets Cancelled at the first progress call at or beyond it
    std::function<void(DWORD)> onProgress;  // runs at every progress call
};

enum class ServerKind { Pyftpdlib, Vsftpd };
std::string ServerKindName(ServerKind kind);

// Writes one value of the update settings key.
void SetSetting(const char* name, const std::string& value);
void SetSetting(const char* name, DWORD value);
// "UpdateMirrors", a REG_MULTI_SZ: items each ended by a NUL, then one more.
void SetMirrors(const std::string& multiSz);

// Unpacks a delta archive into dir and spoils the patch of `file` there (16
// bytes in its middle): packed and signed again, a broken patch inside.
void SpoilDeltaPatch(const std::string& deltaArchive, const std::string& dir, const std::string& file);

// Bytes of every value, so that a text-mode transfer or a short copy shows.
std::string Pattern(size_t size);

class SessionTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file below the served directory ("private/update/GAME/X.EXE").
    void Put(const std::string& relative, const std::string& bytes);
    // Starts the server and points the settings at it. For pyftpdlib the
    // script is its JSON; vsftpd takes none and is logged into anonymously.
    // bytesPerSecond above 0 limits the downloads of either.
    // False when the server did not start (see SERVE_OR_SKIP).
    bool Serve(ServerKind kind, const std::string& script = "", long bytesPerSecond = 0);
    void ServeTls(const Certificate& cert, const std::string& script = "");

    // The diagnostic log's lines so far, without their CR LF.
    std::vector<std::string> LogLines() const;
    bool LogHas(const std::string& line) const;
    // Lines of the log from the first one that starts with `from`.
    std::vector<std::string> LogFrom(const std::string& from) const;

    std::string dir_;   // host directory of this test's servers
    std::string root_;  // served as "/"
    std::unique_ptr<FtpServer> ftp_;
    std::unique_ptr<VsftpdServer> vsftpd_;
    RecordingOwner owner_;
    std::vector<std::string> boxes_;  // "caption|text" of every message box
};

}  // namespace velt::test

// Starts the server of a test, or skips the test where vsftpd cannot run.
#define SERVE_OR_SKIP(kind, ...)                                                                    \
    do {                                                                                            \
        if ((kind) == ::velt::test::ServerKind::Vsftpd && !::velt::test::VsftpdServer::Unavailable().empty()) \
            GTEST_SKIP() << ::velt::test::VsftpdServer::Unavailable();                              \
        ASSERT_TRUE(Serve((kind)__VA_OPT__(, ) __VA_ARGS__));                                       \
    } while (0)
