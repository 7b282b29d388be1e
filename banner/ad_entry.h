// One ad of the ad list, as the banner keeps it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"

// Sample positions of BackgroundColor: a pixel offset, or one of these
// corner codes in both fields.
constexpr int kSampleNone = -1;
constexpr int kSampleUpperLeft = -2;
constexpr int kSampleUpperRight = -3;
constexpr int kSampleLowerLeft = -4;
constexpr int kSampleLowerRight = -5;

struct AdEntry {
    std::string File;  // bare file name in the cache directory; "" when refused
    std::string SrcPath;  // "" or ending in "/"
    std::string URL;
    std::string PopupText;
    bool AppendInfo = false;
    std::int64_t Stamp = 0;  // local publication time, seconds since 1970; -1 earlier than any file
    bool Fetched = false;    // the fetch decision is made (user-interface thread only)
    std::int32_t VisibleTime = 0;  // milliseconds
    COLORREF BackgroundColour = CLR_NONE;  // CLR_NONE: none
    std::int32_t SampleX = kSampleNone;
    std::int32_t SampleY = kSampleNone;
    std::int32_t SampleBlock = 1;
    std::int32_t Size = 0;  // exact bytes of the picture file
};
