// A patch whose copies do not fit on the product's disk installs nothing, on
// a real small file system: a tmpfs of 256 KiB mounted as C:\SMALL (as root;
// elsewhere the cases are skipped).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include "patch/patch_installer.h"
#include "platform/profile/profile.h"
#include "tests/patch/patch_test_support.h"
#include "tests/support/temp_root.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;

// Applies patches to a product on a very small disk and checks that the room is judged for the
// whole patch before the first file is replaced. Each case writes the old files, the new ones and
// an instruction file, runs ApplyPatch and compares the patch level, the file contents, the
// message boxes and the log. The fixture mounts the disk before the files are written and detaches
// it afterwards.
constexpr std::size_t kKiB = 1024;

// files times fileKiB is the size of the patch, to be held against a disk of 256 KiB. patchDir
// decides whether installing crosses to another file system or stays on the product's own.
struct RoomCase {
    const char* name;
    const char* patchDir;  // below drive C:
    std::size_t files;
    std::size_t fileKiB;
    bool applied;
};

class InstallRoom : public testing::TestWithParam<RoomCase> {
protected:
    void SetUp() override {
        small_ = HostC("SMALL");
        fs::create_directories(small_);
        // mount is tried only as root. The skip leaves SetUp early, but TearDown still runs, and
        // mounted_ tells it whether there is anything to detach.
        if (geteuid() != 0 || mount("tmpfs", small_.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "a small file system needs root (mount -t tmpfs)";
        mounted_ = true;
    }
    void TearDown() override {
        // MNT_DETACH takes the mount out of the tree even if something on it is still open.
        if (mounted_) umount2(small_.c_str(), MNT_DETACH);
    }
    std::string small_;
    bool mounted_ = false;
};

TEST_P(InstallRoom, CopiesMustFitBeforeTheFirstFileIsReplaced) {
    const RoomCase& c = GetParam();
    WriteHostFile(HostC("SMALL/G/KESTRO.INF"), "[Ident]\r\nPatchVersion=1.0.0.1\r\n");
    std::string inf = "[Info]\r\nPatchVersion=1.0.0.2\r\n[Files]\r\n";
    for (std::size_t i = 0; i < c.files; ++i) {
        const std::string name = "PART" + std::to_string(i) + ".DAT";
        WriteHostFile(HostC("SMALL/G/" + name), "old " + name);
        // Seeded with the index, so the same call further down gives the expected content again.
        WriteHostFile(HostC(std::string(c.patchDir) + "/" + name), NoiseBytes(c.fileKiB * kKiB, unsigned(i)));
        inf += "File" + std::to_string(i + 1) + "=" + name + " *DESTDIR\r\n";
    }
    WriteHostFile(HostC(std::string(c.patchDir) + "/VELTPat.inf"), inf);
    CVELTProduct product;
    product.Directory = "C:\\SMALL\\G\\";
    product.PatchPath = "C:\\" + std::string(c.patchDir) + "\\";
    // The case names host directories, the driver wants Windows paths: SMALL/G/~VELTPat becomes
    // C:\SMALL\G\~VELTPat\.
    for (char& ch : product.PatchPath)
        if (ch == '/') ch = '\\';
    MessageBoxRecorder boxes;
    LogCapture log;
    CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromDirectory);
    EXPECT_EQ(driver.ApplyPatch(product), c.applied);

    char level[32] = {};
    GetPrivateProfileStringA("Ident", "PatchVersion", "", level, sizeof level, "C:\\SMALL\\G\\KESTRO.INF");
    EXPECT_EQ(std::string(level), c.applied ? "1.0.0.2" : "1.0.0.1");
    for (std::size_t i = 0; i < c.files; ++i) {
        const std::string name = "PART" + std::to_string(i) + ".DAT";
        const std::string expected = c.applied ? NoiseBytes(c.fileKiB * kKiB, unsigned(i)) : "old " + name;
        // Compared inside EXPECT_TRUE so that a failure does not print 60 KiB of noise.
        EXPECT_TRUE(ReadHostFile(HostC("SMALL/G/" + name)) == expected) << name;
    }
    if (c.applied) {
        EXPECT_TRUE(boxes.Calls().empty());
    } else {
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text.rfind("Auf dem Laufwerk von C:\\SMALL\\G\\ ist nicht genug Platz", 0), 0u)
            << boxes.Calls()[0].text;
        EXPECT_NE(log.Text().find("Not enough room in C:\\SMALL\\G\\: "), std::string::npos) << log.Text();
        // No copy was begun, so the refusal came before the first file and not at the one that
        // would have filled the disk.
        EXPECT_EQ(log.Text().find("Copy from"), std::string::npos);
    }
}

// Five files of 60 KiB are 300 and exceed 256, two are 120 and fit. In the third case 180 KiB
// already lie on the small disk, and second copies would bring it to 360, so it can succeed only
// by renaming.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallRoom,
    testing::Values(RoomCase{"CopiesThatDoNotFitInstallNothing", "PATCH", 5, 60, false},
                    RoomCase{"CopiesThatFitInstall", "PATCH", 2, 60, true},
                    // Renamed on their own file system, they need no room.
                    RoomCase{"RenamesNeedNoRoom", "SMALL/G/~VELTPat", 3, 60, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velt::test
