// The patch driver on real files: the instruction file's edge cases as a
// table, and whole patches from mkpatch archives.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/process_flags.h"
#include "patch/patch_installer.h"
#include "platform/core/root.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/system/system.h"
#include "tests/patch/patch_test_support.h"
#include "tests/support/temp_root.h"

using namespace velt::test;
namespace fs = std::filesystem;

namespace {

std::string PatchVersionIn(const std::string& kestroInf) {
    char buffer[260] = {};
    GetPrivateProfileStringA("Ident", "PatchVersion", "<none>", buffer, sizeof buffer, kestroInf.c_str());
    return buffer;
}

int Mkpatch(const std::string& sourceDir, const std::string& archive) { return MkpatchSigned(sourceDir, archive); }

CVELTProduct Product(const std::string& directory, const std::string& patchPath) {
    CVELTProduct p;
    p.Directory = directory;
    p.PatchPath = patchPath;
    p.PatchVersion = "1.0.0.2";
    return p;
}

class PatchDriver : public testing::Test {
protected:
    void SetUp() override {
        // A global that an earlier test in the same process may have set.
        RebootRequired = false;
        UseSigningKey();
        mark_ = HostC("mark.txt");
        // The program that PlaceProgram puts down records its arguments in this file. If the file
        // is absent after ApplyPatch, the program did not run.
        SetEnvironmentVariableA("VELT_PROGRAM_MARK", mark_.c_str());
    }
    void TearDown() override { KillProgramsInRoot(); }
    std::string mark_;
};

using Files = std::vector<std::pair<std::string, std::string>>;

struct Row {
    const char* name;
    std::string inf;  // empty: no instruction file
    Files sources;    // below C:\G\~VELTPat\; "@program" places patch_program
    // Host paths below drive C: and what they must hold afterwards (nullopt: absent).
    std::vector<std::pair<std::string, std::optional<std::string>>> after;
    // Each line is searched for on its own with a line end behind it, so its end must match but
    // the order of the lines is not checked.
    std::vector<std::string> logLines;
    bool result;
    std::string patchVersion;  // what C:\G\KESTRO.INF holds afterwards
};

}  // namespace

TEST_F(PatchDriver, InstructionFileEdgeCases) {
    const std::string logHead = "Copy from C:\\G\\~VELTPat\\";
    // A source may name a sub-directory, but only its file name is added to the destination:
    // SUB\B.DAT with *DESTDIR\SUB gives C:\G\SUB\B.DAT. The rows that list a file twice, or list
    // the program as a file, hold only because sources are deleted after all the copies and the
    // program run. A missing source or a failing program makes the patch fail, while an entry
    // refused for its path or lack of a destination is merely skipped.
    const Row rows[] = {
        {"entries end at the first gap",
         "[Files]\nFile1=A.DAT *DESTDIR\nFile3=C.DAT *DESTDIR\n",
         {{"A.DAT", "a"}, {"C.DAT", "c"}},
         {{"G/A.DAT", "a"}, {"G/C.DAT", std::nullopt}, {"G/~VELTPat/A.DAT", std::nullopt}, {"G/~VELTPat/C.DAT", "c"}},
         {logHead + "A.DAT", "Copy to C:\\G\\A.DAT", "Delete File C:\\G\\~VELTPat\\A.DAT"},
         true,
         "0.0.0.0"},
        {"no destination",
         "[Files]\nFile1=README.TXT\n[Info]\nPatchVersion=1.0.0.3\n",
         {{"README.TXT", "read me"}},
         {{"G/README.TXT", std::nullopt}, {"G/~VELTPat/README.TXT", "read me"}},
         {"No destination specified for README.TXT, file ignored", "New patch ver 1.0.0.3"},
         true,
         "1.0.0.3"},
        {"a tab separates when there is no blank",
         "[Files]\nFile1=A.DLL\t*SYSTEMDIR\n",
         {{"A.DLL", "a dll"}},
         {{"WINDOWS/SYSTEM32/A.DLL", "a dll"}},
         {logHead + "A.DLL", "Copy to C:\\WINDOWS\\SYSTEM32\\A.DLL"},
         true,
         "0.0.0.0"},
        {"sub-paths on both sides",
         "[Files]\nFile1=SUB\\B.DAT *DESTDIR\\SUB\n",
         {{"SUB/B.DAT", "b"}},
         {{"G/SUB/B.DAT", "b"}, {"G/~VELTPat/SUB/B.DAT", std::nullopt}},
         {logHead + "SUB\\B.DAT", "Copy to C:\\G\\SUB\\B.DAT", "Delete File C:\\G\\~VELTPat\\SUB\\B.DAT"},
         true,
         "0.0.0.0"},
        {"a file listed twice goes to both places",
         "[Files]\nFile1=A.DAT *DESTDIR\nFile2=A.DAT    *DESTDIR\\COPY\n",
         {{"A.DAT", "a"}},
         {{"G/A.DAT", "a"}, {"G/COPY/A.DAT", "a"}, {"G/~VELTPat/A.DAT", std::nullopt}},
         {"Copy to C:\\G\\COPY\\A.DAT", "Delete File C:\\G\\~VELTPat\\A.DAT"},
         true,
         "0.0.0.0"},
        {"a file listed twice in another case goes to both places",
         "[Files]\nFile1=a.dat *DESTDIR\nFile2=A.DAT *DESTDIR\\COPY\n",
         {{"A.DAT", "a"}},
         {{"G/a.dat", "a"}, {"G/COPY/A.DAT", "a"}, {"G/~VELTPat/A.DAT", std::nullopt}},
         {"Copy to C:\\G\\COPY\\A.DAT"},
         true,
         "0.0.0.0"},
        {"a program listed as a file still runs from the patch directory",
         "[Files]\nFile1=FIX.EXE *DESTDIR\n[Run]\nRunEXE=FIX.EXE\n[Info]\nPatchVersion=1.0.0.3\n",
         {{"FIX.EXE", "@program"}},
         {{"G/FIX.EXE", "@program"}, {"G/~VELTPat/FIX.EXE", std::nullopt}},
         {"Copy to C:\\G\\FIX.EXE", "RunEXE Worked"},
         true,
         "1.0.0.3"},
        {"the destination token replaced in the command",
         "[Run]\nRunEXE=FIX.EXE *DESTDIR\\\n[Info]\nPatchVersion=1.0.0.4\n",
         {{"FIX.EXE", "@program"}},
         {{"G/~VELTPat/FIX.EXE", "@program"}},
         {"Run EXE: C:\\G\\~VELTPat\\FIX.EXE C:\\G\\", "RunEXE Worked"},
         true,
         "1.0.0.4"},
        {"a bare program is deleted after its run",
         "[Run]\nRunEXE=FIX.EXE\n",
         {{"FIX.EXE", "@program"}},
         {{"G/~VELTPat/FIX.EXE", std::nullopt}},
         {"Run EXE: C:\\G\\~VELTPat\\FIX.EXE", "RunEXE Worked"},
         true,
         "0.0.0.0"},
        {"a program that fails keeps the patch level",
         "[Files]\nFile1=A.DAT *DESTDIR\n[Run]\nRunEXE=NOPE.EXE\n[Info]\nPatchVersion=1.0.0.3\n",
         {{"A.DAT", "a"}},
         {{"G/A.DAT", "a"}, {"G/~VELTPat/A.DAT", std::nullopt}, {"G/~VELTPat/VELTPat.inf", std::nullopt}},
         {"Failed to RunEXE C:\\G\\~VELTPat\\NOPE.EXE", "Delete File C:\\G\\~VELTPat\\VELTPAT.INF"},
         false,
         "1.0.0.2"},
        {"an instruction file listing itself still gives the new level",
         "[Files]\nFile1=VELTPAT.INF *DESTDIR\\DOC\n[Info]\nPatchVersion=1.0.0.3\n",
         {},
         {},
         {"Copy to C:\\G\\DOC\\VELTPAT.INF", "New patch ver 1.0.0.3"},
         true,
         "1.0.0.3"},
        {"no instruction file keeps the level",
         "",
         {{"A.DAT", "a"}},
         {{"G/A.DAT", std::nullopt}},
         {"No VELTPat.inf in C:\\G\\~VELTPat\\, nothing applied"},
         false,
         "1.0.0.2"},
        {"a file that cannot be installed fails the patch; the others go in",
         "[Files]\nFile1=MISSING.DAT *DESTDIR\nFile2=A.DAT *DESTDIR\n[Info]\nPatchVersion=1.0.0.3\n",
         {{"A.DAT", "a"}},
         {{"G/A.DAT", "a"}, {"G/MISSING.DAT", std::nullopt}},
         {"Copying C:\\G\\~VELTPat\\MISSING.DAT failed (error 2)", "Copy to C:\\G\\A.DAT"},
         false,
         "1.0.0.2"},
        {"a failed file fails the patch even when its program succeeds",
         "[Files]\nFile1=MISSING.DAT *DESTDIR\n[Run]\nRunEXE=FIX.EXE\n[Info]\nPatchVersion=1.0.0.3\n",
         {{"FIX.EXE", "@program"}},
         {},
         {"Copying C:\\G\\~VELTPat\\MISSING.DAT failed (error 2)", "RunEXE Worked"},
         false,
         "1.0.0.2"},
        {"paths that leave their directories are refused",
         "[Files]\nFile1=..\\OUTSIDE.DAT *DESTDIR\nFile2=A.DAT *DESTDIR\\..\\..\\X\nFile3=C:\\KEEP.DAT *DESTDIR\n"
         "File4=A.DAT *WINDOWSDIR\\..\\X\nFile5=A.DAT *DESTDIR\n",
         {{"A.DAT", "a"}},
         {{"G/OUTSIDE.DAT", "keep me"}, {"KEEP.DAT", "keep me too"}, {"X", std::nullopt}, {"G/A.DAT", "a"}},
         {"Path leaves its directory in ..\\OUTSIDE.DAT *DESTDIR, file ignored",
          "Path leaves its directory in A.DAT *DESTDIR\\..\\..\\X, file ignored",
          "Path leaves its directory in C:\\KEEP.DAT *DESTDIR, file ignored",
          "Path leaves its directory in A.DAT *WINDOWSDIR\\..\\X, file ignored", "Copy to C:\\G\\A.DAT"},
         true,
         "0.0.0.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes everything the row before left, so that an absent file is absent because of this
        // row.
        fs::remove_all(HostC("G"));
        fs::remove(mark_);
        WriteHostFile(HostC("G/KESTRO.INF"), "[Ident]\r\nPatchVersion=1.0.0.2\r\n");
        // The refused paths of the last row point at this file and at KEEP.DAT. Their contents
        // show that neither was moved or overwritten.
        WriteHostFile(HostC("G/OUTSIDE.DAT"), "keep me");
        WriteHostFile(HostC("KEEP.DAT"), "keep me too");
        if (!row.inf.empty()) WriteHostFile(HostC("G/~VELTPat/VELTPat.inf"), row.inf);
        // The patch directory exists even in the row without an instruction file, so that row
        // tests the missing file and not a missing directory.
        fs::create_directories(HostC("G/~VELTPat"));
        for (const auto& [name, content] : row.sources) {
            if (content == "@program")
                PlaceProgram(HostC("G/~VELTPat/" + name));
            else
                WriteHostFile(HostC("G/~VELTPat/" + name), content);
        }
        // The bytes that "@program" stands for when an installed or remaining copy is compared.
        std::string program = ReadHostFile(BinDir() + "/../tests/bin/patch_program");
        MessageBoxRecorder boxes;
        bool result;
        std::string log;
        {
            LogCapture capture;
            CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromDirectory);
            result = driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\"));
            // Copied out before the capture ends with this block, as the log is searched further
            // down.
            log = capture.Text();
        }
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(PatchVersionIn("C:\\G\\KESTRO.INF"), row.patchVersion);
        // Holds for each row, also the failing ones: an instruction file left behind could be
        // applied again by a later run.
        EXPECT_FALSE(fs::exists(HostC("G/~VELTPat/VELTPat.inf")));
        for (const auto& [path, content] : row.after) {
            if (!content) {
                EXPECT_FALSE(fs::exists(HostC(path))) << path;
            } else {
                EXPECT_EQ(ReadHostFile(HostC(path)), *content == "@program" ? program : *content) << path;
            }
        }
        for (const std::string& line : row.logLines) EXPECT_NE(log.find(line + "\n"), std::string::npos) << line;
    }
}

TEST_F(PatchDriver, CommandTokenGivesTheProgramTheProductDirectory) {
    WriteHostFile(HostC("G/~VELTPat/VELTPat.inf"), "[Run]\nRunEXE=FIX.EXE *DESTDIR\\\n");
    PlaceProgram(HostC("G/~VELTPat/FIX.EXE"));
    CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromDirectory);
    EXPECT_TRUE(driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\")));
    EXPECT_EQ(MarkedArguments(mark_), HostC("G"));
}

TEST_F(PatchDriver, EntriesAfterFile999AreIgnored) {
    std::string inf = "[Files]\n";
    // Entries without a destination are logged and skipped, so they use up the numbers to 999
    // without needing any source files.
    for (int n = 1; n <= 999; ++n) inf += "File" + std::to_string(n) + "=NOTE" + std::to_string(n) + ".TXT\n";
    inf += "File1000=A.DAT *DESTDIR\n";
    WriteHostFile(HostC("G/~VELTPat/VELTPat.inf"), inf);
    WriteHostFile(HostC("G/~VELTPat/A.DAT"), "a");
    LogCapture log;
    CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromDirectory);
    EXPECT_TRUE(driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\")));
    EXPECT_FALSE(fs::exists(HostC("G/A.DAT")));
    std::string text = log.Text();
    // Searched as one string, so the message about the limit must follow entry 999 directly.
    // Entries beyond the limit do not make the patch fail.
    EXPECT_NE(text.find("No destination specified for NOTE999.TXT, file ignored\nEntries after File999 ignored\n"),
              std::string::npos);
}

// A patch of many files has its targets read ahead; each version check
// still sees the file as the entries before it left it, also where two
// entries install the same file.
TEST_F(PatchDriver, ManyFilesEachCheckedAgainstWhatIsInstalledThen) {
    std::string inf = "[Info]\nPatchVersion=1.0.0.3\n[Files]\n";
    int n = 0;
    // Numbers the entries without a gap, as a missing number would end the list. MOD30.DLL becomes
    // File31, A\DUP.DLL File32, MOD31.DLL File33 and B\DUP.DLL File34.
    auto entry = [&](const std::string& source) {
        inf += "File" + std::to_string(++n) + "=" + source + " *DESTDIR\n";
    };
    // Two entries for DUP.DLL: 1.0.0.9 goes in, then 1.0.0.3 is older than it.
    PlaceDll(HostC("G/DUP.DLL"), "v1_0_0_2.dll", "OLD");
    PlaceDll(HostC("G/~VELTPat/A/DUP.DLL"), "v1_0_0_9.dll", "NEW");
    PlaceDll(HostC("G/~VELTPat/B/DUP.DLL"), "v1_0_0_3.dll", "NEW");
    for (int i = 0; i < 40; ++i) {
        const std::string name = "MOD" + std::to_string(i) + ".DLL";
        // Every fourth installed file is newer than the patch's.
        PlaceDll(HostC("G/" + name), i % 4 == 0 ? "v2_0_0_0.dll" : "v1_0_0_2.dll", "OLD");
        PlaceDll(HostC("G/~VELTPat/" + name), "v1_0_0_3.dll", "NEW");
        entry(name);
        if (i == 30) entry("A\\DUP.DLL");
        if (i == 31) entry("B\\DUP.DLL");
    }
    WriteHostFile(HostC("G/~VELTPat/VELTPat.inf"), inf);
    LogCapture log;
    CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromDirectory);
    EXPECT_TRUE(driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\")));
    EXPECT_EQ(ReadHostFile(HostC("G/DUP.DLL")), DllBytes("v1_0_0_9.dll", "NEW"));
    for (int i = 0; i < 40; ++i) {
        const std::string name = "MOD" + std::to_string(i) + ".DLL";
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadHostFile(HostC("G/" + name)),
                  i % 4 == 0 ? DllBytes("v2_0_0_0.dll", "OLD") : DllBytes("v1_0_0_3.dll", "NEW"));
    }
    const std::string text = log.Text();
    EXPECT_NE(text.find("Old file C:\\G\\DUP.DLL version 1.0.0.9 \nNew file C:\\G\\~VELTPat\\B\\DUP.DLL version "
                        "1.0.0.3 \nCopy to: >>File is an older or the same version then the one on the system<<"),
              std::string::npos)
        << text;
    // A file skipped because the installed one is newer is no failure, so the new level is still
    // recorded.
    EXPECT_EQ(PatchVersionIn("C:\\G\\KESTRO.INF"), "1.0.0.3");
}

TEST_F(PatchDriver, WorkedExampleFromAnArchive) {
    // One entry for each kind of target: a program with a version, a plain file in a sub-directory
    // and a library in the system directory. The command then carries the product directory as its
    // argument.
    WriteHostFile(HostC("build/VELTPat.inf"),
                  "[Info]\r\nPatchVersion=1.0.0.3\r\n"
                  "[Files]\r\nFile1=GAME.EXE *DESTDIR\r\nFile2=DATA\\LEVEL1.DAT *DESTDIR\\DATA\r\n"
                  "File3=EXTRA.DLL *SYSTEMDIR\r\n"
                  "[Run]\r\nRunEXE=SETUPFIX.EXE *DESTDIR\\\r\nWait=1\r\nWaitTime=12000\r\n");
    PlaceDll(HostC("build/GAME.EXE"), "v1_0_0_3.dll", "NEW");
    WriteHostFile(HostC("build/DATA/LEVEL1.DAT"), "level one");
    PlaceDll(HostC("build/EXTRA.DLL"), "v2_0_0_0.dll", "NEW");
    PlaceProgram(HostC("build/SETUPFIX.EXE"));
    // Packs and signs the build directory and puts the archive into the download directory, where
    // the driver expects it.
    ASSERT_EQ(Mkpatch(HostC("build"), HostC("KESTRO/GAME/~VELTPat/UPDATE.EXE")), 0);

    PlaceDll(HostC("KESTRO/GAME/GAME.EXE"), "v1_0_0_2.dll", "OLD");
    WriteHostFile(HostC("KESTRO/GAME/KESTRO.INF"), "[Ident]\r\nShortTitle=GameOne\r\nPatchVersion=1.0.0.2\r\n");
    PlaceDll(HostC("WINDOWS/SYSTEM32/EXTRA.DLL"), "v1_9_9_9.dll", "OLD");

    CVELTProduct product = Product("C:\\KESTRO\\GAME\\", "C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE");
    std::string log;
    bool result;
    std::string s;  // the fresh directory the archive ran in
    {
        LogCapture capture;
        CVELTPatchInstaller driver;
        EXPECT_EQ(driver.GetMode(), CVELTPatchInstaller::PatchFromArchive);
        result = driver.ApplyPatch(product);
        log = capture.Text();
        s = driver.SourceDir;
        // What follows "VP" is not fixed, so the expected log further down is put together from
        // this value instead of a literal.
        EXPECT_EQ(s.rfind("C:\\KESTRO\\GAME\\~VELTPat\\VP", 0), 0u) << s;
        // Found by cutting the patch path before its "~" directory. The product's Directory holds
        // the same value here, so this alone does not show which of the two is used.
        EXPECT_EQ(driver.DestDir, "C:\\KESTRO\\GAME\\");
    }
    EXPECT_TRUE(result);
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.EXE")), DllBytes("v1_0_0_3.dll", "NEW"));
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/DATA/LEVEL1.DAT")), "level one");
    EXPECT_EQ(ReadHostFile(HostC("WINDOWS/SYSTEM32/EXTRA.DLL")), DllBytes("v2_0_0_0.dll", "NEW"));
    EXPECT_EQ(MarkedArguments(mark_), HostC("KESTRO/GAME"));
    EXPECT_EQ(PatchVersionIn("C:\\KESTRO\\GAME\\KESTRO.INF"), "1.0.0.3");
    // The archive ran in a directory of its own, which is gone with
    // everything in it; the download directory stays, empty.
    EXPECT_TRUE(fs::is_empty(HostC("KESTRO/GAME/~VELTPat")));
    EXPECT_FALSE(RebootRequired);
    // ApplyPatch writes the new level to KESTRO.INF and leaves the caller's object alone, so a
    // caller that wants the new value must read it again.
    EXPECT_EQ(product.PatchVersion, "1.0.0.2");
    // The directory without its final backslash, the form in which it follows -d in the command.
    const std::string d = s.substr(0, s.size() - 1);
    // Compares the whole log and so fixes the order: unpack, copy, run the program, delete the
    // sources, record the level, delete the instruction file. The level comes after the program
    // because a failing program must not raise it. SETUPFIX.EXE has no delete line of its own,
    // since only a program started without arguments is deleted after its run; here it goes with
    // the directory.
    EXPECT_EQ(log,
              "Explode command: C:\\WINDOWS\\COMMAND.COM /C " + s + "UPDATE.EXE -o -d " + d + "\n" +
              "Explosion Worked\n"
              "Copy from " + s + "GAME.EXE\n"
              "Old file C:\\KESTRO\\GAME\\GAME.EXE version 1.0.0.2 \n"
              "New file " + s + "GAME.EXE version 1.0.0.3 \n"
              "Copy to C:\\KESTRO\\GAME\\GAME.EXE\n"
              "Copy from " + s + "DATA\\LEVEL1.DAT\n"
              "Copy to C:\\KESTRO\\GAME\\DATA\\LEVEL1.DAT\n"
              "Copy from " + s + "EXTRA.DLL\n"
              "Old file C:\\WINDOWS\\SYSTEM32\\EXTRA.DLL version 1.9.9.9 \n"
              "New file " + s + "EXTRA.DLL version 2.0.0.0 \n"
              "Copy to C:\\WINDOWS\\SYSTEM32\\EXTRA.DLL\n"
              "Run EXE: " + s + "SETUPFIX.EXE C:\\KESTRO\\GAME\\\n"
              "RunEXE Worked\n"
              "Delete File " + s + "GAME.EXE\n"
              "Delete File " + s + "DATA\\LEVEL1.DAT\n"
              "Delete File " + s + "EXTRA.DLL\n"
              "New patch ver 1.0.0.3\n"
              "Delete File " + s + "VELTPAT.INF\n");
}

// A patch path whose directories hold no "~" (the utility's own update):
// there is no product directory, so an entry would go wherever the current
// directory is. It is refused, no level is written there, and what the
// archive unpacked stays where the archive lay.
TEST_F(PatchDriver, ArchiveOutsideADownloadDirectory) {
    WriteHostFile(HostC("build/VELTPat.inf"),
                  "[Files]\nFile1=A.DAT *DESTDIR\nFile2=B.DAT *KESTRODIR\nFile3=C.DAT\t*WINDOWSDIR\n"
                  "[Info]\nPatchVersion=2.0.0.0\n");
    WriteHostFile(HostC("build/A.DAT"), "a");
    WriteHostFile(HostC("build/B.DAT"), "b");
    WriteHostFile(HostC("build/C.DAT"), "c");
    ASSERT_EQ(Mkpatch(HostC("build"), HostC("PATCHES/UPDATE.EXE")), 0);
    fs::create_directories(HostC("WORK"));
    LogCapture log;  // sets C:\ as the current directory
    // Must come after the LogCapture, which would otherwise set the directory back to C:\. WORK is
    // empty, so a file installed by a relative path would show up there.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\WORK"));
    CVELTPatchInstaller driver;
    EXPECT_TRUE(driver.ApplyPatch(Product("C:\\ELSEWHERE\\", "C:\\PATCHES\\UPDATE.EXE")));
    // Empty although the product names C:\ELSEWHERE\: the destination comes from the patch path,
    // not from the product's Directory.
    EXPECT_EQ(driver.DestDir, "");
    EXPECT_TRUE(fs::is_empty(HostC("WORK")));
    // Without a "~" directory no fresh directory is made, so the unpacked files lie beside the
    // archive and remain there.
    EXPECT_EQ(ReadHostFile(HostC("PATCHES/A.DAT")), "a");
    EXPECT_EQ(ReadHostFile(HostC("PATCHES/B.DAT")), "b");
    // *WINDOWSDIR does not depend on a product directory, so this entry is installed while the
    // other two are ignored.
    EXPECT_EQ(ReadHostFile(HostC("WINDOWS/C.DAT")), "c");
    EXPECT_FALSE(fs::exists(HostC("PATCHES/UPDATE.EXE")));
    for (const char* line : {"No product directory for A.DAT *DESTDIR, file ignored\n",
                             "No product directory for B.DAT *KESTRODIR, file ignored\n",
                             "No product directory: patch level not recorded\n"})
        EXPECT_NE(log.Text().find(line), std::string::npos) << line << log.Text();
}

// What a failed explosion leaves may be cut short: nothing of it is
// installed or run, and the level stays, so the next run offers it again.
TEST_F(PatchDriver, FailedExplosionAppliesNothing) {
    // Passing null removes the variable and with it the command interpreter through which the
    // archive is started.
    SetEnvironmentVariableA("COMSPEC", nullptr);
    WriteHostFile(HostC("G/~VELTPat/UPDATE.EXE"), "archive");
    // Signed so that the signature check lets it pass and the failure comes from the explosion
    // itself.
    SignArchive(HostC("G/~VELTPat/UPDATE.EXE"));
    // A complete patch lies ready beside the archive. A driver that went on after the failed
    // explosion and looked there would find everything it needs to install and run.
    WriteHostFile(HostC("G/~VELTPat/VELTPat.inf"),
                  "[Files]\nFile1=A.DAT *DESTDIR\n[Run]\nRunEXE=FIX.EXE\n[Info]\nPatchVersion=1.0.0.3\n");
    WriteHostFile(HostC("G/~VELTPat/A.DAT"), "a");
    PlaceProgram(HostC("G/~VELTPat/FIX.EXE"));
    WriteHostFile(HostC("G/KESTRO.INF"), "[Ident]\r\nPatchVersion=1.0.0.2\r\n");
    MessageBoxRecorder boxes;
    LogCapture log;
    CVELTPatchInstaller driver;
    EXPECT_FALSE(driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\UPDATE.EXE")));
    EXPECT_EQ(boxes.Calls().size(), 1u);
    EXPECT_FALSE(fs::exists(HostC("G/A.DAT")));
    EXPECT_FALSE(fs::exists(mark_));  // the program did not run
    EXPECT_EQ(PatchVersionIn("C:\\G\\KESTRO.INF"), "1.0.0.2");
    EXPECT_NE(log.Text().find("Explosion failed, nothing applied from " + driver.SourceDir + "\n"), std::string::npos)
        << log.Text();
}

// An archive that ends with an error after unpacking a part (a full disk, a
// CRC error): the part is not installed over the product's files.
TEST_F(PatchDriver, ArchiveEndingWithAnErrorKeepsTheInstalledFiles) {
    WriteHostFile(HostC("G/GAME.DAT"), "old data");
    WriteHostFile(HostC("G/KESTRO.INF"), "[Ident]\r\nPatchVersion=1.0.0.2\r\n");
    // A shell script takes the part of the archive. It changes to its own directory, writes a
    // valid instruction file and a shortened GAME.DAT there, and ends with 50. Only the exit code
    // tells the driver that the data is incomplete.
    WriteHostFile(HostC("G/~VELTPat/UPDATE.EXE"),
                  "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n"
                  "printf '[Files]\\nFile1=GAME.DAT *DESTDIR\\n[Info]\\nPatchVersion=1.0.0.3\\n' > VELTPat.inf\n"
                  "printf 'new da' > GAME.DAT\nexit 50\n");
    SignArchive(HostC("G/~VELTPat/UPDATE.EXE"));
    LogCapture log;
    CVELTPatchInstaller driver;
    EXPECT_FALSE(driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\UPDATE.EXE")));
    EXPECT_EQ(ReadHostFile(HostC("G/GAME.DAT")), "old data");
    EXPECT_EQ(PatchVersionIn("C:\\G\\KESTRO.INF"), "1.0.0.2");
    EXPECT_NE(log.Text().find("Explosion of " + driver.SourceDir + "UPDATE.EXE failed with exit code 50\n"),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(log.Text().find("Explosion Worked"), std::string::npos);

    // A real archive cut in the middle of its transfer.
    WriteHostFile(HostC("build/VELTPat.inf"), "[Files]\nFile1=GAME.DAT *DESTDIR\n[Info]\nPatchVersion=1.0.0.3\n");
    std::string big;
    // Varied numbers keep the packed file large, so that the cut falls into the data. The largest
    // product, 19999 * 7919 = 158372081, still fits in an int.
    for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919) + "\n";
    WriteHostFile(HostC("build/GAME.DAT"), big);
    ASSERT_EQ(Mkpatch(HostC("build"), HostC("G/~VELTPat/UPDATE.EXE")), 0);
    fs::resize_file(HostC("G/~VELTPat/UPDATE.EXE"), fs::file_size(HostC("G/~VELTPat/UPDATE.EXE")) - 4000);
    // Signed again after the cut. With the signature of the full archive the check would refuse it
    // first, and the unpacking error would never be reached.
    SignArchive(HostC("G/~VELTPat/UPDATE.EXE"));
    // The same driver object is used a second time, so nothing from the first failure may decide
    // the outcome of this one.
    EXPECT_FALSE(driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\UPDATE.EXE")));
    EXPECT_EQ(ReadHostFile(HostC("G/GAME.DAT")), "old data");
    EXPECT_EQ(PatchVersionIn("C:\\G\\KESTRO.INF"), "1.0.0.2");
}

// An archive that unpacks no instruction file (not a patch at all): the
// level and the files stay, the archive goes.
TEST_F(PatchDriver, ArchiveWithoutInstructionFileFails) {
    WriteHostFile(HostC("G/GAME.DAT"), "old data");
    WriteHostFile(HostC("G/KESTRO.INF"), "[Ident]\r\nPatchVersion=1.0.0.2\r\n");
    // Ends with success but unpacks nothing, so the exit code gives no hint and the missing
    // instruction file has to stop the patch.
    WriteHostFile(HostC("G/~VELTPat/UPDATE.EXE"), "#!/bin/sh\nexit 0\n");
    SignArchive(HostC("G/~VELTPat/UPDATE.EXE"));
    LogCapture log;
    CVELTPatchInstaller driver;
    EXPECT_FALSE(driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\UPDATE.EXE")));
    EXPECT_EQ(ReadHostFile(HostC("G/GAME.DAT")), "old data");
    EXPECT_EQ(PatchVersionIn("C:\\G\\KESTRO.INF"), "1.0.0.2");
    EXPECT_FALSE(fs::exists(HostC("G/~VELTPat/UPDATE.EXE")));
    // Both lines are searched as one string: the explosion counts as successful, and the refusal
    // follows it directly.
    EXPECT_NE(log.Text().find("Explosion Worked\nNo VELTPat.inf in " + driver.SourceDir + ", nothing applied\n"),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(log.Text().find("New patch ver"), std::string::npos);
}

// Blanks in the product directory: the two paths of the explosion command
// are quoted, and only then.
TEST_F(PatchDriver, DownloadDirectoryWithABlank) {
    WriteHostFile(HostC("build/VELTPat.inf"), "[Files]\nFile1=GAME.DAT *DESTDIR\n[Info]\nPatchVersion=1.0.0.3\n");
    WriteHostFile(HostC("build/GAME.DAT"), "new data");
    ASSERT_EQ(Mkpatch(HostC("build"), HostC("SPIELE/Mein Spiel/~VELTPat/UPDATE.EXE")), 0);
    WriteHostFile(HostC("SPIELE/Mein Spiel/GAME.DAT"), "old data");
    WriteHostFile(HostC("SPIELE/Mein Spiel/KESTRO.INF"), "[Ident]\r\nPatchVersion=1.0.0.2\r\n");
    LogCapture log;
    CVELTPatchInstaller driver;
    EXPECT_TRUE(driver.ApplyPatch(
        Product("C:\\SPIELE\\Mein Spiel\\", "C:\\SPIELE\\Mein Spiel\\~VELTPat\\UPDATE.EXE")));
    EXPECT_EQ(ReadHostFile(HostC("SPIELE/Mein Spiel/GAME.DAT")), "new data");
    EXPECT_EQ(PatchVersionIn("C:\\SPIELE\\Mein Spiel\\KESTRO.INF"), "1.0.0.3");
    const std::string s = driver.SourceDir;
    // Takes the first line of the log only. The archive's path and the directory after -d each get
    // their own quotes, and the directory loses its final backslash before the closing one.
    EXPECT_EQ(log.Text().substr(0, log.Text().find('\n')), "Explode command: C:\\WINDOWS\\COMMAND.COM /C \"" + s +
                                                              "UPDATE.EXE\" -o -d \"" + s.substr(0, s.size() - 1) + "\"");
}

TEST_F(PatchDriver, DirectoryModeAddsTheFinalBackslash) {
    WriteHostFile(HostC("WINDOWS/TEMP/VELTPat.inf"), "[Files]\nFile1=A.DAT *DESTDIR\n");
    WriteHostFile(HostC("WINDOWS/TEMP/A.DAT"), "a");
    fs::create_directories(HostC("G"));
    CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromDirectory);
    EXPECT_TRUE(driver.ApplyPatch(Product("C:\\G\\", "C:\\WINDOWS\\TEMP")));
    // File names are appended directly to SourceDir. Without the added backslash the driver would
    // look for C:\WINDOWS\TEMPVELTPat.inf.
    EXPECT_EQ(driver.SourceDir, "C:\\WINDOWS\\TEMP\\");
    EXPECT_EQ(ReadHostFile(HostC("G/A.DAT")), "a");
    EXPECT_FALSE(fs::exists(HostC("WINDOWS/TEMP/A.DAT")));
}

// A hostile archive (zip keeps its links with -y, and the archive unpacks
// them): a source that is a link, a source reached through a linked
// directory, a destination through a link in the product, and a program
// outside the patch. Nothing outside is read, written, run or deleted.
TEST_F(PatchDriver, LinksInAnArchiveNeverLeadOutside) {
    const std::string outside = HostC("OUTSIDE");
    WriteHostFile(outside + "/secret.txt", "secret");
    WriteHostFile(outside + "/dir/X.DAT", "outside x");
    fs::create_directories(outside + "/data");
    // The first three entries each lead out in a different way: a linked file, a linked directory
    // on the source side and a linked directory on the target side. The fourth is an ordinary one
    // and must still be installed.
    WriteHostFile(HostC("build/VELTPat.inf"),
                  "[Files]\nFile1=LINK.DAT *DESTDIR\nFile2=SUB\\X.DAT *DESTDIR\nFile3=B.DAT *DESTDIR\\DATA\n"
                  "File4=OK.DAT *DESTDIR\n[Info]\nPatchVersion=1.0.0.3\n");
    WriteHostFile(HostC("build/B.DAT"), "b");
    WriteHostFile(HostC("build/OK.DAT"), "ok");
    fs::create_symlink(outside + "/secret.txt", HostC("build/LINK.DAT"));
    fs::create_directory_symlink(outside + "/dir", HostC("build/SUB"));
    const std::string archive = HostC("G/~VELTPat/UPDATE.EXE");
    fs::create_directories(HostC("G/~VELTPat"));
    // Builds the archive by hand so that the links are stored as links: the zip is appended to the
    // unzipsfx program, and zip -A then corrects the offsets, which have moved by the length of
    // that program.
    const std::string zip = "cd '" + HostC("build") + "' && zip -q -y -r -X '" + HostC("links.zip") +
                            "' . && cat \"$(command -v unzipsfx)\" '" + HostC("links.zip") + "' > '" + archive +
                            "' && zip -q -A '" + archive + "' && chmod 755 '" + archive + "'";
    ASSERT_EQ(std::system(zip.c_str()), 0) << zip;
    // The archive carries a valid signature, so it is the path checks on the entries that have to
    // stop the links.
    SignArchive(archive);
    // The product's own DATA is a link out of it.
    fs::create_directory_symlink(outside + "/data", HostC("G/DATA"));
    WriteHostFile(HostC("G/KESTRO.INF"), "[Ident]\r\nPatchVersion=1.0.0.2\r\n");

    LogCapture log;
    CVELTPatchInstaller driver;
    // Refused entries are skipped and do not fail the patch, so the result is true.
    EXPECT_TRUE(driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\UPDATE.EXE")));
    EXPECT_EQ(ReadHostFile(HostC("G/OK.DAT")), "ok");
    // symlink_status looks at the entry itself. A plain exists would follow a link and overlook
    // one whose target is missing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(HostC("G/LINK.DAT"))));
    EXPECT_FALSE(fs::exists(HostC("G/X.DAT")));
    // B.DAT would have landed here if the product's linked DATA directory had been followed.
    EXPECT_TRUE(fs::is_empty(outside + "/data"));
    EXPECT_EQ(ReadHostFile(outside + "/secret.txt"), "secret");
    EXPECT_EQ(ReadHostFile(outside + "/dir/X.DAT"), "outside x");
    for (const char* entry : {"LINK.DAT *DESTDIR", "SUB\\X.DAT *DESTDIR", "B.DAT *DESTDIR\\DATA"})
        EXPECT_NE(log.Text().find(std::string("Path leaves its directory in ") + entry + ", file ignored\n"),
                  std::string::npos)
            << entry << "\n"
            << log.Text();
}

// "RunEXE" names a program of the patch: one that leaves the patch's
// directory is not run, and the patch fails.
TEST_F(PatchDriver, ProgramOutsideThePatchIsNotRun) {
    // Real programs stand where the refused paths lead, so a refusal cannot come from a file that
    // was not found. Seen from the patch directory, ..\FIX.EXE is this one.
    PlaceProgram(HostC("G/FIX.EXE"));
    PlaceProgram(HostC("OTHER/FIX.EXE"));
    // The ways out are a parent directory, a full path, a path from the drive's root, a path
    // relative to another drive and a link inside the patch directory.
    for (const char* runExe : {"..\\FIX.EXE", "C:\\G\\FIX.EXE", "\\G\\FIX.EXE", "D:FIX.EXE", "LINK\\FIX.EXE"}) {
        SCOPED_TRACE(runExe);
        // Written in each round, because ApplyPatch deletes the instruction file even when it
        // fails.
        WriteHostFile(HostC("G/~VELTPat/VELTPat.inf"), std::string("[Run]\nRunEXE=") + runExe + " *DESTDIR\\\n");
        // Removes the link and not its target. Creating the link would fail if the one from the
        // round before were still there.
        fs::remove(HostC("G/~VELTPat/LINK"));
        fs::create_directory_symlink(HostC("OTHER"), HostC("G/~VELTPat/LINK"));
        LogCapture log;
        CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromDirectory);
        EXPECT_FALSE(driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\")));
        EXPECT_FALSE(fs::exists(mark_));
        EXPECT_NE(log.Text().find(std::string("Path leaves its directory in ") + runExe + " *DESTDIR\\, program not run\n"),
                  std::string::npos)
            << log.Text();
    }
}

// The program is the file the start finds, blanks and quotes and ".." taken
// as the start takes them; arguments are the program's own business and are
// never deleted as if they named the program.
TEST_F(PatchDriver, ProgramFoundThroughBlanksStaysInThePatch) {
    // The mark file as a Windows path: drive Z: stands for the root of the host, and the
    // separators are turned round. A command interpreter that did start would create the mark with
    // touch.
    std::string touchMark = "Z:" + mark_;
    for (char& c : touchMark)
        if (c == '/') c = '\\';
    // More steps up than the patch directory is deep, so the path gets to the root of the drive
    // even if the odd first component uses up a step.
    const std::string up6 = "..\\..\\..\\..\\..\\..\\";
    struct Case {
        std::string runExe;
        bool runs;  // the patch's own program runs (its arguments reach no file)
    } cases[] = {
        {"X " + up6 + "WINDOWS\\COMMAND.COM /C Z:\\usr\\bin\\touch " + touchMark, false},
        {"X\" \"" + up6 + "WINDOWS\\COMMAND.COM /C Z:\\usr\\bin\\touch " + touchMark, false},
        {"X " + up6 + "OTHERGAME\\FIX.EXE", false},
        {"FIX.EXE ..\\..\\..\\..\\..\\OTHERGAME\\SAVE.DAT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runExe);
        fs::remove(mark_);
        // Placed again in each round, so that a program deleted or changed earlier cannot
        // influence the next case.
        PlaceProgram(HostC("G/~VELTPat/FIX.EXE"));
        PlaceProgram(HostC("OTHERGAME/FIX.EXE"));
        // Named as an argument in the last case. It must survive, as the deletion after the run
        // concerns only the program.
        WriteHostFile(HostC("OTHERGAME/SAVE.DAT"), "save");
        WriteHostFile(HostC("G/~VELTPat/VELTPat.inf"), "[Run]\nRunEXE=" + c.runExe + "\n");
        LogCapture log;
        CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromDirectory);
        EXPECT_EQ(driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\")), c.runs) << log.Text();
        EXPECT_EQ(ReadHostFile(HostC("OTHERGAME/SAVE.DAT")), "save");
        EXPECT_TRUE(fs::exists(HostC("OTHERGAME/FIX.EXE")));
        if (c.runs) {
            EXPECT_NE(log.Text().find("RunEXE Worked\n"), std::string::npos) << log.Text();
            // The relative argument reaches the program unchanged, unlike the full path put in for
            // *DESTDIR, which arrives as a host path.
            EXPECT_EQ(MarkedArguments(mark_), "..\\..\\..\\..\\..\\OTHERGAME\\SAVE.DAT");
        } else {
            // Both the touch command and the program in OTHERGAME would have left this file, so
            // its absence rules out either.
            EXPECT_FALSE(fs::exists(mark_));
            EXPECT_NE(log.Text().find(", program not run\n"), std::string::npos) << log.Text();
        }
    }
}

// The check that counts is the one where the archive runs: an archive
// swapped after its download (with a signature of another key, or none)
// is not run, and nothing of what lay beside it either.
TEST_F(PatchDriver, ArchiveCheckedWhereItRuns) {
    WriteHostFile(HostC("build/VELTPat.inf"), "[Files]\nFile1=A.DAT *DESTDIR\n[Info]\nPatchVersion=6.6.6.6\n");
    WriteHostFile(HostC("build/A.DAT"), "evil");
    WriteHostFile(HostC("G/KESTRO.INF"), "[Ident]\r\nPatchVersion=1.0.0.2\r\n");
    // A second, valid key pair whose public half the updater has not been given. Its signature is
    // well formed but comes from the wrong signer.
    const std::string other = HostC("other.key");
    ASSERT_EQ(std::system(("'" + BinDir() + "/mkpatch' --make-key '" + other + "' '" + HostC("other.pub") +
                           "' >/dev/null")
                              .c_str()),
              0);
    for (bool signedByOther : {true, false}) {
        SCOPED_TRACE(signedByOther);
        const std::string archive = HostC("G/~VELTPat/UPDATE.EXE");
        // Calls mkpatch directly, since the helper used elsewhere would sign with the accepted
        // key. The first round signs with the other key, the second leaves the signature out.
        std::string command = "'" + BinDir() + "/mkpatch' " + (signedByOther ? "--sign '" + other + "' " : "") +
                              "'" + HostC("build") + "' '" + archive + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // What the archive would have unpacked, lying ready beside it.
        WriteHostFile(HostC("G/~VELTPat/VELTPat.inf"), "[Files]\nFile1=A.DAT *DESTDIR\n");
        // With the sources and the instruction file in place, a driver that only skipped the
        // archive and carried on in this directory would install A.DAT.
        WriteHostFile(HostC("G/~VELTPat/A.DAT"), "evil");
        LogCapture log;
        CVELTPatchInstaller driver;
        EXPECT_FALSE(driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\UPDATE.EXE")));
        EXPECT_FALSE(fs::exists(HostC("G/A.DAT")));
        EXPECT_EQ(PatchVersionIn("C:\\G\\KESTRO.INF"), "1.0.0.2");
        // The message names the copy in SourceDir, the directory from which the archive would be
        // started. An exchange made after an earlier check elsewhere is therefore still noticed.
        EXPECT_NE(log.Text().find("Signature check failed " + driver.SourceDir + "UPDATE.EXE: " +
                                  (signedByOther ? "bad signature" : "no signature")),
                  std::string::npos)
            << log.Text();
    }
}

// A patch whose program is a Windows program, on a system without Wine:
// the log says so, the patch fails and the product keeps its level.
TEST_F(PatchDriver, WindowsProgramWithoutWineFailsThePatch) {
    WriteHostFile(HostC("G/KESTRO.INF"), "[Ident]\r\nPatchVersion=1.0.0.2\r\n");
    // NEW.DAT has no destination and is ignored without failing the patch, so the failure expected
    // below comes from the program alone.
    WriteHostFile(HostC("G/~VELTPat/VELTPat.inf"),
                  "[Info]\nPatchVersion=1.0.0.3\n[Files]\nFile1=NEW.DAT\n[Run]\nRunEXE=FIX.EXE\n");
    WriteHostFile(HostC("G/~VELTPat/NEW.DAT"), "new");
    // The first two bytes mark a DOS or Windows program. The length 4 is given because the fourth
    // byte is a zero, and 60 more zeros fill the file up to 64 bytes.
    WriteHostFile(HostC("G/~VELTPat/FIX.EXE"), std::string("MZ\x90\0", 4) + std::string(60, '\0'));
    const std::string empty = velt::RootDir() + "/nothing";
    fs::create_directories(empty);
    // Copied into a string before setenv, because the pointer from getenv may no longer be valid
    // once the variable is changed.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The search path holds just one empty directory, so Wine is not found even on a machine that
    // has it.
    setenv("PATH", empty.c_str(), 1);
    MessageBoxRecorder boxes;
    LogCapture log;
    CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromDirectory);
    EXPECT_FALSE(driver.ApplyPatch(Product("C:\\G\\", "C:\\G\\~VELTPat\\")));
    // Put back before the checks, since a failed assertion leaves the test and would take the
    // empty path into the tests that follow.
    setenv("PATH", path.c_str(), 1);
    // The reason must stand directly before the general failure line in the log.
    EXPECT_NE(log.Text().find("Wine is not installed: a Windows program cannot run\nFailed to RunEXE "),
              std::string::npos)
        << log.Text();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, "GetLastError");
    // Only the beginning of the text is compared. The user gets this explanation in the one box
    // that appears.
    EXPECT_EQ(boxes.Calls()[0].text.rfind("Wine ist nicht installiert.", 0), 0u) << boxes.Calls()[0].text;
    EXPECT_EQ(PatchVersionIn("C:\\G\\KESTRO.INF"), "1.0.0.2");
}
