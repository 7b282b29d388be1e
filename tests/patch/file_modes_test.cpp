// Under umask 000 nothing the personality, the updater's steps or the tools
// create may be writable by others: files at most 0644, directories at most
// 0755, what holds a secret at most 0600 / 0700.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "patch/program_runner.h"
#include "platform/core/root.h"
#include "platform/files/files.h"
#include "platform/files/host_files.h"
#include "platform/profile/profile.h"
#include "tests/patch/patch_test_support.h"
#include "tests/support/temp_root.h"

using namespace velt::test;
namespace fs = std::filesystem;

namespace {

// Creates files and directories while the umask holds nothing back, so that the modes found are
// the ones the creating code chose. The first test calls the functions in this process under an
// OpenUmask and looks at one path per case. The second runs the tools through a shell and searches
// the resulting trees with TooOpen. Both rely on ModeOf, which does not follow links and answers
// 07777 for a path it cannot read, so that something missing exceeds the limits instead of
// passing.
mode_t ModeOf(const std::string& host) {
    struct stat st {};
    return ::lstat(host.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Eight bytes are enough because ModeOf masks its result to 07777: four octal digits and the
// terminator.
std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// The umask of the case, and the test's own back afterwards.
class OpenUmask {
public:
    // umask returns the mask it replaces, which is the only way to learn it here. The mask belongs
    // to the whole process, so the object should live just as long as the code under test runs.
    OpenUmask() : saved_(::umask(0)) {}
    ~OpenUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

// Every entry below a host directory whose mode has bits beyond its limit.
std::vector<std::string> TooOpen(const std::string& dir, mode_t fileMost, mode_t dirMost,
                                 const std::function<mode_t(const std::string&)>& secretMost) {
    // Stays empty when the directory cannot be opened, because the loop ends on an error. An empty
    // result alone therefore does not prove that anything was created, and the caller checks for
    // certain files as well.
    std::vector<std::string> open;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string path = it->path().string();
        // The mode of a link is commonly 0777 and says nothing about the access to its target.
        if (it->is_symlink()) continue;
        mode_t most = it->is_directory() ? dirMost : fileMost;
        // A result of 0 means that the name has no limit of its own. Other values replace the
        // general limit, which can make it stricter (0600) or wider (0755).
        if (mode_t s = secretMost(it->path().filename().string())) most = s;
        // Keeps the bits beyond the limit: 0664 against 0644 leaves 0020 and is reported, while
        // 0600 leaves nothing.
        if (ModeOf(path) & ~most) open.push_back(path + " " + Octal(ModeOf(path)));
    }
    return open;
}

int RunWithOpenUmask(const std::string& command) {
    // The umask changes in the child shell only, and the tool inherits it. The result is 0 only if
    // the command itself succeeded.
    return std::system(("umask 000 && " + command + " >/dev/null 2>&1").c_str());
}

// Protects blanks and backslashes from the shell. The string must not contain a single quote
// itself.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(FileModes, WhatTheUpdaterCreatesUnderAnOpenUmask) {
    UseSigningKey();
    // The sources are opened up with chmod, which the umask does not affect, so that a copy taking
    // over its source's mode would be noticed.
    WriteHostFile(HostC("SRC/OPEN.DAT"), "open");
    ::chmod(HostC("SRC/OPEN.DAT").c_str(), 0666);
    WriteHostFile(HostC("SRC/TOOL.EXE"), "tool");
    ::chmod(HostC("SRC/TOOL.EXE").c_str(), 0777);
    WriteHostFile(HostC("build/VELTPat.inf"), "[Info]\r\nPatchVersion=1.0.0.3\r\n");
    WriteHostFile(HostC("build/DATA/LEVEL1.DAT"), "level");
    ::chmod(HostC("build/DATA/LEVEL1.DAT").c_str(), 0666);
    ASSERT_EQ(MkpatchSigned(HostC("build"), HostC("G/~VELTPat/UPDATE.EXE")), 0);
    // The rows build on one another and must keep their order: the read-only row needs NEW.DAT
    // from the first one, and the last row looks at the directory that the row before it unpacked.
    struct Case {
        const char* what;
        std::function<bool()> create;
        std::string host;  // what it made
        mode_t most;
    } cases[] = {
        {"a new file",
         [] {
             HANDLE h = CreateFileA("C:\\NEW.DAT", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
             return h != INVALID_HANDLE_VALUE && CloseHandle(h);
         },
         HostC("NEW.DAT"), 0644},
        {"a new directory", [] { return CreateDirectoryA("C:\\kwocache", nullptr) != FALSE; }, HostC("kwocache"), 0755},
        {"a copy of a file open to all",
         [] { return CopyFileA("C:\\SRC\\OPEN.DAT", "C:\\OPEN.DAT", FALSE) != FALSE; }, HostC("OPEN.DAT"), 0644},
        {"a copy of a program open to all",
         [] { return CopyFileA("C:\\SRC\\TOOL.EXE", "C:\\TOOL.EXE", FALSE) != FALSE; }, HostC("TOOL.EXE"), 0755},
        {"a new profile file",
         [] { return WritePrivateProfileStringA("Ident", "PatchVersion", "1.0.0.3", "C:\\KESTRO.INF") != FALSE; },
         HostC("KESTRO.INF"), 0644},
        {"a read-only file made writable again",
         [] {
             // Clearing the read-only attribute has to give write permission back to the owner
             // without giving it to the group and others.
             return SetFileAttributesA("C:\\NEW.DAT", FILE_ATTRIBUTE_READONLY) &&
                    SetFileAttributesA("C:\\NEW.DAT", FILE_ATTRIBUTE_NORMAL);
         },
         HostC("NEW.DAT"), 0644},
        {"a host file of a tool",
         [] { return velt::files::WriteHostFile(HostC("tool.pub"), "key"); }, HostC("tool.pub"), 0644},
        {"a host file that holds a secret",
         [] { return velt::files::WriteHostFile(HostC("tool.reg"), "secret", velt::files::HostAccess::OwnerOnly); },
         HostC("tool.reg"), 0600},
        {"an unpacked patch's file", [] { return ExplodeArchive("C:\\G\\~VELTPat\\UPDATE.EXE"); },
         HostC("G/~VELTPat/DATA/LEVEL1.DAT"), 0644},
        {"an unpacked patch's directory", [] { return true; }, HostC("G/~VELTPat/DATA"), 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each round, so the old mask returns at the end of the round, also when the
        // assertion below leaves the test.
        OpenUmask open;
        ASSERT_TRUE(c.create());
        const mode_t mode = ModeOf(c.host);
        // An upper limit, not an exact mode: 0640 passes under 0644, while 0666 leaves 0022 and
        // fails.
        EXPECT_EQ(mode & ~c.most, 0u) << Octal(mode) << " " << c.host;
    }
}

TEST(FileModes, WhatTheToolsCreateUnderAnOpenUmask) {
    const std::string bin = BinDir() + "/";
    // Not created here, so that the first run of veltreg has to make the root and its mode can be
    // judged.
    const std::string fresh = velt::RootDir() + "/fresh";
    const std::string out = velt::RootDir() + "/out";
    fs::create_directories(out);
    WriteHostFile(HostC("build/VELTPat.inf"), "[Info]\r\nPatchVersion=1.0.0.3\r\n");
    // A new root, its registry and the settings' export.
    ASSERT_EQ(RunWithOpenUmask("VELTPAT_ROOT=" + Quoted(fresh) + " " + Quoted(bin + "veltreg") +
                               " query HKLM\\\\SOFTWARE\\\\KestroWorks\\\\VELTPatch"),
              0);
    ASSERT_EQ(RunWithOpenUmask("VELTPAT_ROOT=" + Quoted(fresh) + " " + Quoted(bin + "veltreg") +
                               " export HKLM\\\\SOFTWARE\\\\KestroWorks\\\\VELTPatch " + Quoted(out + "/settings.reg")),
              0);
    ASSERT_EQ(RunWithOpenUmask(Quoted(bin + "mkpatch") + " --make-key " + Quoted(out + "/publisher.key") + " " +
                               Quoted(out + "/publisher.pub")),
              0);
    ASSERT_EQ(RunWithOpenUmask(Quoted(bin + "mkpatch") + " --sign " + Quoted(out + "/publisher.key") + " " +
                               Quoted(HostC("build")) + " " + Quoted(out + "/new/1003UPD.EXE")),
              0);
    auto secrets = [](const std::string& name) -> mode_t {
        // Compares only the beginning of the name, so files lying beside the database whose names
        // start with "registry.db" are held to 0600 too.
        if (name.rfind("registry.db", 0) == 0 || name == "settings.reg" || name == "publisher.key") return 0600;
        return 0;
    };
    EXPECT_EQ(TooOpen(fresh, 0644, 0755, secrets), std::vector<std::string>{});
    // TooOpen looks only at what lies below a directory, so the root needs a check of its own.
    EXPECT_EQ(ModeOf(fresh) & ~0700, 0u) << Octal(ModeOf(fresh));
    EXPECT_TRUE(fs::exists(fresh + "/registry.db"));
    // The archive is a program and may carry execute bits; the other names keep the limits from
    // above.
    EXPECT_EQ(TooOpen(out, 0644, 0755,
                      [&](const std::string& name) -> mode_t { return name == "1003UPD.EXE" ? 0755 : secrets(name); }),
              std::vector<std::string>{});
    // An exact comparison, which also proves that the file exists, since a missing one would give
    // 07777.
    EXPECT_EQ(ModeOf(out + "/settings.reg"), 0600u);
    EXPECT_EQ(ModeOf(out + "/publisher.key"), 0600u);
    EXPECT_TRUE(fs::exists(out + "/new/1003UPD.EXE.SIG"));
}
