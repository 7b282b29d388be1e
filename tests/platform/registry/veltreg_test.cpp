// The real veltreg of build/bin against the test's own root.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/root.h"
#include "platform/core/text.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"

namespace {

using velt::test::ReadHostFile;
using velt::test::WriteHostFile;

struct Result {
    int exit = -1;
    std::string out;
    std::string err;
};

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

Result Veltreg(const std::vector<std::string>& args, const std::string& input = "") {
    std::string dir = velt::RootDir();
    WriteHostFile(dir + "/stdin.txt", input);
    std::string cmd = CommandLine(args) + " <" + ShellQuote(dir + "/stdin.txt") + " >" + ShellQuote(dir + "/out.txt") +
                      " 2>" + ShellQuote(dir + "/err.txt");
    int status = std::system(cmd.c_str());
    Result r;
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadHostFile(dir + "/out.txt");
    r.err = ReadHostFile(dir + "/err.txt");
    return r;
}

std::string ReadSz(const char* path, const char* name) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key)) return "<no key>";
    char buf[256];
    DWORD n = sizeof buf;
    LSTATUS rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &n);
    RegCloseKey(key);
    return rc ? "<no value>" : std::string(buf);
}

const char kNotFound[] = "ERROR: The system was unable to find the specified registry key or value.\n";

TEST(Veltreg, ImportQueryExportRoundTrip) {
    std::string file = velt::RootDir() + "/in.reg";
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
    EXPECT_EQ(r.out, velt::Cp1252ToUtf8("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\\GameOne\n"
                                        "    Full Name    REG_SZ    Spiel \xC4gypten\n"
                                        "    Directory    REG_SZ    C:\\KESTRO\\GAMEONE\n"
                                        "    Count    REG_DWORD    0x10\n"
                                        "    Data    REG_BINARY    01AB\n"
                                        "    List    REG_MULTI_SZ    a\\0b\n"));

    r = Veltreg({"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup"});
    EXPECT_EQ(r.out,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\n"
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\\GameOne\n"
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\\GameTwo\n");

    r = Veltreg({"query", "HKLM\\SOFTWARE\\KestroWorks\\Setup", "/s"});
    EXPECT_NE(r.out.find("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\Setup\\GameTwo\n"
                         "    (Default)    REG_SZ    x\n"),
              std::string::npos)
        << r.out;

    std::string out1 = velt::RootDir() + "/out1.reg", out2 = velt::RootDir() + "/out2.reg";
    r = Veltreg({"export", "HKLM\\SOFTWARE\\KestroWorks\\Setup", out1});
    ASSERT_EQ(r.exit, 0) << r.err;
    std::string exported = ReadHostFile(out1);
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
    EXPECT_EQ(Veltreg({"query", "HKLM\\SOFTWARE\\KestroWorks\\Setup"}).exit, 1);
    ASSERT_EQ(Veltreg({"import", out1}).exit, 0);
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

    r = Veltreg({"import", velt::RootDir() + "/missing.reg"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "ERROR: Error opening the file. There may be a disk or file system error.\n");
}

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
        {{"/v", "n", "/t", "REG_NONE"}, "    n    REG_NONE    \n"},
    };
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
    for (const auto& c : cases) expected += c.line;
    EXPECT_EQ(r.out, expected);
}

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
        {{"add", "HKLM\\SOFTWARE\\T", "/v", "q", "/t", "REG_QWORD", "/d", "1"}, "ERROR: Invalid value type \"REG_QWORD\".\n"},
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
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST(Veltreg, AskBeforeOverwritingOrDeleting) {
    const std::string key = "HKLM\\SOFTWARE\\Ask";
    ASSERT_EQ(Veltreg({"add", key, "/v", "v", "/d", "first"}).exit, 0);
    // No input counts as No.
    Result r = Veltreg({"add", key, "/v", "v", "/d", "second"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "Value v exists, overwrite(Yes/No)? \nThe operation was canceled by the user.\n");
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "v"), "first");
    // Anything but yes or no is asked again.
    r = Veltreg({"add", key, "/v", "v", "/d", "third"}, "maybe\nYES\n");
    EXPECT_EQ(r.out,
              "Value v exists, overwrite(Yes/No)? Value v exists, overwrite(Yes/No)? "
              "The operation completed successfully.\n");
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "v"), "third");

    r = Veltreg({"delete", key, "/v", "v"}, "n\n");
    EXPECT_EQ(r.out, "Delete the registry value v (Yes/No)? The operation was canceled by the user.\n");
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "v"), "third");
    r = Veltreg({"delete", key});
    EXPECT_EQ(r.out, "Permanently delete the registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\Ask (Yes/No)? \n"
                     "The operation was canceled by the user.\n");
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "v"), "third");

    ASSERT_EQ(Veltreg({"add", key, "/v", "w", "/d", "x"}).exit, 0);
    r = Veltreg({"delete", key, "/va"}, "y\n");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "v"), "<no value>");
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "w"), "<no value>");
    r = Veltreg({"delete", key}, "y\n");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(ReadSz("SOFTWARE\\Ask", "v"), "<no key>");

    // export asks before it replaces a file, unless /y.
    std::string file = velt::RootDir() + "/exists.reg";
    WriteHostFile(file, "keep");
    r = Veltreg({"export", "HKLM\\SOFTWARE\\KestroWorks", file});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(ReadHostFile(file), "keep");
    EXPECT_EQ(Veltreg({"export", "HKLM\\SOFTWARE\\KestroWorks", file, "/y"}).exit, 0);
    EXPECT_EQ(ReadHostFile(file).substr(0, 10), "REGEDIT4\r\n");
}

TEST(Veltreg, TwoImportsAtOnceLoseNothing) {
    constexpr int kEach = 500;
    // Each process imports a file and then writes value by value, so the two interleave.
    std::string script = "bin=" + ShellQuote(velt::test::BinDir() + "/veltreg") + "\n";
    for (int p = 0; p < 2; ++p) {
        std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Race]\r\n";
        for (int i = 0; i < kEach; ++i) text += "\"p" + std::to_string(p) + "_" + std::to_string(i) + "\"=\"v\"\r\n";
        std::string file = velt::RootDir() + "/race" + std::to_string(p) + ".reg";
        WriteHostFile(file, text);
        script += "( \"$bin\" import " + ShellQuote(file) + " >/dev/null || exit 1\n"
                  "  for i in $(seq 1 20); do \"$bin\" add 'HKLM\\SOFTWARE\\Race' /v q" + std::to_string(p) +
                  "_$i /f >/dev/null || exit 1; done ) &\n"
                  "p" + std::to_string(p) + "=$!\n";
    }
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
    EXPECT_EQ(values, 2u * kEach + 40u);
}

}  // namespace
