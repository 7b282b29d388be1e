// The update server session against real FTP servers on loopback: pyftpdlib
// and vsftpd alike. The layout below "/private/update", the progress
// contract, the stop flag and the cross-reference file.
#include <filesystem>

#include "common/utilities.h"
#include "platform/files/files.h"
#include "platform/system/system.h"
#include "tests/support/temp_root.h"
#include "tests/update/session_fixture.h"
#include "update/internet_hook.h"

namespace velt::test {
namespace {

// DirName goes in as the product folder and comes back from FindUpdate as the path found or as "No
// updates available", so a product that has been searched with cannot serve a second search. The
// version matters only to CrossReference, which looks it up as a key; the other tests leave it
// empty.
CVELTProduct Product(const std::string& dirName, const std::string& patchVersion, const std::string& version = "") {
    CVELTProduct p;
    p.DirName = dirName;
    p.PatchVersion = patchVersion;
    p.Version = version;
    return p;
}

// Progress calls of a whole transfer: the bytes before each block, then the size.
std::vector<DWORD> ExpectedProgress(size_t size) {
    std::vector<DWORD> out;
    // The loop has no condition of its own because the size must be pushed before the loop ends.
    // 513 gives 0, 512, 513; an exact 512 gives 0, 512; an empty file still gives a single 0.
    for (size_t before = 0;; before += 512) {
        // The last step usually overshoots: for 513 the third value would be 1024, and the cap
        // turns it into the size.
        out.push_back(static_cast<DWORD>(std::min(before, size)));
        if (before >= size) break;
    }
    return out;
}

// Every TEST_P below runs once for each server kind, so an expectation here must hold for both
// servers; what needs a scripted server belongs in the fault tests.
class SessionOnBothServers : public SessionTest, public testing::WithParamInterface<ServerKind> {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // RetrieveFile does not make missing directories, so the target of the downloads has to
        // exist first. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(CreateDirectoryA("C:\\DL", nullptr));
    }
};

TEST_P(SessionOnBothServers, FindUpdateByLevelAndExtension) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(100));
    Put("private/update/GAME/1005ABCD.TXT", Pattern(20));
    // Same level as the two files above but another extension: neither the EXE nor the TXT search
    // may pick it.
    Put("private/update/GAME/10050000.ZIP", Pattern(3));
    Put("private/update/GAME/1006WXYZ.EXE", Pattern(5));
    // Larger than 4 GiB, sparse: only its low 32 bits are reported.
    Put("private/update/GAME/1007HUGE.EXE", "");
    // The size is 4294968530 bytes; modulo 2^32 that leaves the 1234 which the 1007 case expects
    // in PatchSize.
    std::filesystem::resize_file(root_ + "/private/update/GAME/1007HUGE.EXE", (std::uint64_t(1) << 32) + 1234);
    SERVE_OR_SKIP(GetParam());

    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    struct Case {
        const char* dirName;
        const char* level;
        const char* extension;
        // The found path starts below "/private/update", the form that RetrieveFile takes.
        const char* found;  // DirName afterwards when found; null: not found
        DWORD size;
    } cases[] = {
        {"GAME", "1005", "EXE", "/GAME/1005ABCD.EXE", 100},
        {"GAME", "1005", "TXT", "/GAME/1005ABCD.TXT", 20},
        {"GAME", "1006", "EXE", "/GAME/1006WXYZ.EXE", 5},
        {"GAME", "1007", "EXE", "/GAME/1007HUGE.EXE", 1234},
        {"GAME", "1008", "EXE", nullptr, 0},
        {"GAME", "100", "EXE", nullptr, 0},  // four characters exactly, not five
        {"NOGAME", "1005", "EXE", nullptr, 0},  // no such product folder
    };
    // One hook serves all the cases. Each search ends its connection, so every case after the
    // first also shows that the session logs in again by itself, even after a miss.
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.dirName) + " " + k.level + " " + k.extension);
        CVELTProduct p = Product(k.dirName, k.level);
        const std::string pattern =
            std::string("/private/update/") + k.dirName + "/" + k.level + "????." + k.extension;
        EXPECT_EQ(hook.FindUpdate(p, k.extension), k.found != nullptr);
        EXPECT_FALSE(hook.HasConnection());
        if (k.found) {
            EXPECT_EQ(p.DirName, k.found);
            EXPECT_EQ(p.PatchSize, k.size);
            // The pattern differs from case to case, so the log from that line on holds this
            // search alone. The login line comes before it and is not part of the comparison. The
            // blank after the size belongs to the logged text.
            EXPECT_EQ(LogFrom("Prüfung läuft auf " + pattern),
                      (std::vector<std::string>{"Prüfung läuft auf " + pattern,
                                                "File size: " + std::to_string(k.size) + " ",
                                                std::string("Update found ") + k.found}));
        } else {
            EXPECT_EQ(p.DirName, "No updates available");
            EXPECT_EQ(p.PatchSize, 0u);
            EXPECT_EQ(LogFrom("Prüfung läuft auf " + pattern),
                      (std::vector<std::string>{"Prüfung läuft auf " + pattern, "No updates available"}));
        }
        EXPECT_EQ(owner_.Statuses().back(), "Suche nach möglichen Aktualisierungen.");
    }
    // Finding nothing, even for a missing product folder, is a normal result and shows the user no
    // message box.
    EXPECT_TRUE(boxes_.empty());
}

TEST_P(SessionOnBothServers, RetrieveFileReportsEveryBlock) {
    // The sizes lie around the 512-byte block: empty, a short block, one byte less than a block,
    // exactly one, one byte more, exactly two, and a long file. 70000 bytes are 136 full blocks
    // and one of 368, which makes 138 progress calls.
    const size_t sizes[] = {0, 1, 511, 512, 513, 1024, 70000};
    for (size_t size : sizes) Put("private/update/FILES/F" + std::to_string(size) + ".BIN", Pattern(size));
    // An existing local file is replaced.
    WriteHostFile(HostC("DL/F1.BIN"), std::string(5000, 'x'));
    SERVE_OR_SKIP(GetParam());
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    for (size_t size : sizes) {
        const std::string name = "F" + std::to_string(size) + ".BIN";
        SCOPED_TRACE(name);
        // The owner keeps recording across transfers, and OpenSession has already reported its own
        // statuses; without clearing, the exact comparisons below would see those too.
        owner_.events.clear();
        owner_.progress.clear();
        EXPECT_TRUE(hook.RetrieveFile("/FILES/" + name, "C:\\DL\\" + name));
        EXPECT_EQ(ReadHostFile(HostC("DL/" + name)), Pattern(size));
        EXPECT_EQ(owner_.progress, ExpectedProgress(size));
        std::vector<std::string> expected{"status Anmeldung an den Tolvane AutoAktualisierung-Server läuft.",
                                          "status Aktualisierungsdatei-Informationen werden verifiziert.",
                                          "started"};
        // For 513 bytes this expects "progress 0", "progress 512" and "progress 513" between
        // "started" and "ended".
        for (DWORD n : ExpectedProgress(size)) expected.push_back("progress " + std::to_string(n));
        expected.push_back("ended");
        EXPECT_EQ(owner_.events, expected);
        EXPECT_FALSE(hook.HasConnection());
        // A transfer that succeeds logs nothing after the local name.
        EXPECT_EQ(LogFrom("Looking for /private/update/FILES/" + name),
                  (std::vector<std::string>{"Looking for /private/update/FILES/" + name,
                                            "Local patch name C:\\DL\\" + name}));
    }
}

TEST_P(SessionOnBothServers, StopFlagEndsTheTransferBeforeTheBlockInHand) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(100000));
    SERVE_OR_SKIP(GetParam());
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    // 2048 is four blocks of 512, so the stop takes effect at the progress call made with exactly
    // four blocks in the file.
    owner_.cancelAt = 2048;
    // A stop by the user is no failure: the result is true although the file is incomplete. A
    // caller has to look at its own stop flag before it uses the file.
    EXPECT_TRUE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE"));
    // Four blocks written; the fifth was read, reported and dropped.
    EXPECT_EQ(ReadHostFile(HostC("DL/1005ABCD.EXE")), Pattern(2048));
    EXPECT_EQ(owner_.progress, (std::vector<DWORD>{0, 512, 1024, 1536, 2048}));
    // "ended" is reported after a stop as well, unlike after a cut connection, where the owner
    // never gets it.
    EXPECT_EQ(owner_.Count("ended"), 1u);
    EXPECT_EQ(owner_.events.back(), "ended");
    EXPECT_FALSE(hook.HasConnection());
}

TEST_P(SessionOnBothServers, CrossReferenceGivesTheLevelToSearchWith) {
    Put("private/update/GAME/VERSION.INI", "[VerRef]\r\n1.0.0.0=1.0.0.2\r\n1.1.0.0 = 1.1.0.7\r\n");
    Put("private/update/GAME/1002ABCD.EXE", Pattern(10));
    Put("private/update/NOREF/1005ABCD.EXE", Pattern(10));
    SERVE_OR_SKIP(GetParam());
    CVELTInternetHook hook(&owner_);
    ASSERT_TRUE(hook.OpenSession());
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    // A "VERSION.INI" that someone left in the temporary directory, read-only:
    // each run's copy has a name of its own and never meets it.
    const std::string planted = HostC("WINDOWS/TEMP/VERSION.INI");
    WriteHostFile(planted, "[VerRef]\r\n1.0.0.0=9.9.9.9\r\n");
    ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\TEMP\\VERSION.INI", FILE_ATTRIBUTE_READONLY));
    // Counts local copies by the prefix "VER" and the extension ".TMP". The planted "VERSION.INI"
    // shares the prefix but not the extension, so it does not count.
    auto leftCopies = [] {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(HostC("WINDOWS/TEMP")))
            n += e.path().filename().string().rfind("VER", 0) == 0 && e.path().extension() == ".TMP";
        return n;
    };
    struct Case {
        const char* dirName;
        const char* version;
        const char* level;
    } cases[] = {
        {"GAME", "1.0.0.0", "1.0.0.2"},
        {"GAME", "1.1.0.0", "1.1.0.7"},
        {"GAME", "3.0.0.0", "0"},          // no key for the version
        {"NOREF", "1.0.0.0", "0.0.0.0"},   // no cross-reference file: the level stays
        {"NOGAME", "1.0.0.0", "0.0.0.0"},  // no product folder
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.dirName) + " " + k.version);
        CVELTProduct p = Product(k.dirName, "0.0.0.0", k.version);
        // The result is true in every case here, also without a cross-reference file, so only
        // PatchVersion tells what was found.
        EXPECT_TRUE(hook.CrossReference(p));
        EXPECT_EQ(p.PatchVersion, k.level);
        EXPECT_EQ(p.DirName, k.dirName);
        EXPECT_EQ(leftCopies(), 0) << "the local copy stays";
        EXPECT_EQ(ReadHostFile(planted), "[VerRef]\r\n1.0.0.0=9.9.9.9\r\n");
        EXPECT_TRUE(LogHas("Looking for /private/update/" + std::string(k.dirName) + "/VERSION.INI"));
    }
    // OpenSession reports the first three statuses, so index 3 is the first one from
    // CrossReference.
    EXPECT_EQ(owner_.Statuses()[3], "Querverweise zu den Updates werden erstellt.");

    // The engine then searches with the level without its dots.
    CVELTProduct p = Product("GAME", "0.0.0.0", "1.0.0.0");
    hook.CrossReference(p);
    ReplaceChar(p.PatchVersion, '.', '\0');
    EXPECT_TRUE(hook.FindUpdate(p, "EXE"));
    EXPECT_TRUE(LogHas("Prüfung läuft auf /private/update/GAME/1002????.EXE"));
    EXPECT_EQ(p.DirName, "/GAME/1002ABCD.EXE");
}

// One run as the engine drives it, with every log line and status text.
TEST_P(SessionOnBothServers, OneRunWordForWord) {
    Put("private/update/GAME/1005ABCD.EXE", Pattern(3000));
    SERVE_OR_SKIP(GetParam());
    {
        CVELTInternetHook hook(&owner_);
        ASSERT_TRUE(hook.OpenSession());
        // The login of OpenSession is still held, and the first search uses it up. That is why the
        // log below has three login lines for one opening, two searches and one download: only the
        // later two operations log in anew.
        EXPECT_TRUE(hook.HasConnection());
        CVELTProduct self = Product("VELTPATCH", "4000");
        EXPECT_FALSE(hook.FindUpdate(self, "EXE"));
        CVELTProduct game = Product("GAME", "1005");
        ASSERT_TRUE(hook.FindUpdate(game, "EXE"));
        EXPECT_EQ(game.PatchSize, 3000u);
        // The path that FindUpdate left in DirName goes to RetrieveFile unchanged.
        EXPECT_TRUE(hook.RetrieveFile(game.DirName, "C:\\DL\\1005ABCD.EXE"));
        // The session outlives the connection, which the download has closed by now.
        EXPECT_TRUE(hook.HasSession());
    }  // the destructor closes the session
    EXPECT_EQ(ReadHostFile(HostC("DL/1005ABCD.EXE")), Pattern(3000));
    // The whole log is compared, so an added, missing or reordered line fails the test. Read it
    // only after the block above, when the hook is gone.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "VELT Patch log:",
                              "Verbindung zu 127.0.0.1 wird hergestellt",
                              "Verbindung wird überprüft",
                              "Logging into external servers",
                              // neither test server offers TLS: said once
                              "The server refused AUTH TLS: logged in without encryption",
                              "Prüfung läuft auf /private/update/VELTPATCH/4000????.EXE",
                              "No updates available",
                              "Logging into external servers",
                              "Prüfung läuft auf /private/update/GAME/1005????.EXE",
                              "File size: 3000 ",
                              "Update found /GAME/1005ABCD.EXE",
                              "Logging into external servers",
                              "Looking for /private/update/GAME/1005ABCD.EXE",
                              "Local patch name C:\\DL\\1005ABCD.EXE",
                          }));
    // Three statuses come from OpenSession, one from each of the two searches, and the last two
    // from the download.
    EXPECT_EQ(owner_.Statuses(), (std::vector<std::string>{
                                     "Internet-Verbindung wird hergestellt.",
                                     "Internet-Verbindung wird überprüft.",
                                     "Suche nach AutoAktualisierung-Server.",
                                     "Suche nach möglichen Aktualisierungen.",
                                     "Suche nach möglichen Aktualisierungen.",
                                     "Anmeldung an den Tolvane AutoAktualisierung-Server läuft.",
                                     "Aktualisierungsdatei-Informationen werden verifiziert.",
                                 }));
    EXPECT_TRUE(boxes_.empty());
    // EXPECT_EQ lets the test go on after a mismatch, so these checks still cover whatever lines
    // were really logged.
    for (auto& line : LogLines()) {
        EXPECT_EQ(line.find("moonpetal"), std::string::npos);
        EXPECT_EQ(line.find("veltpat@"), std::string::npos);
    }
}

// Without this the TEST_P bodies would not run at all. The lambda makes the server's name the
// suffix of each test name, so a failure shows which server it came from.
INSTANTIATE_TEST_SUITE_P(Servers, SessionOnBothServers, testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                         [](const auto& info) { return ServerKindName(info.param); });

}  // namespace
}  // namespace velt::test
