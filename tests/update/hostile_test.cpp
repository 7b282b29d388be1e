// The update engine against a hostile local state and a hostile server:
// links planted in the download directories, an archive swapped between
// the download and "&Fortfahren".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "products/product_list.h"
#include "tests/support/temp_root.h"
#include "tests/update/engine_fixture.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;
namespace sw = status_word;

unsigned ModeOf(const std::string& host) {
    struct stat st {};
    return ::lstat(host.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class Hostile : public EngineTest {};

// "~VELTPat" as a link to another directory, and a link in a real one
// where the archive will go: both are removed, not followed, and the
// directory is ours alone whatever the umask.
TEST_F(Hostile, LeftoverLinksInTheDownloadDirectoryAreRemoved) {
    ::umask(0);
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    AddProduct("Beta", "BETA", "2.0.0.0");
    PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", "alpha", "1.0.0.6");
    PutArchive("BETA", "2000ABCD.EXE", "B.DAT", "beta", "2.0.0.1");
    Put("private/update/BETA/2000ABCD.TXT", "Neu: B.DAT");
    questionAnswers_ = {IDYES};
    const std::string outside = HostC("OUTSIDE");
    WriteHostFile(outside + "/keep.txt", "keep");
    WriteHostFile(outside + "/victim.exe", "precious");
    WriteHostFile(outside + "/victim.txt", "precious text");
    fs::create_directory_symlink(outside, ProductHost("ALPHA", "~VELTPat"));
    fs::create_directories(ProductHost("BETA", "~VELTPat"));
    fs::create_symlink(outside + "/victim.exe", ProductHost("BETA", "~VELTPat/2000ABCD.EXE"));
    fs::create_symlink(outside + "/victim.txt", ProductHost("BETA", "~VELTPat/2000ABCD.TXT"));
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    engine_->FillStatusList();
    engine_->OnStartButton();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFetched, sw::kFetched}));
    EXPECT_EQ(view_.detailsTexts, (std::vector<std::string>{"Neu: B.DAT"}));
    EXPECT_EQ(ReadHostFile(outside + "/keep.txt"), "keep");
    EXPECT_EQ(ReadHostFile(outside + "/victim.exe"), "precious");
    EXPECT_EQ(ReadHostFile(outside + "/victim.txt"), "precious text");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 3);
    for (const char* dir : {"ALPHA", "BETA"}) {
        EXPECT_FALSE(fs::is_symlink(ProductHost(dir, "~VELTPat"))) << dir;
        EXPECT_EQ(ModeOf(ProductHost(dir, "~VELTPat")), 0700u) << dir;
    }
    engine_->OnStartButton();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kApplied, sw::kApplied}));
    EXPECT_EQ(ReadHostFile(ProductHost("BETA", "B.DAT")), "beta");
}

// The archive is checked again where it runs: one swapped in "~VELTPat"
// after its download's check (with the signature of another key beside
// it) is not run.
TEST_F(Hostile, ArchiveSwappedBeforeFortfahrenIsNotRun) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", "alpha", "1.0.0.6");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    engine_->FillStatusList();
    engine_->OnStartButton();
    ASSERT_EQ(RowWords(), (std::vector<std::string>{sw::kFetched}));

    std::string otherPublic;
    const std::string otherKey = MakeKey("attacker", otherPublic);
    const std::string source = dir_ + "/evil";
    WriteHostFile(source + "/A.DAT", "evil");
    WriteHostFile(source + "/VELTPat.inf", "[Files]\r\nFile1=A.DAT *DESTDIR\r\n[Info]\r\nPatchVersion=6.6.6.6\r\n");
    const std::string command = "'" + BinDir() + "/mkpatch' --sign '" + otherKey + "' '" + source + "' '" +
                                ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    engine_->OnStartButton();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFailed}));
    EXPECT_FALSE(fs::exists(ProductHost("ALPHA", "A.DAT")));
    EXPECT_EQ(IniValue("ALPHA", "PatchVersion"), "1.0.0.5");
}

}  // namespace
}  // namespace velt::test
