// BMP files: the DIB read as it is stored (with or without the 14-byte file
// header, the 12-byte OS/2 header widened, headers of later versions cut to
// 40 bytes) and written with a file header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_file_impl.h"

class CBmpImageImpl : public CImageFileImpl {
public:
    using CImageFileImpl::CImageFileImpl;
    BOOL Load(const std::string& fileName) override;
    BOOL Save(const std::string& fileName) override;
    // The body from a DIB already read.
    BOOL LoadDib(std::vector<BYTE> dib, std::size_t pixelOffset);
};

namespace velt::image {

// Bytes to read a DIB from: a file, or memory.
class DibSource {
public:
    virtual ~DibSource() = default;
    // The bytes read, fewer at the end.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual bool Seek(std::int64_t position) = 0;
    virtual std::int64_t Tell() = 0;
    virtual std::int64_t Size() = 0;
};

// A DIB as the image classes keep it: a 40-byte header (colours used set
// for up to 8 bits per pixel, the size of the rows in the image size), the
// three masks of a bit-field DIB, the colour table, the rows. Every size in
// the headers is checked against what the source holds before anything is
// allocated: a DIB whose rows are not all there, or that is of a kind not
// drawn here (compressed rows, odd depths), is refused. Empty on failure.
struct DibRead {
    std::vector<BYTE> dib;
    std::size_t pixelOffset = 0;
};
DibRead ReadDib(DibSource& source);
DibRead ReadDibFile(const std::string& winPath);
DibRead ReadDibMemory(const BYTE* data, std::size_t size);

}  // namespace velt::image
