/*
 * Checks what the profile read calls return for strings, name lists and integers, including the
 * exact length, the bytes left in the buffer and, for strings, the last error. The fixture writes
 * one product file before each test, and tests that need other content write files of their own.
 * Most string and list reads go through Read, which sets a sentinel error and fills the buffer
 * with a marker byte before the call, so that results left over from earlier cannot pass. The
 * tables run one row after another, and a trace names the row that failed.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/profile/profile_test_util.h"

using namespace velt::test;

namespace {

// Spelled in other case than the host file that SetUp makes, so each read through this name also
// depends on a lookup without regard to case.
const char kFile[] = "C:\\GAMES\\ONE\\KESTRO.INF";

// The rows of the tables below rely on these lines, including their odd blanks, quotes and
// repeated names. The umlauts must reach the test as one byte each, as in Windows-1252: the value
// of Prüfung is expected to have length 5, and UTF-8 would make it 6.
const std::string kContent =
    "; product information\r\n"
    "[Ident]\r\n"
    "ShortTitle=GameOne\r\n"
    "  Version  =  1.0.0.0  \r\n"
    "PatchVersion=1.0.0.2\r\n"
    "PatchDate=03/14/98\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='one'\r\n"
    "HalfQuote=\"open\r\n"
    "LoneQuote=\"\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "Inline=a ; not a comment\r\n"
    ";Commented=yes\r\n"
    "Long=0123456789ABCDEF\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "Prüfung=Ärger\r\n"
    "\r\n"
    "[Empty Section]\r\n"
    "[ident]\r\n"
    "Only=in the second [Ident]\r\n"
    "[Numbers]\r\n"
    "Plain=123\r\n"
    "Minus=-1\r\n"
    "Plus=+1\r\n"
    "Wrap=4294967297\r\n"
    "Lead=42A94967297\r\n"
    "Letter=B42\r\n"
    "Quoted=\"7\"\r\n"
    "Blank=\r\n"
    "Spaces=  99  \r\n";

class ProfileRead : public testing::Test {
protected:
    void SetUp() override { WriteHostFile(HostC("Games/One/kestro.inf"), kContent); }
};

// ret counts the characters without the ending zero, while size includes it: "0123456789ABCDEF"
// with size 9 gives 8. Since Read sets kSentinel first, a row with ERROR_SUCCESS demands that the
// call itself resets the error on success.
struct StringCase {
    const char* section;
    const char* key;
    const char* def;
    DWORD size;
    const char* expected;
    DWORD ret;
    DWORD error;
};

TEST_F(ProfileRead, StringsTable) {
    const StringCase cases[] = {
        {"Ident", "ShortTitle", "x", 260, "GameOne", 7, ERROR_SUCCESS},
        {"Ident", "Version", "x", 260, "1.0.0.0", 7, ERROR_SUCCESS},          // blanks around name and value
        {"IDENT", "shorttitle", "x", 260, "GameOne", 7, ERROR_SUCCESS},       // case of both names
        {" Ident ", " ShortTitle ", "x", 260, "GameOne", 7, ERROR_SUCCESS},   // blanks around the asked names
        {"Ident", "PRÜFUNG", "x", 260, "Ärger", 5, ERROR_SUCCESS},            // Windows-1252 case folding
        {"Ident", "Quoted", "x", 260, "  spaced  ", 10, ERROR_SUCCESS},       // outer quotes go, blanks inside stay
        {"Ident", "Single", "x", 260, "one", 3, ERROR_SUCCESS},
        {"Ident", "HalfQuote", "x", 260, "\"open", 5, ERROR_SUCCESS},         // unmatched quote stays
        {"Ident", "LoneQuote", "x", 260, "\"", 1, ERROR_SUCCESS},
        {"Ident", "Empty", "x", 260, "", 0, ERROR_SUCCESS},                   // present but empty: not the default
        {"Ident", "NoEquals", "dflt", 260, "dflt", 4, ERROR_FILE_NOT_FOUND},  // a line without '=' reads as missing
        {"Ident", "Inline", "x", 260, "a ; not a comment", 17, ERROR_SUCCESS},
        {"Ident", ";Commented", "dflt", 260, "dflt", 4, ERROR_FILE_NOT_FOUND},
        {"Ident", "Dup", "x", 260, "first", 5, ERROR_SUCCESS},                // the first of duplicates wins
        {"Ident", "Only", "dflt", 260, "dflt", 4, ERROR_FILE_NOT_FOUND},      // ... also of sections
        {"Ident", "PatchDate", "x", 9, "03/14/98", 8, ERROR_SUCCESS},
        {"Ident", "Long", "x", 9, "01234567", 8, ERROR_SUCCESS},              // capacity 9 keeps 8
        {"Ident", "Long", "x", 12, "0123456789A", 11, ERROR_SUCCESS},         // capacity 12 keeps 11
        {"Ident", "Long", "x", 1, "", 0, ERROR_SUCCESS},
        {"Ident", "Missing", "Unbekannt", 260, "Unbekannt", 9, ERROR_FILE_NOT_FOUND},
        {"Ident", "Missing", "Unbekannt", 9, "Unbekann", 8, ERROR_FILE_NOT_FOUND},  // the default is cut too
        {"Ident", "Missing", "one two  ", 260, "one two", 7, ERROR_FILE_NOT_FOUND}, // trailing blanks of the default
        {"Ident", "Missing", "  lead", 260, "  lead", 6, ERROR_FILE_NOT_FOUND},
        {"Ident", "Missing", nullptr, 260, "", 0, ERROR_FILE_NOT_FOUND},
        {"Ident", "", "dflt", 260, "dflt", 4, ERROR_FILE_NOT_FOUND},            // empty key name
        {"", "ShortTitle", "dflt", 260, "dflt", 4, ERROR_FILE_NOT_FOUND},       // empty section name
        {"Nowhere", "ShortTitle", "dflt", 260, "dflt", 4, ERROR_FILE_NOT_FOUND},
        {"Empty Section", "Key", "dflt", 260, "dflt", 4, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // The names are joined into a std::string here, so rows of this table must not hold a null
        // section or key; the tests for lists and integers cover those.
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
        ReadResult r = Read(c.section, c.key, c.def, c.size, kFile);
        EXPECT_EQ(r.ret, c.ret);
        EXPECT_EQ(r.bytes, std::string(c.expected) + '\0');
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.guardIntact);
    }
}

TEST_F(ProfileRead, MissingFileGivesTheDefault) {
    // A missing file, a missing directory, a bare name, an empty name and a drive other than C:
    // must all end in the default.
    for (const char* file : {"C:\\GAMES\\ONE\\NOPE.INF", "C:\\NO\\SUCH\\DIR\\X.INI", "nope.ini", "", "Q:\\X.INI"}) {
        SCOPED_TRACE(file);
        ReadResult r = Read("Ident", "ShortTitle", "Unbekannt", 260, file);
        EXPECT_EQ(r.ret, 9u);
        EXPECT_EQ(r.bytes, Z("Unbekannt"));
        EXPECT_EQ(GetPrivateProfileIntA("Ident", "X", 17, file), 17u);
    }
}

TEST_F(ProfileRead, ZeroCapacityLeavesTheBufferAlone) {
    char buf[4] = {'a', 'b', 'c', 0};
    // With no room even for an ending zero, the call has to write nothing and return 0; the old
    // text in the buffer would reveal a stray zero.
    EXPECT_EQ(GetPrivateProfileStringA("Ident", "ShortTitle", "x", buf, 0, kFile), 0u);
    EXPECT_STREQ(buf, "abc");
}

// expected comes from Z, so the zero that ends the literal serves as the second zero of the list.
// ret counts each name with its own zero but not that last one: three names of 5 characters give 3
// * 6 = 18. A null section asks for the section names.
struct ListCase {
    const char* section;
    DWORD size;
    std::string expected;
    DWORD ret;
};

TEST_F(ProfileRead, KeyNamesEndInDoubleZero) {
    WriteHostFile(HostC("list.ini"),
                  "[s]\r\nname1=val1\r\nname2=\r\nname3\r\nname4=val4\r\n;c=1\r\nNAME1=again\r\n=novalue\r\n"
                  "[t]\r\n[u]\r\nx\r\n");
    // A list that is cut returns size - 2, as two zeros must still fit. Size 16 keeps 14 bytes, 6
    // + 6 for two names and "na" of the third, then the two zeros. The default is plain text, so
    // its ret of 4 leaves out both zeros.
    const ListCase cases[] = {
        {"s", 100, Z("name1\0name2\0name4\0"), 18},  // no line without '=', each name once
        {"S", 20, Z("name1\0name2\0name4\0"), 18},   // one byte to spare: fits
        {"s", 19, Z("name1\0name2\0name4\0"), 17},   // exactly the list's size counts as cut, as on Windows
        {"s", 16, Z("name1\0name2\0na\0"), 14},       // cut inside a name
        {"s", 13, Z("name1\0name2\0"), 11},           // cut after a name's zero
        {"s", 2, Z("\0"), 0},
        {"s", 1, Z(""), 0},
        {"t", 100, Z("dflt\0"), 4},                    // a section without keys gives the default
        {"u", 100, Z("dflt\0"), 4},                    // ... as does one with only lines without '='
        {"missing", 100, Z("dflt\0"), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " size " + std::to_string(c.size));
        ReadResult r = Read(c.section, nullptr, "dflt", c.size, "C:\\list.ini", true);
        EXPECT_EQ(r.ret, c.ret);
        EXPECT_EQ(r.bytes, c.expected);
        EXPECT_TRUE(r.guardIntact);
    }
}

TEST_F(ProfileRead, SectionNamesEndInDoubleZero) {
    // The header with an empty name and the repeat of section1 in capitals must not show in the
    // list, which leaves 3 names of 9 bytes, 27 in all.
    WriteHostFile(HostC("sections.ini"), "[section1]\r\n[section2]\r\n[]\r\n[SECTION1]\r\n[section3]\r\n");
    const ListCase cases[] = {
        {nullptr, 100, Z("section1\0section2\0section3\0"), 27},
        {nullptr, 29, Z("section1\0section2\0section3\0"), 27},
        {nullptr, 28, Z("section1\0section2\0section3\0"), 26},
        {nullptr, 16, Z("section1\0secti\0"), 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        // The key is passed to show that it has no effect once the section is null.
        ReadResult r = Read(nullptr, "ignored", "dflt", c.size, "C:\\sections.ini", true);
        EXPECT_EQ(r.ret, c.ret);
        EXPECT_EQ(r.bytes, c.expected);
        EXPECT_TRUE(r.guardIntact);
    }
    // Unlike a list of keys, a list of sections from a missing file does not fall back to the
    // default: the result is empty.
    ReadResult none = Read(nullptr, nullptr, "dflt", 10, "C:\\missing.ini", true);
    EXPECT_EQ(none.ret, 0u);
    EXPECT_EQ(none.bytes[0], '\0');
}

TEST_F(ProfileRead, IntegersTable) {
    // Results are unsigned and wrap at 32 bits: -1 reads as 4294967295, and 4294967297, which is
    // 2^32 + 1, reads as 1. Digits are taken up to the first other character, so 42A94967297 gives
    // 42 and B42 gives 0. Outer quotes are gone before the number is read.
    struct {
        const char* section;
        const char* key;
        INT def;
        UINT expected;
    } cases[] = {
        {"Numbers", "Plain", 5, 123},
        {"numbers", "PLAIN", 5, 123},
        {"Numbers", "Minus", 5, 4294967295u},
        {"Numbers", "Plus", 5, 1},
        {"Numbers", "Wrap", 5, 1},
        {"Numbers", "Lead", 5, 42},
        {"Numbers", "Letter", 5, 0},  // present but not a number
        {"Numbers", "Quoted", 5, 7},
        {"Numbers", "Blank", 5, 5},   // empty reads as missing
        {"Numbers", "Spaces", 5, 99},
        {"Numbers", "Missing", 5, 5},
        {"Numbers", "Missing", -1, 4294967295u},
        {"Nowhere", "Plain", 5, 5},
        {"Numbers", nullptr, 5, 5},
        {nullptr, "Plain", 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + "/" + (c.key ? c.key : "(null)"));
        EXPECT_EQ(GetPrivateProfileIntA(c.section, c.key, c.def, kFile), c.expected);
    }
}

TEST_F(ProfileRead, LineEndsOfEveryKind) {
    for (const char* text : {"[s]\nk=lf\n", "[s]\rk=cr\r", "[s]\r\nk=crlf", "\xEF\xBB\xBF[s]\r\nk=bom\r\n"}) {
        SCOPED_TRACE(text);
        // The file goes into WINDOWS because the read below gives a bare name.
        WriteHostFile(HostC("WINDOWS/ends.ini"), text);
        ReadResult r = Read("s", "k", "dflt", 260, "ends.ini");
        // A line end or byte order mark taken as part of the header or key would hide the entry
        // and yield the default, so any other value is enough here.
        EXPECT_NE(r.bytes, Z("dflt"));
        EXPECT_EQ(r.error, ERROR_SUCCESS);
    }
}

TEST_F(ProfileRead, BareNamesMeanTheWindowsDirectory) {
    WriteHostFile(HostC("WINDOWS/Wininit.ini"), "[rename]\r\nNUL=C:\\OLD.DLL\r\n");
    // A second file of the same name in the root of the drive, so that a lookup in the wrong
    // directory returns a wrong value instead of the default.
    WriteHostFile(HostC("Wininit.ini"), "[rename]\r\nNUL=not this one\r\n");
    EXPECT_EQ(Read("rename", "NUL", "", 260, "WININIT.INI").bytes, Z("C:\\OLD.DLL"));
    EXPECT_EQ(Read("rename", "NUL", "", 260, "C:\\wininit.ini").bytes, Z("not this one"));

    WriteHostFile(HostC("WINDOWS/win.ini"), "[Desktop]\r\nWallpaper=kestro.bmp\r\nTileWallpaper=1\r\n");
    char buf[32];
    EXPECT_EQ(GetProfileStringA("desktop", "wallpaper", "", buf, sizeof buf), 10u);
    EXPECT_STREQ(buf, "kestro.bmp");
    EXPECT_EQ(GetProfileIntA("Desktop", "TileWallpaper", 0), 1u);
    EXPECT_EQ(GetProfileIntA("Desktop", "Missing", 3), 3u);
    EXPECT_EQ(GetPrivateProfileStringA("Desktop", "Wallpaper", "", buf, sizeof buf, nullptr), 10u);  // no name: WIN.INI
}

}  // namespace
