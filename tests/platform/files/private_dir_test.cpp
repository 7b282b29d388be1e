// Private directories and links: what the updater's download and apply
// directories rely on, against links and other users' files planted there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "platform/core/paths.h"
#include "platform/files/private_dir.h"
#include "tests/platform/files/files_test_util.h"
#include "tests/support/temp_root.h"

using namespace velt::test;
namespace fs = std::filesystem;

namespace {

// Reads the mode with lstat, so a link reports its own mode and not its target's. The mask keeps
// the permission bits with setuid, setgid and sticky and drops the file type. A path that cannot
// be read gives 0, which fails the comparison with 0700.
unsigned ModeOf(const std::string& host) {
    struct stat st {};
    return ::lstat(host.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

// Whatever the umask, a link, a file or another user's directory in its place.
TEST(PrivateDirectory, IsOursAloneAndNeverALink) {
    ::umask(0);
    const std::string dir = HostC("G/~VELTPat");
    WriteHostFile(HostC("OUTSIDE/keep.txt"), "keep");

    fs::create_directories(HostC("G"));
    // The link stands where the directory is to be made. Its target holds keep.txt, so a call that
    // followed the link, or deleted through it, would show there.
    fs::create_directory_symlink(HostC("OUTSIDE"), dir);
    ASSERT_TRUE(velt::MakePrivateDirectory("C:\\G\\~VELTPat\\"));
    EXPECT_FALSE(fs::is_symlink(dir));
    // With the umask at 0 nothing is masked off, so 0700 has to come from the call itself.
    EXPECT_EQ(ModeOf(dir), 0700u);
    EXPECT_EQ(ReadHostFile(HostC("OUTSIDE/keep.txt")), "keep");

    fs::remove(dir);
    WriteHostFile(dir, "a file in its place");
    ASSERT_TRUE(velt::MakePrivateDirectory("C:\\G\\~VELTPat"));
    EXPECT_TRUE(fs::is_directory(dir));

    // A directory that is already there with a wider mode has to be narrowed to 0700, not just
    // accepted.
    SetHostMode(dir, 0777);
    ASSERT_TRUE(velt::MakePrivateDirectory("C:\\G\\~VELTPat"));
    EXPECT_EQ(ModeOf(dir), 0700u);

    if (::geteuid() == 0) {
        // Only root can give a directory to someone else here.
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
        // Root may enter a directory whatever its mode, so the refusal has to come from a check of
        // the owner.
        EXPECT_FALSE(velt::MakePrivateDirectory("C:\\G\\~VELTPat"));
    }
}

TEST(PrivateDirectory, EmptyingRemovesLinksAsLinks) {
    WriteHostFile(HostC("OUTSIDE/keep.txt"), "keep");
    WriteHostFile(HostC("OUTSIDE/sub/deep.txt"), "deep");
    WriteHostFile(HostC("D/KEEP.EXE"), "archive");
    WriteHostFile(HostC("D/old/inner/x"), "x");
    // Links to a file, to a directory and to nothing: all three must go while what they point to
    // stays. The dangling one has no target to examine, so a check that follows links would take
    // it for absent.
    fs::create_symlink(HostC("OUTSIDE/keep.txt"), HostC("D/file-link"));
    fs::create_directory_symlink(HostC("OUTSIDE"), HostC("D/dir-link"));
    fs::create_symlink(HostC("nowhere"), HostC("D/dangling"));
    // Without write permission on the directory, a user other than root cannot unlink x, so the
    // call has to change the mode before it empties the tree.
    SetHostMode(HostC("D/old/inner"), 0500);
    // The kept name is matched without regard to case: keep.exe spares KEEP.EXE.
    ASSERT_TRUE(velt::EmptyDirectory("C:\\D\\", {"keep.exe"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(HostC("D")), fs::directory_iterator()), 1);
    EXPECT_EQ(ReadHostFile(HostC("D/KEEP.EXE")), "archive");
    EXPECT_EQ(ReadHostFile(HostC("OUTSIDE/keep.txt")), "keep");
    EXPECT_EQ(ReadHostFile(HostC("OUTSIDE/sub/deep.txt")), "deep");

    // A directory that is itself a link is not emptied.
    fs::create_directory_symlink(HostC("OUTSIDE"), HostC("E"));
    EXPECT_FALSE(velt::EmptyDirectory("C:\\E\\"));
    EXPECT_TRUE(fs::exists(HostC("OUTSIDE/keep.txt")));
}

TEST(PrivateDirectory, FreshDirectoriesAreNewAndRemovedWhole) {
    ::umask(0);
    fs::create_directories(HostC("P"));
    std::string a, b;
    ASSERT_TRUE(velt::MakeFreshDirectory("C:\\P", a));
    ASSERT_TRUE(velt::MakeFreshDirectory("C:\\P\\", b));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("C:\\P\\", 0), 0u);
    EXPECT_EQ(a.back(), '\\');
    std::string host;
    ASSERT_TRUE(velt::WinToHost(a.substr(0, a.size() - 1), host));
    EXPECT_EQ(ModeOf(host), 0700u);
    WriteHostFile(HostC("OUTSIDE/keep.txt"), "keep");
    // Removing the tree must delete this link itself and not descend into OUTSIDE.
    fs::create_directory_symlink(HostC("OUTSIDE"), host + "/link");
    WriteHostFile(host + "/sub/file", "f");
    EXPECT_TRUE(velt::RemoveDirectoryTree(a));
    EXPECT_FALSE(fs::exists(host));
    EXPECT_EQ(ReadHostFile(HostC("OUTSIDE/keep.txt")), "keep");
}

TEST(PrivateDirectory, PlainFilesAndLinkedPaths) {
    WriteHostFile(HostC("G/A.EXE"), "a");
    WriteHostFile(HostC("OUTSIDE/B.EXE"), "b");
    fs::create_symlink(HostC("OUTSIDE/B.EXE"), HostC("G/B.EXE"));
    // A hard link looks like a regular file to lstat, but it shares its contents and mode with
    // OUTSIDE/B.EXE, so changing it would change the file outside. C.EXE must be refused although
    // it is no symbolic link.
    fs::create_hard_link(HostC("OUTSIDE/B.EXE"), HostC("G/C.EXE"));
    fs::create_directory_symlink(HostC("OUTSIDE"), HostC("G/SUB"));
    EXPECT_TRUE(velt::MakeOwnPlainFile("C:\\G\\A.EXE"));
    EXPECT_EQ(ModeOf(HostC("G/A.EXE")), 0700u);
    EXPECT_FALSE(velt::MakeOwnPlainFile("C:\\G\\B.EXE"));
    EXPECT_FALSE(velt::MakeOwnPlainFile("C:\\G\\C.EXE"));
    EXPECT_FALSE(velt::MakeOwnPlainFile("C:\\G\\SUB"));

    EXPECT_FALSE(velt::PathPassesThroughLink("C:\\G\\", "C:\\G\\A.EXE"));
    // Parts that do not exist yet are no links, so a path still to be created passes.
    EXPECT_FALSE(velt::PathPassesThroughLink("C:\\G\\", "C:\\G\\NEW\\DIR\\X.DAT"));
    EXPECT_TRUE(velt::PathPassesThroughLink("C:\\G\\", "C:\\G\\B.EXE"));
    // Here the directory lacks its last backslash and the path differs in case; SUB must still be
    // found as the link.
    EXPECT_TRUE(velt::PathPassesThroughLink("C:\\G", "C:\\g\\sub\\B.EXE"));
    EXPECT_TRUE(velt::PathPassesThroughLink("C:\\G\\", "C:\\G\\SUB\\NEW\\X.DAT"));
    // Links above the directory are the user's own arrangement.
    EXPECT_FALSE(velt::PathPassesThroughLink("C:\\G\\SUB\\", "C:\\G\\SUB\\B.EXE"));
}

// A download never writes through a link: the flag refuses one in place of
// the file, whatever the disposition; without it the link is followed.
TEST(CreateFile, OpenReparsePointRefusesLinks) {
    WriteHostFile(HostC("OUTSIDE/victim.txt"), "precious");
    fs::create_directories(HostC("D"));
    fs::create_symlink(HostC("OUTSIDE/victim.txt"), HostC("D/link.exe"));
    for (DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS, OPEN_EXISTING, TRUNCATE_EXISTING}) {
        SCOPED_TRACE(disposition);
        ArmLastError();
        HANDLE h = CreateFileA("C:\\D\\LINK.EXE", GENERIC_WRITE, 0, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        // CREATE_ALWAYS and TRUNCATE_EXISTING would empty the target if the open went ahead, so
        // its bytes are checked after each try.
        EXPECT_EQ(ReadHostFile(HostC("OUTSIDE/victim.txt")), "precious");
    }
    HANDLE h = CreateFileA("C:\\D\\NEW.EXE", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    h = CreateFileA("C:\\D\\LINK.EXE", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}
