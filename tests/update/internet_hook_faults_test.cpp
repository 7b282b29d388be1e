// The update server session against the scriptable pyftpdlib server: login
// failures, refused and cut files, silent servers, TLS, the transfer mode,
// and listings that are empty, malformed, huge or hostile.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/root.h"

#include "platform/files/files.h"
#include "tests/support/temp_root.h"
#include "tests/update/session_fixture.h"
#include "update/internet_hook.h"

namespace velt::test {
namespace {

constexpr const char* kLoginBox =
    "VELTPat|Ihre Internet-Verbindung ist ungültig.\nBitte überprüfen Sie Ihre Einstellungen, und versuchen Sie es "
    "noch einmal.";

CVELTProduct Product(const std::string& dirName, const std::string& patchVersion) {
    CVELTProduct p;
    p.DirName = dirName;
    p.PatchVersion = patchVersion;
    return p;
}

class SessionFaults : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(CreateDirectoryA("C:\\DL", nullptr));
    }
    void TearDown() override {
        unsetenv("VELTPAT_TIME_SCALE");
        unsetenv("VELTPAT_CA_FILE");
        SessionTest::TearDown();
    }
    bool ServerSaw(const std::string& text) const { return ftp_->LogContains(text); }
};

TEST_F(SessionFaults, BadPasswordShowsTheMessageAtEveryLogin) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(10));
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib));
    SetSetting("UpdatePassword", "wrong-secret");
    CVELTInternetHook hook(&owner_);
    EXPECT_FALSE(hook.OpenSession());
    EXPECT_EQ(boxes_, std::vector<std::string>{kLoginBox});
    CVELTProduct p = Product("GAME", "1005");
    EXPECT_FALSE(hook.FindUpdate(p, "EXE"));
    EXPECT_EQ(p.DirName, "GAME");  // no search without a login
    EXPECT_FALSE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE"));
    EXPECT_EQ(owner_.Count("started"), 0u);
    EXPECT_EQ(boxes_, (std::vector<std::string>{kLoginBox, kLoginBox, kLoginBox}));
    EXPECT_FALSE(LogHas("No updates available"));
    for (auto& line : LogLines()) EXPECT_EQ(line.find("wrong-secret"), std::string::npos) << line;
    EXPECT_FALSE(ServerSaw("wrong-secret"));
}

TEST_F(SessionFaults, RefusedFileLogsTheServersReplyAndFails) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(1000));
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, R"({"refuse": ["1005ABCD.EXE"]})"));
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    EXPECT_FALSE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE"));
    EXPECT_TRUE(LogHas("VELTPatch: 550 Permission denied by the test script.")) << testing::PrintToString(LogLines());
    EXPECT_EQ(owner_.Count("started"), 0u);
    // The local file stays behind empty.
    EXPECT_TRUE(std::filesystem::exists(HostC("DL/1005ABCD.EXE")));
    EXPECT_EQ(ReadHostFile(HostC("DL/1005ABCD.EXE")), "");
    // A missing file is refused the same way.
    EXPECT_FALSE(hook.RetrieveFile("/GAME/1005NONE.EXE", "C:\\DL\\1005NONE.EXE"));
    EXPECT_EQ(LogLines().back().substr(0, 15), "VELTPatch: 550 ");
}

// A new login closes the connection that was still held (the first login
// of the run, or one that a refused file left) instead of leaving it open.
TEST_F(SessionFaults, EveryLoginEndsTheConnectionBefore) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(1000));
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, R"({"refuse": ["1005ABCD.EXE"]})"));
    auto count = [this](const std::string& text) {
        int n = 0;
        for (auto& line : ftp_->LogLines()) n += line.find(text) != std::string::npos;
        return n;
    };
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    EXPECT_FALSE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\A.EXE"));
    EXPECT_FALSE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\B.EXE"));
    EXPECT_TRUE(hook.HasConnection());
    EXPECT_EQ(count(R"("event": "login")"), 3);
    EXPECT_EQ(count(R"("cmd": "QUIT")"), 2);
    hook.CloseSession();
    EXPECT_FALSE(hook.HasSession());
    EXPECT_EQ(count(R"("cmd": "QUIT")"), 3);
}

TEST_F(SessionFaults, LocalFileThatCannotBeMadeFails) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(1000));
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib));
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    EXPECT_FALSE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\NODIR\\1005ABCD.EXE"));
    EXPECT_TRUE(LogHas("Can't create the local file C:\\NODIR\\1005ABCD.EXE"));
    EXPECT_FALSE(LogHas("Local patch name C:\\NODIR\\1005ABCD.EXE"));
    EXPECT_EQ(owner_.Count("started"), 0u);
    EXPECT_FALSE(ServerSaw(R"("cmd": "RETR")"));
}

// A cut that comes again after every resume: three tries, then the failure.
TEST_F(SessionFaults, CutConnectionLogsAndClosesEverything) {
    const std::string data = Pattern(200000);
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
        // Slow enough that the cut comes after the transfer has started.
        ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, std::string(R"({"rate": 200000, "cut": {")") + k.name +
                                                     R"(": 30000}, "cut_mode": ")" + k.mode + "\"}"));
        // Passive, as in the library's own cut test: an active data
        // connection can let the cut overtake the server's start reply.
        SetSetting("PassiveFtp", 1u);
        CVELTInternetHook hook(&owner_);
        ASSERT_TRUE(hook.OpenSession());
        const std::string local = std::string("C:\\DL\\") + k.name;
        EXPECT_FALSE(hook.RetrieveFile(std::string("/GAME/") + k.name, local));
        EXPECT_EQ(owner_.Count("ended"), 0u);
        // A session that is cut whole can lose the server's start reply
        // too; the open then fails instead of a read.
        if (std::string(k.mode) == "control" && owner_.Count("started") == 0) {
            EXPECT_EQ(LogLines().back(), "Local patch name " + local);
            continue;
        }
        EXPECT_EQ(LogLines().back(), "Can't read the file - Closing connection");
        EXPECT_EQ(owner_.Count("started"), 1u);
        int tries = 0;
        for (const auto& line : LogFrom("Looking for /private/update/GAME/" + std::string(k.name)))
            tries += line.find(": resuming from there (try ") != std::string::npos;
        EXPECT_EQ(tries, CVELTInternetHook::kResumeTries);
        // The blocks before the last cut stay; the server file and the connection are closed.
        const std::string got = ReadHostFile(HostC(std::string("DL/") + k.name));
        EXPECT_LE(got.size(), 30000u * (CVELTInternetHook::kResumeTries + 1));
        EXPECT_EQ(got, data.substr(0, got.size()));
        // Every block that came is in the file (under load the cut can
        // even come before the first block).
        if (owner_.progress.empty()) {
            EXPECT_EQ(got, "");
        } else {
            EXPECT_GT(got.size(), owner_.progress.back());
            EXPECT_LE(got.size(), owner_.progress.back() + 512);
        }
        EXPECT_FALSE(hook.HasConnection());
        // The session goes on with a new login.
        CVELTProduct p = Product("GAME", "1005");
        EXPECT_TRUE(hook.FindUpdate(p, "EXE"));
    }
}

TEST_F(SessionFaults, WriteFailureLogsAndClosesEverything) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(100000));
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib));
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    // A disk that is full after four blocks: no file of this process may grow
    // beyond 2048 bytes (the log stays far below that).
    ASSERT_LT(ReadHostFile(HostC("VELTPatch.log")).size(), 1024u);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE");
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(LogLines().back(), "Can't write the file - Closing connection");
    EXPECT_EQ(owner_.Count("ended"), 0u);
    // What fitted stays; the failure shows at the latest after 64 KiB.
    EXPECT_EQ(ReadHostFile(HostC("DL/1005ABCD.EXE")), Pattern(2048));
    ASSERT_GE(owner_.progress.size(), 5u);
    EXPECT_LE(owner_.progress.back(), 65536u);
    EXPECT_FALSE(hook.HasConnection());
}

// Replies that never come end in a failure after the session's time-out
// (a minute, shortened by the time scale), never in a hang.
TEST_F(SessionFaults, SilentServerFailsEveryOperation) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(1000));
    struct Case {
        const char* command;
        const char* operation;
    } cases[] = {{"PASS", "OpenSession"}, {"LIST", "FindUpdate"}, {"RETR", "RetrieveFile"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        boxes_.clear();
        unsetenv("VELTPAT_TIME_SCALE");
        ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, std::string(R"({"delays": {")") + k.command + R"(": 600}})"));
        setenv("VELTPAT_TIME_SCALE", "60", 1);
        CVELTInternetHook hook(&owner_);
        const auto start = std::chrono::steady_clock::now();
        const std::string op = k.operation;
        const bool opened = hook.OpenSession();
        bool result = opened;
        CVELTProduct p = Product("GAME", "1005");
        if (op == "FindUpdate") result = hook.FindUpdate(p, "EXE");
        if (op == "RetrieveFile") result = hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE");
        EXPECT_FALSE(result);
        EXPECT_EQ(opened, op != "OpenSession");
        EXPECT_EQ(boxes_.size(), op == "OpenSession" ? 1u : 0u);
        if (op == "FindUpdate") {
            EXPECT_EQ(p.DirName, "No updates available");
        }
        if (op == "RetrieveFile") {
            EXPECT_EQ(owner_.Count("started"), 0u);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
    }
}

TEST_F(SessionFaults, ActiveTransfersUnlessPassiveIsSet) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(3000));
    for (DWORD passive : {0u, 1u}) {
        SCOPED_TRACE(passive);
        ASSERT_TRUE(Serve(ServerKind::Pyftpdlib));
        SetSetting("PassiveFtp", passive);
        CVELTInternetHook hook(&owner_);
        ASSERT_TRUE(hook.OpenSession());
        CVELTProduct p = Product("GAME", "1005");
        ASSERT_TRUE(hook.FindUpdate(p, "EXE"));
        ASSERT_TRUE(hook.RetrieveFile(p.DirName, "C:\\DL\\1005ABCD.EXE"));
        EXPECT_EQ(ReadHostFile(HostC("DL/1005ABCD.EXE")), Pattern(3000));
        const bool sawActive = ServerSaw(R"("cmd": "PORT")") || ServerSaw(R"("cmd": "EPRT")");
        const bool sawPassive = ServerSaw(R"("cmd": "PASV")") || ServerSaw(R"("cmd": "EPSV")");
        EXPECT_EQ(sawActive, passive == 0);
        EXPECT_EQ(sawPassive, passive != 0);
    }
}

TEST_F(SessionFaults, TlsWhenTheServerOffersIt) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(3000));
    Certificate good, wrong;
    ASSERT_TRUE(MakeCertificate(dir_, true, &good));
    ASSERT_TRUE(MakeCertificate(dir_, false, &wrong));
    // pyftpdlib's protected data channel works in passive mode only.
    SetSetting("PassiveFtp", 1u);
    ServeTls(good);
    setenv("VELTPAT_CA_FILE", good.certFile.c_str(), 1);
    {
        CVELTInternetHook hook(&owner_);
        ASSERT_TRUE(hook.OpenSession());
        EXPECT_TRUE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE"));
        EXPECT_EQ(ReadHostFile(HostC("DL/1005ABCD.EXE")), Pattern(3000));
    }
    EXPECT_TRUE(ServerSaw(R"("cmd": "AUTH", "arg": "TLS")"));
    EXPECT_FALSE(ServerSaw(R"("cmd": "USER", "arg": "update", "tls": false)"));
    EXPECT_TRUE(ServerSaw(R"("cmd": "USER", "arg": "update", "tls": true)"));
    EXPECT_TRUE(ServerSaw(R"("event": "file_sent", "file": "1005ABCD.EXE", "prot": true)"));
    EXPECT_TRUE(boxes_.empty());

    // A certificate for another name: no login at all, in the clear or not.
    ServeTls(wrong);
    setenv("VELTPAT_CA_FILE", wrong.certFile.c_str(), 1);
    CVELTInternetHook hook(&owner_);
    EXPECT_FALSE(hook.OpenSession());
    EXPECT_EQ(boxes_, std::vector<std::string>{kLoginBox});
    EXPECT_FALSE(ServerSaw(R"("cmd": "USER")"));
}

TEST_F(SessionFaults, TwoMatchesTakeTheOneListedFirst) {
    Put("private/update/GAME/1005AAAA.EXE", Pattern(1));
    Put("private/update/GAME/1005ZZZZ.EXE", Pattern(2));
    struct Case {
        const char* order;
        const char* found;
        DWORD size;
    } cases[] = {
        {R"(["1005ZZZZ.EXE", "1005AAAA.EXE"])", "/GAME/1005ZZZZ.EXE", 2},
        {R"(["1005AAAA.EXE", "1005ZZZZ.EXE"])", "/GAME/1005AAAA.EXE", 1},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, std::string(R"({"list_order": )") + k.order + "}"));
        CVELTInternetHook hook(&owner_);
        ASSERT_TRUE(hook.OpenSession());
        CVELTProduct p = Product("GAME", "1005");
        EXPECT_TRUE(hook.FindUpdate(p, "EXE"));
        EXPECT_EQ(p.DirName, k.found);
        EXPECT_EQ(p.PatchSize, k.size);
    }
}

// A listed name becomes part of a local path: one that is not a bare file
// name counts as no match, and the log says why.
TEST_F(SessionFaults, HostileListingNamesAreNotUsed) {
    Put("private/update/H1/1005\\..\\.EXE", Pattern(10));
    Put("private/update/H2/1005..AB.EXE", Pattern(10));
    Put("private/update/H3/1005C:AB.EXE", Pattern(10));
    Put("private/update/H4/C:\\x.EXE", Pattern(10));
    Put("private/update/H6/1005GOOD.EXE", Pattern(10));
    std::filesystem::create_directories(root_ + "/private/update/H5");
    // A line of its own in every listing, with a control character.
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib,
                      R"({"lines": ["-rw-r--r--   1 owner    group         100 Jan 01 00:00 1009\u0001BCD.EXE"]})"));
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    struct Case {
        const char* dirName;
        const char* level;
        const char* logged;  // the refused name as the log shows it; null: a good match
    } cases[] = {
        {"H1", "1005", "1005\\..\\.EXE"},
        {"H2", "1005", "1005..AB.EXE"},
        {"H3", "1005", "1005C:AB.EXE"},
        {"H4", "", "C:\\x.EXE"},
        {"H5", "1009", "1009?BCD.EXE"},
        {"H6", "1005", nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.dirName);
        CVELTProduct p = Product(k.dirName, k.level);
        const bool found = hook.FindUpdate(p, "EXE");
        EXPECT_EQ(found, k.logged == nullptr);
        if (k.logged) {
            EXPECT_EQ(p.DirName, "No updates available");
            EXPECT_EQ(p.PatchSize, 0u);
            const std::string pattern = std::string("Prüfung läuft auf /private/update/") + k.dirName + "/" + k.level +
                                        "????.EXE";
            EXPECT_EQ(LogFrom(pattern), (std::vector<std::string>{
                                            pattern, std::string("Refused file name from the server: ") + k.logged,
                                            "No updates available"}));
        } else {
            EXPECT_EQ(p.DirName, "/H6/1005GOOD.EXE");
        }
    }
}

TEST_F(SessionFaults, EmptyMalformedAndHugeListings) {
    std::filesystem::create_directories(root_ + "/private/update/EMPTY");
    std::filesystem::create_directories(root_ + "/private/update/HUGE");
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/private/update/HUGE/X%05d.BIN", i);
        std::FILE* f = std::fopen((root_ + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    Put("private/update/HUGE/1005LAST.EXE", Pattern(7));
    const std::string longName = "1005" + std::string(60000, 'A') + ".EXE";
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib,
                      R"({"lines": ["garbage", "total 12", "", "-rw-r--r-- 1 a b notasize Jan 01 00:00 1005SIZE.EXE",)"
                      R"( "-rw-r--r-- 1 a b 12", "-rw-r--r-- 1 a b 12 Jan 01 00:00",)"
                      R"( "-rw-r--r-- 1 a b 100 Jan 01 00:00 )" +
                          longName + R"("]})"));
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    CVELTProduct empty = Product("EMPTY", "1005");
    EXPECT_FALSE(hook.FindUpdate(empty, "EXE"));
    EXPECT_EQ(empty.DirName, "No updates available");
    CVELTProduct huge = Product("HUGE", "1005");
    EXPECT_TRUE(hook.FindUpdate(huge, "EXE"));
    EXPECT_EQ(huge.DirName, "/HUGE/1005LAST.EXE");
    EXPECT_EQ(huge.PatchSize, 7u);
}


int CountLines(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (auto& l : lines) n += l == line;
    return n;
}

// A server (or anyone on the path) that answers AUTH TLS with 500: with
// "RequireTls" the login is refused before USER is sent; without it, the
// login in the clear is logged once per run, so that the downgrade shows.
TEST_F(SessionFaults, RequireTlsRefusesAStrippedLogin) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(600));
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib));
    SetSetting("RequireTls", 1u);
    {
        CVELTInternetHook hook(&owner_);
        EXPECT_FALSE(hook.OpenSession());
    }
    EXPECT_EQ(boxes_, std::vector<std::string>{kLoginBox});
    EXPECT_TRUE(ServerSaw(R"("cmd": "AUTH", "arg": "TLS")"));
    EXPECT_FALSE(ServerSaw(R"("cmd": "USER")"));
    EXPECT_TRUE(LogHas("RequireTls: the server did not complete AUTH TLS, nothing was sent"));

    SetSetting("RequireTls", 0u);
    {
        CVELTInternetHook hook(&owner_);
        ASSERT_TRUE(hook.OpenSession());
        CVELTProduct p = Product("GAME", "1005");
        EXPECT_TRUE(hook.FindUpdate(p, "EXE"));
        EXPECT_TRUE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE"));
    }
    EXPECT_EQ(CountLines(LogLines(), "The server refused AUTH TLS: logged in without encryption"), 1);
}

// With TLS offered and required, the login is protected and nothing is said.
TEST_F(SessionFaults, RequireTlsWithTlsLogsIn) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(600));
    Certificate good;
    ASSERT_TRUE(MakeCertificate(dir_, true, &good));
    SetSetting("PassiveFtp", 1u);
    SetSetting("RequireTls", 1u);
    ServeTls(good);
    setenv("VELTPAT_CA_FILE", good.certFile.c_str(), 1);
    {
        CVELTInternetHook hook(&owner_);
        ASSERT_TRUE(hook.OpenSession());
        EXPECT_TRUE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE"));
    }
    EXPECT_TRUE(ServerSaw(R"("cmd": "USER", "arg": "update", "tls": true)"));
    EXPECT_FALSE(ServerSaw(R"("cmd": "USER", "arg": "update", "tls": false)"));
    EXPECT_EQ(CountLines(LogLines(), "The server refused AUTH TLS: logged in without encryption"), 0);
    EXPECT_TRUE(boxes_.empty());
}


// A server that sends more than it listed is cut off at the listed size (the
// signature then judges those bytes); one whose file has no listed size
// ("VERSION.INI") at 8 MiB.
TEST_F(SessionFaults, TransfersStopAtTheirSize) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(200000));
    Put("private/update/GAME/VERSION.INI", "[VerRef]\r\n1.0.0.0=1.0.0.2\r\n" + Pattern(9 * 1024 * 1024));
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib));
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    EXPECT_TRUE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE", 1000));
    ASSERT_FALSE(owner_.progress.empty());
    EXPECT_EQ(owner_.progress.back(), 1000u);
    EXPECT_EQ(std::filesystem::file_size(HostC("DL/1005ABCD.EXE")), 1000u);
    EXPECT_FALSE(hook.HasConnection());

    owner_.progress.clear();
    CVELTProduct p = Product("GAME", "0.0.0.0");
    p.Version = "1.0.0.0";
    EXPECT_TRUE(hook.CrossReference(p));
    EXPECT_EQ(p.PatchVersion, "0.0.0.0");
    ASSERT_FALSE(owner_.progress.empty());
    EXPECT_LE(owner_.progress.back(), static_cast<DWORD>(kMostUnlistedBytes));
}

// Listing entries that are directories are never taken for an archive.
TEST_F(SessionFaults, ListedDirectoryIsNoUpdate) {
    std::filesystem::create_directories(root_ + "/private/update/GAME/1005AAAA.EXE");
    std::filesystem::create_directories(root_ + "/private/update/ONLYDIR/1005AAAA.EXE");
    Put("private/update/GAME/1005ZZZZ.EXE", Pattern(7));
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, R"({"list_order": ["1005AAAA.EXE", "1005ZZZZ.EXE"]})"));
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    CVELTProduct p = Product("GAME", "1005");
    EXPECT_TRUE(hook.FindUpdate(p, "EXE"));
    EXPECT_EQ(p.DirName, "/GAME/1005ZZZZ.EXE");
    CVELTProduct only = Product("ONLYDIR", "1005");
    EXPECT_FALSE(hook.FindUpdate(only, "EXE"));
    EXPECT_EQ(only.DirName, "No updates available");
}


// Another program holds the registry (an exclusive transaction that has
// written): the session says that the settings cannot be read, not that the
// connection is bad, and contacts no server.
TEST_F(SessionFaults, LockedRegistryIsToldAsSuch) {
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib));
    int locked[2], release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    const std::string db = velt::RootDir() + "/registry.db";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(locked[0]);
        close(release[1]);
        sqlite3* handle = nullptr;
        if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK ||
            sqlite3_exec(handle,
                         "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; CREATE TABLE IF NOT EXISTS lockprobe(x); "
                         "INSERT INTO lockprobe VALUES (1);",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(2);
        char c = 'L';
        if (write(locked[1], &c, 1) != 1) _exit(3);
        while (read(release[0], &c, 1) > 0) {
        }
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
        _exit(0);
    }
    close(locked[1]);
    close(release[0]);
    char c = 0;
    ASSERT_EQ(read(locked[0], &c, 1), 1);
    {
        CVELTInternetHook hook(&owner_);
        EXPECT_FALSE(hook.OpenSession());
    }
    close(release[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("Die Registrierung ist gesperrt oder nicht lesbar."), std::string::npos)
        << boxes_[0];
    EXPECT_FALSE(ServerSaw(R"("cmd": "USER")"));
}


// A listing that keeps coming (here 1500 lines at 2000 bytes a second) and
// would end only after minutes: after 60 s of personality time it counts as
// a dead connection.
TEST_F(SessionFaults, ListingThatNeverEndsIsADeadConnection) {
    setenv("VELTPAT_TIME_SCALE", "100", 1);
    Put("private/update/GAME/1005ABCD.EXE", Pattern(10));
    std::string lines = "[";
    for (int i = 0; i < 1500; ++i)
        lines += std::string(i ? "," : "") + "\"-rw-r--r--   1 owner    group    10 Jan 01 00:00 FILLER" +
                 std::to_string(i) + ".DAT\"";
    lines += "]";
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, R"({"rate": 2000, "lines": )" + lines + "}"));
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    CVELTProduct p = Product("GAME", "1005");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(hook.FindUpdate(p, "EXE"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}


// A download that drips a few bytes a second would take minutes: below
// 64 bytes/s for 60 s of personality time it fails as a dead connection.
// The scale keeps the server's pauses (up to 2 s) short of a silent server's
// timeout, so only the speed can end it.
TEST_F(SessionFaults, DownloadThatDripsIsADeadConnection) {
    setenv("VELTPAT_TIME_SCALE", "10", 1);
    Put("private/update/GAME/1005ABCD.EXE", Pattern(2000));
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, R"({"rate": 4})"));
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE", 2000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_TRUE(LogHas("Can't read the file - Closing connection"));
}


// The stop button, pressed while the first block is still coming.
class StoppingOwner : public RecordingOwner {
public:
    bool StopRequested() const override { return true; }
};

// A server that drips one byte a second would hold a 512-byte block for
// minutes; a stop while the read waits ends the download at once.
TEST_F(SessionFaults, StopWhileAReadWaitsEndsTheDownload) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(2000));
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, R"({"rate": 1})"));
    StoppingOwner owner;
    CVELTInternetHook hook(&owner);
    ASSERT_TRUE(hook.OpenSession());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE", 2000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(owner.Count("ended"), 1u);
    EXPECT_TRUE(owner.progress.empty());
    EXPECT_FALSE(hook.HasConnection());
}

}  // namespace
}  // namespace velt::test
