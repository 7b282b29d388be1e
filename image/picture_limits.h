// The largest picture the image classes decode from a file. A banner shows
// at most a few times its own area (484 x 67); a small file that declares
// a huge picture (a few KB of JPEG claiming 8000 x 8000) would otherwise
// make the decode allocate hundreds of MB and hold the window's thread.
// Checked on the headers alone, before anything is allocated for pixels.
#pragma once

#include <cstdint>

namespace velt::image {

constexpr std::int64_t kMaxPictureSide = 4096;
constexpr std::int64_t kMaxPicturePixels = 4 * 1024 * 1024;

// Whether a picture of width x height (either may be negative for
// top-down rows) is within the limits.
constexpr bool PictureSizeAllowed(std::int64_t width, std::int64_t height) {
    const std::int64_t w = width < 0 ? -width : width, h = height < 0 ? -height : height;
    return w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPicturePixels;
}

}  // namespace velt::image
