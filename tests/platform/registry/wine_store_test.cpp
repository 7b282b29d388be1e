// The registry calls on a Wine prefix's own registry: what Wine's reg.exe
// wrote is read, what the utility writes is read by Wine, the files keep
// what the utility did not change, and a running wineserver is never
// written behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/root.h"
#include "platform/core/text.h"
#include "platform/regtext/reg_file.h"
#include "platform/registry/registry.h"
#include "platform/regtext/wine_hive.h"
#include "platform/regtext/wine_reg_text.h"
#include "tests/support/temp_root.h"
#include "tests/support/wine_prefix.h"

namespace {

namespace fs = std::filesystem;
using velt::test::ReadHostFile;
using velt::test::WriteHostFile;

const char kSetup[] = "SOFTWARE\\KestroWorks\\Setup";

void UsePrefix(const std::string& dir) {
    unsetenv("VELTPAT_ROOT");
    setenv("WINEPREFIX", dir.c_str(), 1);
    velt::ResetPersonality();
}

// Wine takes its arguments in the locale's charset.
void Utf8Locale() { setenv("LC_ALL", "C.UTF-8", 1); }

std::string U8(const char* cp1252) { return velt::Cp1252ToUtf8(cp1252); }

struct Value {
    LSTATUS rc = -1;
    DWORD type = 0;
    std::string data;
};

Value Read(HKEY root, const std::string& path, const char* name) {
    HKEY key;
    Value v;
    v.rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
    if (v.rc) return v;
    char buf[1024];
    DWORD n = sizeof buf;
    v.rc = RegQueryValueExA(key, name, nullptr, &v.type, reinterpret_cast<BYTE*>(buf), &n);
    if (!v.rc) v.data.assign(buf, n);
    RegCloseKey(key);
    return v;
}

LSTATUS Write(HKEY root, const std::string& path, const char* name, DWORD type, const std::string& data) {
    HKEY key;
    if (LSTATUS s = RegCreateKeyA(root, path.c_str(), &key)) return s;
    LSTATUS s = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return s;
}

std::string Sz(const std::string& s) { return s + '\0'; }
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// `wine reg export` of a key, read back: value name -> {type, Windows-1252 data}.
std::map<std::string, velt::RegFileOp> ExportedByWine(const velt::test::WinePrefix& prefix, const std::string& key,
                                                       const std::string& view) {
    std::string file = velt::test::BinDir() + "/../wine-export-" + std::to_string(getpid()) + ".reg";
    file = fs::weakly_canonical(file).string();
    std::string win = "Z:" + file;
    for (char& c : win)
        if (c == '/') c = '\\';
    std::vector<std::string> args{"reg", "export", key, win, "/y"};
    if (!view.empty()) args.push_back(view);
    EXPECT_EQ(prefix.Wine(args), 0) << key;
    // The export is UTF-16LE; the reader takes its Windows-1252 form.
    std::string bytes = ReadHostFile(file);
    fs::remove(file);
    std::u16string units;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    std::string text = velt::Utf16ToCp1252(units);
    std::vector<velt::RegFileOp> ops;
    std::string error;
    EXPECT_TRUE(velt::ParseRegFile(text, ops, error)) << error;
    std::map<std::string, velt::RegFileOp> values;
    for (auto& op : ops)
        if (op.kind == velt::RegFileOp::Kind::SetValue) values[op.name] = op;
    return values;
}

// The prefix's registry, after its wineserver saved it.
std::string SystemReg(const velt::test::WinePrefix& prefix) {
    prefix.WaitForServer();
    return ReadHostFile(prefix.Dir() + "/system.reg");
}

// The blocks of a hive file by key path, each with its exact text.
std::map<std::u16string, std::string> Blocks(const std::string& text) {
    velt::WineRegDocument doc;
    std::string error;
    EXPECT_TRUE(velt::ParseWineRegistry(text, doc, error)) << error;
    std::map<std::u16string, std::string> out;
    for (const auto& b : doc.blocks) {
        std::u16string path;
        for (const auto& n : b.path) path += velt::FoldWineName(n) + u"\\";
        std::string block = b.header;
        for (const auto& l : b.lines) block += l.text;
        out[path] += block;
    }
    return out;
}

bool MakePrefix(velt::test::WinePrefix& prefix) {
    std::string error;
    if (!prefix.Make(&error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

// The files of a fresh prefix go through the reader and the writer unchanged.
TEST(WineStore, FreshPrefixFilesAreWrittenBackByteForByte) {
    velt::test::WinePrefix prefix;
    ASSERT_TRUE(MakePrefix(prefix));
    for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
        SCOPED_TRACE(name);
        std::string text = ReadHostFile(prefix.Dir() + "/" + name);
        velt::WineRegDocument doc;
        std::string error;
        ASSERT_TRUE(velt::ParseWineRegistry(text, doc, error)) << error;
        EXPECT_FALSE(doc.blocks.empty());
        EXPECT_TRUE(doc.win64);
        velt::WineHive hive;
        hive.Load(std::move(doc));
        EXPECT_TRUE(hive.Write() == text);
    }
}

// Products that a 32-bit installer registered (reg.exe /reg:32) are found
// below SOFTWARE, in every form of value; what only 64-bit programs see is
// not; HKEY_CURRENT_USER is user.reg.
TEST(WineStore, KeysWrittenByWineAreRead) {
    velt::test::WinePrefix prefix;
    ASSERT_TRUE(MakePrefix(prefix));
    Utf8Locale();
    const std::string game = std::string("HKLM\\") + kSetup + "\\Spiel";
    struct Case {
        std::vector<std::string> add;
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {{"/v", "Full Name", "/t", "REG_SZ", "/d", U8("Spiel \xC4gypten \x80")}, "Full Name", REG_SZ,
         Sz("Spiel \xC4gypten \x80")},
        {{"/v", "Directory", "/d", "C:\\Spiele\\Kestro \"A\""}, "Directory", REG_SZ, Sz("C:\\Spiele\\Kestro \"A\"")},
        {{"/v", "Version", "/t", "REG_DWORD", "/d", "4026531840"}, "Version", REG_DWORD, Dword(0xF0000000u)},
        {{"/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "%ProgramFiles%\\Kestro"}, "Path", REG_EXPAND_SZ,
         Sz("%ProgramFiles%\\Kestro")},
        {{"/v", "Parts", "/t", "REG_MULTI_SZ", "/d", "eins\\0zwei"}, "Parts", REG_MULTI_SZ,
         std::string("eins\0zwei\0\0", 11)},
        {{"/v", "Blob", "/t", "REG_BINARY", "/d", "00ff10"}, "Blob", REG_BINARY, std::string("\0\xff\x10", 3)},
        {{"/ve", "/d", "Standard"}, "", REG_SZ, Sz("Standard")},
        {{"/v", U8("Gr\xF6\xDF" "e"), "/d", "1"}, "Gr\xF6\xDF" "e", REG_SZ, Sz("1")},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"reg", "add", game};
        args.insert(args.end(), c.add.begin(), c.add.end());
        args.insert(args.end(), {"/f", "/reg:32"});
        ASSERT_EQ(prefix.Wine(args), 0) << c.name;
    }
    ASSERT_EQ(prefix.Wine({"reg", "add", "HKLM\\Software\\KestroWorks\\Only64", "/v", "x", "/d", "y", "/f", "/reg:64"}), 0);
    ASSERT_EQ(prefix.Wine({"reg", "add", "HKCU\\Software\\KestroWorks", "/v", "Player", "/d", "Ute", "/f"}), 0);
    // Wow6432Node\Classes is one of Wine's links (to Classes\Wow6432Node).
    ASSERT_EQ(prefix.Wine({"reg", "add", "HKLM\\Software\\Classes\\.kwx", "/ve", "/d", "kwxfile", "/f", "/reg:32"}), 0);
    prefix.WaitForServer();

    UsePrefix(prefix.Dir());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value v = Read(HKEY_LOCAL_MACHINE, std::string(kSetup) + "\\spiel", c.name);
        EXPECT_EQ(v.rc, ERROR_SUCCESS);
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.data, c.data);
    }
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\Only64", "x").rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\KestroWorks", "Player").data, Sz("Ute"));
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.kwx", nullptr).data, Sz("kwxfile"));

    // The product search walks the Setup key.
    HKEY setup;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSetup, 0, KEY_READ, &setup), ERROR_SUCCESS);
    char name[64];
    DWORD n = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(setup, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Spiel");
    n = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(setup, 1, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(setup);
}

// The utility's writes: its settings where they are missing (and only
// there), and values of each type, read back by Wine's reg.exe; the file
// keeps every key that the utility did not change as it was.
TEST(WineStore, OurWritesAreReadByWineAndTheRestIsKept) {
    velt::test::WinePrefix prefix;
    ASSERT_TRUE(MakePrefix(prefix));
    Utf8Locale();
    ASSERT_EQ(prefix.Wine({"reg", "add", "HKLM\\Software\\KestroWorks\\VELTPatch", "/v", "UpdateServer", "/d",
                           "mirror.example", "/f", "/reg:32"}),
              0);
    const std::string before = SystemReg(prefix);
    const std::string file = prefix.Dir() + "/system.reg";
    // Held open, the old file keeps its inode: a later file cannot take
    // the number over once the old one is gone.
    const int old = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old, 0);
    struct stat oldFile;
    ASSERT_EQ(fstat(old, &oldFile), 0);

    UsePrefix(prefix.Dir());
    const std::string product = std::string(kSetup) + "\\Neu";
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"Full Name", REG_SZ, Sz("Pr\xFC" "fung \x80 \"1\"")},
        {"Version", REG_DWORD, Dword(0x01020304)},
        {"Path", REG_EXPAND_SZ, Sz("%WINDIR%\\x")},
        {"Parts", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
        {"Blob", REG_BINARY, std::string(100, '\x7f')},
    };
    for (const auto& c : cases) ASSERT_EQ(Write(HKEY_LOCAL_MACHINE, product, c.name, c.type, c.data), ERROR_SUCCESS);
    const std::string after = ReadHostFile(file);
    // Written to a new file and renamed over the old one, with its mode;
    // the old one was never written in place.
    struct stat newFile;
    ASSERT_EQ(stat(file.c_str(), &newFile), 0);
    EXPECT_NE(newFile.st_ino, oldFile.st_ino);
    EXPECT_EQ(newFile.st_mode, oldFile.st_mode);
    std::string oldBytes(static_cast<size_t>(oldFile.st_size) + 1, '\0');
    oldBytes.resize(static_cast<size_t>(std::max<ssize_t>(0, pread(old, oldBytes.data(), oldBytes.size(), 0))));
    close(old);
    EXPECT_EQ(oldBytes, before);

    auto wine = ExportedByWine(prefix, "HKLM\\Software\\KestroWorks\\Setup\\Neu", "/reg:32");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(wine.count(c.name), 1u);
        EXPECT_EQ(wine[c.name].type, c.type);
        EXPECT_EQ(wine[c.name].data, c.data);
    }
    std::string out;
    EXPECT_EQ(prefix.Wine({"reg", "query", "HKLM\\Software\\KestroWorks\\VELTPatch", "/v", "UpdateUser", "/reg:32"}, &out),
              0);
    EXPECT_NE(out.find("UpdateUser    REG_SZ    update"), std::string::npos) << out;
    // A setting that was there keeps its value.
    auto settings = ExportedByWine(prefix, "HKLM\\Software\\KestroWorks\\VELTPatch", "/reg:32");
    EXPECT_EQ(settings["UpdateServer"].data, Sz("mirror.example"));
    EXPECT_EQ(settings["AdFtpUser"].data, Sz("anonymous"));

    // Only the keys the utility wrote differ.
    auto was = Blocks(before), now = Blocks(after);
    const std::u16string ours = u"SOFTWARE\\WOW6432NODE\\KESTROWORKS\\";
    std::size_t ourBlocks = 0;
    for (const auto& [path, text] : now) {
        if (path.rfind(ours, 0) == 0) {
            ++ourBlocks;
            continue;
        }
        ASSERT_EQ(was.count(path), 1u);
        EXPECT_TRUE(was[path] == text);
    }
    EXPECT_EQ(ourBlocks, 2u);  // VELTPatch and Setup\Neu
    EXPECT_EQ(now.size(), was.size() + 1);
    EXPECT_EQ(after.substr(0, 200), before.substr(0, 200));
}

// While the prefix's wineserver runs, it owns the registry: the utility's
// write goes through it and the file is not touched; what the server held
// and what the utility wrote both survive its end.
TEST(WineStore, RunningServerIsNotWrittenBehind) {
    velt::test::WinePrefix prefix;
    ASSERT_TRUE(MakePrefix(prefix));
    ASSERT_EQ(velt::test::RunInPrefix(prefix.Dir(), {"wineserver", "-p"}), 0);
    // Held only in the server's memory so far.
    ASSERT_EQ(prefix.Wine({"reg", "add", "HKLM\\Software\\KestroWorks\\Setup\\Alt", "/v", "Directory", "/d", "C:\\Alt",
                           "/f", "/reg:32"}),
              0);
    UsePrefix(prefix.Dir());
    // The settings too must wait for the server: take them first.
    ASSERT_EQ(Read(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\VELTPatch", "UpdateUser").data, Sz("update"));
    const std::string file = prefix.Dir() + "/system.reg";
    struct stat was;
    ASSERT_EQ(stat(file.c_str(), &was), 0);
    const std::string before = ReadHostFile(file);

    ASSERT_EQ(Write(HKEY_LOCAL_MACHINE, std::string(kSetup) + "\\Neu", "Directory", REG_SZ, Sz("C:\\Neu")), ERROR_SUCCESS);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, std::string(kSetup) + "\\Neu", "Directory").data, Sz("C:\\Neu"));
    struct stat now;
    ASSERT_EQ(stat(file.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(ReadHostFile(file), before);

    std::string out;
    EXPECT_EQ(prefix.Wine({"reg", "query", "HKLM\\Software\\KestroWorks\\Setup\\Neu", "/reg:32"}, &out), 0);
    EXPECT_NE(out.find("C:\\Neu"), std::string::npos) << out;
    ASSERT_EQ(velt::test::RunInPrefix(prefix.Dir(), {"wineserver", "-k"}), 0);
    prefix.WaitForServer();

    velt::ResetPersonality();
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, std::string(kSetup) + "\\Alt", "Directory").data, Sz("C:\\Alt"));
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, std::string(kSetup) + "\\Neu", "Directory").data, Sz("C:\\Neu"));
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\VELTPatch", "UpdateUser").data, Sz("update"));
}

// A root that holds a system.reg of its own making: the view of SOFTWARE
// follows the file's arch line.
const char kSmallHive[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\Machine\n"
    "\n"
    "#arch=ARCH\n"
    "\n"
    "[Software\\\\KestroWorks\\\\Setup\\\\Native] 1798939675\n"
    "#time=1dd9b21a8b9ffca\n"
    "\"Directory\"=\"C:\\\\Native\"\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\KestroWorks\\\\Setup\\\\Redirected] 1798939675\n"
    "#time=1dd9b21a8b9ffca\n"
    "\"Directory\"=\"C:\\\\Redirected\"\n";

std::string SmallPrefix(const std::string& arch, const std::string& hive = kSmallHive) {
    std::string dir = velt::RootDir() + "/prefix-" + arch;
    std::string text = hive;
    if (auto at = text.find("ARCH"); at != std::string::npos) text.replace(at, 4, arch);
    WriteHostFile(dir + "/system.reg", text);
    fs::create_directories(dir + "/dosdevices");
    fs::create_directory_symlink("../drive_c", dir + "/dosdevices/c:");
    fs::create_directories(dir + "/drive_c/windows");
    setenv("VELTPAT_ROOT", dir.c_str(), 1);
    velt::ResetPersonality();
    return dir;
}

TEST(WineStore, SoftwareIsWow6432NodeOnlyInWin64) {
    struct Case {
        const char* arch;
        const char* seen;
        const char* hidden;
        const char* written;
    } cases[] = {
        {"win64", "Redirected", "Native", "[Software\\\\Wow6432Node\\\\KestroWorks\\\\Setup\\\\Neu] "},
        {"win32", "Native", "Redirected", "[Software\\\\KestroWorks\\\\Setup\\\\Neu] "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arch);
        std::string dir = SmallPrefix(c.arch);
        EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, std::string(kSetup) + "\\" + c.seen, "Directory").data,
                  Sz(std::string("C:\\") + c.seen));
        EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, std::string(kSetup) + "\\" + c.hidden, "Directory").rc, ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(Write(HKEY_LOCAL_MACHINE, std::string(kSetup) + "\\Neu", "Directory", REG_SZ, Sz("C:\\Neu")),
                  ERROR_SUCCESS);
        std::string text = ReadHostFile(dir + "/system.reg");
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
        // The key is named as the 32-bit program sees it.
        HKEY key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software", 0, KEY_READ, &key), ERROR_SUCCESS);
        char name[64];
        DWORD n = sizeof name;
        EXPECT_EQ(RegEnumKeyExA(key, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_STREQ(name, "KestroWorks");
        RegCloseKey(key);
        n = sizeof name;
        EXPECT_EQ(RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_STREQ(name, "Software");
    }
}

// Two utilities at once: the lock on the prefix makes each write see the
// other's, and an open handle sees what the other one wrote.
TEST(WineStore, TwoUtilitiesWritingAtOnceLoseNothing) {
    constexpr int kEach = 40;
    SmallPrefix("win64");
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Race", &key), ERROR_SUCCESS);
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i) {
                std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                if (RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                                   static_cast<DWORD>(name.size() + 1)))
                    _exit(3);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u * kEach);
    char buf[32];
    DWORD n = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(key, "p1_39", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &n), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "p1_39");
    RegCloseKey(key);
}

// A system.reg that is not Wine's: nothing is read from it and it is never
// overwritten.
TEST(WineStore, FileThatIsNotWinesIsNeverWritten) {
    const std::string garbage = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n\"a\"=\"b\"\n";
    std::string dir = SmallPrefix("x", garbage);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "a").rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Write(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "a", REG_SZ, Sz("c")), ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(ReadHostFile(dir + "/system.reg"), garbage);
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left.size(), 3u);  // system.reg, dosdevices, drive_c: no temporary file stays
}

}  // namespace
