// veltcheck against real servers: a product's update found, its information
// text and archive downloaded, and "VERSION.INI" followed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include <filesystem>

#include "common/instance_guard.h"
#include "tests/support/temp_root.h"
#include "tests/support/xvfb.h"
#include "tests/update/session_fixture.h"
#include "update/update_settings.h"

namespace velt::test {
namespace {

// The exit code is also -1 when a signal ended the program. The text holds standard output and
// standard error together, in the order they were written.
struct CheckRun {
    int exitCode = -1;  // -1: did not end within a minute
    std::string out;
};

// Returns at once with the child running; the caller has to reap it with waitpid.
pid_t StartVeltcheck(const std::vector<std::string>& args, const std::string& outPath) {
    const std::string program = BinDir() + "/veltcheck";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both descriptors share one open file and so one write position. Opening the path twice
        // would let the two streams overwrite each other.
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and stream buffers
        // copied from the test process, which would otherwise run or be written a second time. No
        // case expects status 127, so a missing program shows up as a failure.
        _exit(127);
    }
    return pid;
}

// Polls instead of blocking in waitpid, so that a hanging program fails its test after 60 seconds
// and does not stop the whole suite. The output is read only after the child was reaped, when it
// can write no more.
CheckRun RunVeltcheck(const std::vector<std::string>& args, const std::string& outPath) {
    const pid_t pid = StartVeltcheck(args, outPath);
    CheckRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends soon; without it a zombie would
            // stay behind. The exit code keeps its initial -1.
            waitpid(pid, &status, 0);
            run.out = ReadHostFile(outPath);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadHostFile(outPath);
    return run;
}

// Only the end of the line is anchored: a line also counts as found when it is the tail of a
// longer one. The text has to be complete up to the newline, including a carriage return before
// it.
bool Has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

// A line that begins with start.
bool HasLineStarting(const std::string& out, const std::string& start) {
    // The first line of the output has no newline before it and needs its own comparison.
    return out.compare(0, start.size(), start) == 0 || out.find("\n" + start) != std::string::npos;
}

class Veltcheck : public SessionTest, public testing::WithParamInterface<ServerKind> {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        Put("private/update/GAMEONE/VERSION.INI", "[VerRef]\r\n1.0.0.0=1.0.0.2\r\n");
        Put("private/update/GAMEONE/1002ABCD.EXE", Pattern(20000));
        Put("private/update/GAMEONE/1002ABCD.TXT", "Neue Strecke: N\xFCrburgring\r\n");  // Windows-1252
        WriteHostFile(HostC("SPIELE/GAMEONE/KESTRO.INF"),
                      "[Ident]\r\nShortTitle=GameOne\r\nVersion=1.0.0.0\r\nPatchVersion=0.0.0.0\r\n");
        WriteHostFile(HostC("SPIELE/GAMEONE/LANGUAGE.INF"), "[Ident]\r\nTitle=Game One\r\nDirName=gameone\r\n");
        // Same version and same server directory as GAMEONE, but with a patch level of its own.
        // The search therefore goes by 1009 and not by the 1002 of VERSION.INI, and finds nothing.
        WriteHostFile(HostC("SPIELE/CURRENT/KESTRO.INF"), "[Ident]\r\nVersion=1.0.0.0\r\nPatchVersion=1.0.0.9\r\n");
        WriteHostFile(HostC("SPIELE/CURRENT/LANGUAGE.INF"), "[Ident]\r\nTitle=Current\r\nDirName=GAMEONE\r\n");
    }
    // Only one of the two servers is set, according to the parameter, so this may be called only
    // once serving has begun.
    std::string Port() const { return std::to_string(ftp_ ? ftp_->Port() : vsftpd_->Port()); }
};

TEST_P(Veltcheck, FindsFollowsAndDownloads) {
    SERVE_OR_SKIP(GetParam());
    const CheckRun run = RunVeltcheck({"127.0.0.1", Port(), "C:\\SPIELE\\GAMEONE"}, dir_ + "/out.txt");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // Each line is looked for by itself; their order in the output is not checked.
    for (const char* line : {
             "Product: Game One (GAMEONE), version 1.0.0.0, patch level 0.0.0.0",
             "VERSION.INI: version 1.0.0.0 searches with level 1.0.0.2",
             "Update found: /GAMEONE/1002ABCD.EXE, 20000 bytes",
             "Information text C:\\SPIELE\\GAMEONE\\~VELTPat\\1002ABCD.TXT:",
             "Neue Strecke: N\xC3\xBCrburgring\r",  // shown in UTF-8
             "Archive downloaded: C:\\SPIELE\\GAMEONE\\~VELTPat\\1002ABCD.EXE",
             "  20000 bytes in 41 progress calls (20000 listed)",
         })
        EXPECT_TRUE(Has(run.out, line)) << line << "\n" << run.out;
    EXPECT_EQ(ReadHostFile(HostC("SPIELE/GAMEONE/~VELTPat/1002ABCD.EXE")), Pattern(20000));
    // The file on disk keeps the server's Windows-1252 bytes; the conversion to UTF-8 is for the
    // display only.
    EXPECT_EQ(ReadHostFile(HostC("SPIELE/GAMEONE/~VELTPat/1002ABCD.TXT")), "Neue Strecke: N\xFCrburgring\r\n");
}

TEST_P(Veltcheck, ServerFromTheSettingsAndNoUpdate) {
    SERVE_OR_SKIP(GetParam());
    // With the directory as the only argument, host, port and transfer mode come from the
    // registry. The closing backslash is there to show that the path is accepted in this form too.
    const CheckRun run = RunVeltcheck({"C:\\SPIELE\\CURRENT\\"}, dir_ + "/out.txt");
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_TRUE(Has(run.out, "Server: 127.0.0.1:" + Port() + ", active")) << run.out;
    EXPECT_TRUE(Has(run.out, "No update for level 1009")) << run.out;
}

// Each failure has its own line and exit status.
TEST_P(Veltcheck, FailuresAreToldApart) {
    SERVE_OR_SKIP(GetParam());
    const std::string server = "127.0.0.1:" + Port();
    // Read before the loop, because the rows overwrite UpdateUser and the later ones need the real
    // name back.
    const std::string user = ReadUpdateServerSettings().user;
    // The status tells the stage that failed: 2 for the command line, 3 for the product directory,
    // 4 for the host name, 5 for the connection, 6 for the login and 7 for TLS. Scripts can tell
    // them apart without reading the text.
    struct Case {
        bool wrongUser;
        DWORD requireTls;
        std::vector<std::string> args;
        int exitCode;
        std::string line;
    } cases[] = {
        {false, 0, {"127.0.0.1", Port(), "C:\\NOWHERE"}, 3, "No such product directory: C:\\NOWHERE\\"},
        {false, 0, {"127.0.0.1", Port(), "C:\\SPIELE"}, 3,
         "No product in C:\\SPIELE\\ (KESTRO.INF and LANGUAGE.INF are needed)"},
        {false, 0, {"no-such-host.invalid", Port(), "C:\\SPIELE\\GAMEONE"}, 4, "Host not found: no-such-host.invalid"},
        // Port 1 is privileged and nothing of ours listens there.
        {false, 0, {"127.0.0.1", "1", "C:\\SPIELE\\GAMEONE"}, 5, "Connection refused: 127.0.0.1:1"},
        {true, 0, {"127.0.0.1", Port(), "C:\\SPIELE\\GAMEONE"}, 6,
         "Login refused by " + server + " for user nobody: 530 "},
        {false, 1, {"127.0.0.1", Port(), "C:\\SPIELE\\GAMEONE"}, 7,
         "TLS required (RequireTls) but not offered by " + server},
        {false, 0, {"127.0.0.1", "http", "C:\\SPIELE\\GAMEONE"}, 2, "usage: veltcheck [HOST PORT] PRODUCT_DIR"},
        {false, 0, {"--frobnicate", "C:\\SPIELE\\GAMEONE"}, 2, "veltcheck: unrecognized option '--frobnicate'"},
        {false, 0, {}, 2, "veltcheck: missing PRODUCT_DIR"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.args));
        // Both settings are written for every row, so that the refused user or the TLS demand of
        // one row does not decide the outcome of the next.
        SetSetting("UpdateUser", k.wrongUser ? "nobody" : user);
        SetSetting("RequireTls", k.requireTls);
        const CheckRun run = RunVeltcheck(k.args, dir_ + "/out.txt");
        EXPECT_EQ(run.exitCode, k.exitCode) << run.out;
        // Only the start is compared, because the login line goes on after "530 " with the
        // server's own wording.
        EXPECT_TRUE(HasLineStarting(run.out, k.line)) << k.line << "\n" << run.out;
    }
}

// The utility holds the root (here the test process does): veltcheck, which
// downloads into the same directories, does not run beside it.
TEST_P(Veltcheck, DoesNotRunBesideTheUtility) {
    SERVE_OR_SKIP(GetParam());
    // Holds the guard until the end of the test, so it is taken during the whole run of the child
    // process.
    CInstanceGuard utility;
    ASSERT_TRUE(utility.Acquire());
    const CheckRun run = RunVeltcheck({"127.0.0.1", Port(), "C:\\SPIELE\\GAMEONE"}, dir_ + "/out.txt");
    EXPECT_EQ(run.exitCode, 8) << run.out;
    EXPECT_NE(run.out.find("veltcheck: Die AutoAktualisierung l\xC3\xA4uft bereits."), std::string::npos) << run.out;
    // The refusal has to come before any work on the product: not even the download directory may
    // have been made.
    EXPECT_FALSE(std::filesystem::exists(HostC("SPIELE/GAMEONE/~VELTPat")));
}

INSTANTIATE_TEST_SUITE_P(Servers, Veltcheck, testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                         [](const auto& info) { return ServerKindName(info.param); });

// The signatures of the archive and of its delta archive, checked against
// "SigningKey" as the updater checks them; a refused archive is deleted.
class VeltcheckSigned : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        WriteHostFile(HostC("SPIELE/CURRENT/KESTRO.INF"), "[Ident]\r\nVersion=1.0.0.0\r\nPatchVersion=1.0.0.9\r\n");
        WriteHostFile(HostC("SPIELE/CURRENT/LANGUAGE.INF"), "[Ident]\r\nTitle=Current\r\nDirName=GAMEONE\r\n");
        // The public half of key_ goes into SigningKey. other_ makes signatures that are well
        // formed but do not belong to that key.
        key_ = MakeKey("publisher");
        other_ = MakeKey("other");
        SetSetting("SigningKey", ReadKey(key_));
    }
    // Returns the path of the private key; the public one lies beside it with the ending ".pub".
    // The paths stand in single quotes for the shell, so they must not contain one themselves.
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns a string.
    std::string MakeKey(const std::string& tag) {
        const std::string key = dir_ + "/" + tag + ".key";
        const std::string command =
            "'" + BinDir() + "/veltkey' make '" + key + "' '" + dir_ + "/" + tag + ".pub' >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return key;
    }
    std::string ReadKey(const std::string& key) const {
        // Exchanges the four characters ".key" for ".pub". The newlines at the end are then
        // removed, as the setting is to hold the key text alone.
        std::string text = ReadHostFile(key.substr(0, key.size() - 4) + ".pub");
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // NAME on the server, signed with KEY when KEY is set.
    void PutSigned(const std::string& name, const std::string& bytes, const std::string& key) {
        Put("private/update/GAMEONE/" + name, bytes);
        if (key.empty()) return;
        // The tool works on the host's file system and needs the full path under root_, whereas
        // Put takes the path relative to it.
        const std::string command =
            "'" + BinDir() + "/veltkey' sign '" + key + "' '" + root_ + "/private/update/GAMEONE/" + name + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::string key_, other_;
};

TEST_F(VeltcheckSigned, ArchiveAndDeltaChecked) {
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib));
    const std::string local = "C:\\SPIELE\\CURRENT\\~VELTPat\\";
    // A bad signature gives status 9 for either archive, but with different results: a refused
    // full archive is deleted, while a refused delta leaves the full one in place, since the
    // updater can still use that. A delta is considered only when its name matches the archive's
    // up to the ending, so 1009WXYZ.DLT is passed over without an error.
    struct Case {
        const char* name;
        std::string archiveKey;                          // empty: no signature on the server
        std::vector<std::pair<std::string, std::string>> deltas;  // name, key
        int exitCode;
        std::vector<std::string> lines;
        bool archiveKept;
    } cases[] = {
        // No archive inside: the trial on the installed files finds it broken.
        {"signed, with delta", key_, {{"1009ABCD.DLT", key_}}, 8,
         {"Signature valid: 1009ABCD.EXE.SIG", "Delta archive downloaded: " + local + "1009ABCD.DLT",
          "Signature valid: 1009ABCD.DLT.SIG", "Delta archive broken: the updater takes the full archive"},
         true},
        {"no delta", key_, {}, 0, {"Signature valid: 1009ABCD.EXE.SIG", "No delta archive"}, true},
        {"delta of another name", key_, {{"1009WXYZ.DLT", key_}}, 0,
         {"Delta archive /GAMEONE/1009WXYZ.DLT not used: the archive is /GAMEONE/1009ABCD.EXE"}, true},
        {"delta unsigned", key_, {{"1009ABCD.DLT", ""}}, 9,
         {"Signature check failed for 1009ABCD.DLT: no signature (the updater takes the full archive)"}, true},
        {"archive of another key", other_, {{"1009ABCD.DLT", key_}}, 9,
         {"Signature check failed for 1009ABCD.EXE: bad signature"}, false},
        {"archive unsigned", "", {}, 9, {"Signature check failed for 1009ABCD.EXE: no signature"}, false},
        {"SigningKey no key", key_, {}, 9,
         {"SigningKey is not a key (64 hexadecimal digits): no signature is valid",
          "Signature check failed for 1009ABCD.EXE: bad signature"},
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The last row signs properly and spoils the setting instead: a SigningKey that cannot be
        // read must make every signature invalid and not turn the check off.
        SetSetting("SigningKey", std::string(k.name) == "SigningKey no key" ? "0123 not hex" : ReadKey(key_));
        // Clears the server's folder only, so that no delta or signature of an earlier row is
        // offered again. The download directory carries over from row to row.
        std::filesystem::remove_all(root_ + "/private/update/GAMEONE");
        PutSigned("1009ABCD.EXE", Pattern(30000), k.archiveKey);
        for (const auto& [name, key] : k.deltas) PutSigned(name, Pattern(3000), key);
        const CheckRun run = RunVeltcheck({"C:\\SPIELE\\CURRENT"}, dir_ + "/out.txt");
        EXPECT_EQ(run.exitCode, k.exitCode) << run.out;
        for (const std::string& line : k.lines) EXPECT_TRUE(Has(run.out, line)) << line << "\n" << run.out;
        // Earlier rows leave an archive of this name here, so its absence shows that it was really
        // deleted and not merely never fetched.
        EXPECT_EQ(std::filesystem::exists(HostC("SPIELE/CURRENT/~VELTPat/1009ABCD.EXE")), k.archiveKept);
    }
}

// A delta archive of a valid signature is tried on the installed files, as
// the updater would: fits, made from other files, or broken; the product
// stays as it was and the archive stays in the download directory.
TEST_F(VeltcheckSigned, DeltaTriedOnTheInstalledFiles) {
    namespace fs = std::filesystem;
    const std::string oldGame = NoiseBytes(200000, 1);
    std::string newGame = oldGame;
    // Replaces 64 bytes by 64 others, so the old and the new file are both 200000 bytes long. The
    // row "other files" can then not be recognized by the size; the contents have to be compared.
    newGame.replace(5000, 64, NoiseBytes(64, 2));
    const std::string oldDir = dir_ + "/old", newDir = dir_ + "/new", folder = root_ + "/private/update/GAMEONE/";
    WriteHostFile(oldDir + "/GAME.DAT", oldGame);
    WriteHostFile(newDir + "/GAME.DAT", newGame);
    WriteHostFile(newDir + "/VELTPat.inf", "[Info]\r\nPatchVersion=1.1.0.0\r\n[Files]\r\nFile1=GAME.DAT *DESTDIR\r\n");
    fs::create_directories(folder);
    auto mkpatch = [&](const std::string& arguments) {
        const std::string command = "'" + BinDir() + "/mkpatch' --sign '" + key_ + "' " + arguments + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    };
    // One call writes the full archive and the delta beside it, each with its signature, into the
    // server's folder. The folder has to exist by then, although no server runs yet.
    mkpatch("--delta '" + oldDir + "' '" + newDir + "' '" + folder + "1009ABCD.EXE'");
    const std::string goodDelta = ReadHostFile(folder + "1009ABCD.DLT");
    // Signed by the publisher, and still a broken patch inside.
    const std::string unpacked = dir_ + "/unpacked";
    SpoilDeltaPatch(folder + "1009ABCD.DLT", unpacked, "GAME.DAT");
    // Packed under the same file name but in a directory of its own: it replaces nothing on the
    // server yet, and its signature is made for the name it is later served under.
    mkpatch("'" + unpacked + "' '" + dir_ + "/broken/1009ABCD.DLT'");
    const std::string brokenDelta = ReadHostFile(dir_ + "/broken/1009ABCD.DLT");
    const std::string brokenSignature = ReadHostFile(dir_ + "/broken/1009ABCD.DLT.SIG");
    const std::string goodSignature = ReadHostFile(folder + "1009ABCD.DLT.SIG");
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib));

    struct Case {
        const char* name;
        std::string installed;
        bool broken;
        int exitCode;
        const char* line;
    } cases[] = {
        {"fits", oldGame, false, 0, "Delta archive fits the installed files: the updater takes it"},
        {"other files", newGame, false, 0,
         "Delta archive made from another C:\\SPIELE\\CURRENT\\GAME.DAT than the installed one: the updater takes "
         "the full archive"},
        {"broken", oldGame, true, 8, "Delta archive broken: the updater takes the full archive"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Archive and signature are exchanged as a pair while the server keeps running. A broken
        // delta with the good one's signature would already fail the signature check with status 9
        // and never reach the trial.
        WriteHostFile(folder + "1009ABCD.DLT", k.broken ? brokenDelta : goodDelta);
        WriteHostFile(folder + "1009ABCD.DLT.SIG", k.broken ? brokenSignature : goodSignature);
        WriteHostFile(HostC("SPIELE/CURRENT/GAME.DAT"), k.installed);
        const CheckRun run = RunVeltcheck({"C:\\SPIELE\\CURRENT"}, dir_ + "/out.txt");
        EXPECT_EQ(run.exitCode, k.exitCode) << run.out;
        EXPECT_TRUE(Has(run.out, k.line)) << run.out;
        // EXPECT_TRUE on the comparison, as EXPECT_EQ would print 200000 binary bytes when it
        // fails.
        EXPECT_TRUE(ReadHostFile(HostC("SPIELE/CURRENT/GAME.DAT")) == k.installed);
        EXPECT_TRUE(ReadHostFile(HostC("SPIELE/CURRENT/~VELTPat/1009ABCD.DLT")) ==
                    (k.broken ? brokenDelta : goodDelta));
        EXPECT_TRUE(fs::exists(HostC("SPIELE/CURRENT/~VELTPat/1009ABCD.DLT.SIG")));
        // Nothing of the trial is left beside them.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(HostC("SPIELE/CURRENT/~VELTPat")))
            left.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"1009ABCD.DLT", "1009ABCD.DLT.SIG", "1009ABCD.EXE",
                                                  "1009ABCD.EXE.SIG"}));
    }
}

// Without HOST and PORT a mirror takes over from a server that refuses the
// login, and the output says which served; HOST and PORT check that server alone.
TEST_F(VeltcheckSigned, MirrorsOfTheSettingsOnly) {
    PutSigned("1009ABCD.EXE", Pattern(30000), key_);
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib));  // the mirror
    FtpServerOptions o;
    o.root = root_;
    o.password = "not-this-one";
    // Serves the same files as the mirror but wants another password, so the login with the
    // password of the settings is refused there.
    FtpServer first(o);
    ASSERT_TRUE(first.Start()) << first.Error();
    const std::string mirror = "127.0.0.1:" + std::to_string(ftp_->Port());
    // Three entries: a port where nothing listens, one that is malformed, and the working mirror
    // last. Reaching it proves that neither of the others ends the search. The NULs are added as
    // counted strings because one inside a literal would cut the text off there.
    const std::string mirrors =
        "127.0.0.1:1" + std::string(1, '\0') + "x:abc" + std::string(1, '\0') + mirror + std::string(2, '\0');
    SetMirrors(mirrors);
    // Makes the refusing server the main one, so that the mirrors are needed at all.
    SetSetting("UpdatePort", static_cast<DWORD>(first.Port()));

    const CheckRun settings = RunVeltcheck({"C:\\SPIELE\\CURRENT"}, dir_ + "/settings.txt");
    EXPECT_EQ(settings.exitCode, 0) << settings.out;
    for (const std::string& line : {std::string("Mirror: 127.0.0.1:1"), "Mirror: " + mirror, "Logged in at " + mirror,
                                    std::string("UpdateMirrors: \"x:abc\" left out (not host or host:port)"),
                                    "Served by " + mirror, std::string("No delta archive")})
        EXPECT_TRUE(Has(settings.out, line)) << line << "\n" << settings.out;

    // Names the refusing server on the command line. The status is that of a refused login, and
    // not even the malformed mirror entry is reported, so the list plays no part in such a run.
    const CheckRun named = RunVeltcheck({"127.0.0.1", std::to_string(first.Port()), "C:\\SPIELE\\CURRENT"},
                                        dir_ + "/named.txt");
    EXPECT_EQ(named.exitCode, 6) << named.out;
    EXPECT_EQ(named.out.find("Mirror: "), std::string::npos) << named.out;
    EXPECT_EQ(named.out.find("UpdateMirrors"), std::string::npos) << named.out;
}

// A run killed during its download leaves the partial archive and its
// record; the next run continues it with REST when the server's file is the
// same one, and fetches it whole when the file changed (its size or its
// time), the record is unreadable, or the server does not continue files.
struct KilledServer {
    ServerKind kind;
    bool refuseRest;
};
// The suffix keeps the two Pyftpdlib parameters apart; gtest needs a different name for each
// instance, made of letters, digits and underscores.
std::string KilledServerName(const KilledServer& s) {
    return ServerKindName(s.kind) + (s.refuseRest ? "WithoutRest" : "");
}
// gtest finds this function by the type of its argument. Without it a failure would print the
// parameter as raw bytes.
void PrintTo(const KilledServer& s, std::ostream* os) { *os << KilledServerName(s); }

class VeltcheckKilled : public SessionTest, public testing::WithParamInterface<KilledServer> {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        WriteHostFile(HostC("SPIELE/CURRENT/KESTRO.INF"), "[Ident]\r\nVersion=1.0.0.0\r\nPatchVersion=1.0.0.9\r\n");
        WriteHostFile(HostC("SPIELE/CURRENT/LANGUAGE.INF"), "[Ident]\r\nTitle=Current\r\nDirName=GAMEONE\r\n");
    }
    bool ServeArchive(const std::string& bytes, long bytesPerSecond) {
        Put("private/update/GAMEONE/1009ABCD.EXE", bytes);
        // Put writes the file anew and with it the current time. Setting the time back to stamp_
        // makes the file count as the same one when it is served again, and has to happen before a
        // client can ask for it.
        std::filesystem::last_write_time(Served(), stamp_);
        return Serve(GetParam().kind, GetParam().refuseRest ? R"({"refuse_rest": true})" : "", bytesPerSecond);
    }
    CheckRun RunOnce(const std::string& out) {
        return RunVeltcheck({"127.0.0.1", std::to_string(ftp_ ? ftp_->Port() : vsftpd_->Port()), "C:\\SPIELE\\CURRENT\\"},
                            dir_ + out);
    }
    // The offsets of REST (above 0: libcurl probes a file's time with
    // "REST 0") and the bytes each download of the archive sent, as the
    // server logged them.
    void Fetched(std::vector<long long>* rest, std::vector<long long>* sent) const {
        // Reads the number right behind the key; atoll stops at the first character that is no
        // digit, so the quote that closes an argument does no harm.
        auto after = [](const std::string& line, const std::string& key) {
            return std::atoll(line.c_str() + line.find(key) + key.size());
        };
        for (const auto& line : ftp_ ? ftp_->LogLines() : vsftpd_->LogLines()) {
            // Keeps transfers of other files out of the count. The REST lines are not tested for
            // it, as that command carries only an offset and no file name.
            const bool archive = line.find("1009ABCD.EXE") != std::string::npos;
            if (ftp_ && line.find(R"("cmd": "REST")") != std::string::npos && after(line, R"("arg": ")") > 0)
                rest->push_back(after(line, R"("arg": ")"));
            if (ftp_ && archive && line.find(R"("event": "sent")") != std::string::npos)
                sent->push_back(after(line, R"("bytes": )"));
            if (vsftpd_ && line.find(R"(", "REST )") != std::string::npos && after(line, R"(", "REST )") > 0)
                rest->push_back(after(line, R"(", "REST )"));
            if (vsftpd_ && archive && line.find("OK DOWNLOAD: ") != std::string::npos)
                sent->push_back(after(line, "1009ABCD.EXE\", "));
        }
    }
    static constexpr size_t kSize = 1500000;
    const std::string archive_ = HostC("SPIELE/CURRENT/~VELTPat/1009ABCD.EXE");
    std::string Served() const { return root_ + "/private/update/GAMEONE/1009ABCD.EXE"; }
    // Fixed once per test object, so each call of ServeArchive gives the same time, clearly apart
    // from the time of writing.
    const std::filesystem::file_time_type stamp_ =
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
};

TEST_P(VeltcheckKilled, NextRunContinuesTheSameFileOnly) {
    if (GetParam().kind == ServerKind::Vsftpd && !VsftpdServer::Unavailable().empty())
        GTEST_SKIP() << VsftpdServer::Unavailable();
    const std::string first = Pattern(kSize);
    // At 250000 bytes a second the 1500000 bytes take about six seconds. The 400000 waited for
    // below are there after about 1.6, which leaves time to kill the run in the middle.
    ASSERT_TRUE(ServeArchive(first, 250000));
    const pid_t pid = StartVeltcheck({"127.0.0.1", std::to_string(ftp_ ? ftp_->Port() : vsftpd_->Port()),
                                      "C:\\SPIELE\\CURRENT\\"},
                                     dir_ + "/killed.out");
    // Killed once a good part is on disk and recorded.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::error_code ec;
            // When the file does not exist yet, file_size returns the largest value of its type,
            // which would pass the comparison; the test of ec rules that out. The record must
            // exist too, or the next run would have nothing to go by.
            return std::filesystem::file_size(archive_, ec) >= 400000 && !ec &&
                   std::filesystem::exists(archive_ + ".RESUME");
        },
        30000));
    kill(pid, SIGKILL);
    // Waits until the process is gone, so that the partial file and its record no longer change
    // while they are read.
    waitpid(pid, nullptr, 0);
    const std::string partial = ReadHostFile(archive_);
    const std::string record = ReadHostFile(archive_ + ".RESUME");
    // A finished download would leave nothing to continue, and the rows below would prove nothing.
    ASSERT_LT(partial.size(), kSize);

    // The row "changed time" serves other bytes of the same length, shifted by 7, so that only the
    // time gives the change away. "changed size" keeps the time, so that only the length does. In
    // both, joining old and new bytes would give a wrong file, which the comparison with the
    // served bytes finds.
    struct Case {
        const char* name;
        std::string served;  // what the server holds on the next run
        bool sameTime;
        bool continued;      // with REST
    } cases[] = {
        {"same file", first, true, !GetParam().refuseRest},
        {"changed time", Pattern(kSize + 7).substr(7), false, false},
        {"changed size", Pattern(kSize + 1000), true, false},
        {"unreadable record", first, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Without REST only the first case says more than the others.
        if (GetParam().refuseRest && std::string(k.name) != "same file") continue;
        // Each successful run completes the archive and removes the record, so the state after the
        // kill is restored for every row.
        WriteHostFile(archive_, partial);
        WriteHostFile(archive_ + ".RESUME", k.name == std::string("unreadable record") ? "[Resume]\r\nSize=x\r\n" : record);
        ASSERT_TRUE(ServeArchive(k.served, 0));
        // Must follow ServeArchive, which sets the time back to stamp_.
        if (!k.sameTime) std::filesystem::last_write_time(Served(), stamp_ + std::chrono::minutes(1));
        const CheckRun run = RunOnce("/second.out");
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(ReadHostFile(archive_) == k.served);
        EXPECT_FALSE(std::filesystem::exists(archive_ + ".RESUME"));
        if (vsftpd_) {
            // The client can be done before the server has written its line about the transfer, so
            // the log is waited for before it is counted.
            ASSERT_TRUE(vsftpd_->WaitForLog("OK DOWNLOAD"));
        }
        std::vector<long long> rest, sent;
        Fetched(&rest, &sent);
        // Exactly one transfer per row: a second one would mean that the archive was fetched again
        // after a failed attempt.
        ASSERT_EQ(sent.size(), 1u) << testing::PrintToString(ftp_ ? ftp_->LogLines() : vsftpd_->LogLines());
        if (k.continued) {
            // Only the rest was sent, from the bytes on disk.
            ASSERT_EQ(rest.size(), 1u);
            EXPECT_GE(rest[0], 400000);
            EXPECT_EQ(rest[0], static_cast<long long>(partial.size()));
            // With 400000 bytes on disk the server may send only the remaining 1100000.
            EXPECT_EQ(sent[0], static_cast<long long>(kSize) - rest[0]);
        } else {
            // Asked for the rest in vain, or not asked at all: the whole file came.
            EXPECT_EQ(rest.size(), GetParam().refuseRest ? 1u : 0u);
            EXPECT_EQ(sent[0], static_cast<long long>(k.served.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, VeltcheckKilled,
                         testing::Values(KilledServer{ServerKind::Pyftpdlib, false},
                                         KilledServer{ServerKind::Pyftpdlib, true},
                                         KilledServer{ServerKind::Vsftpd, false}),
                         [](const auto& info) { return KilledServerName(info.param); });

}  // namespace
}  // namespace velt::test
