/*
 * Feeds listing text to ParseFtpListing and names to MatchesFtpPattern and compares the results
 * with tables. The parser gets the present time as an argument, so dates that a listing gives
 * without a year come out the same on every run. Lines it cannot read as an entry are dropped, and
 * the entries left keep the order of the text. The matcher is tested by itself, with no listing
 * involved.
 */
#include "platform/net/ftp_listing.h"

#include <gtest/gtest.h>

namespace velt::net {
namespace {

// Lies before 30 December, so the yearless Dec 30 in the date test would be in the future for 2025
// and has to become 2024.
constexpr std::int64_t kNow = 1765000000;  // 2025-12-06

// The number of columns varies: the group may be missing, the name may hold blanks, a link's arrow
// and target are cut off, and a size may reach 2^64-1 or carry commas. Lines for . and .., names
// with a slash, empty names and broken sizes or dates give no entry.
TEST(FtpListing, UnixAndDosLines) {
    struct Case {
        const char* line;
        const char* name;  // null: not an entry
        std::uint64_t size;
        bool dir;
    } cases[] = {
        {"-rw-r--r--   1 owner    group          5000 Jan 02 12:00 1005ABCD.EXE", "1005ABCD.EXE", 5000, false},
        {"-rw-r--r--    1 0        0               3 Dec 18  2024 X.TXT", "X.TXT", 3, false},
        {"drwxr-xr-x   2 owner    group          4096 Mar  3 09:15 VELTPATCH", "VELTPATCH", 4096, true},
        {"-rw-r--r--   1 owner    group             7 Mar  3 09:15 Info 1.txt", "Info 1.txt", 7, false},
        {"lrwxrwxrwx   1 owner    group             9 Mar  3 09:15 LINK -> target", "LINK", 9, false},
        {"-rw-r--r--   1 ftp         123 Mar  3 09:15 NOGROUP.TXT", "NOGROUP.TXT", 123, false},
        {"-rw-r--r--   1 o g 18446744073709551615 Mar  3 09:15 HUGE", "HUGE", 18446744073709551615ull, false},
        {"12-31-97  01:00PM                 1234 NAME.EXE", "NAME.EXE", 1234, false},
        {"01-05-2024  11:30AM       <DIR>          Sub Dir", "Sub Dir", 0, true},
        {"01-05-24  12:05AM            1,234,567 BIG.BIN", "BIG.BIN", 1234567, false},
        {"total 12", nullptr, 0, false},
        {"drwxr-xr-x   2 owner    group          4096 Mar  3 09:15 .", nullptr, 0, false},
        {"drwxr-xr-x   2 owner    group          4096 Mar  3 09:15 ..", nullptr, 0, false},
        {"-rw-r--r--   1 owner    group          4096 Mar  3 09:15 a/b", nullptr, 0, false},
        {"-rw-r--r--   1 owner    group          4096 Mar  3 09:15 ", nullptr, 0, false},
        {"-rw-r--r--   1 owner    group          size Mar  3 09:15 X", nullptr, 0, false},
        {"13-45-97  99:00PM   12 X", nullptr, 0, false},
        {"garbage", nullptr, 0, false},
        {"", nullptr, 0, false},
    };
    for (const auto& c : cases) {
        auto entries = ParseFtpListing(c.line, kNow);
        if (!c.name) {
            EXPECT_TRUE(entries.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(entries.size(), 1u) << c.line;
        EXPECT_EQ(entries[0].name, c.name) << c.line;
        EXPECT_EQ(entries[0].size, c.size) << c.line;
        EXPECT_EQ(entries[0].isDirectory, c.dir) << c.line;
    }
}

TEST(FtpListing, KeepsTheServersOrderAndLineEnds) {
    // The three entries end in CR LF, in LF and in nothing, and their names are not in
    // alphabetical order, so sorting would show.
    auto e = ParseFtpListing("total 3\r\n"
                             "-rw-r--r-- 1 o g 1 Jan 01 10:00 ZZZ\r\n"
                             "-rw-r--r-- 1 o g 2 Jan 01 10:00 AAA\n"
                             "-rw-r--r-- 1 o g 3 Jan 01 10:00 MMM",
                             kNow);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].name, "ZZZ");
    EXPECT_EQ(e[1].name, "AAA");
    EXPECT_EQ(e[2].name, "MMM");
}

TEST(FtpListing, DatesBecomeFileTimes) {
    // 1997-12-31 13:00 UTC.
    auto dos = ParseFtpListing("12-31-97  01:00PM  1 A", kNow);
    ASSERT_EQ(dos.size(), 1u);
    const std::uint64_t ticks = (std::uint64_t(dos[0].lastWrite.dwHighDateTime) << 32) | dos[0].lastWrite.dwLowDateTime;
    // Seconds since 1970 plus the 11644473600 seconds from 1601 to 1970, times ten million for
    // ticks of 100 ns: 125280468000000000.
    EXPECT_EQ(ticks, (883573200ull + 11644473600ull) * 10000000ull);
    // A time without a year lies in the last twelve months.
    auto recent = ParseFtpListing("-rw-r--r-- 1 o g 1 Dec 30 10:00 B", kNow);
    auto older = ParseFtpListing("-rw-r--r-- 1 o g 1 Dec 30  2024 B", kNow);
    ASSERT_EQ(recent.size(), 1u);
    ASSERT_EQ(older.size(), 1u);
    // A day has 86400 x 10000000 ticks. Whole days are compared because only one of the two lines
    // gives a time.
    auto day = [](const FILETIME& t) { return ((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 864000000000ull; };
    EXPECT_EQ(day(recent[0].lastWrite), day(older[0].lastWrite));
}

// The pattern must cover the whole name, ignoring case: ? takes exactly one character and * takes
// a run of them, which may be empty. The last case has many stars and no b in the name, so a
// matcher that retried every split of the run would hardly finish.
TEST(FtpPattern, Wildcards) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"1005????.EXE", "1005ABCD.EXE", true},
        {"1005????.EXE", "1005abcd.exe", true},
        {"1005????.EXE", "1005ABC.EXE", false},
        {"1005????.EXE", "1005ABCDE.EXE", false},
        {"1005????.EXE", "11005ABCD.EXE", false},
        {"*", "", true},
        {"*", "anything", true},
        {"*.TXT", "README.TXT", true},
        {"*.TXT", "README.TXT.BAK", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"?", "", false},
        {"**??", "ab", true},
        {"Prüfung.TXT", "PRÜFUNG.txt", true},
        {"*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesFtpPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace velt::net
