// FTP over TLS: used when the server offers it, with the certificate checked.
#include "tests/platform/net/net_test_support.h"

namespace velt::test {
namespace {

// Fixture for the tests below. SetUp makes two certificates: good_, which fits the loopback
// address that Connect uses, and wrongName_, which does not. Connect asks server_ for its port, so
// a server must have been started before it is called.
class FtpTlsTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        ASSERT_TRUE(MakeCertificate(dir_, true, &good_));
        ASSERT_TRUE(MakeCertificate(dir_, false, &wrongName_));
        Put("pub/F.BIN", Pattern(3000));
    }
    void TearDown() override {
        // The variable belongs to the whole process; left set, it would lend its trust to the next
        // test.
        unsetenv("VELTPAT_CA_FILE");
        NetTest::TearDown();
    }
    // Starts a server that offers TLS with the given certificate. An earlier server_ is replaced
    // by the assignment, and on false the callers print the server's own error text.
    bool Serve(const Certificate& cert) {
        FtpServerOptions o;
        o.root = root_;
        o.certFile = cert.certFile;
        o.keyFile = cert.keyFile;
        server_ = std::make_unique<FtpServer>(o);
        return server_->Start();
    }
    HINTERNET Connect(DWORD flags) {
        return InternetConnectA(session_, "127.0.0.1", static_cast<INTERNET_PORT>(server_->Port()), "update",
                                "moonpetal", INTERNET_SERVICE_FTP, flags, 0);
    }
    Certificate good_, wrongName_;
    std::unique_ptr<FtpServer> server_;
};

TEST_F(FtpTlsTest, OfferedTlsProtectsLoginAndData) {
    ASSERT_TRUE(Serve(good_)) << server_->Error();
    setenv("VELTPAT_CA_FILE", good_.certFile.c_str(), 1);
    // Passive only: pyftpdlib's protected data channel hangs in active mode.
    {
        HINTERNET c = Connect(INTERNET_FLAG_PASSIVE);
        ASSERT_NE(c, nullptr) << GetLastError() << " " << LastResponse();
        HINTERNET f = FtpOpenFileA(c, "/pub/F.BIN", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
        ASSERT_NE(f, nullptr) << GetLastError();
        std::string got;
        EXPECT_TRUE(ReadAll(f, 512, &got));
        EXPECT_EQ(got, Pattern(3000));
        InternetCloseHandle(c);
    }
    // The server's log tells what the client's result cannot: the login came after AUTH TLS, and
    // the file went over a protected data channel. The last check rules out an additional login in
    // the clear.
    EXPECT_TRUE(server_->LogContains(R"("cmd": "AUTH", "arg": "TLS")"));
    EXPECT_TRUE(server_->LogContains(R"("cmd": "USER", "arg": "update", "tls": true)"));
    EXPECT_TRUE(server_->LogContains(R"("cmd": "PROT", "arg": "P")"));
    EXPECT_TRUE(server_->LogContains(R"("event": "file_sent", "file": "F.BIN", "prot": true)"));
    EXPECT_FALSE(server_->LogContains(R"("cmd": "USER", "arg": "update", "tls": false)"));
}

TEST_F(FtpTlsTest, BadCertificateStopsBeforeTheLogin) {
    struct Case {
        const char* what;
        bool trustIt;
        bool loopbackName;
        DWORD error;
    } cases[] = {
        {"untrusted", false, true, ERROR_INTERNET_INVALID_CA},
        {"wrong name", true, false, ERROR_INTERNET_SEC_CERT_CN_INVALID},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const Certificate& cert = k.loopbackName ? good_ : wrongName_;
        ASSERT_TRUE(Serve(cert)) << server_->Error();
        // Both branches are needed: without the unset, a value left by an earlier row or by the
        // environment could make the untrusted certificate pass.
        if (k.trustIt) setenv("VELTPAT_CA_FILE", cert.certFile.c_str(), 1);
        else unsetenv("VELTPAT_CA_FILE");
        // The sentinel shows that the error read below was set by this Connect.
        SetLastError(kSentinel);
        EXPECT_EQ(Connect(INTERNET_FLAG_PASSIVE), nullptr);
        EXPECT_EQ(GetLastError(), k.error);
        // No fallback to a login in the clear.
        EXPECT_FALSE(server_->LogContains(R"("cmd": "USER")"));
        EXPECT_FALSE(server_->LogContains(R"("cmd": "PASS")"));
        server_->Stop();
    }
}

TEST_F(FtpTlsTest, ServerWithoutTlsIsSpokenToInTheClear) {
    // Built by hand because Serve fills in a certificate and key; without them the server has no
    // TLS to offer.
    FtpServerOptions o;
    o.root = root_;
    server_ = std::make_unique<FtpServer>(o);
    ASSERT_TRUE(server_->Start());
    HINTERNET c = Connect(INTERNET_FLAG_PASSIVE);
    ASSERT_NE(c, nullptr) << GetLastError();
    HINTERNET f = FtpOpenFileA(c, "/pub/F.BIN", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(f, nullptr);
    std::string got;
    EXPECT_TRUE(ReadAll(f, 512, &got));
    EXPECT_EQ(got.size(), 3000u);
    InternetCloseHandle(c);
    // The client still asks for TLS first and carries on unprotected once it is refused, so the
    // log holds AUTH as well as an unprotected transfer.
    EXPECT_TRUE(server_->LogContains(R"("cmd": "AUTH", "arg": "TLS")"));
    EXPECT_TRUE(server_->LogContains(R"("event": "file_sent", "file": "F.BIN", "prot": false)"));
}

}  // namespace
}  // namespace velt::test
