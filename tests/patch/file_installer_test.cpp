// Version-checked installation of one file on real PE files, and the
// directories that destination texts name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/process_flags.h"
#include "patch/entry_path.h"
#include "patch/file_installer.h"
#include "platform/files/files.h"
#include "tests/patch/patch_test_support.h"
#include "tests/support/temp_root.h"

using namespace velt::test;
namespace fs = std::filesystem;

namespace {

// The drive paths go to InstallFile, while the host paths below name the same two files under
// drive C for direct reading and writing. The two sets have to be changed together.
constexpr char kTarget[] = "C:\\KESTRO\\GAME\\GAME.DLL";
constexpr char kSource[] = "C:\\KESTRO\\GAME\\~VELTPat\\GAME.DLL";
const std::string kTargetHost = "KESTRO/GAME/GAME.DLL";
const std::string kSourceHost = "KESTRO/GAME/~VELTPat/GAME.DLL";

// What lies at the target or the source: a fixture DLL, a DLL without a
// version resource, a text file, or nothing.
struct Content {
    std::string dll;  // "" with text: a plain file; both empty: no file
    std::string text;
};
Content Dll(std::string version) {
    std::replace(version.begin(), version.end(), '.', '_');
    return {"v" + version + ".dll", {}};
}
const Content kBare{"bare.dll", {}};
const Content kText{{}, "plain data"};
const Content kNone{{}, {}};

// The trailer is added behind the contents, so two files of the same version still differ and a
// test can tell which one lies at the target. For kNone the result is empty, without the trailer.
std::string Bytes(const Content& c, const std::string& trailer) {
    if (!c.dll.empty()) return DllBytes(c.dll, trailer);
    return c.text.empty() ? std::string() : c.text + trailer;
}
bool Present(const Content& c) { return !c.dll.empty() || !c.text.empty(); }

class FileInstall : public testing::Test {
protected:
    // The flag is global and may still be set from an earlier test, which would upset the checks
    // that no restart is asked for.
    void SetUp() override { RebootRequired = false; }
};

}  // namespace

TEST_F(FileInstall, VersionTable) {
    // The log is compared byte for byte, so this wording has to match the installer's exactly, as
    // does the blank before the line break in the two version lines below.
    const std::string upd = "Copy to: >>File is an older or the same version then the one on the system<<\n";
    const std::string copied = std::string("Copy to ") + kTarget + "\n";
    auto old = [](const char* v) { return std::string("Old file ") + kTarget + " version " + v + " \n"; };
    auto neu = [](const char* v) { return std::string("New file ") + kSource + " version " + v + " \n"; };
    struct Row {
        const char* name;
        Content target, source;
        bool installed;
        std::string log;
    };
    const Row rows[] = {
        {"higher revision", Dll("1.0.0.2"), Dll("1.0.0.3"), true, old("1.0.0.2") + neu("1.0.0.3") + copied},
        {"equal", Dll("1.0.0.3"), Dll("1.0.0.3"), false, old("1.0.0.3") + neu("1.0.0.3") + upd},
        {"lower major", Dll("2.0.0.0"), Dll("1.9.9.9"), false, old("2.0.0.0") + neu("1.9.9.9") + upd},
        {"build before revision", Dll("1.0.1.0"), Dll("1.0.0.9"), false, old("1.0.1.0") + neu("1.0.0.9") + upd},
        {"build decides upwards", Dll("1.0.0.9"), Dll("1.0.1.0"), true, old("1.0.0.9") + neu("1.0.1.0") + copied},
        {"numbers, not texts", Dll("1.10.0.0"), Dll("1.9.0.0"), false, old("1.10.0.0") + neu("1.9.0.0") + upd},
        {"numbers upwards", Dll("1.9.0.0"), Dll("1.10.0.0"), true, old("1.9.0.0") + neu("1.10.0.0") + copied},
        // Each part is unsigned: 32768 and more is not below 32767.
        {"past 32767", Dll("1.32767.0.0"), Dll("1.32768.0.0"), true, old("1.32767.0.0") + neu("1.32768.0.0") + copied},
        {"65535 is the highest", Dll("1.65535.0.0"), Dll("1.32768.0.0"), false,
         old("1.65535.0.0") + neu("1.32768.0.0") + upd},
        {"no target", kNone, Dll("1.0.0.3"), true, copied},
        {"source without version", Dll("1.0.0.3"), kBare, true, old("1.0.0.3") + copied},
        {"unversioned target", kBare, Dll("1.0.0.2"), true, copied},
        {"plain files", kText, kText, true, copied},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the previous row's files, so that the row without a target really starts without
        // one.
        fs::remove_all(HostC("KESTRO"));
        if (Present(row.target)) WriteHostFile(HostC(kTargetHost), Bytes(row.target, "OLD"));
        WriteHostFile(HostC(kSourceHost), Bytes(row.source, "NEW"));
        LogCapture log;
        // Keeping the installed file because the source is not newer counts as success as well;
        // the log and the bytes tell the two outcomes apart.
        EXPECT_TRUE(InstallFile(kTarget, kSource));
        EXPECT_EQ(log.Text(), row.log);
        std::string expected = row.installed ? Bytes(row.source, "NEW") : Bytes(row.target, "OLD");
        EXPECT_EQ(ReadHostFile(HostC(kTargetHost)), expected);
        // The source stays for the driver to delete; nothing is left beside the target.
        EXPECT_TRUE(fs::exists(HostC(kSourceHost)));
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(HostC("KESTRO/GAME"))) beside.push_back(e.path().filename());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"GAME.DLL", "~VELTPat"}));
        EXPECT_FALSE(RebootRequired);
    }
}

// The attribute goes even where the source is not newer and the target's contents stay as they
// were.
TEST_F(FileInstall, ReadOnlyTargetIsClearedWhateverTheOutcome) {
    struct Row {
        const char* name;
        const char* target;
        bool installed;
    } rows[] = {{"higher source", "1.0.0.2", true}, {"equal source", "1.0.0.3", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlaceDll(HostC(kTargetHost), Dll(row.target).dll, "OLD");
        PlaceDll(HostC(kSourceHost), Dll("1.0.0.3").dll, "NEW");
        ASSERT_TRUE(SetFileAttributesA(kTarget, FILE_ATTRIBUTE_READONLY));
        EXPECT_TRUE(InstallFile(kTarget, kSource));
        DWORD attributes = GetFileAttributesA(kTarget);
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_EQ(ReadHostFile(HostC(kTargetHost)), DllBytes(Dll(row.installed ? "1.0.0.3" : row.target).dll,
                                                               row.installed ? "NEW" : "OLD"));
        EXPECT_FALSE(RebootRequired);
    }
}

TEST_F(FileInstall, HiddenTargetIsReplacedAsADeleteWouldAllow) {
    WriteHostFile(HostC(kTargetHost), "old");
    WriteHostFile(HostC(kSourceHost), "new");
    // Copying over a hidden file is refused on Windows, while deleting it is allowed. The
    // replacement has to succeed as the delete would, without putting the file off to a restart.
    ASSERT_TRUE(SetFileAttributesA(kTarget, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    InstallFile(kTarget, kSource);
    EXPECT_EQ(ReadHostFile(HostC(kTargetHost)), "new");
    EXPECT_FALSE(RebootRequired);
}

TEST_F(FileInstall, FailedCopyKeepsTheInstalledFile) {
    WriteHostFile(HostC(kTargetHost), "installed");
    // The directory exists and just the file is missing, so the expected error is 2, file not
    // found, and not 3, path not found.
    fs::create_directories(HostC("KESTRO/GAME/~VELTPat"));
    LogCapture log;
    EXPECT_FALSE(InstallFile(kTarget, "C:\\KESTRO\\GAME\\~VELTPat\\MISSING.DLL"));
    EXPECT_EQ(ReadHostFile(HostC(kTargetHost)), "installed");
    // The "Copy to" line is written before the copy is tried, so it appears in the log of a failed
    // copy too.
    EXPECT_EQ(log.Text(), std::string("Copy to ") + kTarget +
                              "\nCopying C:\\KESTRO\\GAME\\~VELTPat\\MISSING.DLL failed (error 2), the file on the "
                              "system is kept\n");
    EXPECT_FALSE(RebootRequired);
}

// A text is a marker and, after the first backslash, a subdirectory that is created. Characters
// between marker and backslash are ignored, so *DESTDIRX\SUB means SUB below the destination. A
// text without a known marker, such as a drive path or a marker in small letters, gives the
// destination directory and creates nothing.
TEST(ResolveDestination, ExampleTable) {
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    fs::create_directories(HostC("KESTRO/GAME"));
    fs::create_directories(HostC("WORK"));
    struct Row {
        const char* text;
        const char* destDir;
        const char* result;
        const char* created;     // host path below drive C: that must exist afterwards, or ""
        const char* notCreated;  // one that must not, or ""
        // ResolveDestination may change the directory passed to it: the *KESTRODIR rows leave it
        // in capitals, "C:\Kestro\Game\" becoming "C:\KESTRO\GAME\".
        const char* destDirAfter;
    } rows[] = {
        {"*DESTDIR", "C:\\KESTRO\\GAME\\", "C:\\KESTRO\\GAME\\", "", "", "C:\\KESTRO\\GAME\\"},
        {"*DESTDIR\\DATA\\MAPS", "C:\\KESTRO\\GAME\\", "C:\\KESTRO\\GAME\\DATA\\MAPS\\", "KESTRO/GAME/DATA/MAPS", "",
         "C:\\KESTRO\\GAME\\"},
        {"*DESTDIRX\\SUB", "C:\\KESTRO\\GAME\\", "C:\\KESTRO\\GAME\\SUB\\", "KESTRO/GAME/SUB", "",
         "C:\\KESTRO\\GAME\\"},
        {"*WINDOWSDIR", "C:\\KESTRO\\GAME\\", "C:\\WINDOWS\\", "", "", "C:\\KESTRO\\GAME\\"},
        {"*WINDOWSDIR\\FONTS", "C:\\KESTRO\\GAME\\", "C:\\WINDOWS\\FONTS\\", "WINDOWS/FONTS", "",
         "C:\\KESTRO\\GAME\\"},
        {"*SYSTEMDIR", "C:\\KESTRO\\GAME\\", "C:\\WINDOWS\\SYSTEM32\\", "", "", "C:\\KESTRO\\GAME\\"},
        {"*KESTRODIR\\COMMON", "C:\\KESTRO\\GAME\\", "C:\\KESTRO\\COMMON\\", "KESTRO/COMMON", "",
         "C:\\KESTRO\\GAME\\"},
        {"*KESTRODIR\\COMMON", "C:\\Kestro\\Game\\", "C:\\KESTRO\\COMMON\\", "KESTRO/COMMON", "",
         "C:\\KESTRO\\GAME\\"},
        // Without "KESTRO" the common directory is relative to the current one.
        {"*KESTRODIR\\COMMON", "C:\\Spiele\\Ärger\\", "KESTRO\\COMMON\\", "KESTRO/COMMON", "",
         "C:\\SPIELE\\ÄRGER\\"},
        {"D:\\ELSEWHERE", "C:\\KESTRO\\GAME\\", "C:\\KESTRO\\GAME\\", "", "ELSEWHERE", "C:\\KESTRO\\GAME\\"},
        {"*destdir\\LOW", "C:\\KESTRO\\GAME\\", "C:\\KESTRO\\GAME\\", "", "KESTRO/GAME/LOW", "C:\\KESTRO\\GAME\\"},
        {"*DESTDIR\\NEW", "", "NEW\\", "NEW", "", ""},
        {"*DESTDIR", "", "", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text + std::string(" in ") + row.destDir);
        // Several rows expect these directories, so they are removed first; otherwise one made by
        // an earlier row would pass for the current row's work.
        fs::remove_all(HostC("KESTRO/COMMON"));
        fs::remove_all(HostC("NEW"));
        // A fresh copy for each row, because the parameter is changed in place.
        std::string destDir = row.destDir;
        EXPECT_EQ(ResolveDestination(row.text, destDir), row.result);
        EXPECT_EQ(destDir, row.destDirAfter);
        if (*row.created) {
            EXPECT_TRUE(fs::is_directory(HostC(row.created))) << row.created;
        }
        if (*row.notCreated) {
            EXPECT_FALSE(fs::exists(HostC(row.notCreated))) << row.notCreated;
        }
    }
}

// The plain marker names a directory that does not exist: it is returned as it is, and not made as
// a subdirectory would be.
TEST(ResolveDestination, TextWithoutBackslashCreatesNothing) {
    std::string destDir = "C:\\KESTRO\\NOTHERE\\";
    EXPECT_EQ(ResolveDestination("*DESTDIR", destDir), "C:\\KESTRO\\NOTHERE\\");
    EXPECT_FALSE(fs::exists(HostC("KESTRO/NOTHERE")));
}

// Rooted paths, drive letters (also without a backslash, as in C:X) and paths that climb above
// their start leave the directory: DATA\..\..\X goes down one level and up two. Both kinds of
// slash count. A name that merely begins or ends with dots, such as ..A, does not.
TEST(EntryPaths, WhatLeavesItsDirectory) {
    struct Row {
        const char* path;
        bool leaves;
    } rows[] = {
        {"GAME.EXE", false},      {"DATA\\LEVEL1.DAT", false}, {"..\\GAME.EXE", true},
        {"DATA\\..\\..\\X", true}, {"DATA/../../X", true},     {"..", true},
        {".. \\X", true},         {"\\WINDOWS\\X", true},      {"/etc/passwd", true},
        {"C:\\WINDOWS\\X", true}, {"C:X", true},               {".\\X", false},
        {"..A\\B", false},        {"A..\\B", false},           {"", false},
    };
    for (const Row& row : rows) EXPECT_EQ(LeavesDirectory(row.path), row.leaves) << row.path;

    // Judges what follows the marker's first backslash, so *DESTDIR\\SERVER leaves through its
    // second one. D:\ELSEWHERE\..\X does not leave, because ResolveDestination ignores a text
    // without a marker and uses the destination directory.
    struct DestRow {
        const char* destination;
        bool leaves;
    } dests[] = {
        {"*DESTDIR", false},          {"*DESTDIR\\DATA", false},        {"*DESTDIR\\..\\..", true},
        {"*WINDOWSDIR\\..\\X", true}, {"*SYSTEMDIR\\C:\\X", true},      {"*KESTRODIR\\..\\X", true},
        {"*DESTDIR\\\\SERVER", true}, {"D:\\ELSEWHERE\\..\\X", false},  {"*DESTDIRX\\..", true},
    };
    for (const DestRow& row : dests) EXPECT_EQ(DestinationLeavesDirectory(row.destination), row.leaves) << row.destination;
}

// The last three characters give way to UPD, then UP1 to UP9, then U10 to U99, and the first name
// not taken is returned. The steps build on one another: each file written here takes the name
// returned just before.
TEST(QueuedReplacementName, FreeNameBesideTheTarget) {
    EXPECT_EQ(QueuedReplacementName("C:\\KESTRO\\GAME\\GAME.EXE"), "C:\\KESTRO\\GAME\\GAME.UPD");
    WriteHostFile(HostC("KESTRO/GAME/GAME.UPD"), "queued for GAME.DLL");
    EXPECT_EQ(QueuedReplacementName("C:\\KESTRO\\GAME\\GAME.EXE"), "C:\\KESTRO\\GAME\\GAME.UP1");
    // An empty file takes the name just as one with contents does.
    WriteHostFile(HostC("KESTRO/GAME/GAME.UP1"), "");
    EXPECT_EQ(QueuedReplacementName("C:\\KESTRO\\GAME\\GAME.EXE"), "C:\\KESTRO\\GAME\\GAME.UP2");
    // The target's own name is taken too.
    EXPECT_EQ(QueuedReplacementName("C:\\KESTRO\\GAME\\GAME.UPD"), "C:\\KESTRO\\GAME\\GAME.UP2");
    // A name too short to lose three characters keeps them.
    EXPECT_EQ(QueuedReplacementName("C:\\KESTRO\\GAME\\AB"), "C:\\KESTRO\\GAME\\AB.UPD");
    // With UPD and UP1 already there, this fills the one-digit names, and the number then takes
    // over the P as well to keep the extension at three characters.
    for (int n = 2; n < 10; ++n) WriteHostFile(HostC("KESTRO/GAME/GAME.UP" + std::to_string(n)), "");
    EXPECT_EQ(QueuedReplacementName("C:\\KESTRO\\GAME\\GAME.EXE"), "C:\\KESTRO\\GAME\\GAME.U10");
    for (int n = 10; n < 100; ++n) WriteHostFile(HostC("KESTRO/GAME/GAME.U" + std::to_string(n)), "");
    // After 1 + 9 + 90 = 100 names the search gives up with an empty string, which callers have to
    // treat as no name found.
    EXPECT_EQ(QueuedReplacementName("C:\\KESTRO\\GAME\\GAME.EXE"), "");
}
