// Cut downloads continue where they stand: a dropped data or control
// connection is resumed with REST from the bytes written, and a server that
// sends every byte but never its final reply ends the download by its size.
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

TEST_F(Resume, CutNearTheEndContinuesWithRestAndFetchesOnlyTheRest) {
    constexpr size_t kSize = 400000;
    const std::string data = Pattern(kSize);
    Put("private/update/GAME/1005DATA.EXE", data);
    Put("private/update/GAME/1005CTRL.EXE", data);
    struct Case {
        const char* mode;
        const char* name;
    } cases[] = {{"data", "1005DATA.EXE"}, {"control", "1005CTRL.EXE"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        owner_.events.clear();
        owner_.progress.clear();
        ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, std::string(R"({"cut_once": true, "cut": {")") + k.name +
                                                     R"(": 360000}, "cut_mode": ")" + k.mode + "\"}"));
        SetSetting("PassiveFtp", 1u);
        CVELTInternetHook hook(&owner_);
        ASSERT_TRUE(hook.OpenSession());
        const std::string local = std::string("C:\\DL\\") + k.name;
        ASSERT_TRUE(hook.RetrieveFile(std::string("/GAME/") + k.name, local, kSize));
        EXPECT_TRUE(ReadHostFile(HostC(std::string("DL/") + k.name)) == data);
        // One transfer for the page: started and ended once, the progress
        // going on from the cut instead of starting over.
        EXPECT_EQ(owner_.Count("started"), 1u);
        EXPECT_EQ(owner_.Count("ended"), 1u);
        ASSERT_FALSE(owner_.progress.empty());
        EXPECT_EQ(owner_.progress.back(), kSize);
        for (size_t i = 1; i < owner_.progress.size(); ++i) ASSERT_GE(owner_.progress[i], owner_.progress[i - 1]);
        // The server was asked once more, from the bytes written.
        const auto rest = Values(R"("cmd": "REST")", "arg");
        ASSERT_EQ(rest.size(), 1u) << testing::PrintToString(ftp_->LogLines());
        EXPECT_GT(rest[0], static_cast<long long>(kSize / 2));
        EXPECT_LE(rest[0], 360000);
        const auto sent = Values(R"("event": "sent")", "bytes");
        ASSERT_EQ(sent.size(), 2u) << testing::PrintToString(ftp_->LogLines());
        EXPECT_EQ(sent[1], static_cast<long long>(kSize) - rest[0]);
        EXPECT_TRUE(LogHas("Transfer cut after " + std::to_string(rest[0]) +
                           " bytes: resuming from there (try 1 of 3)"));
        EXPECT_FALSE(hook.HasConnection());
    }
}

}  // namespace
}  // namespace velt::test
