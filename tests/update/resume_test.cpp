// Cut downloads continue where they stand: a dropped data or control
// connection is resumed with REST from the bytes written; a server without
// REST sends the file again from its start.
#include <chrono>
#include <filesystem>

#include "platform/files/files.h"
#include "tests/support/temp_root.h"
#include "tests/update/session_fixture.h"
#include "update/internet_hook.h"

namespace velt::test {
namespace {

// The number after `"key": ` in a JSON log line, or -1.
long long JsonNumber(const std::string& line, const std::string& key) {
    const std::string field = "\"" + key + "\": ";
    const size_t at = line.find(field);
    if (at == std::string::npos) return -1;
    size_t pos = at + field.size();
    if (pos < line.size() && line[pos] == '"') ++pos;  // a command's argument is text
    return std::atoll(line.c_str() + pos);
}

class Resume : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(CreateDirectoryA("C:\\DL", nullptr));
    }
    std::vector<long long> Values(const std::string& marker, const std::string& key) const {
        std::vector<long long> out;
        for (const auto& line : ftp_->LogLines())
            if (line.find(marker) != std::string::npos) out.push_back(JsonNumber(line, key));
        return out;
    }
};

// A cut at 90 %: the rest comes with REST, about a tenth of the file more.
// A server that refuses REST sends the whole file again, which is written
// from its start, and the log says why.
TEST_F(Resume, CutNearTheEndContinuesWithRestAndFetchesOnlyTheRest) {
    constexpr size_t kSize = 400000;
    constexpr long long kCut = 360000;
    const std::string data = Pattern(kSize);
    struct Case {
        const char* mode;
        const char* name;
        bool refuseRest;
    } cases[] = {{"data", "1005DATA.EXE", false}, {"control", "1005CTRL.EXE", false}, {"data", "1005NORS.EXE", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Put(std::string("private/update/GAME/") + k.name, data);
        owner_.events.clear();
        owner_.progress.clear();
        ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, std::string(R"({"cut_once": true, "cut": {")") + k.name + "\": " +
                                                     std::to_string(kCut) + R"(}, "cut_mode": ")" + k.mode +
                                                     R"(", "refuse_rest": )" + (k.refuseRest ? "true}" : "false}")));
        SetSetting("PassiveFtp", 1u);
        CVELTInternetHook hook(&owner_);
        ASSERT_TRUE(hook.OpenSession());
        const std::string local = std::string("C:\\DL\\") + k.name;
        const std::string served = std::string("/private/update/GAME/") + k.name;
        ASSERT_TRUE(hook.RetrieveFile(std::string("/GAME/") + k.name, local, kSize));
        EXPECT_TRUE(ReadHostFile(HostC(std::string("DL/") + k.name)) == data);
        // One transfer for the page: started and ended once, the progress
        // going on from the cut, or once from 0 when the file comes again.
        EXPECT_EQ(owner_.Count("started"), 1u);
        EXPECT_EQ(owner_.Count("ended"), 1u);
        ASSERT_FALSE(owner_.progress.empty());
        EXPECT_EQ(owner_.progress.back(), kSize);
        size_t restarts = 0;
        for (size_t i = 1; i < owner_.progress.size(); ++i) restarts += owner_.progress[i] < owner_.progress[i - 1];
        EXPECT_EQ(restarts, k.refuseRest ? 1u : 0u);
        // The server was asked once more, from the bytes written.
        const auto rest = Values(R"("cmd": "REST")", "arg");
        ASSERT_EQ(rest.size(), 1u) << testing::PrintToString(ftp_->LogLines());
        EXPECT_GT(rest[0], static_cast<long long>(kSize / 2));
        EXPECT_LE(rest[0], kCut);
        const auto sent = Values(R"("event": "sent")", "bytes");
        ASSERT_EQ(sent.size(), 2u) << testing::PrintToString(ftp_->LogLines());
        EXPECT_EQ(sent[1], static_cast<long long>(kSize) - (k.refuseRest ? 0 : rest[0]));
        EXPECT_TRUE(LogHas("Transfer cut after " + std::to_string(rest[0]) +
                           " bytes: resuming from there (try 1 of 3)"));
        EXPECT_EQ(LogHas("The server does not continue " + served + ": fetching it whole"), k.refuseRest);
        EXPECT_FALSE(hook.HasConnection());
    }
}

// vsftpd going down in the middle of a download (its session processes
// killed): the next login continues with REST, and vsftpd's log shows that
// it sent only the rest.
TEST_F(Resume, DroppedVsftpdSessionContinuesWithRest) {
    if (!VsftpdServer::Unavailable().empty()) GTEST_SKIP() << VsftpdServer::Unavailable();
    constexpr size_t kSize = 1000000;
    const std::string data = Pattern(kSize);
    Put("private/update/GAME/1005ABCD.EXE", data);
    // Slow enough that most of the file is still on vsftpd's side at the cut.
    ASSERT_TRUE(Serve(ServerKind::Vsftpd, "", 500000));
    SetSetting("PassiveFtp", 1u);
    int dropped = 0;
    owner_.onProgress = [&](DWORD received) {
        if (!dropped && received >= kSize * 4 / 10) dropped = vsftpd_->DropSessions();
    };
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    ASSERT_TRUE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE", kSize));
    EXPECT_GT(dropped, 0);
    EXPECT_TRUE(ReadHostFile(HostC("DL/1005ABCD.EXE")) == data);
    EXPECT_EQ(owner_.Count("started"), 1u);
    EXPECT_EQ(owner_.progress.back(), kSize);
    ASSERT_TRUE(vsftpd_->WaitForLog("OK DOWNLOAD"));
    std::vector<long long> rest, sent;
    for (const auto& line : vsftpd_->LogLines()) {
        if (const size_t at = line.find(R"(", "REST )"); at != std::string::npos) rest.push_back(std::atoll(line.c_str() + at + 9));
        if (const size_t at = line.find("1005ABCD.EXE\", "); at != std::string::npos && line.find("OK DOWNLOAD") != std::string::npos)
            sent.push_back(std::atoll(line.c_str() + at + 15));
    }
    // libcurl probes a file's time with "REST 0"; the one that counts is above.
    std::erase(rest, 0);
    ASSERT_EQ(rest.size(), 1u) << testing::PrintToString(vsftpd_->LogLines());
    EXPECT_GE(rest[0], static_cast<long long>(kSize * 4 / 10));
    EXPECT_LT(rest[0], static_cast<long long>(kSize));
    // The killed session logged nothing; the continued one sent the rest.
    ASSERT_EQ(sent.size(), 1u) << testing::PrintToString(vsftpd_->LogLines());
    EXPECT_EQ(sent[0], static_cast<long long>(kSize) - rest[0]);
    EXPECT_TRUE(LogHas("Transfer cut after " + std::to_string(rest[0]) + " bytes: resuming from there (try 1 of 3)"));
}

// A server without REST that cuts every try: each later try fetches the
// whole file without asking for REST again, and the tries end as usual.
TEST_F(Resume, ServerWithoutRestIsNotAskedAgain) {
    constexpr size_t kSize = 100000;
    Put("private/update/GAME/1005ABCD.EXE", Pattern(kSize));
    // Slow and passive, so that each cut comes after the data before it.
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, R"({"cut": {"1005ABCD.EXE": 60000}, "refuse_rest": true})", 200000));
    SetSetting("PassiveFtp", 1u);
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    EXPECT_FALSE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE", kSize));
    EXPECT_EQ(Values(R"("cmd": "REST")", "arg").size(), 1u) << testing::PrintToString(ftp_->LogLines());
    // The server logs a command before it answers it; RETR is answered before any data.
    EXPECT_EQ(Values(R"("cmd": "RETR")", "tls").size(), 1u + CVELTInternetHook::kResumeTries);
    for (const char* line : {"Transfer cut after 60000 bytes: resuming from there (try 1 of 3)",
                             "Transfer cut after 60000 bytes: fetching it whole again (try 2 of 3)",
                             "Transfer cut after 60000 bytes: fetching it whole again (try 3 of 3)"})
        EXPECT_TRUE(LogHas(line)) << line << "\n" << testing::PrintToString(LogLines());
    EXPECT_FALSE(hook.HasConnection());
}

}  // namespace
}  // namespace velt::test
