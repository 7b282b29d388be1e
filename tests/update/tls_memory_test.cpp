// A server that completed TLS with the utility is held to it: when it (or
// someone on the way) later answers AUTH TLS with 500, the login ends before
// the password goes out. Servers that never spoke TLS still work.
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"
#include "tests/update/session_fixture.h"
#include "update/internet_hook.h"
#include "update/tls_hosts.h"

namespace velt::test {
namespace {

constexpr const char* kStrippedBox =
    "VELTPat|Der Server 127.0.0.1 hat die verschlüsselte Verbindung (TLS) abgelehnt, die er früher angeboten "
    "hat.\nIhr Kennwort wurde nicht gesendet. Bitte versuchen Sie es später noch einmal.";

DWORD RememberedValue(const char* host) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\VELTPatch\\TlsHosts", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return 0;
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExA(key, host, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        value = 0;
    RegCloseKey(key);
    return value;
}

class TlsMemory : public SessionTest {
protected:
    void TearDown() override {
        unsetenv("VELTPAT_CA_FILE");
        SessionTest::TearDown();
    }
    bool Login() {
        CVELTInternetHook hook(&owner_);
        return hook.OpenSession();
    }
    int ClearUsers() const {
        int n = 0;
        for (const auto& line : ftp_->LogLines()) n += line.find(R"("cmd": "USER", "arg": "update", "tls": false)") != std::string::npos;
        return n;
    }
};

TEST_F(TlsMemory, ServerThatSpokeTlsOnceIsHeldToIt) {
    Certificate good;
    ASSERT_TRUE(MakeCertificate(dir_, true, &good));
    SetSetting("PassiveFtp", 1u);
    ServeTls(good, R"({"tls_auths": 1})");
    setenv("VELTPAT_CA_FILE", good.certFile.c_str(), 1);
    EXPECT_FALSE(HostSpokeTls("127.0.0.1"));

    // The first login goes over TLS, and the host is remembered.
    ASSERT_TRUE(Login());
    EXPECT_TRUE(ftp_->LogContains(R"("cmd": "USER", "arg": "update", "tls": true)"));
    EXPECT_EQ(RememberedValue("127.0.0.1"), 1u);
    EXPECT_TRUE(boxes_.empty());

    // Now AUTH TLS is refused: no login, no password, a message that says why.
    EXPECT_FALSE(Login());
    EXPECT_EQ(boxes_, std::vector<std::string>{kStrippedBox});
    EXPECT_EQ(ClearUsers(), 0);
    EXPECT_FALSE(ftp_->LogContains(R"("cmd": "PASS", "arg": "******", "tls": false)"));
    EXPECT_TRUE(LogHas("127.0.0.1 spoke TLS before and did not complete AUTH TLS now, nothing was sent"));

    // The same server under a name that never spoke TLS: the default still
    // logs in without it, and says so.
    SetSetting("UpdateServer", "localhost");
    boxes_.clear();
    EXPECT_TRUE(Login());
    EXPECT_EQ(ClearUsers(), 1);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(LogHas("The server refused AUTH TLS: logged in without encryption"));
    EXPECT_FALSE(HostSpokeTls("localhost"));
    EXPECT_TRUE(HostSpokeTls("127.0.0.1"));
}

}  // namespace
}  // namespace velt::test
