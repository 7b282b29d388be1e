// A real small JPEG whose frame header declares another size: a file of a
// few KB that claims a picture of any size.
#pragma once

#include <cstddef>
#include <vector>

namespace velt::test {

inline std::vector<unsigned char> JpegDeclaring(std::vector<unsigned char> jpeg, unsigned width, unsigned height) {
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF || (jpeg[i + 1] != 0xC0 && jpeg[i + 1] != 0xC2)) continue;
        // Marker, length (2), precision (1), then height and width, big-endian.
        jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
        jpeg[i + 6] = static_cast<unsigned char>(height);
        jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
        jpeg[i + 8] = static_cast<unsigned char>(width);
        break;
    }
    return jpeg;
}

}  // namespace velt::test
