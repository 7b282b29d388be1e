// The real veltreg of build/bin against the test's own root.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/root.h"
#include "platform/core/text.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"
#include "tests/support/wine_prefix.h"

namespace {

using velt::test::ReadHostFile;
using velt::test::WriteHostFile;

// exit stays -1 when the command did not end by exiting, so it can match neither the 0 nor the 1
// that the tests expect.
struct Result {
    int exit = -1;
    std::string out;
    std::string err;
};

// Inside single quotes the shell leaves everything alone, so the backslashes of key names, %PATH%
// and # reach veltreg as written. A single quote itself has to close the string, stand escaped and
// open it again: it's becomes 'it'\''s'. An empty argument becomes '' and still counts as an
// argument, which the cases with an empty /d, /s or /t need.
std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Arguments and output are UTF-8, as on a Linux terminal.
std::string CommandLine(const std::vector<std::string>& args) {
    std::string cmd = ShellQuote(velt::test::BinDir() + "/veltreg");
    for (const auto& a : args) cmd += " " + ShellQuote(a);
    return cmd;
}

// The command's files lie in scratch (the root, unless given).
Result Veltreg(const std::vector<std::string>& args, const std::string& input = "", std::string scratch = "") {
    // A caller that has pointed the environment at another registry passes scratch, because
    // RootDir() is asked afresh on each call and need not name the test's own directory any more.
    std::string dir = scratch.empty() ? velt::RootDir() : scratch;
    // Input is redirected from a file even when it is empty, so a question from veltreg meets end
    // of file at once and cannot hang the test on a terminal.
    WriteHostFile(dir + "/stdin.txt", input);
    std::string cmd = CommandLine(args) + " <" + ShellQuote(dir + "/stdin.txt") + " >" + ShellQuote(dir + "/out.txt") +
                      " 2>" + ShellQuote(dir + "/err.txt");
    int status = std::system(cmd.c_str());
    Result r;
    // std::system returns a wait status, not an exit code. A shell that cannot find the binary
    // exits with 127, which shows up here as an ordinary exit code; death by a signal becomes -1.
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The next call overwrites these files, so their text is copied into the result before
    // returning.
    r.out = ReadHostFile(dir + "/out.txt");
    r.err = ReadHostFile(dir + "/err.txt");
    return r;
}

// Reads a string value through the registry API in the test's own process, as a check on veltreg
// that does not depend on its query output. Failures come back as marker strings, so one EXPECT_EQ
// can tell a missing key from a missing value. The text is the stored Windows-1252 bytes up to the
// first NUL, and a value longer than the buffer also reads as "<no value>".
std::string ReadSz(const char* path, const char* name) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key)) return "<no key>";
    char buf[256];
    DWORD n = sizeof buf;
    LSTATUS rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &n);
    RegCloseKey(key);
    return rc ? "<no value>" : std::string(buf);
}

// The same message serves a missing key and a missing value, in query, delete and export alike.
const char kNotFound[] = "ERROR: The system was unable to find the specified registry key or value.\n";

// Follows one set of keys through import, three forms of query, export, delete, a second import
// and a second export. The two exported files must be the same byte for byte, so a value type that
// loses anything on the way in or out shows up.
TEST(Veltreg, ImportQueryExportRoundTrip) {
    std::string file = velt::RootDir() + "/in.reg";
    // A .reg file doubles backslashes and C++ doubles them again, hence four for one in the path.
    // The file is Windows-1252, where \xC4 is a capital A umlaut. dword digits are hexadecimal, so
    // 00000010 is 16, and hex(7) holds a string list: 61,00,62,00,00 is "a", "b" and the empty
    // string that ends the list.
    WriteHostFile(file,
                  "REGEDIT4\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\\GameOne]\r\n"
                  "\"Full Name\"=\"Spiel \xC4gypten\"\r\n"
                  "\"Directory\"=\"C:\\\\KESTRO\\\\GAMEONE\"\r\n"
                  "\"Count\"=dword:00000010\r\n"
                  "\"Data\"=hex:01,ab\r\n"
                  "\"List\"=hex(7):61,00,62,00,00\r\n"
                  "\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\\GameTwo]\r\n"
                  "@=\"x\"\r\n");
    Result r = Veltreg({"import", file});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "The operation completed successfully.\n");

    r = Veltreg({"query", "HKLM\\SOFTWARE\\KestroWorks\\Setup\\GameOne"});
    EXPECT_EQ(r.exit, 0);
    // The registry bytes are Windows-1252 and the output is UTF-8, so the expected text is
    // converted too. The list is shown with a backslash and a zero between its strings, the
    // default separator that add takes for /d.
    EXPECT_EQ(r.out, velt::Cp1252ToUtf8("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\\GameOne\n"
                                        "    Full Name    REG_SZ    Spiel \xC4gypten\n"
                                        "    Directory    REG_SZ    C:\\KESTRO\\GAMEONE\n"
                                        "    Count    REG_DWORD    0x10\n"
                                        "    Data    REG_BINARY    01AB\n"
                                        "    List    REG_MULTI_SZ    a\\0b\n\n"));

    // A key without values is not named above its subkeys, as in reg.exe.
    r = Veltreg({"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup"});
    EXPECT_EQ(r.out,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\\GameOne\n"
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\\GameTwo\n");

    r = Veltreg({"query", "HKLM\\SOFTWARE\\KestroWorks\\Setup", "/s"});
    // The block is searched for, not compared whole, since GameOne's block is in the same output.
    // The value written as @ in the file is shown as (Default).
    EXPECT_NE(r.out.find("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\\GameTwo\n"
                         "    (Default)    REG_SZ    x\n"),
              std::string::npos)
        << r.out;

    std::string out1 = velt::RootDir() + "/out1.reg", out2 = velt::RootDir() + "/out2.reg";
    r = Veltreg({"export", "HKLM\\SOFTWARE\\KestroWorks\\Setup", out1});
    ASSERT_EQ(r.exit, 0) << r.err;
    std::string exported = ReadHostFile(out1);
    // Unlike query, export does write the line of a key that has no values, here Setup itself. An
    // empty line closes each key's block.
    EXPECT_EQ(exported,
              "REGEDIT4\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\\GameOne]\r\n"
              "\"Full Name\"=\"Spiel \xC4gypten\"\r\n"
              "\"Directory\"=\"C:\\\\KESTRO\\\\GAMEONE\"\r\n"
              "\"Count\"=dword:00000010\r\n"
              "\"Data\"=hex:01,ab\r\n"
              "\"List\"=hex(7):61,00,62,00,00\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\\GameTwo]\r\n"
              "@=\"x\"\r\n\r\n");

    ASSERT_EQ(Veltreg({"delete", "HKLM\\SOFTWARE\\KestroWorks\\Setup", "/f"}).exit, 0);
    // Makes sure that the keys are really gone; otherwise the second export could match on
    // leftovers without the import having done anything.
    EXPECT_EQ(Veltreg({"query", "HKLM\\SOFTWARE\\KestroWorks\\Setup"}).exit, 1);
    ASSERT_EQ(Veltreg({"import", out1}).exit, 0);
    // The key is typed in lower case here, yet the file must equal the first one: names are
    // matched without regard to case and written as they are stored.
    ASSERT_EQ(Veltreg({"export", "hklm\\software\\kestroworks\\setup", out2}).exit, 0);
    EXPECT_EQ(ReadHostFile(out2), exported);
}

TEST(Veltreg, MalformedImportNamesTheLineAndChangesNothing) {
    std::string file = velt::RootDir() + "/bad.reg";
    WriteHostFile(file,
                  "REGEDIT4\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\VELTPatch]\n"
                  "\"UpdateUser\"=\"mallory\"\n"
                  "\"UpdatePort\"=dword:zz\n");
    Result r = Veltreg({"import", file});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "ERROR: " + file + ": Line 4: dword: needs one to eight hex digits\n");
    EXPECT_EQ(ReadSz("SOFTWARE\\KestroWorks\\VELTPatch", "UpdateUser"), "update");

    // A file that cannot be read or written is named with the system's reason.
    r = Veltreg({"import", velt::RootDir() + "/missing.reg"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "ERROR: " + velt::RootDir() + "/missing.reg: No such file or directory\n");
    // The directory is missing here, not just the file, so creating the output fails.
    r = Veltreg({"export", "HKLM\\SOFTWARE", velt::RootDir() + "/no/such/dir.reg"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "ERROR: " + velt::RootDir() + "/no/such/dir.reg: No such file or directory\n");
}

// A root in which nothing was written already holds the update settings. The name is asked for as
// updateserver and printed as stored, UpdateServer. An unset default value asked for with /ve is
// reported as not set with exit code 0, whereas a missing value named with /v is an error.
TEST(Veltreg, FreshRootShowsTheDefaults) {
    Result r = Veltreg({"query", "HKLM\\SOFTWARE\\KestroWorks\\VELTPatch", "/v", "updateserver"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\VELTPatch\n"
              "    UpdateServer    REG_SZ    update.kestroworks.example\n\n");
    r = Veltreg({"query", "HKLM\\SOFTWARE\\KestroWorks\\VELTPatch", "/ve"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\VELTPatch\n"
              "    (Default)    REG_SZ    (value not set)\n\n");
}

TEST(Veltreg, AddTypesAndUtf8Arguments) {
    const std::string key = "HKLM\\SOFTWARE\\Added";
    // args go between "add KEY" and "/f". Some literals are split, as in "\xDF" "e", because e is
    // a hex digit and would otherwise become part of the escape; the same holds for the f after
    // \xFC.
    struct Case {
        std::vector<std::string> args;
        std::string line;  // expected query line
    } cases[] = {
        {{"/v", velt::Cp1252ToUtf8("Gr\xF6\xDF" "e"), "/d", velt::Cp1252ToUtf8("Pr\xFC" "fung \x80")},
         velt::Cp1252ToUtf8("    Gr\xF6\xDF" "e    REG_SZ    Pr\xFC" "fung \x80\n")},
        {{"/ve", "/d", "dflt"}, "    (Default)    REG_SZ    dflt\n"},
        {{"/v", "e", "/t", "REG_EXPAND_SZ", "/d", "%WINDIR%"}, "    e    REG_EXPAND_SZ    %WINDIR%\n"},
        {{"/v", "d", "/t", "reg_dword", "/d", "0x1F"}, "    d    REG_DWORD    0x1f\n"},
        {{"/v", "d2", "/t", "REG_DWORD", "/d", "4294967295"}, "    d2    REG_DWORD    0xffffffff\n"},
        {{"/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0b"}, "    m    REG_MULTI_SZ    a\\0b\n"},
        {{"/v", "m2", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "x#y"}, "    m2    REG_MULTI_SZ    x\\0y\n"},
        {{"/v", "b", "/t", "REG_BINARY", "/d", "00ff"}, "    b    REG_BINARY    00FF\n"},
        {{"/v", "n", "/t", "REG_NONE"}, "    n    REG_NONE    00\n"},
    };
    // All cases write to the same key and nothing is removed between them, as the query after the
    // loop expects every line. A new case therefore needs a value name of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = {"add", key};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("/f");
        Result r = Veltreg(args);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, "The operation completed successfully.\n");
    }
    // The registry holds Windows-1252.
    EXPECT_EQ(ReadSz("SOFTWARE\\Added", "Gr\xF6\xDF" "e"), "Pr\xFC" "fung \x80");
    Result r = Veltreg({"query", key});
    std::string expected = "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Added\n";
    // The lines are joined in the order of the cases, which is not alphabetical: query lists
    // values in the order in which they were added.
    for (const auto& c : cases) expected += c.line;
    EXPECT_EQ(r.out, expected + "\n");
}

// Each case must exit with 1 and print exactly this text to stderr. Without a known command the
// hint points to the general help, and a syntax error after a known command points to that
// command's help. HKCU is a known root that this registry does not offer, so it gets another
// message than the unknown HKXX.
TEST(Veltreg, ErrorsAndExitCodes) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "ERROR: Invalid syntax.\nType \"VELTREG /?\" for usage.\n"},
        {{"frobnicate"}, "ERROR: Invalid syntax.\nType \"VELTREG /?\" for usage.\n"},
        {{"query"}, "ERROR: Invalid syntax.\nType \"VELTREG QUERY /?\" for usage.\n"},
        {{"query", "HKLM\\SOFTWARE\\Nothing"}, kNotFound},
        {{"query", "HKLM\\SOFTWARE", "/v", "nothing"}, kNotFound},
        {{"query", "HKLM\\SOFTWARE", "/v", "a", "/ve"}, "ERROR: Invalid syntax.\nType \"VELTREG QUERY /?\" for usage.\n"},
        {{"query", "HKLM\\SOFTWARE", "/x"}, "ERROR: Invalid syntax.\nType \"VELTREG QUERY /?\" for usage.\n"},
        {{"query", "HKCU\\Software"}, "ERROR: Only HKEY_LOCAL_MACHINE is available.\n"},
        {{"query", "HKXX\\Software"}, "ERROR: Invalid key name.\nType \"VELTREG QUERY /?\" for usage.\n"},
        {{"add", "HKLM\\SOFTWARE\\T", "/v", "d", "/t", "REG_DWORD", "/d", "12x"},
         "ERROR: Invalid syntax. Specify valid numeric value for '/d'.\n"},
        {{"add", "HKLM\\SOFTWARE\\T", "/v", "b", "/t", "REG_BINARY", "/d", "0g"},
         "ERROR: Invalid syntax. Specify valid hexadecimal value for '/d'.\n"},
        {{"add", "HKLM\\SOFTWARE\\T", "/v", "q", "/t", "REG_LINK", "/d", "1"}, "ERROR: Invalid value type \"REG_LINK\".\n"},
        {{"add", "HKLM\\SOFTWARE\\T", "/v"}, "ERROR: Invalid syntax.\nType \"VELTREG ADD /?\" for usage.\n"},
        {{"delete", "HKLM", "/f"}, "ERROR: Invalid key name.\nType \"VELTREG DELETE /?\" for usage.\n"},
        {{"delete", "HKLM\\SOFTWARE\\Nothing", "/f"}, kNotFound},
        {{"delete", "HKLM\\SOFTWARE", "/v", "nothing", "/f"}, kNotFound},
        {{"export", "HKLM\\SOFTWARE\\Nothing", "x.reg"}, kNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Result r = Veltreg(c.args);
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err, c.err);
    }
    // Nothing of the failed adds was written.
    HKEY key;
    // The key itself must be missing, not just its values: add has to check the type and the data
    // before it creates the key. As the open is expected to fail, there is no handle to close.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// A value as raw bytes with its type and the status of reading it. rc has to be part of the
// comparison because REG_NONE is 0 too, so the type alone could not tell a missing value from a
// stored REG_NONE.
struct Stored {
    LSTATUS rc;
    DWORD type;
    std::string data;
    bool operator==(const Stored&) const = default;
};

// Lets gtest print a mismatch in readable form; PrintToString shows NUL bytes as escapes where
// streaming the string would emit them raw.
std::ostream& operator<<(std::ostream& os, const Stored& v) {
    return os << "{" << v.rc << ", " << v.type << ", " << testing::PrintToString(v.data) << "}";
}

// Returns everything that is stored, terminating NULs included, where ReadSz stops at the first
// one. A null name means the default value. A missing key and a missing value both give
// ERROR_FILE_NOT_FOUND, so callers can compare with one constant for either.
Stored ReadValue(const char* path, const char* name) {
    HKEY key;
    Stored v{RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), 0, {}};
    if (v.rc) return v;
    char buf[256];
    DWORD n = sizeof buf;
    v.rc = RegQueryValueExA(key, name, nullptr, &v.type, reinterpret_cast<BYTE*>(buf), &n);
    // Copied only on success: when the buffer is too small, n holds the size that would be needed,
    // and using it would read past the end of buf.
    if (!v.rc) v.data.assign(buf, n);
    RegCloseKey(key);
    return v;
}

// The length is given because a string made from a plain literal would end at its first NUL. It
// counts the NULs written out, not the one C++ adds: B("a\0\0", 3) is one string and the end of
// its list.
std::string B(const char* s, std::size_t n) { return std::string(s, n); }

// add as reg.exe does it: exit code and what lands in the registry.
TEST(Veltreg, AddAsRegExe) {
    const char* kKey = "HKLM\\SOFTWARE\\Add";
    const Stored kNothing{ERROR_FILE_NOT_FOUND, 0, {}};
    struct Case {
        // Every case brings its own /f instead of having it added by the loop, so that a repeated
        // /f can be tested. A repeated /reg switch is refused as well, while a single /reg:64 is
        // accepted.
        std::vector<std::string> args;  // after "add KEY"
        // REG_DWORD needs a number from 0 to 4294967295, decimal or after 0x, so 4294967296, -1
        // and 00x123 fail, as does leaving out /d. REG_QWORD is looser: without /d it stores 0,
        // and -1 gives eight ff bytes, yet -0x1 fails. For REG_MULTI_SZ the separator must be a
        // single character, and an empty string with another separator or text after it is
        // refused: "##" and "#a" fail, "a#" and "#" do not.
        int exit;
        const char* value;  // nullptr: the default value
        // "0123" is decimal 123, stored as 7b 00 00 00. The big endian type is stored low byte
        // first too: 456 is 0x1c8, so c8 01 00 00. Hex digits of odd number get a zero in front:
        // DeAdBeEf0DD has eleven and becomes 0d ea db ee f0 dd. With /s "#" a backslash and zero
        // are plain text, so "two\0#strings" takes 5 + 1 + 7 + 2 = 15 bytes.
        Stored stored;
    } cases[] = {
        {{"/f"}, 0, nullptr, {0, REG_SZ, B("\0", 1)}},  // the default value is set, empty
        {{"/t", "REG_NONE", "/d", "Test", "/f"}, 0, nullptr, {0, REG_NONE, B("Test\0", 5)}},
        {{"/v", "none", "/t", "REG_NONE", "/f"}, 0, "none", {0, REG_NONE, B("\0", 1)}},
        {{"/v", "sz", "/f"}, 0, "sz", {0, REG_SZ, B("\0", 1)}},
        {{"/v", "sz2", "/d", "foo\\0bar", "/f"}, 0, "sz2", {0, REG_SZ, B("foo\\0bar\0", 9)}},
        {{"/v", "exp", "/t", "REG_EXPAND_SZ", "/d", "dead%PATH%beef", "/f"}, 0, "exp",
         {0, REG_EXPAND_SZ, B("dead%PATH%beef\0", 15)}},
        {{"/v", "dw0", "/t", "REG_DWORD", "/f"}, 1, "dw0", kNothing},
        {{"/v", "dw1", "/t", "REG_DWORD", "/d", "", "/f"}, 1, "dw1", kNothing},
        {{"/v", "dw2", "/t", "REG_DWORD", "/d", "0123", "/f"}, 0, "dw2", {0, REG_DWORD, B("\x7b\0\0\0", 4)}},
        {{"/v", "dw3", "/t", "REG_DWORD", "/d", "0X123", "/f"}, 0, "dw3", {0, REG_DWORD, B("\x23\x01\0\0", 4)}},
        {{"/v", "dw4", "/t", "REG_DWORD", "/d", "00x123", "/f"}, 1, "dw4", kNothing},
        {{"/v", "dw5", "/t", "REG_DWORD", "/d", "-1", "/f"}, 1, "dw5", kNothing},
        {{"/v", "dw6", "/t", "REG_DWORD", "/d", "4294967296", "/f"}, 1, "dw6", kNothing},
        {{"/v", "le", "/t", "REG_DWORD_LITTLE_ENDIAN", "/d", "456", "/f"}, 0, "le",
         {0, REG_DWORD, B("\xc8\x01\0\0", 4)}},
        {{"/v", "be", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "456", "/f"}, 0, "be",
         {0, REG_DWORD_BIG_ENDIAN, B("\xc8\x01\0\0", 4)}},
        {{"/v", "be2", "/t", "REG_DWORD_BIG_ENDIAN", "/f"}, 1, "be2", kNothing},
        {{"/v", "qw", "/t", "REG_QWORD", "/f"}, 0, "qw", {0, REG_QWORD, B("\0\0\0\0\0\0\0\0", 8)}},
        {{"/v", "qw2", "/t", "reg_qword", "/d", "0x123456789abcdef", "/f"}, 0, "qw2",
         {0, REG_QWORD, B("\xef\xcd\xab\x89\x67\x45\x23\x01", 8)}},
        {{"/v", "qw3", "/t", "REG_QWORD", "/d", "-1", "/f"}, 0, "qw3", {0, REG_QWORD, std::string(8, '\xff')}},
        {{"/v", "qw4", "/t", "REG_QWORD", "/d", "-0x1", "/f"}, 1, "qw4", kNothing},
        {{"/v", "qw5", "/t", "REG_QWORD", "/d", "18446744073709551616", "/f"}, 1, "qw5", kNothing},
        {{"/v", "bin", "/t", "REG_BINARY", "/d", "DeAdBeEf0DD", "/f"}, 0, "bin",
         {0, REG_BINARY, B("\x0d\xea\xdb\xee\xf0\xdd", 6)}},
        {{"/v", "bin2", "/t", "REG_BINARY", "/d", "0xDeAdBeEf", "/f"}, 1, "bin2", kNothing},
        {{"/v", "bin3", "/t", "REG_BINARY", "/f"}, 0, "bin3", {0, REG_BINARY, ""}},
        {{"/v", "m0", "/t", "REG_MULTI_SZ", "/d", "three\\0little\\0strings", "/f"}, 0, "m0",
         {0, REG_MULTI_SZ, B("three\0little\0strings\0\0", 22)}},
        {{"/v", "m1", "/t", "REG_MULTI_SZ", "/f"}, 0, "m1", {0, REG_MULTI_SZ, B("\0", 1)}},
        {{"/v", "m2", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "a#", "/f"}, 0, "m2", {0, REG_MULTI_SZ, B("a\0\0", 3)}},
        {{"/v", "m3", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "#", "/f"}, 0, "m3", {0, REG_MULTI_SZ, B("\0\0", 2)}},
        {{"/v", "m4", "/t", "REG_MULTI_SZ", "/d", "\\0", "/f"}, 0, "m4", {0, REG_MULTI_SZ, B("\0\0", 2)}},
        {{"/v", "m5", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "two\\0#strings", "/f"}, 0, "m5",
         {0, REG_MULTI_SZ, B("two\\0\0strings\0\0", 15)}},
        {{"/v", "m6", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "##", "/f"}, 1, "m6", kNothing},
        {{"/v", "m7", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "#a", "/f"}, 1, "m7", kNothing},
        {{"/v", "m8", "/t", "REG_MULTI_SZ", "/d", "two\\0\\0strings", "/f"}, 1, "m8", kNothing},
        {{"/v", "m9", "/t", "REG_MULTI_SZ", "/d", "\\0a", "/f"}, 1, "m9", kNothing},
        {{"/v", "m10", "/t", "REG_MULTI_SZ", "/s", "#x", "/d", "a#b", "/f"}, 1, "m10", kNothing},
        {{"/v", "m11", "/t", "REG_MULTI_SZ", "/s", "", "/d", "a#b", "/f"}, 1, "m11", kNothing},
        {{"/v", "m12", "/t", "REG_MULTI_SZ", "/s", "\\0", "/d", "a\\0b", "/f"}, 1, "m12", kNothing},
        {{"/v", "t", "/t", "", "/d", "x", "/f"}, 1, "t", kNothing},
        {{"/v", "x", "/d", "1", "/f", "/reg:32", "/reg:32"}, 1, "x", kNothing},
        {{"/v", "x", "/d", "1", "/f", "/reg:32", "/reg:64"}, 1, "x", kNothing},
        {{"/v", "x", "/d", "1", "/f", "/f"}, 1, "x", kNothing},
        {{"/v", "x", "/ve", "/f"}, 1, "x", kNothing},
        {{"/v", "x", "/d", "1", "/f", "/reg:64"}, 0, "x", {0, REG_SZ, B("1\0", 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"add", kKey};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Veltreg(args).exit, c.exit);
        // Checked for failures too: a refused add must leave no value behind, whatever its exit
        // code says.
        EXPECT_EQ(ReadValue("SOFTWARE\\Add", c.value), c.stored);
        // The value is removed after a success because names repeat: the first two cases both set
        // the default value, and several use x. A leftover would make add meet an existing value
        // or let a later check see the wrong data. The key itself stays.
        if (c.exit == 0) {
            HKEY key;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Add", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
            RegDeleteValueA(key, c.value);
            RegCloseKey(key);
        }
    }
    // Key names: one trailing backslash is taken, two are not; the root
    // written "HKLM\" takes no value.
    struct KeyCase {
        std::vector<std::string> args;
        int exit;
        // The key that must exist after exit code 0 and must be missing after exit code 1; nullptr
        // leaves this check out.
        const char* created;
    } keys[] = {
        {{"add", "HKLM\\SOFTWARE\\k3\\", "/f"}, 0, "SOFTWARE\\k3"},
        {{"add", "HKLM\\SOFTWARE\\k2\\\\", "/f"}, 1, "SOFTWARE\\k2"},
        {{"add", "\\HKLM\\SOFTWARE\\k0", "/f"}, 1, "SOFTWARE\\k0"},
        {{"add", "HKLM\\", "/v", "Value1", "/d", "foo", "/f"}, 1, nullptr},
        {{"add", "HKEY_LOCAL_MACHINE\\", "/v", "Value2", "/d", "bar", "/f"}, 1, nullptr},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(testing::PrintToString(k.args));
        EXPECT_EQ(Veltreg(k.args).exit, k.exit);
        if (k.created) {
            HKEY key;
            LSTATUS rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, k.created, 0, KEY_READ, &key);
            EXPECT_EQ(rc, k.exit == 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
            if (!rc) RegCloseKey(key);
        }
    }
    // An empty path opens HKEY_LOCAL_MACHINE itself, which is where the refused Value1 would have
    // landed.
    EXPECT_EQ(ReadValue("", "Value1"), kNothing);
    // add without /f sets a default value that is not there yet, unasked.
    RegCloseKey([] {
        // The key is made through the API because add would give it a default value at once, and
        // this check needs a key that has none.
        HKEY key;
        RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Bare", &key);
        return key;
    }());
    // Input is empty here and would count as No if veltreg asked, so the success message proves
    // that it did not.
    Result r = Veltreg({"add", "HKLM\\SOFTWARE\\Bare"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "The operation completed successfully.\n");
    // The parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(ReadValue("SOFTWARE\\Bare", nullptr), (Stored{0, REG_SZ, B("\0", 1)}));
}

// Asking for help is a success, with /?, /h or -H, even though the command's operands are missing.
// Exit code 1 goes to missing or surplus operands, repeated or contradictory switches, an unusable
// root, and a /y that comes before export's key or file.
TEST(Veltreg, HelpAndSyntaxExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"/?"}, 0}, {{"add", "/?"}, 0}, {{"add", "/h"}, 0}, {{"add", "-H"}, 0}, {{"query", "/h"}, 0},
        {{"delete", "-H"}, 0}, {{"import", "/?"}, 0}, {{"export", "/h"}, 0}, {{"add"}, 1}, {{"query"}, 1},
        {{"delete"}, 1}, {{"import"}, 1}, {{"export"}, 1},
        {{"query", "HKLM\\SOFTWARE", "/s", "/s"}, 1},
        {{"query", "HKLM\\SOFTWARE", "/reg:64", "/reg:64"}, 1},
        {{"delete", "HKLM\\SOFTWARE\\X", "/v", "a", "/va"}, 1},
        {{"delete", "HKLM\\SOFTWARE\\X", "/f", "/reg:32", "/reg:64"}, 1},
        {{"import", "a.reg", "b.reg"}, 1},
        {{"import", "a.reg", "/reg:32", "/reg:32"}, 1},
        {{"export", "HKLM\\SOFTWARE", "file.reg", "file2.reg"}, 1},
        {{"export", "HKEY_DYN_DATA", "file.reg"}, 1},
        {{"export", "/y", "HKLM\\SOFTWARE", "file.reg"}, 1},
        {{"export", "HKLM\\SOFTWARE", "/y", "file.reg"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Result r = Veltreg(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        // Only help has its text checked here; for the others the exit code is enough.
        if (c.exit == 0) {
            EXPECT_NE(r.out.find("VELTREG"), std::string::npos);
        }
    }
}

// The blank lines of reg.exe's query output.
TEST(Veltreg, QueryOutputAsRegExe) {
    // The full root name is used because the output spells it out, so k serves both as argument
    // and as expected text.
    const std::string k = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Q";
    ASSERT_EQ(Veltreg({"add", k, "/v", "Test1", "/d", "Hello, World", "/f"}).exit, 0);
    ASSERT_EQ(Veltreg({"add", k, "/v", "Test2", "/t", "REG_DWORD", "/d", "0x123", "/f"}).exit, 0);
    EXPECT_EQ(Veltreg({"query", k}).out, "\n" + k + "\n    Test1    REG_SZ    Hello, World\n    Test2    REG_DWORD    0x123\n\n");
    ASSERT_EQ(Veltreg({"add", k + "\\subkey", "/v", "Test3", "/d", "Some string data", "/f"}).exit, 0);
    // With a subkey added, the blank line that closes the values now separates them from the list
    // of subkeys, and no blank line follows that list.
    EXPECT_EQ(Veltreg({"query", k}).out, "\n" + k +
                                             "\n    Test1    REG_SZ    Hello, World\n    Test2    REG_DWORD    0x123\n\n" +
                                             k + "\\subkey\n");
    // The trailing backslash of the argument does not appear in the output. With /s each key that
    // has values becomes a block of its own, closed by a blank line.
    EXPECT_EQ(Veltreg({"query", k + "\\", "/s"}).out,
              "\n" + k + "\n    Test1    REG_SZ    Hello, World\n    Test2    REG_DWORD    0x123\n\n" + k +
                  "\\subkey\n    Test3    REG_SZ    Some string data\n\n");
    EXPECT_EQ(Veltreg({"query", k, "/v", "Test1"}).out, "\n" + k + "\n    Test1    REG_SZ    Hello, World\n\n");
    // Subkeys only: no name above them, and each a block of its own with /s.
    const std::string only = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Only";
    // Created in reverse so that the expected order shows the sorting by name. The API is used
    // because add would set a default value in each, and these keys must have no values.
    for (const char* n : {"subkey2", "subkey1"}) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Only\\" + std::string(n)).c_str(), &key), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    EXPECT_EQ(Veltreg({"query", only}).out, "\n" + only + "\\subkey1\n" + only + "\\subkey2\n");
    EXPECT_EQ(Veltreg({"query", only, "/s"}).out, "\n" + only + "\\subkey1\n\n" + only + "\\subkey2\n\n");
    EXPECT_EQ(Veltreg({"add", k, "/v", "q", "/t", "REG_QWORD", "/d", "0x123456789abcdef", "/f"}).exit, 0);
    EXPECT_NE(Veltreg({"query", k, "/v", "q"}).out.find("    q    REG_QWORD    0x123456789abcdef\n"), std::string::npos);
}

// An export may hold the update password: only its owner reads it.
TEST(Veltreg, ExportIsTheOwnersAloneAndWritesEmptyStringsQuoted) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Exp", &key), ERROR_SUCCESS);
    // The length is 0, so not even a terminating NUL is stored. Export must still write a pair of
    // quotes and not an empty right-hand side.
    ASSERT_EQ(RegSetValueExA(key, "empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 0), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string file = velt::RootDir() + "/exp.reg";
    // First pass without a file, second over an existing one. The cast gives both list elements
    // the same type, which the loop needs to deduce it.
    for (const char* existing : {static_cast<const char*>(nullptr), "old"}) {
        if (existing) {
            WriteHostFile(file, existing);
            // The first pass leaves a file with mode 0600, and writing into it would keep that
            // mode. Opening it up makes the check below show that export sets the mode on
            // replacement too.
            chmod(file.c_str(), 0644);
        }
        ASSERT_EQ(Veltreg({"export", "HKLM\\SOFTWARE\\Exp", file, "/y"}).exit, 0);
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(ReadHostFile(file), "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp]\r\n\"empty\"=\"\"\r\n\r\n");
}

TEST(Veltreg, AskBeforeOverwritingOrDeleting) {
    const std::string key = "HKLM\\SOFTWARE\\Ask";
    // There is no value yet, so add does not ask, even without /f.
    ASSERT_EQ(Veltreg({"add", key, "/v", "v", "/d", "first"}).exit, 0);
    // No input counts as No.
    Result r = Veltreg({"add", key, "/v", "v", "/d", "second"});
    EXPECT_EQ(r.exit, 0);
    // veltreg ends the line of the question itself when input runs out. Being canceled is not an
    // error: the exit code is 0.
    EXPECT_EQ(r.out, "Value v exists, overwrite(Yes/No)? \nThe operation was canceled by the user.\n");
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "v"), "first");
    // Anything but yes or no is asked again.
    r = Veltreg({"add", key, "/v", "v", "/d", "third"}, "maybe\nYES\n");
    // The first answer, "maybe", brings the question back and "YES" is taken in any case. The two
    // questions stand on one line because input from a file is not echoed, its line ends included.
    EXPECT_EQ(r.out,
              "Value v exists, overwrite(Yes/No)? Value v exists, overwrite(Yes/No)? "
              "The operation completed successfully.\n");
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "v"), "third");

    r = Veltreg({"delete", key, "/v", "v"}, "n\n");
    EXPECT_EQ(r.out, "Delete the registry value v (Yes/No)? The operation was canceled by the user.\n");
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "v"), "third");
    r = Veltreg({"delete", key});
    // The question names the key with its full root, though HKLM was typed.
    EXPECT_EQ(r.out, "Permanently delete the registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\Ask (Yes/No)? \n"
                     "The operation was canceled by the user.\n");
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "v"), "third");

    // A second value, so that /va has to remove more than one.
    ASSERT_EQ(Veltreg({"add", key, "/v", "w", "/d", "x"}).exit, 0);
    r = Veltreg({"delete", key, "/va"}, "y\n");
    EXPECT_EQ(r.exit, 0);
    // "<no value>" and not "<no key>": /va empties the key but leaves it in place. The delete
    // without a switch further down removes the key as well.
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "v"), "<no value>");
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "w"), "<no value>");
    r = Veltreg({"delete", key}, "y\n");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "v"), "<no key>");

    // export asks before it replaces a file, unless /y.
    std::string file = velt::RootDir() + "/exists.reg";
    WriteHostFile(file, "keep");
    r = Veltreg({"export", "HKLM\\SOFTWARE\\KestroWorks", file});
    // The empty input answers the question with No, which again exits with 0, so only the file's
    // contents show that nothing was replaced.
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(ReadHostFile(file), "keep");
    EXPECT_EQ(Veltreg({"export", "HKLM\\SOFTWARE\\KestroWorks", file, "/y"}).exit, 0);
    EXPECT_EQ(ReadHostFile(file).substr(0, 10), "REGEDIT4\r\n");
}

TEST(Veltreg, TwoImportsAtOnceLoseNothing) {
    constexpr int kEach = 500;
    // Each process imports a file and then writes value by value, so the two interleave.
    std::string script = "bin=" + ShellQuote(velt::test::BinDir() + "/veltreg") + "\n";
    // Each round adds a background subshell that imports 500 values and then makes 20 separate add
    // calls. The value names carry the process number, p0_0 or q1_7, so the two never write the
    // same value and the final count must be the full sum. An update based on an outdated copy of
    // the key would drop values of the other process.
    for (int p = 0; p < 2; ++p) {
        std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Race]\r\n";
        for (int i = 0; i < kEach; ++i) text += "\"p" + std::to_string(p) + "_" + std::to_string(i) + "\"=\"v\"\r\n";
        std::string file = velt::RootDir() + "/race" + std::to_string(p) + ".reg";
        WriteHostFile(file, text);
        // The exit 1 ends just the subshell; its process id is kept in p0 or p1 so that the script
        // can collect its exit code.
        script += "( \"$bin\" import " + ShellQuote(file) + " >/dev/null || exit 1\n"
                  "  for i in $(seq 1 20); do \"$bin\" add 'HKLM\\SOFTWARE\\Race' /v q" + std::to_string(p) +
                  "_$i /f >/dev/null || exit 1; done ) &\n"
                  "p" + std::to_string(p) + "=$!\n";
    }
    // wait with an id returns that subshell's exit code, so a failed import or add in either one
    // fails the script. A bare wait would return 0 regardless.
    script += "wait $p0 && wait $p1\n";
    std::string scriptFile = velt::RootDir() + "/race.sh";
    WriteHostFile(scriptFile, script);
    ASSERT_EQ(std::system(("bash " + ShellQuote(scriptFile)).c_str()), 0) << script;
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Race", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    // Two imports of 500 values and two loops of 20 adds: 1000 + 40 = 1040.
    EXPECT_EQ(values, 2u * kEach + 40u);
}

// On a Wine prefix veltreg reads and writes the prefix's own registry, the
// one that Wine's reg.exe sees.
TEST(Veltreg, OnAPrefixItSharesWinesRegistry) {
    velt::test::WinePrefix prefix;
    std::string error;
    ASSERT_TRUE(prefix.Make(&error)) << error;
    // Taken before the environment is changed below, since RootDir() may answer differently
    // afterwards. It is passed to each Veltreg call so that its input and output files stay out of
    // the prefix.
    const std::string scratch = velt::RootDir();
    // Wine writes to the 32-bit view, and veltreg is expected to find the key below without naming
    // a view. The later read through Wine asks for the same view.
    ASSERT_EQ(prefix.Wine({"reg", "add", "HKLM\\Software\\KestroWorks\\Setup\\Alt", "/v", "Directory", "/d", "C:\\Alt",
                           "/f", "/reg:32"}),
              0);
    // Wine's server keeps the registry in memory and writes it to the prefix's files when it ends,
    // so veltreg must not look before that.
    prefix.WaitForServer();
    // The child processes inherit these variables. ResetPersonality has to come after both
    // changes, so that this process does not go on with what it settled on under the old ones.
    unsetenv("VELTPAT_ROOT");
    setenv("WINEPREFIX", prefix.Dir().c_str(), 1);
    velt::ResetPersonality();

    Result r = Veltreg({"query", "HKLM\\SOFTWARE\\KestroWorks\\Setup\\Alt", "/v", "Directory"}, "", scratch);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("Directory    REG_SZ    C:\\Alt"), std::string::npos) << r.out;
    r = Veltreg({"add", "HKLM\\SOFTWARE\\KestroWorks\\Setup\\Neu", "/v", "Directory", "/d", "C:\\Neu", "/f"}, "", scratch);
    EXPECT_EQ(r.exit, 0) << r.err;
    std::string out;
    EXPECT_EQ(prefix.Wine({"reg", "query", "HKLM\\Software\\KestroWorks\\Setup\\Neu", "/v", "Directory", "/reg:32"}, &out),
              0);
    EXPECT_NE(out.find("Directory    REG_SZ    C:\\Neu"), std::string::npos) << out;
    // HKEY_CURRENT_USER is the prefix's user.reg; it has no export.
    r = Veltreg({"add", "HKCU\\Software\\KestroWorks", "/v", "Player", "/d", "Ute", "/f"}, "", scratch);
    EXPECT_EQ(r.exit, 0) << r.err;
    // Emptied so that text of the previous query cannot satisfy the next search.
    out.clear();
    EXPECT_EQ(prefix.Wine({"reg", "query", "HKCU\\Software\\KestroWorks", "/v", "Player"}, &out), 0);
    EXPECT_NE(out.find("Player    REG_SZ    Ute"), std::string::npos) << out;
    r = Veltreg({"export", "HKCU\\Software", scratch + "/x.reg"}, "", scratch);
    EXPECT_EQ(r.err, "ERROR: Only keys of HKEY_LOCAL_MACHINE can be exported.\n");
    // On a prefix the message names both roots, where the test's own root offers
    // HKEY_LOCAL_MACHINE alone.
    r = Veltreg({"query", "HKU\\.Default"}, "", scratch);
    EXPECT_EQ(r.err, "ERROR: Only HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are available.\n");
    // Nothing of veltreg's own went into the prefix.
    EXPECT_FALSE(std::filesystem::exists(prefix.Dir() + "/registry.db"));
}

}  // namespace

// The export holds the update password. Whatever another user left at the
// path beforehand (a link to a file of the caller's, or a file of their own
// that they keep open) gets none of it: a new file of the caller's takes the
// path, readable by the caller alone.
TEST(Veltreg, ExportTakesThePathFromWhatOthersPlantedThere) {
    // A directory of its own, apart from victim.txt and the files that Veltreg leaves in the root,
    // so that its entries can be counted at the end.
    const std::string dir = velt::RootDir() + "/shared";
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/settings.reg";
    const std::string victim = velt::RootDir() + "/victim.txt";
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "planted link" : "file made beforehand");
        // Clears what the previous pass exported. On a link this removes the link itself, not the
        // file it points to.
        std::filesystem::remove(out);
        WriteHostFile(victim, "victim");
        int held = -1;
        if (link) {
            std::filesystem::create_symlink(victim, out);
        } else {
            WriteHostFile(out, "theirs");
            ::chmod(out.c_str(), 0666);
            // Only root can give a file to another user; without root the pass goes on with a file
            // of the caller's own that anyone may write.
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
            }
            // The descriptor stays tied to this very file even after the path is given to another
            // one. Had export written into the existing file, the new text could be read through
            // it below.
            held = ::open(out.c_str(), O_RDONLY);  // what its maker keeps open
            ASSERT_GE(held, 0);
        }
        ASSERT_EQ(Veltreg({"export", "HKLM\\SOFTWARE\\KestroWorks\\VELTPatch", out, "/y"}).exit, 0);
        struct stat st {};
        // lstat does not follow links. stat would look at the victim through a link left in place
        // and report a regular file.
        ASSERT_EQ(::lstat(out.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        // The mask covers the set-id and sticky bits as well as the permissions, so none of them
        // may be set either.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(ReadHostFile(out).rfind("REGEDIT4", 0), 0u);
        EXPECT_NE(ReadHostFile(out).find("\"UpdatePassword\""), std::string::npos);
        EXPECT_EQ(ReadHostFile(victim), "victim");
        if (held >= 0) {
            char buffer[64] = {};
            // "theirs" has 6 bytes. One byte of the zeroed buffer is held back so that whatever is
            // read still ends in a NUL for the string comparison.
            EXPECT_EQ(::pread(held, buffer, sizeof buffer - 1, 0), 6);
            EXPECT_STREQ(buffer, "theirs");
            ::close(held);
        }
    }
    // No leftover of the new file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}
