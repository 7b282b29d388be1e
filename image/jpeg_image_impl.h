// JPEG files through libjpeg: colour pictures quantized by the library to
// at most 128 colours (two passes, Floyd-Steinberg), greyscale ones with a
// 256-step grey ramp; either way an 8-bit palette image. Saved as RGB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/image_file_impl.h"

class CJpegImageImpl : public CImageFileImpl {
public:
    CJpegImageImpl(std::string fileName, int quality) : CImageFileImpl(std::move(fileName)), quality_(quality) {}
    BOOL Load(const std::string& fileName) override;
    BOOL Save(const std::string& fileName) override;
    // Decodes from an open stream; pictures beyond the picture limits, or
    // of more pixels than maxPixels, are refused before anything is
    // allocated for them.
    BOOL LoadStream(std::FILE* file, std::uint64_t maxPixels);
    int GetQuality() const { return quality_; }

private:
    int quality_;
};
