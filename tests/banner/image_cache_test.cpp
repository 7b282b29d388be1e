// The image cache: use records and the daily clean-up, on the real registry
// and real files, at a calendar time that stands still.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "banner/image_cache.h"
#include "platform/core/root.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/system/clock.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using velt::test::HostC;
using velt::test::WriteHostFile;

// Plants files of chosen size and age together with their registry records, runs the clean-up on
// them and checks which files and records are left. The fixture fixes time zone and clock before
// it reads now_, and ages are counted back from now_, so a cutoff can be tested to the second. A
// use record is a value under kImagesKey, named by the picture's full path and holding a local
// time as text; the limits and the time of the last run are under kBannerKey. The time parser has
// a test of its own at the end.
constexpr char kBannerKey[] = "SOFTWARE\\KestroWorks\\AdBanner";
constexpr char kImagesKey[] = "SOFTWARE\\KestroWorks\\AdBanner\\Images";

// 18 December 2026, 14:00:00, Central European time; time hardly moves.
class CleanUp : public ::testing::Test {
protected:
    // The order matters: the variables must be set before ResetPersonality, and now_ is read last
    // so that it comes from the fixed clock.
    void SetUp() override {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        setenv("VELTPAT_NOW", "2026-12-18 14:00:00", 1);
        setenv("VELTPAT_TIME_SCALE", "0.000000001", 1);
        velt::ResetPersonality();
        cache_ = BannerCacheDirectory();
        // The helpers below reach the same folder by the host path WINDOWS/kwocache, so a
        // different cache directory has to stop the test here.
        ASSERT_EQ(cache_, "C:\\WINDOWS\\kwocache\\");
        CreateDirectoryA(cache_.c_str(), nullptr);
        now_ = velt::NowSeconds();
    }
    void TearDown() override {
        unsetenv("VELTPAT_NOW");
        unsetenv("VELTPAT_TIME_SCALE");
        velt::ResetPersonality();
    }

    // Makes the key if it is missing and stores the text without a terminating zero, the form
    // RecordImageUse writes too. A failed ASSERT leaves only this helper, not the test that called
    // it.
    static void SetString(const char* keyPath, const std::string& name, const std::string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, keyPath, &key), ERROR_SUCCESS);
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                       static_cast<DWORD>(value.size()));
        RegCloseKey(key);
    }
    static void SetNumber(const char* name, DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kBannerKey, &key), ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    // Returns false for a missing key or value, and also for data over 300 bytes. The result takes
    // exactly the stored number of bytes, so a terminating zero in the registry would show up in a
    // comparison.
    static bool GetString(const char* keyPath, const std::string& name, std::string& value) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        char data[300] = {};
        DWORD size = sizeof data, type = 0;
        LSTATUS s = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        if (s != ERROR_SUCCESS) return false;
        value.assign(data, size);
        return true;
    }
    // A cached picture of size bytes, last shown secondsAgo before now.
    std::string Picture(const std::string& name, size_t size, std::int64_t secondsAgo) {
        // The content is no real image, as the clean-up goes by size and record. The file itself
        // is new; its age exists only in the record.
        WriteHostFile(HostC("WINDOWS/kwocache/" + name), std::string(size, 'p'));
        std::string path = cache_ + name;
        SetString(kImagesKey, path, Format(now_ - secondsAgo));
        return path;
    }
    // Uses local time, as the records do: with the clock of SetUp, now_ becomes 12/18/2026
    // 14:00:00.
    static std::string Format(std::int64_t t) {
        std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        localtime_r(&tt, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &tm);
        return text;
    }
    static bool Exists(const std::string& name) { return fs::exists(HostC("WINDOWS/kwocache/" + name)); }
    static bool HasRecord(const std::string& path) {
        std::string v;
        return GetString(kImagesKey, path, v);
    }

    std::string cache_;
    std::int64_t now_ = 0;
};

TEST_F(CleanUp, FirstRunWithoutImagesKey) {
    // No Picture call has made the images key yet. The clean-up reports that it did not run and
    // leaves no stamp, so the day's run is not used up.
    EXPECT_FALSE(CleanUpCache(cache_, -1, false));
    std::string last;
    EXPECT_FALSE(GetString(kBannerKey, "Last Clean Up", last));
    // The first picture shown makes the key, with now in the record.
    RecordImageUse(cache_ + "first.bmp");
    std::string when;
    ASSERT_TRUE(GetString(kImagesKey, cache_ + "first.bmp", when));
    EXPECT_EQ(when, "12/18/2026 14:00:00");  // 19 bytes, no terminating zero
}

TEST_F(CleanUp, OncePerCalendarDay) {
    struct Case {
        const char* last;
        bool force;
        bool runs;
    };
    const Case cases[] = {
        {"12/18/2026 00:00:01", false, false},  // today
        {"12/18/2026", false, false},
        {"12/18/2026 23:59:59", true, true},    // forced
        {"12/17/2026 23:59:59", false, true},   // yesterday
        {"", false, true},                      // empty: 1970
        {"13/18/2026", false, false},           // month 13 carries into next year
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        // At 40 days the picture is past the default day limit, so its fate shows whether the
        // clean-up really ran. It is planted anew because an earlier case may have deleted it.
        std::string old = Picture("old.bmp", 10, 40 * 86400);
        SetString(kBannerKey, "Last Clean Up", c.last);
        // The calendar date decides, not 24 hours: 12/17/2026 23:59:59 is little more than 14
        // hours back and still lets it run. Month 13 becomes 18 January 2027, which is later than
        // today, so it does not.
        EXPECT_EQ(CleanUpCache(cache_, -1, c.force), c.runs);
        EXPECT_EQ(Exists("old.bmp"), !c.runs);
        std::string last;
        ASSERT_TRUE(GetString(kBannerKey, "Last Clean Up", last));
        EXPECT_EQ(last, c.runs ? "12/18/2026 14:00:00" : c.last);
    }
    // Absent altogether: it runs.
    HKEY key = nullptr;
    // The loop has left a value behind, so it is deleted to get the case without any stamp.
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBannerKey, 0, KEY_SET_VALUE, &key);
    RegDeleteValueA(key, "Last Clean Up");
    RegCloseKey(key);
    EXPECT_TRUE(CleanUpCache(cache_, -1, false));
}

TEST_F(CleanUp, WithinARunTheLimitHoldsPlusThePictureInUse) {
    SetNumber("Image Disk Limit", 1000);
    SetNumber("Image Day Limit", 1);
    // The picture in use is larger than the whole limit; an old one (beyond
    // the day limit, which is the daily clean-up's) still fits.
    std::string big = Picture("big.bmp", 2000, 0);
    Picture("a600.bmp", 600, 10);
    Picture("b500.bmp", 500, 20);
    Picture("c300.bmp", 300, 3 * 86400);
    SetString(kBannerKey, "Last Clean Up", "12/01/2026 10:00:00");
    // The 2000 bytes in use are not charged to the limit of 1000, or nothing else could stay. By
    // last use, a600 leaves 400, b500 does not fit and goes with its record, and c300 leaves 100.
    EXPECT_TRUE(HoldCacheToLimit(cache_, big));
    EXPECT_TRUE(Exists("big.bmp"));
    EXPECT_TRUE(HasRecord(big));
    EXPECT_TRUE(Exists("a600.bmp"));
    EXPECT_FALSE(Exists("b500.bmp"));
    EXPECT_FALSE(HasRecord(cache_ + "b500.bmp"));
    EXPECT_TRUE(Exists("c300.bmp"));
    // The daily clean-up's own record is not touched.
    std::string last;
    ASSERT_TRUE(GetString(kBannerKey, "Last Clean Up", last));
    EXPECT_EQ(last, "12/01/2026 10:00:00");
}

TEST_F(CleanUp, DiskBudgetNewestFirstEachOnItsOwn) {
    SetNumber("Image Disk Limit", 1000);
    Picture("a600.bmp", 600, 10);
    Picture("b500.bmp", 500, 20);
    Picture("c300.bmp", 300, 30);
    // Newest first, a600 leaves 400 of the 1000 bytes. b500 is too large for that and goes, but
    // the walk does not end there: the older c300 still fits.
    ASSERT_TRUE(CleanUpCache(cache_, -1, false));
    EXPECT_TRUE(Exists("a600.bmp"));
    EXPECT_FALSE(Exists("b500.bmp"));
    EXPECT_FALSE(HasRecord(cache_ + "b500.bmp"));
    EXPECT_TRUE(Exists("c300.bmp"));
    EXPECT_TRUE(HasRecord(cache_ + "c300.bmp"));
}

TEST_F(CleanUp, LimitArgumentAndZero) {
    SetNumber("Image Disk Limit", 1000000);
    Picture("big.bmp", 10, 10);
    Picture("empty.bmp", 0, 20);
    // The argument 0 takes the place of the registry's 1,000,000, under which both files would
    // stay; the other tests pass -1 to have the registry value used.
    ASSERT_TRUE(CleanUpCache(cache_, 0, true));
    EXPECT_FALSE(Exists("big.bmp"));
    EXPECT_TRUE(Exists("empty.bmp"));  // size 0 fits any budget
}

TEST_F(CleanUp, DayLimitCutoffToTheSecond) {
    // No day limit is set yet, so the default of 30 days applies, which is 2,592,000 seconds. A
    // record of exactly that age goes, one of 2,591,999 seconds stays.
    Picture("older.bmp", 10, 31 * 86400);
    Picture("cutoff.bmp", 10, 30 * 86400);          // equal: deleted
    Picture("inside.bmp", 10, 30 * 86400 - 1);      // a second newer: kept
    ASSERT_TRUE(CleanUpCache(cache_, -1, false));
    EXPECT_FALSE(Exists("older.bmp"));
    EXPECT_FALSE(Exists("cutoff.bmp"));
    EXPECT_TRUE(Exists("inside.bmp"));

    SetNumber("Image Day Limit", 2);
    Picture("three.bmp", 10, 3 * 86400);
    // Force is needed because the run above has already stamped today's date.
    ASSERT_TRUE(CleanUpCache(cache_, -1, true));
    EXPECT_FALSE(Exists("three.bmp"));
}

TEST_F(CleanUp, RecordsOfMissingAndForeignFiles) {
    std::string gone = cache_ + "gone.bmp";
    SetString(kImagesKey, gone, Format(now_));
    // Records naming files outside the cache, or the list itself: those
    // files are never touched, the records go.
    WriteHostFile(HostC("WINDOWS/WIN.INI"), "[x]\n");
    WriteHostFile(HostC("keep.bmp"), "k");
    WriteHostFile(HostC("WINDOWS/kwocache/AdBanner.adl"), "[AdList]\n");
    // The second path begins with the cache directory and yet leads out of it, so comparing the
    // beginning is not enough. The last one names the list in other letter case, which must be
    // recognised as the same file.
    const std::string foreign[] = {"C:\\WINDOWS\\WIN.INI", cache_ + "..\\WIN.INI", "C:\\keep.bmp",
                                   cache_ + "AdBanner.adl", cache_ + "adbanner.ADL"};
    // At 90 days, and with a disk limit of 0, both rules would delete these files if they were
    // taken for cached pictures.
    for (const std::string& f : foreign) SetString(kImagesKey, f, Format(now_ - 90 * 86400));
    SetNumber("Image Disk Limit", 0);
    ASSERT_TRUE(CleanUpCache(cache_, -1, false));
    EXPECT_FALSE(HasRecord(gone));
    EXPECT_TRUE(fs::exists(HostC("WINDOWS/WIN.INI")));
    EXPECT_TRUE(fs::exists(HostC("keep.bmp")));
    EXPECT_TRUE(Exists("AdBanner.adl"));
    for (const std::string& f : foreign) EXPECT_FALSE(HasRecord(f)) << f;
}

TEST(CacheTime, Parse) {
    // The expected numbers are UTC seconds, so the test sets its own zone and does not depend on
    // the one the fixture chose.
    setenv("TZ", "UTC0", 1);
    tzset();
    struct Case {
        const char* text;
        std::int64_t t;
    };
    // The first two differ by 50,400 seconds, the 14 hours that a date without a time lacks: it
    // counts as midnight. A value of -1 is only a mark for any negative result.
    const Case cases[] = {
        {"12/18/2026 14:00:00", 1797602400},
        {"12/18/2026", 1797552000},
        {"", 0},       // 1 January 1970
        {"1/1/70", -1}, // the year as written: 70 AD is before any time here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t t = ParseCacheTime(c.text);
        if (c.t == -1)
            EXPECT_LT(t, 0);
        else
            EXPECT_EQ(t, c.t);
    }
}

}  // namespace
