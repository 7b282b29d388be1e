// Wine's registry text: each form of a line read as Wine reads it, values
// written as Wine writes them, and a hive written back byte for byte.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/regtext/wine_hive.h"
#include "platform/regtext/wine_reg_text.h"

namespace {

using velt::WineRegLine;
using Kind = WineRegLine::Kind;

// Everything before the first key of a 64-bit prefix's file. ParseOne puts a key below it, and the
// hive tests also use it alone as a file without keys.
const char kHead[] = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";

// Registry string data as bytes: UTF-16LE, low byte first, with a two-byte closing zero unless
// zero is false. The euro sign, 0x20AC, gives AC 20 00 00. A plain literal ends at its first zero,
// so text with zeros inside is passed as a std::u16string with its length.
std::string Le(std::u16string_view s, bool zero = true) {
    std::string out;
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    if (zero) out.append(2, '\0');
    return out;
}

// Spells data as numbers, since a string literal would lose whatever follows a zero byte.
std::string Bytes(std::initializer_list<int> b) {
    std::string out;
    for (int c : b) out += static_cast<char>(c);
    return out;
}

// The one line after a key header, parsed.
WineRegLine ParseOne(const std::string& line) {
    velt::WineRegDocument doc;
    std::string error;
    EXPECT_TRUE(velt::ParseWineRegistry(std::string(kHead) + "[K] 0\n" + line, doc, error)) << error;
    // A hex value continued with a backslash counts as one line, so the wrapped cases pass here
    // too. Anything else is reported and answered with a default line, because indexing the empty
    // vectors would be undefined.
    if (doc.blocks.size() != 1 || doc.blocks[0].lines.size() != 1) {
        ADD_FAILURE() << "not one line: " << line;
        return {};
    }
    return doc.blocks[0].lines[0];
}

// Covers reading only, including spellings the writer does not produce, such as raw UTF-8 or
// Latin-1 bytes. The forms that are written are in ValuesAsWineWritesThem.
TEST(WineRegText, LineForms) {
    struct Case {
        const char* line;
        Kind kind;
        std::u16string name;
        unsigned type;
        // The decoded bytes, closing zero included. For str(7) the text leaves out the last zero:
        // eins\0zwei\0 is ten characters, and Le adds the one that ends the list. An octal escape
        // takes at most three digits, so \0012 is character 1 followed by the digit 2.
        std::string data;
    } cases[] = {
        {"\"Path\"=\"C:\\\\Spiele\\\\Kestro\"\n", Kind::Value, u"Path", 1, Le(u"C:\\Spiele\\Kestro")},
        {"@=\"chm.file\"\n", Kind::Value, u"", 1, Le(u"chm.file")},
        {"\"Say \\\"hi\\\"\"=\"a\\\"b\"\n", Kind::Value, u"Say \"hi\"", 1, Le(u"a\"b")},
        {"\"Tabs\"=\"a\\tb\\nc\\r\\a\\b\\e\\f\\v\"\n", Kind::Value, u"Tabs", 1, Le(u"a\tb\nc\r\a\b\x1b\f\v")},
        // Wine writes what is not ASCII as \x escapes, four digits when a
        // hex digit follows.
        {"\"Gr\\xfc\\xdf\"=\"\\x20ac\\x00e4b\"\n", Kind::Value, u"Grüß", 1, Le(u"€äb")},
        // Raw UTF-8 is read too, and a byte that starts no UTF-8 as Latin-1.
        {"\"Gr\xc3\xb6\xc3\x9f" "e\"=\"Spiel \xc3\x84\"\n", Kind::Value, u"Größe", 1, Le(u"Spiel Ä")},
        {"\"Gr\xf6\xdf" "e\"=\"\xc4\"\n", Kind::Value, u"Größe", 1, Le(u"Ä")},
        {"\"Oct\"=\"a\\0b\\0012\"\n", Kind::Value, u"Oct", 1, Le(std::u16string(u"a\0b\0012", 5))},
        {"\"Exp\"=str(2):\"%ProgramFiles%\\\\Kestro\"\n", Kind::Value, u"Exp", 2, Le(u"%ProgramFiles%\\Kestro")},
        {"\"Multi\"=str(7):\"eins\\0zwei\\0\"\n", Kind::Value, u"Multi", 7, Le(std::u16string(u"eins\0zwei\0", 10))},
        {"\"Port\"=dword:00000015\n", Kind::Value, u"Port", 4, Bytes({0x15, 0, 0, 0})},
        {"\"Big\"=dword:fffffffe\n", Kind::Value, u"Big", 4, Bytes({0xfe, 0xff, 0xff, 0xff})},
        {"\"Bin\"=hex:01,02,ff\n", Kind::Value, u"Bin", 3, Bytes({1, 2, 0xff})},
        {"\"Empty\"=hex:\n", Kind::Value, u"Empty", 3, ""},
        {"\"Q\"=hex(b):01,00,00,00,00,00,00,00\n", Kind::Value, u"Q", 11, Bytes({1, 0, 0, 0, 0, 0, 0, 0})},
        // A string kept without its zero comes as hex(1).
        {"\"Raw\"=hex(1):41,00\n", Kind::Value, u"Raw", 1, Bytes({0x41, 0})},
        {"\"Cont\"=hex(2):25,00,50,00,\\\n  41,00,00,00\n", Kind::Value, u"Cont", 2, Le(u"%PA")},
        {"\"Crlf\"=hex:0a,\\\r\n  0b\r\n", Kind::Value, u"Crlf", 3, Bytes({10, 11})},
        {"\"Gone\"=-\n", Kind::DeletedValue, u"Gone", 0, ""},
        {"@=-\n", Kind::DeletedValue, u"", 0, ""},
        {"#time=1dd9b21a8b9ffca\n", Kind::Time, u"", 0, ""},
        {"#class=\"Shell\"\n", Kind::Class, u"", 0, ""},
        {"#link\n", Kind::Link, u"", 0, ""},
        {"\n", Kind::Other, u"", 0, ""},
        {";; a comment\n", Kind::Other, u"", 0, ""},
        {"#unknown=1\n", Kind::Other, u"", 0, ""},
        // Lines Wine could not read either are kept as they are.
        {"\"Open=\"x\"\n", Kind::Other, u"", 0, ""},
        {"\"Bad\"=dword:xyz\n", Kind::Other, u"", 0, ""},
        {"\"Bad\"=hex:0g\n", Kind::Other, u"", 0, ""},
        {"\"Bad\"=str(7):\"open\n", Kind::Other, u"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WineRegLine l = ParseOne(c.line);
        // The exact text is kept along with the decoded form, line break and continuation lines
        // included. An unchanged hive could not be written back byte for byte without it.
        EXPECT_EQ(l.text, c.line);
        EXPECT_EQ(static_cast<int>(l.kind), static_cast<int>(c.kind));
        // Name, type and data mean something for value lines only. A line that failed to parse is
        // Other and survives through its text alone.
        if (c.kind != Kind::Value && c.kind != Kind::DeletedValue) continue;
        EXPECT_TRUE(l.name == c.name);
        // A deleted value has a name but no type or data to compare.
        if (c.kind != Kind::Value) continue;
        EXPECT_EQ(l.type, c.type);
        EXPECT_EQ(l.data, c.data);
    }
    EXPECT_EQ(ParseOne("#time=1dd9b21a8b9ffca\n").time, 0x1dd9b21a8b9ffcaull);
    EXPECT_TRUE(ParseOne("#class=\"A \\\"B\\\"\"\n").keyClass == u"A \"B\"");
}

// Covers what comes before the values: the version line, the arch line and the key line with its
// path and stamp. CRLF files are taken as well.
TEST(WineRegText, Headers) {
    struct Case {
        const char* text;
        bool ok;
        // The path split at its doubled backslashes, with the escapes undone: \[ and \] are
        // brackets that belong to a name.
        std::vector<std::u16string> path;
        // The decimal number after the bracket; a key line without one reads as 0.
        unsigned stamp;
        // True for #arch=win64. A file that says win32, or has no arch line, reads as false.
        bool win64;
    } cases[] = {
        {"WINE REGISTRY Version 2\n#arch=win64\n[Software\\\\Kestro\\\\Setup] 1798939675\n", true,
         {u"Software", u"Kestro", u"Setup"}, 1798939675u, true},
        {"WINE REGISTRY Version 2\r\n#arch=win32\r\n[A\\\\B] 5\r\n", true, {u"A", u"B"}, 5u, false},
        {"WINE REGISTRY Version 2\n[Br\\[a\\]cket\\\\Gr\\xfc\\xdf]\n", true, {u"Br[a]cket", u"Grüß"}, 0u, false},
        {"WINE REGISTRY Version 1\n[A] 1\n", false, {}, 0u, false},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n", false, {}, 0u, false},
        {"", false, {}, 0u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        velt::WineRegDocument doc;
        std::string error;
        ASSERT_EQ(velt::ParseWineRegistry(c.text, doc, error), c.ok);
        if (!c.ok) {
            // The message names the heading that was expected. The document is not looked at after
            // a refusal.
            EXPECT_NE(error.find("WINE REGISTRY Version 2"), std::string::npos);
            continue;
        }
        ASSERT_EQ(doc.blocks.size(), 1u);
        EXPECT_TRUE(doc.blocks[0].path == c.path);
        EXPECT_EQ(doc.blocks[0].stamp, c.stamp);
        EXPECT_EQ(doc.win64, c.win64);
    }
}

// What Wine writes for each kind of value, wrapping included.
TEST(WineRegText, ValuesAsWineWritesThem) {
    // A link target is stored without a closing zero, so Le is told to leave it off. Its 46
    // characters make 92 bytes: 17 fit behind the value name, and the three continuation lines
    // take 25 each.
    std::string link = Le(u"\\Registry\\Machine\\Software\\Classes\\Wow6432Node", false);
    struct Case {
        std::u16string name;
        unsigned type;
        std::string data;
        const char* line;
    } cases[] = {
        {u"Path", 1, Le(u"C:\\Spiele"), "\"Path\"=\"C:\\\\Spiele\"\n"},
        {u"", 1, Le(u"x"), "@=\"x\"\n"},
        {u"Q\"", 1, Le(u"a\"b"), "\"Q\\\"\"=\"a\\\"b\"\n"},
        {u"Grüß", 1, Le(u"€a\u00e4c\u00e4"), "\"Gr\\xfc\\xdf\"=\"\\x20aca\\x00e4c\\xe4\"\n"},
        {u"Exp", 2, Le(u"%WINDIR%"), "\"Exp\"=str(2):\"%WINDIR%\"\n"},
        {u"Multi", 7, Le(std::u16string(u"a\0b\0", 4)), "\"Multi\"=str(7):\"a\\0b\\0\"\n"},
        {u"Oct", 1, Le(std::u16string(u"\x01" "7", 2)), "\"Oct\"=\"\\0017\"\n"},
        {u"Port", 4, Bytes({0x15, 0, 0, 0}), "\"Port\"=dword:00000015\n"},
        {u"Short", 4, Bytes({1, 2}), "\"Short\"=hex(4):01,02\n"},
        {u"Raw", 1, Bytes({0x41, 0}), "\"Raw\"=hex(1):41,00\n"},
        {u"Empty", 3, "", "\"Empty\"=hex:\n"},
        {u"SymbolicLinkValue", 6, link,
         "\"SymbolicLinkValue\"=hex(6):5c,00,52,00,65,00,67,00,69,00,73,00,74,00,72,00,79,\\\n"
         "  00,5c,00,4d,00,61,00,63,00,68,00,69,00,6e,00,65,00,5c,00,53,00,6f,00,66,00,\\\n"
         "  74,00,77,00,61,00,72,00,65,00,5c,00,43,00,6c,00,61,00,73,00,73,00,65,00,73,\\\n"
         "  00,5c,00,57,00,6f,00,77,00,36,00,34,00,33,00,32,00,4e,00,6f,00,64,00,65,00\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The readable form is used only if the data fits it. A dword of two bytes falls back to
        // hex(4), and a string without its closing zero to hex(1), so that no byte is added or
        // lost.
        EXPECT_EQ(velt::FormatWineValue(c.name, c.type, c.data), c.line);
        // The same line must read back to the same name, type and data, which ties the writer to
        // the reader.
        WineRegLine back = ParseOne(c.line);
        EXPECT_EQ(back.type, c.type);
        EXPECT_EQ(back.data, c.data);
        EXPECT_TRUE(back.name == c.name);
    }
    // Only the 64-bit time is passed in; the decimal stamp is worked out from it.
    // 0x1dd9b21a8b9ffca units of 100 ns are 13443413275 whole seconds, and taking off the
    // 11644473600 seconds between the Windows and Unix epochs leaves 1798939675.
    EXPECT_EQ(velt::FormatWineKeyHeader({u"Software", u"A]b"}, 0x1dd9b21a8b9ffcaull),
              "[Software\\\\A\\]b] 1798939675\n#time=1dd9b21a8b9ffca\n");
}

// Takes a file through the reader, the hive and the writer without changing it. A parse failure is
// recorded and the result is then no longer meaningful.
std::string Write(const std::string& text) {
    velt::WineRegDocument doc;
    std::string error;
    EXPECT_TRUE(velt::ParseWineRegistry(text, doc, error)) << error;
    velt::WineHive hive;
    hive.Load(std::move(doc));
    return hive.Write();
}

// Holds things a writer would lose if it formatted everything anew: a comment inside a key, a hex
// line continued with four spaces instead of two, a value given twice, and no blank line at the
// end. The gap between Alpha and Gamma is where the test below adds Beta.
const char kFile[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Alpha] 1798939675\n"
    "#time=1dd9b21a8b9ffca\n"
    "; a comment of someone's\n"
    "\"Keep\"=\"as it was\"\n"
    "\"Port\"=dword:00000001\n"
    "\"Bin\"=hex:00,01,\\\n"
    "    02\n"
    "\n"
    "[Software\\\\Alpha\\\\Child] 1798939675\n"
    "#time=1dd9b21a8b9ffca\n"
    "#class=\"Shell\"\n"
    "@=\"x\"\n"
    "\n"
    "[Software\\\\Gamma] 1798939675\n"
    "#time=1dd9b21a8b9ffca\n"
    "\"Twice\"=\"first\"\n"
    "\"Twice\"=\"second\"\n"
    "\"Odd\"=str(2):\"%A%\"\n";

// Walks down from the root one name at a time. A missing name gives nullptr, which the remaining
// steps pass on. Names match without regard to case, as the lookups of "software" and "ALPHA"
// below require.
velt::WineKey* Path(velt::WineHive& hive, std::initializer_list<std::u16string_view> names) {
    velt::WineKey* k = hive.Root();
    for (auto n : names) k = k ? velt::WineHive::Child(k, n) : nullptr;
    return k;
}

TEST(WineHive, UnchangedHiveIsWrittenByteForByte) {
    // The ends of a file are the delicate part: as it is, with two more blank lines, without the
    // last line break, and with no key at all. sizeof counts the literal's closing zero, so minus
    // 2 drops that and the final newline.
    for (const std::string& text : {std::string(kFile), std::string(kFile) + "\n\n", std::string(kFile, sizeof kFile - 2),
                                   std::string(kHead)})
        EXPECT_EQ(Write(text), text);
}

// Keys written anew carry the time of the change: NOW in the expectations.
std::string MaskNewTimes(const std::string& text) {
    // Matches the end of a key line together with the #time line right below it, so both forms of
    // the time are masked as a pair. Group 2 is the decimal stamp.
    static const std::regex fresh(R"((\] )(\d+)\n#time=([0-9a-f]+)\n)");
    std::string out;
    auto it = std::sregex_iterator(text.begin(), text.end(), fresh);
    std::size_t last = 0;
    for (; it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        out += text.substr(last, m.position() - last);
        // A key that still has the stamp of kFile is copied unchanged. An untouched key that got a
        // new time would therefore show up as NOW and fail the comparison.
        out += m[2] == "1798939675" ? m.str() : "] NOW\n#time=NOW\n";
        last = m.position() + m.length();
    }
    // The rest after the last match, or the whole text if nothing matched.
    return out + text.substr(last);
}

// Changes the first occurrence only. A text that is not found is a failure, since the expectation
// would otherwise silently remain the unedited file.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A change rewrites the lines of its own key; every other line, comment and
// timestamp stays as it was.
TEST(WineHive, ChangesTouchOnlyTheirLines) {
    const std::string file = kFile;
    // Found in one place only: the line of Alpha's child has a further name before its bracket.
    const std::string alphaHead = "[Software\\\\Alpha] 1798939675\n#time=1dd9b21a8b9ffca\n";
    const std::string alphaNow = "[Software\\\\Alpha] NOW\n#time=NOW\n";
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer; each works only on the
        // hive it is handed.
        void (*change)(velt::WineHive&);
        // The file after the change, built from kFile so that the edits are all that differs.
        // Setting a value to the data it already has expects the file itself, time included.
        // Adding or removing a child key leaves the parent's time alone, and no block appears for
        // Software, which has none in the file.
        std::string expected;
    } cases[] = {
        {"a value changed",
         [](velt::WineHive& h) { h.SetValue(Path(h, {u"software", u"ALPHA"}), u"port", 4, Bytes({2, 0, 0, 0})); },
         Replace(Replace(file, alphaHead, alphaNow), "dword:00000001", "dword:00000002")},
        {"a value set to what it was",
         [](velt::WineHive& h) { h.SetValue(Path(h, {u"Software", u"Alpha"}), u"Port", 4, Bytes({1, 0, 0, 0})); },
         file},
        {"a value added",
         [](velt::WineHive& h) { h.SetValue(Path(h, {u"Software", u"Alpha"}), u"Neu", 1, Le(u"ü")); },
         Replace(Replace(file, alphaHead, alphaNow), "    02\n", "    02\n\"Neu\"=\"\\xfc\"\n")},
        {"a value deleted", [](velt::WineHive& h) { h.DeleteValue(Path(h, {u"Software", u"Alpha"}), u"KEEP"); },
         Replace(Replace(file, alphaHead, alphaNow), "\"Keep\"=\"as it was\"\n", "")},
        {"a key added between two",
         [](velt::WineHive& h) { h.SetValue(h.AddChild(Path(h, {u"Software"}), u"Beta", u""), u"", 1, Le(u"b")); },
         Replace(file, "[Software\\\\Gamma]", "[Software\\\\Beta] NOW\n#time=NOW\n@=\"b\"\n\n[Software\\\\Gamma]")},
        {"a key added at the end", [](velt::WineHive& h) { h.AddChild(Path(h, {u"Software"}), u"Zeta", u"K"); },
         file + "\n[Software\\\\Zeta] NOW\n#time=NOW\n#class=\"K\"\n"},
        {"a key deleted", [](velt::WineHive& h) { h.Remove(Path(h, {u"Software", u"Alpha", u"Child"})); },
         Replace(file, "[Software\\\\Alpha\\\\Child] 1798939675\n#time=1dd9b21a8b9ffca\n#class=\"Shell\"\n@=\"x\"\n\n",
                 "")},
        // The value said twice is written once, with the later data.
        {"a key read with a value twice",
         [](velt::WineHive& h) { h.SetValue(Path(h, {u"Software", u"Gamma"}), u"Odd", 2, Le(u"%B%")); },
         Replace(Replace(file, "[Software\\\\Gamma] 1798939675\n#time=1dd9b21a8b9ffca\n",
                         "[Software\\\\Gamma] NOW\n#time=NOW\n"),
                 "\"Twice\"=\"first\"\n\"Twice\"=\"second\"\n\"Odd\"=str(2):\"%A%\"\n",
                 "\"Twice\"=\"second\"\n\"Odd\"=str(2):\"%B%\"\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        velt::WineRegDocument doc;
        std::string error;
        // Parsed again for each case, because Load takes the document over and the change alters
        // the hive.
        ASSERT_TRUE(velt::ParseWineRegistry(kFile, doc, error));
        velt::WineHive hive;
        hive.Load(std::move(doc));
        c.change(hive);
        std::string out = hive.Write();
        EXPECT_EQ(MaskNewTimes(out), c.expected);
        // What was written reads back to the same file.
        EXPECT_EQ(Write(out), out);
    }
}

}  // namespace
