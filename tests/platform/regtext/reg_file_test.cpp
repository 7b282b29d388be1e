// The REGEDIT4 reader and writer on their own.
#include "platform/regtext/reg_file.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"

namespace {

using Kind = velt::RegFileOp::Kind;

// Parses text that has to be accepted. A refusal is recorded with EXPECT, so the caller still gets
// a vector back, possibly empty. Callers that index it or take its last element check its size
// first.
std::vector<velt::RegFileOp> Parse(const std::string& text) {
    std::vector<velt::RegFileOp> ops;
    std::string error;
    EXPECT_TRUE(velt::ParseRegFile(text, ops, error)) << error;
    return ops;
}

// The error text is compared whole, so both the line number, counted from 1, and the wording are
// part of what the reader promises its callers.
TEST(RegFile, MalformedFilesNameTheirLine) {
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "Line 1: the file does not start with REGEDIT4"},
        {"regedit4\n", "Line 1: the file does not start with REGEDIT4"},
        {"\nREGEDIT4\n", "Line 1: the file does not start with REGEDIT4"},
        {"Windows Registry Editor Version 4.00\n", "Line 1: the file does not start with REGEDIT4"},
        {"REGEDIT4\n\"a\"=\"b\"\n", "Line 2: a value comes before any [key]"},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n", "Line 3: only keys of HKEY_LOCAL_MACHINE can be imported"},
        {"REGEDIT4\n[HKEY_NOWHERE\\A]\n", "Line 2: unknown root key"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n", "Line 2: the key name does not end with ]"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\\\B]\n", "Line 2: the key path has an empty name"},
        {"REGEDIT4\n[-HKEY_LOCAL_MACHINE]\n", "Line 2: HKEY_LOCAL_MACHINE cannot be deleted"},
        {"REGEDIT4\n" + key + "\"a\"=\"b\n", "Line 3: a quoted text has no closing quote"},
        {"REGEDIT4\n" + key + "\"a\"=\"b\\n\"\n", "Line 3: unknown escape \\n"},
        {"REGEDIT4\n" + key + "\"a\"=\"b\" c\n", "Line 3: unexpected text after the string"},
        {"REGEDIT4\n" + key + "\"a\"\n", "Line 3: expected = after the value name"},
        {"REGEDIT4\n" + key + "a=b\n", "Line 3: expected a [key] or a value"},
        {"REGEDIT4\n" + key + "\"a\"=dword:123456789\n", "Line 3: dword: needs one to eight hex digits"},
        {"REGEDIT4\n" + key + "\"a\"=dword:\n", "Line 3: dword: needs one to eight hex digits"},
        {"REGEDIT4\n" + key + "\"a\"=hex:01,zz\n", "Line 3: bad hex byte \"zz\""},
        {"REGEDIT4\n" + key + "\"a\"=hex:123\n", "Line 3: bad hex byte \"123\""},
        {"REGEDIT4\n" + key + "\"a\"=hex:01,,02\n", "Line 3: bad hex byte \"\""},
        {"REGEDIT4\n" + key + "\"a\"=hex(q):00\n", "Line 3: hex(N): needs a hex type number"},
        {"REGEDIT4\n" + key + "\"a\"=hex(7)00\n", "Line 3: hex(N): needs a hex type number"},
        // Lines that Windows skips without a word fail the whole file here.
        {"REGEDIT4\n" + key + "\"a\"=\"b\"#c\n", "Line 3: unexpected text after the string"},
        {"REGEDIT4\n" + key + "\"a\"=dword:1234#5\n", "Line 3: dword: needs one to eight hex digits"},
        {"REGEDIT4\n" + key + "\"a\"=hex:01\\\n  02\n",
         "Line 3: a continued line of hex bytes must end with a comma before the backslash"},
        {"REGEDIT4\n" + key + "\"a\"=hex:01,\\\n  #c\n  02\n", "Line 3: bad hex byte \"#\""},
        {"REGEDIT4\n" + key + "\"a\"=hex:01,\\\n,02\n", "Line 3: bad hex byte \",\""},
        {"REGEDIT4\n" + key + "\"a\"=hex:01,\\#c\n  02\n", "Line 3: bad hex byte \"\\#c\""},
        {"REGEDIT4\n" + key + "\"a\"=hex(7):61,00,;c\n  62,00\n", "Line 4: expected a [key] or a value"},
        {"REGEDIT4\n[ HKEY_LOCAL_MACHINE\\A]\n", "Line 2: unknown root key"},
        {"REGEDIT4\n" + key + "\"a\"=string\n", "Line 3: unknown kind of value data"},
        {"REGEDIT4\n" + key + "\"a\"=\n", "Line 3: unknown kind of value data"},
        {"REGEDIT4\n" + key + std::string("\"a\0b\"=\"c\"\n", 11), "Line 3: the value name holds a zero byte"},
        // Lines continued with a backslash still count.
        {"REGEDIT4\r\n" + key + "\"a\"=hex:01,\\\r\n  02,\\\r\n  03\r\n\"b\"=dword:1x\r\n",
         "Line 6: dword: needs one to eight hex digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<velt::RegFileOp> ops;
        std::string error;
        EXPECT_FALSE(velt::ParseRegFile(c.text, ops, error));
        EXPECT_EQ(error, c.error);
        // A failed parse hands out no operations, not even the CreateKey of a good [key] line
        // before the bad value. A caller therefore cannot import half a file.
        EXPECT_TRUE(ops.empty());
    }
}

// One text holds the forms side by side, so the test also checks that the operations come out in
// file order.
TEST(RegFile, ValueForms) {
    auto ops = Parse(
        "REGEDIT4\r\n"
        "; a comment\r\n"
        "\r\n"
        "  [HKLM\\SOFTWARE\\A B]  \r\n"
        "@=\"default\"\r\n"
        "\"q\\\"uote\\\\\"=\"C:\\\\Dir\\\\\"\r\n"
        "\"empty\"=\"\"\r\n"
        "\"dw\"=DWORD:0000002A\r\n"
        "\"bin\"=hex:de,AD,\\\r\n"
        "    be,ef\r\n"
        "\"multi\"=hex(7):61,00,00\r\n"
        "\"expand\"=hex(2):25,00\r\n"
        "\"none\"=hex(0):\r\n"
        "\"gone\"=-\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n");
    // The text has 15 lines; the header, the comment, the blank line and the continued hex line
    // give no operation, which leaves 11. The loop below indexes both lists with one counter, so
    // the sizes must agree first.
    ASSERT_EQ(ops.size(), 11u);
    struct Expect {
        Kind kind;
        std::string name;
        DWORD type;
        // Strings carry their closing zero, as in the registry: "default" is 8 bytes. The length
        // is passed explicitly because a plain literal would end at its first zero byte.
        std::string data;
        int line;
    } expected[] = {
        {Kind::CreateKey, "", 0, "", 4},
        {Kind::SetValue, "", REG_SZ, std::string("default\0", 8), 5},
        {Kind::SetValue, "q\"uote\\", REG_SZ, std::string("C:\\Dir\\\0", 8), 6},
        {Kind::SetValue, "empty", REG_SZ, std::string("\0", 1), 7},
        {Kind::SetValue, "dw", REG_DWORD, std::string("\x2A\0\0\0", 4), 8},
        {Kind::SetValue, "bin", REG_BINARY, "\xDE\xAD\xBE\xEF", 9},
        {Kind::SetValue, "multi", REG_MULTI_SZ, std::string("a\0\0", 3), 11},
        {Kind::SetValue, "expand", REG_EXPAND_SZ, std::string("%\0", 2), 12},
        {Kind::SetValue, "none", REG_NONE, "", 13},
        {Kind::DeleteValue, "gone", 0, "", 14},
        {Kind::DeleteKey, "", 0, "", 15},
    };
    for (std::size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ops[i].kind, expected[i].kind);
        EXPECT_EQ(ops[i].name, expected[i].name);
        EXPECT_EQ(ops[i].type, expected[i].type);
        EXPECT_EQ(ops[i].data, expected[i].data);
        EXPECT_EQ(ops[i].line, expected[i].line);
    }
    // The root is not part of the path, whether it was written as HKLM or in full, and a space
    // inside a key name is kept.
    EXPECT_EQ(ops[0].key, (std::vector<std::string>{"SOFTWARE", "A B"}));
    EXPECT_EQ(ops[10].key, (std::vector<std::string>{"SOFTWARE", "Old"}));
}

// Files that Windows' importer takes, each with the last value it sets.
TEST(RegFile, FilesWindowsAccepts) {
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n";
    // What the bytes of the long hex(7) case spell. They are spread over several lines, with
    // comments and blank lines in between, and must join without a gap.
    const std::string concatenated = "Line concatenation";
    struct Case {
        std::string text;
        DWORD type;
        std::string data;
    } cases[] = {
        {" REGEDIT4\n" + key + "\"v\"=\"x\" ;note\n", REG_SZ, std::string("x\0", 2)},
        {"\tREGEDIT4\r\n" + key + "\"v\"=\"x\";note\r\n", REG_SZ, std::string("x\0", 2)},
        {"REGEDIT4\n" + key + "#comment\n  ;comment\\\n\"v\"=\"a;b#c\"\t;note\n", REG_SZ, std::string("a;b#c\0", 6)},
        {"REGEDIT4\n" + key + "\"v\"=dword: 00001234 ;note\n", REG_DWORD, std::string("\x34\x12\0\0", 4)},
        {"REGEDIT4\n" + key + "\"v\"=dword:1234;5678\n", REG_DWORD, std::string("\x34\x12\0\0", 4)},
        {"REGEDIT4\n" + key +
             "\"v\"=hex(7):4c,69,6e,65,20,\\\n  63,6f,6e,\\;comment\n\n  ;comment\n  63,61,74,\\\n\n"
             "  65,6e,61,74,69,6f,6e,00,00\n",
         REG_MULTI_SZ, concatenated + std::string("\0\0", 2)},
        // A list may end in a comment; string data then gets its zero.
        {"REGEDIT4\n" + key + "\"v\"=hex(7):4c,69,6e,65,20,\\\n  63,6f,6e,\\;c\n  63,61,74,;c\n", REG_MULTI_SZ,
         std::string("Line concat\0", 12)},
        {"REGEDIT4\n" + key + "\"v\"=hex(2):25,50,41\n", REG_EXPAND_SZ, std::string("%PA\0", 4)},
        {"REGEDIT4\n" + key + "\"v\"=hex(0):25,50\n", REG_NONE, "%P"},
        {"REGEDIT4\n" + key + "\"v\"=hex:01,\\", REG_BINARY, "\x01"},  // the file ends after the backslash
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\\\]\n\"v\"=\"y\"", REG_SZ, std::string("y\0", 2)},
        {"Windows Registry Editor Version 5.00\n" + key + "\"v\"=hex(2):25,00,e4,00,00,00\n", REG_EXPAND_SZ,
         std::string("%\xE4\0", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto ops = Parse(c.text);
        // Calling back() on an empty vector is undefined, so the test has to stop here if nothing
        // was parsed.
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.back().kind, Kind::SetValue);
        // One case ends its key path in backslashes and still names X. An empty name in the middle
        // of a path is an error instead, as MalformedFilesNameTheirLine shows.
        EXPECT_EQ(ops.back().key, (std::vector<std::string>{"SOFTWARE", "X"}));
        EXPECT_EQ(ops.back().type, c.type);
        // A missing closing zero is added for the string types: hex(2):25,50,41 becomes four
        // bytes. hex(0):25,50 stays at two. Under the version 5.00 header the hex bytes of a
        // string are UTF-16LE, so 25,00,e4,00,00,00 becomes three Windows-1252 bytes.
        EXPECT_EQ(ops.back().data, c.data);
    }
    // A header of the oldest kind is taken and nothing is imported.
    for (const char* header : {"REGEDIT", "REGEDIT3", "REGEDIT4 FOO", "REGEDIT 4"})
        EXPECT_TRUE(Parse(std::string(header) + "\n" + key + "\"v\"=\"x\"\n").empty()) << header;
}

// Pins the exact layout: CRLF line ends, a blank line after the header and after each key, and a
// header even for a key without values. The string with no bytes at all is written as "", which
// the reader returns as a single zero byte.
TEST(RegFile, WriterOutput) {
    std::vector<velt::RegFileKey> keys = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\A", {{"", REG_SZ, std::string("x\0", 2)},
                                             {"path", REG_SZ, std::string("C:\\\"q\"\0", 7)},
                                             {"n", REG_DWORD, std::string("\x0A\0\0\0", 4)},
                                             {"m", REG_MULTI_SZ, std::string("a\0\0", 3)},
                                             {"empty", REG_SZ, ""}}},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B", {}},
    };
    std::string text, error;
    ASSERT_TRUE(velt::WriteRegFile(keys, text, error));
    EXPECT_EQ(text,
              "REGEDIT4\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n"
              "@=\"x\"\r\n"
              "\"path\"=\"C:\\\\\\\"q\\\"\"\r\n"
              "\"n\"=dword:0000000a\r\n"
              "\"m\"=hex(7):61,00,00\r\n"
              "\"empty\"=\"\"\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B]\r\n"
              "\r\n");
}

TEST(RegFile, LongHexIsWrappedWithinEightyColumns) {
    std::string data;
    // The cast keeps the low eight bits, so the data runs through the 256 byte values and then 0
    // to 43 again.
    for (int i = 0; i < 300; ++i) data += static_cast<char>(i);
    std::string text, error;
    ASSERT_TRUE(velt::WriteRegFile({{"HKEY_LOCAL_MACHINE\\B", {{"blob", REG_BINARY, data}}}}, text, error));
    std::size_t start = 0, lines = 0;
    // The walk relies on the text ending in CRLF. Without it find would return npos, and npos + 2
    // wraps round to 1.
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        start = end + 2;
        ++lines;
    }
    // 300 bytes at three characters each make about 900 characters, which need at least 12 lines
    // of 80. Unwrapped output would have far fewer lines.
    EXPECT_GT(lines, 10u);
    auto ops = Parse(text);
    // The CreateKey of the [key] line and the one value.
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[1].data, data);
}

// A quoted name has to stay on one line, and the reader knows no \n escape. The writer therefore
// refuses such a name instead of producing a file that could not be read back.
TEST(RegFile, NamesWithLineBreaksCannotBeWritten) {
    std::string text, error;
    EXPECT_FALSE(velt::WriteRegFile({{"HKEY_LOCAL_MACHINE\\A", {{"two\nlines", REG_SZ, std::string("\0", 1)}}}}, text,
                                    error));
    EXPECT_EQ(error, "the value name \"two\nlines\" holds a line break");
}

}  // namespace
