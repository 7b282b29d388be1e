// The FTP services against the scriptable pyftpdlib server on loopback.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/platform/net/net_test_support.h"

namespace velt::test {
namespace {

// Adds a server to the session and served directory of NetTest. A test puts its files, calls Serve
// and then Connect, which takes the port from the running server.
class FtpTest : public NetTest {
protected:
    // Starts the server with a script and connects; passive unless told.
    void Serve(const std::string& script = "", const std::string& cert = "", const std::string& key = "") {
        FtpServerOptions o;
        o.root = root_;
        o.script = script;
        o.certFile = cert;
        o.keyFile = key;
        // A test may call Serve again, as the cut test does for each mode; the new server then
        // takes the place of the old one, on a port of its own that Connect reads anew.
        server_ = std::make_unique<FtpServer>(o);
        ASSERT_TRUE(server_->Start()) << server_->Error();
    }
    // Flags of 0 give active transfers, where the server connects back; INTERNET_FLAG_PASSIVE
    // gives passive ones. The caller has to check the result for null.
    HINTERNET Connect(DWORD flags = 0, const char* password = "moonpetal") {
        return InternetConnectA(session_, "127.0.0.1", static_cast<INTERNET_PORT>(server_->Port()), "update",
                                password, INTERNET_SERVICE_FTP, flags, 0);
    }
    std::unique_ptr<FtpServer> server_;
};

TEST_F(FtpTest, LoginChecksThePassword) {
    Serve();
    struct Case {
        const char* user;
        const char* password;
        bool ok;
        DWORD error;
    } cases[] = {
        {"update", "moonpetal", true, ERROR_SUCCESS},
        {"update", "wrong", false, ERROR_INTERNET_INCORRECT_PASSWORD},
        {"nobody", "moonpetal", false, ERROR_INTERNET_INCORRECT_PASSWORD},  // the server asks for a password first
    };
    for (const auto& c : cases) {
        SetLastError(kSentinel);
        HINTERNET h = InternetConnectA(session_, "127.0.0.1", static_cast<INTERNET_PORT>(server_->Port()), c.user,
                                       c.password, INTERNET_SERVICE_FTP, 0, 0);
        EXPECT_EQ(h != nullptr, c.ok) << c.user << "/" << c.password;
        EXPECT_EQ(GetLastError(), c.error) << c.user << "/" << c.password;
        if (!c.ok) {
            EXPECT_EQ(LastResponse(), "530 Authentication failed.");
        }
        if (h) InternetCloseHandle(h);
    }
    // The password never shows in what the server recorded.
    EXPECT_FALSE(server_->LogContains("moonpetal"));
}

TEST_F(FtpTest, ConnectWithoutServerFails) {
    Serve();
    // The port is read while the server runs; once it is stopped, nothing should listen there and
    // the connection is refused.
    const INTERNET_PORT port = static_cast<INTERNET_PORT>(server_->Port());
    server_->Stop();
    SetLastError(kSentinel);
    EXPECT_EQ(InternetConnectA(session_, "127.0.0.1", port, "update", "moonpetal", INTERNET_SERVICE_FTP, 0, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
}

TEST_F(FtpTest, LoginHappensOnceForTheConnection) {
    Put("a/F.TXT", "x");
    Serve();
    HINTERNET c = Connect();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(FtpSetCurrentDirectoryA(c, "a"));
    WIN32_FIND_DATAA fd;
    HINTERNET f = FtpFindFirstFileA(c, "*.TXT", &fd, INTERNET_FLAG_RAW_DATA, 0);
    ASSERT_NE(f, nullptr);
    InternetCloseHandle(f);
    InternetCloseHandle(c);
    int logins = 0;
    // The comparison adds 1 for each log line with the quoted word. A second login for the
    // directory change or the search would make the sum 2.
    for (auto& line : server_->LogLines()) logins += line.find("\"login\"") != std::string::npos;
    EXPECT_EQ(logins, 1);
}

// The parameter chooses the listing format the server sends: true for DOS lines, false for Unix
// lines. The expected results are the same for both.
class FtpListingTest : public FtpTest, public testing::WithParamInterface<bool> {};

TEST_P(FtpListingTest, FindsFirstMatchInServerOrder) {
    const bool dos = GetParam();
    for (auto* name : {"1005ABCD.EXE", "1005ZZZZ.EXE", "1005AB.EXE", "1006ABCD.EXE", "README.TXT", "Info 1.txt"})
        Put(std::string("private/update/GAME/") + name, Pattern(100));
    Put("private/update/GAME/VERSION.INI", "[VerRef]\r\n");
    std::filesystem::create_directories(root_ + "/private/update/GAME/SUB");
    // The listing puts 1005ZZZZ.EXE before 1005ABCD.EXE, so the first match is not the first by
    // name. It also claims 4294967301 bytes for a file of 100, which shows whether the size is
    // taken from the listing.
    Serve(std::string("{\"dos_listing\": ") + (dos ? "true" : "false") +
          ", \"list_order\": [\"README.TXT\", \"1005ZZZZ.EXE\", \"1005ABCD.EXE\"],"
          " \"list_sizes\": {\"1005ZZZZ.EXE\": 4294967301}}");
    HINTERNET c = Connect();
    ASSERT_NE(c, nullptr) << GetLastError();

    struct Case {
        const char* pattern;
        const char* name;  // null: no match
        std::uint64_t size;
    } cases[] = {
        {"/private/update/GAME/1005????.EXE", "1005ZZZZ.EXE", 4294967301ull},  // the listing's size, 64 bits
        {"/private/update/GAME/1006????.EXE", "1006ABCD.EXE", 100},
        {"/private/update/GAME/1005??.EXE", "1005AB.EXE", 100},
        {"/private/update/GAME/*.txt", "README.TXT", 100},
        {"/private/update/GAME/info ?.TXT", "Info 1.txt", 100},  // blanks and case
        {"/private/update/GAME/VERSION.INI", "VERSION.INI", 10},
        {"/private/update/GAME/1007????.EXE", nullptr, 0},
        {"/private/update/GAME/1005????.EX", nullptr, 0},
    };
    for (const auto& k : cases) {
        WIN32_FIND_DATAA fd{};
        SetLastError(kSentinel);
        HINTERNET f = FtpFindFirstFileA(c, k.pattern, &fd, INTERNET_FLAG_RAW_DATA, 0);
        if (!k.name) {
            EXPECT_EQ(f, nullptr) << k.pattern;
            // A folder that exists but holds no match gives this error; a missing folder gives the
            // server's reply instead, as FindInMissingFolderFails checks.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES)) << k.pattern;
            continue;
        }
        ASSERT_NE(f, nullptr) << k.pattern << " error " << GetLastError();
        EXPECT_STREQ(fd.cFileName, k.name) << k.pattern;
        // For 4294967301, which is 2^32 + 5, the high half must be 1 and the low half 5. Dropping
        // the high half would leave 5.
        EXPECT_EQ((std::uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow, k.size) << k.pattern;
        EXPECT_EQ(fd.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
        // The search has to be closed before the next pass, because a connection allows one search
        // at a time.
        InternetCloseHandle(f);
    }
    // A directory is listed as one.
    WIN32_FIND_DATAA fd{};
    HINTERNET f = FtpFindFirstFileA(c, "/private/update/GAME/S?B", &fd, 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fd.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    InternetCloseHandle(f);
    InternetCloseHandle(c);
}

INSTANTIATE_TEST_SUITE_P(UnixAndDos, FtpListingTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Dos" : "Unix"; });

TEST_F(FtpTest, FindNextWalksTheMatchesThenEnds) {
    for (auto* name : {"B.EXE", "A.EXE", "C.TXT", "D.EXE"}) Put(std::string("d/") + name, "1");
    // C.TXT stands between two matches, so the walk has to skip it and go on to A.EXE.
    Serve(R"({"list_order": ["D.EXE", "B.EXE", "C.TXT", "A.EXE"]})");
    HINTERNET c = Connect();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(FtpSetCurrentDirectoryA(c, "/d"));
    WIN32_FIND_DATAA fd{};
    HINTERNET f = FtpFindFirstFileA(c, "*.EXE", &fd, 0, 0);
    ASSERT_NE(f, nullptr);
    std::vector<std::string> names{fd.cFileName};
    while (InternetFindNextFileA(f, &fd)) names.push_back(fd.cFileName);
    // Must be read directly after the loop, whose last call failed: this error tells the end of
    // the matches from a real failure.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_EQ(names, (std::vector<std::string>{"D.EXE", "B.EXE", "A.EXE"}));
    // One search at a time, as on WinINet; closing it frees the connection.
    SetLastError(kSentinel);
    // The first search has run to its end but its handle is still open, and that alone keeps the
    // connection busy.
    EXPECT_EQ(FtpFindFirstFileA(c, "*", &fd, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FTP_TRANSFER_IN_PROGRESS);
    EXPECT_TRUE(InternetCloseHandle(f));
    f = FtpFindFirstFileA(c, "*", &fd, 0, 0);
    EXPECT_NE(f, nullptr);
    // The new search is left open on purpose, so that closing its parent has something to close.
    InternetCloseHandle(c);
    // Closing the connection closed the search.
    SetLastError(kSentinel);
    EXPECT_FALSE(InternetCloseHandle(f));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FtpTest, FindInMissingFolderFails) {
    Serve();
    HINTERNET c = Connect();
    ASSERT_NE(c, nullptr);
    WIN32_FIND_DATAA fd{};
    SetLastError(kSentinel);
    EXPECT_EQ(FtpFindFirstFileA(c, "/private/update/NOGAME/1005????.EXE", &fd, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    // The reply text is kept apart from the error code; the code says only that there is one to
    // fetch. Just the status is compared, as the wording belongs to the server.
    EXPECT_EQ(LastResponse().substr(0, 4), "550 ");
    InternetCloseHandle(c);
}

TEST_F(FtpTest, SetCurrentDirectoryChecksTheServer) {
    Put("private/update/GAME/X.TXT", "x");
    Serve();
    HINTERNET c = Connect();
    ASSERT_NE(c, nullptr);
    struct Case {
        const char* dir;
        BOOL ok;
        DWORD error;
        const char* cwdAfter;
    } cases[] = {
        {"private", TRUE, ERROR_SUCCESS, "/private"},
        {"update/GAME", TRUE, ERROR_SUCCESS, "/private/update/GAME"},
        {"NOGAME", FALSE, ERROR_INTERNET_EXTENDED_ERROR, "/private/update/GAME"},
        {"X.TXT", FALSE, ERROR_INTERNET_EXTENDED_ERROR, "/private/update/GAME"},  // a file, not a directory
        {"..", TRUE, ERROR_SUCCESS, "/private/update"},
        {"/", TRUE, ERROR_SUCCESS, "/"},
        {"/nowhere/at/all", FALSE, ERROR_INTERNET_EXTENDED_ERROR, "/"},
        {"", FALSE, ERROR_INVALID_PARAMETER, "/"},
    };
    for (const auto& k : cases) {
        SetLastError(kSentinel);
        EXPECT_EQ(FtpSetCurrentDirectoryA(c, k.dir), k.ok) << k.dir;
        EXPECT_EQ(GetLastError(), k.error) << k.dir;
        if (k.error == ERROR_INTERNET_EXTENDED_ERROR) {
            EXPECT_EQ(LastResponse().substr(0, 4), "550 ") << k.dir;
        }
        char cwd[MAX_PATH];
        DWORD length = sizeof cwd;
        ASSERT_TRUE(FtpGetCurrentDirectoryA(c, cwd, &length));
        EXPECT_STREQ(cwd, k.cwdAfter) << k.dir;
    }
    InternetCloseHandle(c);
}

TEST_F(FtpTest, OpenMissingOrRefusedFileGivesTheServersReply) {
    Put("u/SECRET.EXE", "s");
    Serve(R"({"refuse": ["SECRET.EXE"]})");
    HINTERNET c = Connect();
    ASSERT_NE(c, nullptr);
    struct Case {
        // One file is missing, one is there but refused by the script, and one lies in a missing
        // folder. The refused one proves that the server's own wording gets through.
        const char* path;
        const char* reply;  // the start of it
    } cases[] = {
        {"/u/MISSING.EXE", "550 "},
        {"/u/SECRET.EXE", "550 Permission denied by the test script."},
        {"/nodir/X.EXE", "550 "},
    };
    for (const auto& k : cases) {
        SetLastError(kSentinel);
        EXPECT_EQ(FtpOpenFileA(c, k.path, GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0), nullptr) << k.path;
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR) << k.path;
        // Compares as many characters as the case gives, so "550 " checks the status alone.
        EXPECT_EQ(LastResponse().substr(0, std::strlen(k.reply)), k.reply) << k.path;
    }
    // The connection is still good afterwards.
    HINTERNET f = FtpOpenFileA(c, "/u/SECRET.EXE", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    EXPECT_EQ(f, nullptr);
    WIN32_FIND_DATAA fd{};
    // After four failed opens a search still works, so a refusal neither drops the login nor
    // leaves the connection marked as busy.
    f = FtpFindFirstFileA(c, "/u/*", &fd, 0, 0);
    EXPECT_NE(f, nullptr);
    InternetCloseHandle(c);
}

// The parameter is true for passive transfers and false for active ones.
class FtpReadTest : public FtpTest, public testing::WithParamInterface<bool> {};

// Pull style: every read fills its 512 bytes until the data ends, the end
// is TRUE with 0 bytes, and the bytes are exact.
TEST_P(FtpReadTest, ReadsIn512BytePulls) {
    const bool passive = GetParam();
    const size_t sizes[] = {0, 1, 512, 1024, 5000, 200000};
    for (size_t size : sizes) Put("files/F" + std::to_string(size) + ".BIN", Pattern(size));
    Serve();
    HINTERNET c = Connect(passive ? INTERNET_FLAG_PASSIVE : 0);
    ASSERT_NE(c, nullptr);
    for (size_t size : sizes) {
        const std::string name = "/files/F" + std::to_string(size) + ".BIN";
        HINTERNET f = FtpOpenFileA(c, name.c_str(), GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
        ASSERT_NE(f, nullptr) << name << " " << GetLastError();
        std::string got;
        std::vector<DWORD> blocks;
        char buf[512];
        for (;;) {
            DWORD n = 12345;
            ASSERT_TRUE(InternetReadFile(f, buf, sizeof buf, &n)) << name << " " << GetLastError();
            blocks.push_back(n);
            if (n == 0) break;
            got.append(buf, n);
        }
        EXPECT_EQ(got, Pattern(size)) << name;
        for (size_t i = 0; i + 2 < blocks.size(); ++i) EXPECT_EQ(blocks[i], 512u) << name << " block " << i;
        EXPECT_EQ(blocks.size(), size / 512 + (size % 512 ? 1 : 0) + 1) << name;
        // Reading after the end stays at the end.
        DWORD n = 7;
        EXPECT_TRUE(InternetReadFile(f, buf, sizeof buf, &n));
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(InternetCloseHandle(f));
        // A closed file reads no more, right after its reads as later.
        SetLastError(kSentinel);
        EXPECT_FALSE(InternetReadFile(f, buf, sizeof buf, &n)) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << name;
    }
    InternetCloseHandle(c);
    EXPECT_EQ(server_->LogContains("\"cmd\": \"EPSV\"") || server_->LogContains("\"cmd\": \"PASV\""), passive);
    EXPECT_EQ(server_->LogContains("\"cmd\": \"EPRT\"") || server_->LogContains("\"cmd\": \"PORT\""), !passive);
}

INSTANTIATE_TEST_SUITE_P(PassiveAndActive, FtpReadTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST_F(FtpTest, LargeReadFillsTheWholeBuffer) {
    Put("BIG.BIN", Pattern(300000));
    Serve();
    HINTERNET c = Connect(INTERNET_FLAG_PASSIVE);
    ASSERT_NE(c, nullptr);
    HINTERNET f = FtpOpenFileA(c, "BIG.BIN", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(f, nullptr);
    DWORD available = 0;
    // Asked before the first read, it has to report bytes to come and not 0, which would look like
    // the end of the file.
    EXPECT_TRUE(InternetQueryDataAvailable(f, &available, 0, 0));
    EXPECT_GT(available, 0u);
    std::string buf(200000, '\0');
    DWORD n = 0;
    // One call has to gather the full 200000 bytes, however many pieces they arrive in; a short
    // count is allowed only at the end of the data.
    ASSERT_TRUE(InternetReadFile(f, buf.data(), 200000, &n));
    EXPECT_EQ(n, 200000u);
    EXPECT_EQ(buf, Pattern(300000).substr(0, 200000));
    // 300000 less the 200000 already read leaves 100000, so this read succeeds with a short count
    // and the next one reports the end with 0.
    ASSERT_TRUE(InternetReadFile(f, buf.data(), 200000, &n));
    EXPECT_EQ(n, 100000u);
    ASSERT_TRUE(InternetReadFile(f, buf.data(), 200000, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(InternetQueryDataAvailable(f, &available, 0, 0));
    EXPECT_EQ(available, 0u);
    InternetCloseHandle(c);
}

TEST_F(FtpTest, CutTransferFailsAfterTheBytesThatCame) {
    const std::string data = Pattern(100000);
    Put("CUTDATA.BIN", data);
    Put("CUTALL.BIN", data);
    for (const char* mode : {"data", "control"}) {
        SCOPED_TRACE(mode);
        // Each mode has its own file, since the script names the file to cut.
        const std::string name = std::string(mode) == "data" ? "CUTDATA.BIN" : "CUTALL.BIN";
        // Slow enough that the cut comes after the server has started the transfer.
        Serve(std::string(R"({"rate": 200000, "cut": {")") + name + R"(": 30000}, "cut_mode": ")" + mode + "\"}");
        HINTERNET c = Connect(INTERNET_FLAG_PASSIVE);
        ASSERT_NE(c, nullptr);
        HINTERNET f = FtpOpenFileA(c, name.c_str(), GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
        ASSERT_NE(f, nullptr) << GetLastError();
        std::string got;
        DWORD error = 0;
        SetLastError(kSentinel);
        EXPECT_FALSE(ReadAll(f, 512, &got, &error));
        // Either error is accepted, because a broken connection may be noticed as closed or as
        // reset.
        EXPECT_TRUE(error == ERROR_INTERNET_CONNECTION_ABORTED || error == ERROR_INTERNET_CONNECTION_RESET)
            << error;
        // Fewer than 30000 bytes may have come through when the cut is noticed, but what did
        // arrive has to be an exact start of the file.
        EXPECT_LE(got.size(), 30000u);
        EXPECT_EQ(got, data.substr(0, got.size()));
        InternetCloseHandle(c);
    }
}

TEST_F(FtpTest, ClosingTheConnectionEndsTheTransfer) {
    Put("SLOW.BIN", Pattern(2000000));
    // 2000000 bytes at 100000 a second take about 20 s, so the transfer is still going when the
    // connection is closed.
    Serve(R"({"rate": 100000})");
    HINTERNET c = Connect(INTERNET_FLAG_PASSIVE);
    ASSERT_NE(c, nullptr);
    HINTERNET f = FtpOpenFileA(c, "SLOW.BIN", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(f, nullptr);
    char buf[512];
    DWORD n = 0;
    ASSERT_TRUE(InternetReadFile(f, buf, sizeof buf, &n));
    EXPECT_EQ(n, 512u);
    EXPECT_TRUE(InternetCloseHandle(c));
    SetLastError(kSentinel);
    // The file handle is a child of the connection and went with it, so the read fails on the
    // handle itself without touching the network.
    EXPECT_FALSE(InternetReadFile(f, buf, sizeof buf, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    bool ended = false;
    // Waits up to 200 x 50 ms, which is 10 s. That is less than the whole transfer needs, so the
    // server can log the incomplete file only because its client went away.
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = server_->LogContains("incomplete_file_sent");
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended) << "the server kept sending";
}

TEST_F(FtpTest, CloseFromAnotherThreadEndsABlockedRead) {
    Put("SLOW.BIN", Pattern(1000000));
    Serve(R"({"rate": 20000})");
    HINTERNET c = Connect(INTERNET_FLAG_PASSIVE);
    ASSERT_NE(c, nullptr);
    HINTERNET f = FtpOpenFileA(c, "SLOW.BIN", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(f, nullptr);
    // Tells the closing thread that the main thread has finished its preparations and goes into
    // the read next.
    std::atomic<bool> reading{false};
    // The kernel's thread number, needed for the path under /proc. It is taken here, on the thread
    // that will read, and not inside the closer.
    const pid_t reader = static_cast<pid_t>(syscall(SYS_gettid));
    std::thread closer([&] {
        while (!reading) std::this_thread::yield();
        // The close must find the read under way: once the reading thread
        // is flagged, the first call it blocks in is that read's.
        const std::string state = "/proc/self/task/" + std::to_string(reader) + "/syscall";
        // The file says "running" while the thread is not blocked and starts with -1 when it is
        // blocked outside a system call; otherwise it starts with the call's number, and the loop
        // ends. If the file cannot be read the loop ends as well, and the close goes ahead without
        // this check.
        for (;;) {
            std::ifstream in(state);
            std::string first;
            if (!(in >> first) || (first != "running" && first != "-1")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        InternetCloseHandle(c);
    });
    // The buffer is allocated before the flag is set, so that a system call made for the memory is
    // not mistaken for the read.
    std::string buf(1000000, '\0');
    DWORD n = 0;
    reading = true;
    SetLastError(kSentinel);
    // A whole-file read would take 50 s at this rate; the close ends it.
    EXPECT_FALSE(InternetReadFile(f, buf.data(), 1000000, &n));
    // The handle was valid when the read began, so the error is cancellation, not the invalid
    // handle that a read started after the close gets.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_OPERATION_CANCELLED);
    // The closer uses c, reading and reader by reference, so it has to finish before they go out
    // of scope.
    closer.join();
}

TEST_F(FtpTest, OneFileAtATimePerConnection) {
    Put("A.BIN", Pattern(1000));
    Serve();
    HINTERNET c = Connect(INTERNET_FLAG_PASSIVE);
    ASSERT_NE(c, nullptr);
    HINTERNET f = FtpOpenFileA(c, "A.BIN", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(f, nullptr);
    SetLastError(kSentinel);
    EXPECT_EQ(FtpOpenFileA(c, "A.BIN", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FTP_TRANSFER_IN_PROGRESS);
    // Changing the directory needs the same connection, so it is refused as well while the file is
    // open.
    EXPECT_FALSE(FtpSetCurrentDirectoryA(c, "/"));
    EXPECT_EQ(GetLastError(), ERROR_FTP_TRANSFER_IN_PROGRESS);
    // Closed half-read, the connection serves the next download.
    InternetCloseHandle(f);
    f = FtpOpenFileA(c, "A.BIN", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(f, nullptr) << GetLastError();
    std::string got;
    // The second download has to start at the first byte, with nothing left over from the one that
    // was abandoned.
    EXPECT_TRUE(ReadAll(f, 512, &got));
    EXPECT_EQ(got, Pattern(1000));
    InternetCloseHandle(c);
}

TEST_F(FtpTest, SilentServerTimesOut) {
    Put("A.BIN", "abc");
    // The server holds back its answer to RETR for 10 s, well past the limit of one second that
    // the scale below gives, so the timeout comes first.
    Serve(R"({"delays": {"RETR": 10}})");
    setenv("VELTPAT_TIME_SCALE", "60", 1);  // a minute of silence becomes a second
    HINTERNET c = Connect(INTERNET_FLAG_PASSIVE);
    ASSERT_NE(c, nullptr);
    SetLastError(kSentinel);
    EXPECT_EQ(FtpOpenFileA(c, "A.BIN", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
    // The variable belongs to the whole process; left set, it would shorten the limits of tests
    // that run later, such as the slow server one.
    unsetenv("VELTPAT_TIME_SCALE");
    InternetCloseHandle(c);
}

TEST_F(FtpTest, SlowServerWithinTheLimitIsFine) {
    Put("A.BIN", "abc");
    // Half a second at the login, the listing and the download, each far below the minute allowed
    // when no scale is set.
    Serve(R"({"delays": {"PASS": 0.5, "LIST": 0.5, "RETR": 0.5}})");
    HINTERNET c = Connect(INTERNET_FLAG_PASSIVE);
    ASSERT_NE(c, nullptr);
    WIN32_FIND_DATAA fd{};
    HINTERNET find = FtpFindFirstFileA(c, "*.BIN", &fd, 0, 0);
    ASSERT_NE(find, nullptr);
    // The search has to be closed first, or the open below would be refused as a transfer in
    // progress.
    InternetCloseHandle(find);
    HINTERNET f = FtpOpenFileA(c, "A.BIN", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(f, nullptr);
    std::string got;
    EXPECT_TRUE(ReadAll(f, 512, &got));
    EXPECT_EQ(got, "abc");
    InternetCloseHandle(c);
}

// Each step builds on the one before: the file is moved into the new directory and deleted there,
// which leaves the directory empty so that it can be removed. Results are checked on the server's
// disk, not just by the return values.
TEST_F(FtpTest, CommandsOnTheServer) {
    Put("w/OLD.TXT", "o");
    Serve();
    HINTERNET c = Connect(INTERNET_FLAG_PASSIVE);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(FtpCreateDirectoryA(c, "/w/NEW"));
    EXPECT_TRUE(std::filesystem::is_directory(root_ + "/w/NEW"));
    EXPECT_TRUE(FtpRenameFileA(c, "/w/OLD.TXT", "/w/NEW/R.TXT"));
    EXPECT_TRUE(std::filesystem::exists(root_ + "/w/NEW/R.TXT"));
    EXPECT_TRUE(FtpDeleteFileA(c, "/w/NEW/R.TXT"));
    EXPECT_TRUE(FtpRemoveDirectoryA(c, "/w/NEW"));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/w/NEW"));
    SetLastError(kSentinel);
    // This file never existed, so the server refuses and its 550 reply has to reach the caller, as
    // with a failed open.
    EXPECT_FALSE(FtpDeleteFileA(c, "/w/GONE.TXT"));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_EQ(LastResponse().substr(0, 4), "550 ");
    InternetCloseHandle(c);
}

}  // namespace
}  // namespace velt::test
