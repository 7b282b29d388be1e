// The handle model: kinds, closing parents, bad handles, and vsftpd as a
// real server.
#include <functional>

#include "tests/platform/net/net_test_support.h"

namespace velt::test {
namespace {

class HandlesTest : public NetTest {};

DWORD HandleType(HINTERNET h) {
    DWORD type = 0, length = sizeof type;
    if (!InternetQueryOptionA(h, INTERNET_OPTION_HANDLE_TYPE, &type, &length)) return 0;
    EXPECT_EQ(length, sizeof(DWORD));
    return type;
}

TEST_F(HandlesTest, KindsOfHandles) {
    Put("d/F.TXT", "x");
    FtpServer server(ServedFrom(root_));
    ASSERT_TRUE(server.Start());
    HINTERNET ftp = InternetConnectA(session_, "127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), "update",
                                     "moonpetal", INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    ASSERT_NE(ftp, nullptr);
    WIN32_FIND_DATAA fd{};
    HINTERNET find = FtpFindFirstFileA(ftp, "/d/*", &fd, 0, 0);
    ASSERT_NE(find, nullptr);
    // Connecting over HTTP sends nothing yet, so no server is needed.
    HINTERNET http = InternetConnectA(session_, "127.0.0.1", 9, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(http, nullptr);
    HINTERNET request = HttpOpenRequestA(http, "GET", "/x", "HTTP/1.0", nullptr, nullptr, 0, 0);
    ASSERT_NE(request, nullptr);

    EXPECT_EQ(HandleType(session_), INTERNET_HANDLE_TYPE_INTERNET);
    EXPECT_EQ(HandleType(ftp), INTERNET_HANDLE_TYPE_CONNECT_FTP);
    EXPECT_EQ(HandleType(find), INTERNET_HANDLE_TYPE_FTP_FIND);
    EXPECT_EQ(HandleType(http), INTERNET_HANDLE_TYPE_CONNECT_HTTP);
    EXPECT_EQ(HandleType(request), INTERNET_HANDLE_TYPE_HTTP_REQUEST);
    InternetCloseHandle(find);
    HINTERNET file = FtpOpenFileA(ftp, "/d/F.TXT", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(HandleType(file), INTERNET_HANDLE_TYPE_FTP_FILE);

    DWORD type = 0, length = 2;
    SetLastError(kSentinel);
    EXPECT_FALSE(InternetQueryOptionA(file, INTERNET_OPTION_HANDLE_TYPE, &type, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, sizeof(DWORD));

    // A request that was not sent has nothing to read.
    char buf[16];
    DWORD n = 0;
    SetLastError(kSentinel);
    EXPECT_FALSE(InternetReadFile(request, buf, sizeof buf, &n));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // Handles of the wrong kind.
    SetLastError(kSentinel);
    EXPECT_EQ(FtpFindFirstFileA(http, "*", &fd, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    SetLastError(kSentinel);
    EXPECT_FALSE(InternetReadFile(ftp, buf, sizeof buf, &n));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);

    // Closing the session closes everything under it.
    EXPECT_TRUE(InternetCloseHandle(session_));
    for (HINTERNET h : {ftp, file, http, request, session_}) {
        SetLastError(kSentinel);
        EXPECT_FALSE(InternetCloseHandle(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    session_ = nullptr;
}

TEST_F(HandlesTest, BadHandlesAndArguments) {
    HINTERNET bogus = reinterpret_cast<HINTERNET>(0x1234);
    char buf[8];
    DWORD n = 0, type = 0, length = sizeof type;
    HINTERNET s = session_;
    struct Case {
        const char* call;
        std::function<bool()> fails;
        DWORD error;
    } cases[] = {
        {"InternetConnectA", [&] { return !InternetConnectA(bogus, "h", 0, 0, 0, INTERNET_SERVICE_FTP, 0, 0); },
         ERROR_INVALID_HANDLE},
        {"InternetReadFile", [&] { return !InternetReadFile(bogus, buf, sizeof buf, &n); }, ERROR_INVALID_HANDLE},
        {"InternetCloseHandle(null)", [&] { return !InternetCloseHandle(nullptr); }, ERROR_INVALID_HANDLE},
        {"QueryOption(null)", [&] { return !InternetQueryOptionA(nullptr, INTERNET_OPTION_HANDLE_TYPE, &type, &length); },
         ERROR_INTERNET_INCORRECT_HANDLE_TYPE},
        {"QueryOption(unknown)", [&] { return !InternetQueryOptionA(s, 9999, &type, &length); },
         ERROR_INTERNET_INVALID_OPTION},
        {"InternetConnectA(no server)", [&] { return !InternetConnectA(s, "", 0, 0, 0, INTERNET_SERVICE_FTP, 0, 0); },
         ERROR_INVALID_PARAMETER},
        {"InternetConnectA(bad name)", [&] { return !InternetConnectA(s, "a/b", 0, 0, 0, INTERNET_SERVICE_FTP, 0, 0); },
         ERROR_INTERNET_NAME_NOT_RESOLVED},
        {"InternetConnectA(gopher)", [&] { return !InternetConnectA(s, "h", 0, 0, 0, INTERNET_SERVICE_GOPHER, 0, 0); },
         ERROR_INVALID_PARAMETER},
        {"InternetOpenA(bad type)", [&] { return !InternetOpenA("a", 77, nullptr, nullptr, 0); }, ERROR_INVALID_PARAMETER},
        {"FtpGetFileA", [&] { return !FtpGetFileA(bogus, "a", "b", FALSE, 0, 0, 0); }, ERROR_CALL_NOT_IMPLEMENTED},
        {"FtpOpenFileA(bogus)", [&] { return !FtpOpenFileA(bogus, "a", GENERIC_READ, 0, 0); }, ERROR_INVALID_HANDLE},
        {"HttpSendRequestA(session)", [&] { return !HttpSendRequestA(s, nullptr, 0, nullptr, 0); },
         ERROR_INTERNET_INCORRECT_HANDLE_TYPE},
    };
    for (const auto& k : cases) {
        SetLastError(kSentinel);
        EXPECT_TRUE(k.fails()) << k.call;
        EXPECT_EQ(GetLastError(), k.error) << k.call;
    }
}

TEST_F(HandlesTest, LastResponseNeedsRoom) {
    FtpServer server(ServedFrom(root_));
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(InternetConnectA(session_, "127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), "update", "bad",
                               INTERNET_SERVICE_FTP, 0, 0),
              nullptr);
    const std::string reply = "530 Authentication failed.";
    DWORD code = 0, length = 4;
    char small[4];
    SetLastError(kSentinel);
    EXPECT_FALSE(InternetGetLastResponseInfoA(&code, small, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, reply.size() + 1);
    std::string text(length, '\0');
    EXPECT_TRUE(InternetGetLastResponseInfoA(&code, text.data(), &length));
    EXPECT_EQ(length, reply.size());
    EXPECT_EQ(text.c_str(), reply);
    EXPECT_EQ(code, 530u);
}

TEST_F(HandlesTest, RealVsftpdServer) {
    const std::string why = VsftpdServer::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    Put("pub/1005ABCD.EXE", Pattern(7000));
    Put("pub/README.TXT", "read me");
    VsftpdServer server(root_);
    ASSERT_TRUE(server.Start()) << server.Error();
    for (DWORD flags : {DWORD{INTERNET_FLAG_PASSIVE}, DWORD{0}}) {
        SCOPED_TRACE(flags ? "passive" : "active");
        // No user name: an anonymous login.
        HINTERNET c = InternetConnectA(session_, "127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), nullptr,
                                       nullptr, INTERNET_SERVICE_FTP, flags, 0);
        ASSERT_NE(c, nullptr) << GetLastError() << " " << LastResponse();
        WIN32_FIND_DATAA fd{};
        HINTERNET find = FtpFindFirstFileA(c, "/pub/1005????.EXE", &fd, INTERNET_FLAG_RAW_DATA, 0);
        ASSERT_NE(find, nullptr) << GetLastError();
        EXPECT_STREQ(fd.cFileName, "1005ABCD.EXE");
        EXPECT_EQ(fd.nFileSizeLow, 7000u);
        InternetCloseHandle(find);
        EXPECT_FALSE(FtpSetCurrentDirectoryA(c, "/nothere"));
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
        EXPECT_TRUE(FtpSetCurrentDirectoryA(c, "/pub"));
        HINTERNET f = FtpOpenFileA(c, "1005ABCD.EXE", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
        ASSERT_NE(f, nullptr) << GetLastError();
        std::string got;
        EXPECT_TRUE(ReadAll(f, 512, &got));
        EXPECT_EQ(got, Pattern(7000));
        InternetCloseHandle(f);
        SetLastError(kSentinel);
        EXPECT_EQ(FtpOpenFileA(c, "MISSING.EXE", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
        EXPECT_EQ(LastResponse().substr(0, 4), "550 ");
        InternetCloseHandle(c);
    }
}

}  // namespace
}  // namespace velt::test
