// Shared pieces of the WinINet tests: files on disk for the servers, a
// session, and reading a whole handle.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/core/last_error.h"
#include "platform/net/wininet.h"
#include "tests/servers/servers.h"

namespace velt::test {

// Set before a call so that a call that forgets to set an error is caught.
constexpr DWORD kSentinel = 0xDEADBEEF;

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Bytes of every value, CR LF and NUL included, so that a text-mode
// transfer or a short copy shows.
// The update account's server over root.
inline FtpServerOptions ServedFrom(const std::string& root) {
    FtpServerOptions options;
    options.root = root;
    return options;
}

inline std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

inline std::string LastResponse() {
    char text[512] = {};
    DWORD code = 0, length = sizeof text;
    if (!InternetGetLastResponseInfoA(&code, text, &length)) return "<none>";
    return text;
}

// Reads until the end in pulls of `block`; false when a read fails.
inline bool ReadAll(HINTERNET h, DWORD block, std::string* out, DWORD* error = nullptr) {
    std::string buf(block, '\0');
    for (;;) {
        DWORD got = 0;
        if (!InternetReadFile(h, buf.data(), block, &got)) {
            if (error) *error = GetLastError();
            return false;
        }
        if (got == 0) return true;
        out->append(buf.data(), got);
    }
}

// A session and a served directory, removed after the test.
class NetTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("veltnet");
        root_ = dir_ + "/root";
        std::filesystem::create_directories(root_);
        session_ = InternetOpenA("VELT Patch", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        ASSERT_NE(session_, nullptr);
    }
    void TearDown() override {
        if (session_) InternetCloseHandle(session_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void Put(const std::string& relative, const std::string& bytes) { WriteFile(root_ + "/" + relative, bytes); }

    std::string dir_;
    std::string root_;
    HINTERNET session_ = nullptr;
};

// The entry points a caller reaches, however it binds them.
struct LoginEntries {
    PFN_InternetOpenA open;
    PFN_InternetConnectA connect;
    PFN_InternetCloseHandle close;
    PFN_InternetGetLastResponseInfoA response;
};

// A bad handle, a wrong password and the right one on a real server: the
// library's errors and reply texts reach the caller's GetLastError.
inline void ExpectErrorsReachTheCaller(const LoginEntries& e) {
    SetLastError(kSentinel);
    EXPECT_FALSE(e.close(reinterpret_cast<HINTERNET>(0x1234)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    const std::string dir = MakeTempDir("veltlogin");
    FtpServer server(ServedFrom(dir));
    ASSERT_TRUE(server.Start()) << server.Error();
    HINTERNET session =
        e.open("VELTPat", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_NO_CACHE_WRITE);
    ASSERT_NE(session, nullptr);
    SetLastError(kSentinel);
    EXPECT_EQ(e.connect(session, "127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), "update", "wrong",
                        INTERNET_SERVICE_FTP, 0, 1),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_PASSWORD);
    char text[256];
    DWORD code = 0, length = sizeof text;
    ASSERT_TRUE(e.response(&code, text, &length));
    EXPECT_STREQ(text, "530 Authentication failed.");
    HINTERNET c = e.connect(session, "127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), "update", "moonpetal",
                            INTERNET_SERVICE_FTP, 0, 1);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(e.close(session));
    std::filesystem::remove_all(dir);
}

}  // namespace velt::test
