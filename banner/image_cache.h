// The banner's picture cache: a flat directory below the Windows
// directory, use records in the registry, and a daily clean-up that keeps
// the pictures shown most recently within the day and disk limits.
#pragma once

#include <cstdint>
#include <string>

// Windows directory + "\kwocache\".
std::string BannerCacheDirectory();

// Records now as the last use of the cached picture path. Errors are ignored.
void RecordImageUse(const std::string& path);

// At most once per calendar day (always with force): deletes the cached
// pictures of cacheDirectory not shown for "Image Day Limit" days or beyond
// the disk limit (limit -1: "Image Disk Limit"), newest first, each judged
// on its own; drops records of missing files and writes "Last Clean Up".
// Only files inside cacheDirectory are ever deleted. Returns whether it ran.
bool CleanUpCache(const std::string& cacheDirectory, std::int64_t limit, bool force);

// Within a run: holds the cached pictures to "Image Disk Limit", newest
// use first, plus inUse (the picture about to be shown) whatever its size;
// the day limit and "Last Clean Up" are the daily clean-up's. Only files
// inside cacheDirectory are deleted. False when the records cannot be read.
bool HoldCacheToLimit(const std::string& cacheDirectory, const std::string& inUse);

// Local time from "%m/%d/%Y %H:%M:%S" as the records write it (missing
// numbers: 1, 1, 1970, 0, 0, 0; the year as written); -1 when not
// representable.
std::int64_t ParseCacheTime(const std::string& text);
