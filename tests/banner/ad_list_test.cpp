// The ad list: parse of [AdList], redirections, stamps and background
// values, against real list files in the cache directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>

#include "banner/ad_list.h"
#include "banner/image_cache.h"
#include "banner/profile_section.h"
#include "platform/files/files.h"
#include "tests/support/temp_root.h"

namespace {

using velt::test::HostC;
using velt::test::WriteHostFile;

// Central European time, so that the stamps' daylight saving is tested.
class BerlinTime : public ::testing::Test {
protected:
    // The stamp tests compare exact seconds, so the zone must not depend on the machine that runs
    // them. The old TZ is copied into a string first, because the pointer from getenv may no
    // longer be valid after setenv.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
        // The rule is spelled out in POSIX form, so no zone database is needed: one hour ahead of
        // UTC, two in summer, from the last Sunday in March to the last Sunday in October.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // Makes the C library take over the new TZ; without it the local time conversion could
        // still use the previous zone.
        tzset();
        // WriteList joins this directly with a file name, so the directory has to come back with
        // its trailing separator.
        cache_ = BannerCacheDirectory();
        CreateDirectoryA(cache_.c_str(), nullptr);
    }
    void TearDown() override {
        // An unset TZ and an empty one are different states, so an unset one is removed again
        // instead of being set to an empty text.
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Writes through the host path but returns the Windows path that the code under test opens.
    // Both must name the same directory, and a second call with the same name replaces the first
    // list.
    std::string WriteList(const std::string& name, const std::string& text) {
        WriteHostFile(HostC("WINDOWS/kwocache/" + name), text);
        return cache_ + name;
    }
    std::string cache_;

private:
    std::string savedTz_;
    bool hadTz_ = false;
};

using AdListParse = BerlinTime;
using AdListStamp = BerlinTime;
using AdListLoad = BerlinTime;

TEST_F(AdListStamp, DatesAndTimes) {
    struct Case {
        const char* date;
        const char* time;
        std::int64_t stamp;
    };
    const Case cases[] = {
        {"12/17/97", "14:30", 882365400},     // winter
        {"07/01/98", "12:00", 899287200},     // summer time from the date
        {"", "0:00", 943916400},              // absent date: 30 November 1999
        {"12/17/1994", "0:00", -1},           // a century on: 2094, beyond a 32-bit time
        {"1/19/2038", "4:14", 2147483640},    // the last minute a 32-bit time holds
        {"1/19/2038", "4:15", -1},
        {"12/17/05", "0:00", 1134774000},     // 2005
        {"13/1/97", "0:00", 883609200},       // month 13 is January next year
        {"1/0/2000", "0:00", 946594800},      // day 0 is the last of the month before
        {"12/17/97", "26:01", 882406860},     // hours carry into the next day
        {"3/26/2000", "3", 954032400},        // minute missing: 0
        {"2147483647/1/2147483647", "0:00", -1},  // beyond any calendar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        EXPECT_EQ(MakeStamp(c.date, c.time), c.stamp);
    }
}

TEST(AdListBackground, Values) {
    struct Case {
        const char* value;
        COLORREF colour;
        int x, y, block;
    };
    const Case cases[] = {
        {"", CLR_NONE, -1, -1, 1},
        {"(LR),4", CLR_NONE, -5, -5, 4},
        {"(UL),3", CLR_NONE, -2, -2, 1},
        {"(UR)", CLR_NONE, -3, -3, 1},
        {"(LL),8", CLR_NONE, -4, -4, 8},
        {"(10,20)", CLR_NONE, 10, 20, 1},
        {"(10,20),2", CLR_NONE, 10, 20, 2},
        {"(10", CLR_NONE, 10, -1, 1},
        {"0,128", RGB(0, 128, 255), -1, -1, 1},
        {"0,128,", RGB(0, 128, 0), -1, -1, 1},  // the text goes on after the separator: no digits, 0
        {"0,", RGB(0, 0, 255), -1, -1, 1},
        {"300,0,0", RGB(44, 0, 0), -1, -1, 1},
        {"1,2,3", RGB(1, 2, 3), -1, -1, 1},
        {"7", RGB(7, 255, 255), -1, -1, 1},
        {"red", RGB(0, 0, 0), -1, -1, 1},  // no digits read as 0, one character skipped each
        {"-1,-1,-1", RGB(255, 255, 255), -1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        AdEntry e;
        e.SampleBlock = 7;
        ReadBackgroundColor(c.value, e);
        EXPECT_EQ(e.BackgroundColour, c.colour);
        EXPECT_EQ(e.SampleX, c.x);
        EXPECT_EQ(e.SampleY, c.y);
        EXPECT_EQ(e.SampleBlock, c.block);
    }
}

TEST_F(AdListParse, VisibleTimeOutsideOneSecondToTenMinutesTakesTheDefault) {
    struct Case {
        const char* value;
        std::int32_t visible;
    };
    const Case cases[] = {
        {"-1", 0},          {"-2147483648", 0}, {"2147483647", 0}, {"4294967295", 0}, {"999", 0},
        {"1000", 1000},     {"20000", 20000},   {"600000", 600000}, {"600001", 0},    {"0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        AdTable table = ParseAdList(
            WriteList("AdBanner.adl", std::string("[AdList]\nFile00=a.bmp\nVisibleTime00=") + c.value + "\n"));
        ASSERT_EQ(table.size(), 1u);
        EXPECT_EQ(table[0].VisibleTime, c.visible);
    }
}

TEST_F(AdListParse, EntriesAndDefaults) {
    std::string path = WriteList("AdBanner.adl",
                                 "[AdList]\r\n"
                                 "File00=one.bmp\r\nSrcPath00=http://ads.example/pics\r\nDate00=12/17/97\r\n"
                                 "Time00=14:30\r\nURL00=http://shop.example/\r\nPopupText00=Jetzt kaufen\r\n"
                                 "AppendInfo00=yes\r\nBackgroundColor00=(LR),4\r\nVisibleTime00=5000\r\n"
                                 "Size00=1234\r\n"
                                 "File01=two.jpg\r\nSrcPath01=ftp://ads.example/p/\r\nAppendInfo01=2\r\n"
                                 "File02=three.JPG\r\nAppendInfo02=1\r\nSrcPath02=\r\n"
                                 "File03=\r\n"
                                 "File04=ignored.bmp\r\n");
    AdTable table = ParseAdList(path);
    // The empty File03 ends the list, so File04 is not reached although it has a name.
    ASSERT_EQ(table.size(), 3u);
    const AdEntry& a = table[0];
    EXPECT_EQ(a.File, "one.bmp");
    // The list gives this path without a final slash and the parser adds it, so that a file name
    // can be appended. The second entry's slash is not doubled, and the third entry's empty path
    // stays empty.
    EXPECT_EQ(a.SrcPath, "http://ads.example/pics/");
    EXPECT_EQ(a.Stamp, 882365400);
    EXPECT_EQ(a.URL, "http://shop.example/");
    EXPECT_EQ(a.PopupText, "Jetzt kaufen");
    EXPECT_TRUE(a.AppendInfo);
    EXPECT_EQ(a.SampleX, -5);
    EXPECT_EQ(a.SampleBlock, 4);
    EXPECT_EQ(a.VisibleTime, 5000);
    EXPECT_EQ(a.Size, 1234);
    EXPECT_FALSE(a.Fetched);
    const AdEntry& b = table[1];
    EXPECT_EQ(b.SrcPath, "ftp://ads.example/p/");
    EXPECT_FALSE(b.AppendInfo);
    // With neither date nor time in the list the stamp is that of the absent date at 0:00, not
    // zero.
    EXPECT_EQ(b.Stamp, 943916400);
    EXPECT_EQ(b.VisibleTime, 0);
    EXPECT_EQ(b.Size, 0);
    EXPECT_EQ(b.BackgroundColour, CLR_NONE);
    EXPECT_EQ(b.SampleX, -1);
    EXPECT_EQ(b.URL, "");
    const AdEntry& c = table[2];
    EXPECT_TRUE(c.AppendInfo);
    EXPECT_EQ(c.SrcPath, "");
}

// Entries are read upwards from File00 and the first absent or empty name stops the count, so a
// gap hides what follows it.
TEST_F(AdListParse, CountsAndMissingFiles) {
    struct Case {
        const char* text;
        size_t count;
    };
    const Case cases[] = {
        {"[AdList]\nFile01=b.bmp\n", 0},  // File00 absent
        {"[AdList]\nFile00=\nFile01=b.bmp\n", 0},
        {"[Other]\nFile00=a.bmp\n", 0},
        {"", 0},
        {"[AdList]\nFile00=a\nFile01=b\nFile02=c\nFile03=\nFile04=e\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseAdList(WriteList("AdBanner.adl", c.text)).size(), c.count);
    }
    EXPECT_TRUE(ParseAdList(cache_ + "missing.adl").empty());
}

TEST_F(AdListParse, NumbersBeyondTwoDigits) {
    std::string text = "[AdList]\n";
    // Two digits are a minimum width, not a limit: the keys run File09, File10, then File99,
    // File100.
    for (int i = 0; i < 102; ++i) text += "File" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=p.bmp\n";
    text += "PopupText101=last\n";
    AdTable table = ParseAdList(WriteList("AdBanner.adl", text));
    ASSERT_EQ(table.size(), 102u);
    EXPECT_EQ(table[101].PopupText, "last");
}

TEST_F(AdListParse, HostileNamesAndSizesLoseTheirPicture) {
    struct Case {
        const char* file;
        const char* size;
        bool kept;
    };
    const Case cases[] = {
        {"ad.bmp", "4194304", true},
        {"ad.bmp", "4194305", false},  // above 4 MiB
        {"..\\win.ini", "10", false},
        {"../x.bmp", "10", false},
        {"sub\\x.bmp", "10", false},
        {"C:x.bmp", "10", false},
        {"..", "10", false},
        {"...", "10", false},
        {"CON", "10", false},
        {"nul.bmp", "10", false},
        {"com1.jpg", "10", false},
        {"lpt9", "10", false},
        {"*.bmp", "10", false},
        {"console.bmp", "10", true},
        {"a..b.bmp", "10", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // File01 is there to tell two things apart: an empty File00 in the list would end it with
        // no entries, while a refused name is cleared after reading and the count goes on to 2.
        AdTable table = ParseAdList(WriteList(
            "AdBanner.adl", std::string("[AdList]\nFile00=") + c.file + "\nSize00=" + c.size + "\nFile01=b.bmp\n"));
        ASSERT_EQ(table.size(), 2u);  // the entry still rotates
        EXPECT_EQ(table[0].File, c.kept ? c.file : "");
    }
}

TEST_F(AdListParse, LargeListsAndValues) {
    // 100,000 ads and 1 MiB values: parsed, values cut at 1023 characters.
    std::string text = "[AdList]\nPopupText00=" + std::string(1 << 20, 'x') + "\n";
    text.reserve(4 << 20);
    for (int i = 0; i < 100000; ++i) {
        // The longest line, for number 99999, has 21 characters and its terminator, so 40 bytes
        // are enough.
        char line[40];
        std::snprintf(line, sizeof line, "File%02d=p%d.jpg\n", i, i);
        text += line;
    }
    AdTable table = ParseAdList(WriteList("AdBanner.adl", text));
    ASSERT_EQ(table.size(), 100000u);
    // The long value stands before the File lines, so the full count above also shows that cutting
    // it does not disturb the lines behind it.
    EXPECT_EQ(table[0].PopupText.size(), 1023u);
    EXPECT_EQ(table[99999].File, "p99999.jpg");
    // A stop request ends the parse early with no table.
    EXPECT_TRUE(ParseAdList(cache_ + "AdBanner.adl", [] { return true; }).empty());
}

// Serves lists by URL into the local list file, as a fetch would.
struct ListServer {
    std::map<std::string, std::string> lists;
    std::string cacheHost;
    std::vector<std::string> asked;
    // An unknown address still overwrites the local file, with nothing in it, before failure is
    // reported. The previous list is thus gone, which the test of a failed redirection relies on.
    bool operator()(const std::string& url, const std::string& name) {
        asked.push_back(url);
        auto it = lists.find(url);
        WriteHostFile(cacheHost + name, it == lists.end() ? "" : it->second);
        return it != lists.end();
    }
};

TEST_F(AdListLoad, RedirectionsAndTheirEnd) {
    ListServer server{{}, HostC("WINDOWS/kwocache/"), {}};
    server.lists["http://a/list"] = "[NewSourcePath]\nAdBanner=http://b/list\n[AdList]\nFile00=first.bmp\n";
    server.lists["http://b/list"] = "[AdList]\nFile00=second.bmp\nFile01=third.bmp\n";
    std::string source;
    // std::ref hands over this very object, so addresses noted in asked can be read here even if
    // the fetcher is copied on the way.
    AdTable table = LoadAdList(std::ref(server), "http://a/list", source, cache_, "AdBanner.adl");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].File, "second.bmp");
    EXPECT_EQ(source, "http://b/list");
    // The source is kept: the next load starts at the redirection.
    server.asked.clear();
    LoadAdList(std::ref(server), "http://a/list", source, cache_, "AdBanner.adl");
    EXPECT_EQ(server.asked, std::vector<std::string>{"http://b/list"});

    // A failed redirection ends the chain; what it left is parsed.
    server.lists["http://c/list"] = "[NewSourcePath]\nAdBanner=http://gone/list\n[AdList]\nFile00=c.bmp\n";
    source.clear();
    EXPECT_TRUE(LoadAdList(std::ref(server), "http://c/list", source, cache_, "AdBanner.adl").empty());
    EXPECT_EQ(source, "http://gone/list");
}

// The lists 0 to 19 each point to the next. The load reads list 0 and follows eight redirections
// to list 8, whose own redirection is ignored and whose entries are used.
TEST_F(AdListLoad, RedirectionChainIsCut) {
    ListServer server{{}, HostC("WINDOWS/kwocache/"), {}};
    for (int i = 0; i < 20; ++i)
        server.lists["http://l/" + std::to_string(i)] = "[NewSourcePath]\nAdBanner=http://l/" + std::to_string(i + 1) +
                                                       "\n[AdList]\nFile00=list" + std::to_string(i) + ".bmp\n";
    std::string source;
    AdTable table = LoadAdList(std::ref(server), "http://l/0", source, cache_, "AdBanner.adl");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].File, "list8.bmp");  // 8 redirections after the first list

    // A list naming itself ends too.
    server.lists["http://self"] = "[NewSourcePath]\nAdBanner=http://self\n[AdList]\nFile00=self.bmp\n";
    source.clear();
    EXPECT_EQ(LoadAdList(std::ref(server), "http://self", source, cache_, "AdBanner.adl").size(), 1u);
}

TEST_F(AdListLoad, FailedFirstFetchParsesWhatItLeft) {
    std::string source;
    WriteList("AdBanner.adl", "[AdList]\nFile00=stale.bmp\n");
    auto failing = [&](const std::string&, const std::string& name) {
        // Imitates a transfer that broke off: the last line has no line end, yet its value counts.
        // It also replaces the stale list, so a result of stale.bmp would mean the wrong file was
        // parsed.
        WriteHostFile(HostC("WINDOWS/kwocache/" + name), "[AdList]\nFile00=part");
        return false;
    };
    AdTable table = LoadAdList(failing, "http://x/", source, cache_, "AdBanner.adl");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].File, "part");
    // The source is set even though the fetch failed, so a later load with it starts at the same
    // address.
    EXPECT_EQ(source, "http://x/");
}

TEST_F(AdListParse, ProfileSectionReads) {
    std::string path = WriteList("s.ini", "[S]\nT=yes\nF=2\nOne=1\nN=-17\nS=  text  \n");
    CProfileSection s(path.c_str(), "S");
    struct BoolCase {
        const char* key;
        bool fallback;
        bool value;
    };
    const BoolCase bools[] = {{"T", false, true}, {"F", true, false}, {"One", false, true},
                              {"Missing", true, true}, {"Missing", false, false}};
    for (const BoolCase& b : bools) {
        SCOPED_TRACE(b.key);
        // For keys that exist the fallback is the opposite of the expected value, so returning the
        // fallback by mistake cannot pass.
        EXPECT_EQ(s.GetBool(b.key, b.fallback), b.value);
    }
    for (const char* t : {"TRUE", "true", "T", "t", "YES", "Yes", "Y", "y", "1"}) EXPECT_TRUE(CProfileSection::IsTrueText(t)) << t;
    // The text is compared as a whole and not read as a number, so 01 and a 1 after a blank are
    // not true.
    for (const char* t : {"01", "2", "TRUEX", "no", "", " 1"}) EXPECT_FALSE(CProfileSection::IsTrueText(t)) << t;
    EXPECT_EQ(s.GetInt("N", 0), -17);
    EXPECT_EQ(s.GetInt("Missing", 42), 42);
    EXPECT_EQ(s.GetString("S", ""), "text");
    CProfileSection nulls(nullptr, nullptr);
    EXPECT_EQ(nulls.FilePath(), "");
    EXPECT_EQ(nulls.Section(), "");
    // An empty path reads WIN.INI.
    WriteHostFile(HostC("WINDOWS/WIN.INI"), "[Desktop]\nWallpaper=kestro.bmp\n");
    CProfileSection system("", "Desktop");
    EXPECT_EQ(system.GetString("Wallpaper", ""), "kestro.bmp");
}

}  // namespace
