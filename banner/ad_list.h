// The ad list "AdBanner.adl": fetched with its redirections through
// [NewSourcePath] AdBanner, then parsed from the cache into the ad table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "banner/ad_entry.h"

using AdTable = std::vector<AdEntry>;

// Fetches url into the cache directory under fileName; true on success.
using AdListFetch = std::function<bool(const std::string& url, const std::string& fileName)>;
// Asked now and then during long parses; true ends the parse early.
using AdListStop = std::function<bool()>;

// A list that names itself (or a ring of lists) would be fetched for ever:
// after this many redirections the file last fetched is parsed.
constexpr int kMaxAdListRedirections = 8;
// An ad's VisibleTime outside these milliseconds (1 s to 10 min) takes the
// value of an absent key, 0: the next ad comes at the next tick.
constexpr std::int32_t kMinAdVisibleTime = 1000;
constexpr std::int32_t kMaxAdVisibleTime = 10 * 60 * 1000;
// Larger pictures are not fetched.
constexpr std::int32_t kMaxAdPictureSize = 4 * 1024 * 1024;

// Fetches the list from source (listUrl when source is empty), follows
// redirections (source keeps the last one) and parses the local file
// cacheDirectory + fileName, whether or not the fetches succeeded.
AdTable LoadAdList(const AdListFetch& fetch, const std::string& listUrl, std::string& source,
                   const std::string& cacheDirectory, const std::string& fileName, const AdListStop& stop = {});

// The [AdList] section of a local list file. Entries run from 00 up to the
// first empty or absent File; a refused File or Size leaves the entry
// without a picture (File "").
AdTable ParseAdList(const std::string& listPath, const AdListStop& stop = {});

// Local time from "month/day/year" and "hour:minute": years below 1900 get
// 1900, then years below 1995 another 100; out-of-range fields carry over;
// -1 when the time does not fit a 32-bit time.
std::int64_t MakeStamp(const std::string& date, const std::string& time);

// Seconds since 1970 of a local calendar time, daylight saving from the
// date, out-of-range fields carried over; -1 when not representable.
std::int64_t LocalCalendarSeconds(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                  std::int64_t minute, std::int64_t second);

// "r,g,b" (missing green or blue 255) or "(UL)", "(UR)", "(LL)", "(LR)",
// "(x,y)", each optionally followed by ",block".
void ReadBackgroundColor(const std::string& value, AdEntry& entry);

// A bare file name that stays inside its directory: no separator, drive,
// "." or "..", wildcard, control character or device name.
bool IsSafeCacheFileName(const std::string& name);

// Decimal numbers separated by one character each, as the ad list and the
// cache's time stamps write them.
class NumberReader {
public:
    explicit NumberReader(const std::string& text) : text_(text) {}
    // The next number; fallback once the text has ended right after a
    // number, or when it is empty. Text without digits (also an empty rest
    // after a separator) reads as 0.
    std::int32_t Next(std::int32_t fallback);

private:
    const std::string& text_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};
