// The HTTP services and InternetOpenUrlA against the test ad server.
#include "tests/platform/net/net_test_support.h"

namespace velt::test {
namespace {

class HttpTest : public NetTest {
protected:
    void Serve(const std::string& script = "", const Certificate* cert = nullptr) {
        HttpServerOptions o;
        o.root = root_;
        o.script = script;
        if (cert) {
            o.certFile = cert->certFile;
            o.keyFile = cert->keyFile;
        }
        server_ = std::make_unique<HttpServer>(o);
        ASSERT_TRUE(server_->Start()) << server_->Error();
    }
    std::string Url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(server_->Port()) + path;
    }
    void TearDown() override {
        unsetenv("VELTPAT_CA_FILE");
        NetTest::TearDown();
    }
    std::unique_ptr<HttpServer> server_;
};

DWORD StatusOf(HINTERNET request) {
    DWORD status = 0, length = sizeof status;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr)) return 0;
    return status;
}

TEST_F(HttpTest, OpenUrlReadsTheWholeResource) {
    Put("AdBanner.adl", Pattern(8192));
    Serve();
    HINTERNET f = InternetOpenUrlA(session_, Url("/AdBanner.adl").c_str(), nullptr, 0, INTERNET_FLAG_NO_CACHE_WRITE, 1);
    ASSERT_NE(f, nullptr) << GetLastError();
    DWORD type = 0, length = sizeof type;
    ASSERT_TRUE(InternetQueryOptionA(f, INTERNET_OPTION_HANDLE_TYPE, &type, &length));
    EXPECT_EQ(type, INTERNET_HANDLE_TYPE_HTTP_REQUEST);
    EXPECT_EQ(StatusOf(f), 200u);
    // 8192 bytes in 4096-byte pulls: 4096, 4096, then 0.
    std::vector<DWORD> blocks;
    std::string got, buf(4096, '\0');
    for (DWORD n = 1; n;) {
        ASSERT_TRUE(InternetReadFile(f, buf.data(), 4096, &n));
        blocks.push_back(n);
        got.append(buf.data(), n);
    }
    EXPECT_EQ(blocks, (std::vector<DWORD>{4096, 4096, 0}));
    EXPECT_EQ(got, Pattern(8192));
    InternetCloseHandle(f);
}

TEST_F(HttpTest, RequestAsTheBannerSendsIt) {
    Put("ads/pic.jpg", "JPEGDATA");
    Serve();
    HINTERNET c = InternetConnectA(session_, "127.0.0.1", static_cast<INTERNET_PORT>(server_->Port()), "ftp",
                                   "anon@example.com", INTERNET_SERVICE_HTTP, 0, 1);
    ASSERT_NE(c, nullptr);
    // The banner joins path and file with a backslash and always adds "?".
    HINTERNET r = HttpOpenRequestA(c, "GET", "/ads\\pic.jpg?", "HTTP/1.0", nullptr, nullptr,
                                   INTERNET_FLAG_EXISTING_CONNECT, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0)) << GetLastError();
    EXPECT_EQ(StatusOf(r), 200u);
    DWORD available = 0;
    EXPECT_TRUE(InternetQueryDataAvailable(r, &available, 0, 0));
    EXPECT_GT(available, 0u);
    std::string got;
    EXPECT_TRUE(ReadAll(r, 4096, &got));
    EXPECT_EQ(got, "JPEGDATA");
    InternetCloseHandle(c);
    auto log = server_->LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(R"("path": "/ads/pic.jpg?")"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(R"("version": "HTTP/1.0")"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(R"("User-Agent": "VELT Patch")"), std::string::npos) << log[0];
    // The credentials go only to a server that asks for them.
    EXPECT_EQ(log[0].find("Authorization"), std::string::npos) << log[0];
}

TEST_F(HttpTest, ServerAnswersAreReportedNotHidden) {
    Put("new.adl", "NEW");
    Serve(R"({"status": {"/missing.jpg": 404}, "redirect": {"/old.adl": "/new.adl"}})");
    struct Case {
        const char* path;
        DWORD status;
        const char* body;
    } cases[] = {
        {"/missing.jpg", 404, "status 404\n"},  // WinINet sends it, the caller checks the status
        {"/old.adl", 200, "NEW"},               // redirects are followed
    };
    for (const auto& k : cases) {
        HINTERNET f = InternetOpenUrlA(session_, Url(k.path).c_str(), nullptr, 0, 0, 0);
        ASSERT_NE(f, nullptr) << k.path << " " << GetLastError();
        EXPECT_EQ(StatusOf(f), k.status) << k.path;
        std::string got;
        EXPECT_TRUE(ReadAll(f, 4096, &got));
        EXPECT_EQ(got, k.body) << k.path;
        InternetCloseHandle(f);
    }
}

TEST_F(HttpTest, FailuresOfOpenUrl) {
    Serve();
    const int port = server_->Port();
    server_->Stop();
    struct Case {
        std::string url;
        DWORD error;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(port) + "/x", ERROR_INTERNET_CANNOT_CONNECT},
        {"mailto://someone", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"file:///etc/passwd", ERROR_INTERNET_UNRECOGNIZED_SCHEME},  // local files are not the network's
        {"no scheme at all", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"http://", ERROR_INTERNET_INVALID_URL},
        {"", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& k : cases) {
        SetLastError(kSentinel);
        EXPECT_EQ(InternetOpenUrlA(session_, k.url.c_str(), nullptr, 0, 0, 0), nullptr) << k.url;
        EXPECT_EQ(GetLastError(), k.error) << k.url;
    }
}

TEST_F(HttpTest, HttpsChecksTheCertificate) {
    Certificate cert;
    ASSERT_TRUE(MakeCertificate(dir_, true, &cert));
    Put("a.txt", "secure");
    Serve("", &cert);
    SetLastError(kSentinel);
    EXPECT_EQ(InternetOpenUrlA(session_, Url("/a.txt", "https").c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA);
    setenv("VELTPAT_CA_FILE", cert.certFile.c_str(), 1);
    HINTERNET f = InternetOpenUrlA(session_, Url("/a.txt", "https").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(f, nullptr) << GetLastError();
    std::string got;
    EXPECT_TRUE(ReadAll(f, 4096, &got));
    EXPECT_EQ(got, "secure");
    InternetCloseHandle(f);
}

TEST_F(HttpTest, FtpAddress) {
    Put("dir/file.bin", Pattern(10000));
    FtpServer ftp(ServedFrom(root_));
    ASSERT_TRUE(ftp.Start());
    const std::string url = "ftp://update:moonpetal@127.0.0.1:" + std::to_string(ftp.Port()) + "/dir/file.bin";
    HINTERNET f = InternetOpenUrlA(session_, url.c_str(), nullptr, 0, INTERNET_FLAG_PASSIVE, 0);
    ASSERT_NE(f, nullptr) << GetLastError() << " " << LastResponse();
    DWORD type = 0, length = sizeof type;
    ASSERT_TRUE(InternetQueryOptionA(f, INTERNET_OPTION_HANDLE_TYPE, &type, &length));
    EXPECT_EQ(type, INTERNET_HANDLE_TYPE_FTP_FILE);
    std::string got;
    EXPECT_TRUE(ReadAll(f, 4096, &got));
    EXPECT_EQ(got, Pattern(10000));
    InternetCloseHandle(f);
    const std::string missing = "ftp://update:moonpetal@127.0.0.1:" + std::to_string(ftp.Port()) + "/dir/none.bin";
    SetLastError(kSentinel);
    EXPECT_EQ(InternetOpenUrlA(session_, missing.c_str(), nullptr, 0, INTERNET_FLAG_PASSIVE, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
}

TEST_F(HttpTest, SlowServerIsWaitedFor) {
    Put("slow.adl", "late");
    Serve(R"({"delays": {"/slow.adl": 1.0}})");
    HINTERNET f = InternetOpenUrlA(session_, Url("/slow.adl").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(f, nullptr) << GetLastError();
    std::string got;
    EXPECT_TRUE(ReadAll(f, 4096, &got));
    EXPECT_EQ(got, "late");
    InternetCloseHandle(f);
}

}  // namespace
}  // namespace velt::test
