/*
 * Turns BMP data from a file or from memory into one normalised DIB block, and writes such a block
 * back as a BMP file. Both sources go through ReadDib, which walks the headers in order, checks
 * the sizes against the source, and only then allocates and copies. Load passes the block and the
 * offset of its rows to LoadDib, which adopts it and makes the palette from its colour table. Save
 * goes the other way, with the colours put back from the palette.
 */
#include "image/bmp_image_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "image/image_file.h"
#include "image/picture_limits.h"

namespace velt::image {

namespace {

constexpr std::size_t kHeader = sizeof(BITMAPINFOHEADER);
// Later header versions (108, 124 bytes) and a margin; nothing larger exists.
constexpr DWORD kLargestHeader = 256;

// Borrows the stream without closing it; the owner must keep it open while this source is in use.
class FileSource : public DibSource {
public:
    explicit FileSource(std::FILE* f) : f_(f) {}
    std::size_t Read(void* buffer, std::size_t count) override { return std::fread(buffer, 1, count, f_); }
    bool Seek(std::int64_t position) override { return position >= 0 && fseeko(f_, position, SEEK_SET) == 0; }
    std::int64_t Tell() override { return ftello(f_); }
    // Measures by going to the end and then back to where it was, so a read can continue
    // undisturbed.
    std::int64_t Size() override {
        std::int64_t here = Tell();
        if (fseeko(f_, 0, SEEK_END) != 0) return -1;
        std::int64_t size = Tell();
        fseeko(f_, here, SEEK_SET);
        return size;
    }

private:
    std::FILE* f_;
};

// Keeps a pointer to the bytes, not a copy, so they must outlive the source.
class MemorySource : public DibSource {
public:
    MemorySource(const BYTE* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t Read(void* buffer, std::size_t count) override {
        // The inner minimum keeps the subtraction from wrapping when Seek went past the end: size
        // 100 and position 120 leave 0 bytes. At position 90, a request for 40 gives 10.
        std::size_t n = std::min(count, size_ - std::min(pos_, size_));
        if (n) std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return n;
    }
    bool Seek(std::int64_t position) override {
        if (position < 0) return false;
        pos_ = static_cast<std::size_t>(position);
        return true;
    }
    std::int64_t Tell() override { return static_cast<std::int64_t>(pos_); }
    std::int64_t Size() override { return static_cast<std::int64_t>(size_); }

private:
    const BYTE* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Copies the bytes out, so p needs no particular alignment.
template <class T>
T Field(const BYTE* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool ReadAll(DibSource& s, void* buffer, std::size_t count) { return s.Read(buffer, count) == count; }

}  // namespace

DibRead ReadDib(DibSource& s) {
    DibRead none;
    std::int64_t fileSize = s.Size();
    std::int64_t start = s.Tell();
    if (fileSize < 0 || start < 0) return none;
    BITMAPFILEHEADER fh{};
    if (!ReadAll(s, &fh, sizeof fh)) return none;
    // These are the letters "BM" read as a little-endian word. Without them the bytes just read
    // already belong to the DIB, so reading starts over at the same place.
    bool hasFileHeader = fh.bfType == 0x4D42;
    if (!hasFileHeader && !s.Seek(start)) return none;

    // The header's size first: the OS/2 header is shorter than the 40 bytes.
    BYTE raw[kLargestHeader]{};
    if (!ReadAll(s, raw, 4)) return none;
    DWORD headerSize = Field<DWORD>(raw);
    BITMAPINFOHEADER h{};
    bool core = headerSize == sizeof(BITMAPCOREHEADER);
    // The 12-byte header has 16-bit fields, which are widened here. Its compression stays 0
    // (BI_RGB) from the initialisation of h.
    if (core) {
        if (!ReadAll(s, raw + 4, sizeof(BITMAPCOREHEADER) - 4)) return none;
        h.biWidth = Field<WORD>(raw + 4);
        h.biHeight = Field<WORD>(raw + 6);
        h.biPlanes = Field<WORD>(raw + 8);
        h.biBitCount = Field<WORD>(raw + 10);
    } else {
        // The size comes from the data, so it is limited before it is used as a read length into
        // raw.
        if (headerSize < kHeader || headerSize > kLargestHeader || !ReadAll(s, raw + 4, headerSize - 4)) return none;
        std::memcpy(&h, raw, kHeader);
    }
    h.biSize = kHeader;

    const WORD bpp = h.biBitCount;
    const bool fields = h.biCompression == BI_BITFIELDS;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return none;
    if (h.biCompression != BI_RGB && !(fields && (bpp == 16 || bpp == 32))) return none;
    // A negative height means rows stored top-down; INT32_MIN is refused because it has no
    // positive counterpart in 32 bits.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return none;
    std::int64_t rows = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
    if (!PictureSizeAllowed(h.biWidth, rows)) return none;
    std::int64_t row = RowBytes(h.biWidth, bpp);
    // Far beyond any file, and the product cannot overflow.
    if (row <= 0 || rows > (std::int64_t{1} << 40) / row) return none;
    std::int64_t pixelBytes = row * rows;

    // Colour table: 3-byte entries after the OS/2 header, 4-byte ones after
    // the others. Deeper DIBs may carry one too; it is skipped.
    std::int64_t declared = h.biClrUsed ? h.biClrUsed : (bpp <= 8 ? (1 << bpp) : 0);
    // An 8-bit picture that declares 300 colours keeps 256, but all 300 are counted and read
    // below.
    DWORD kept = bpp <= 8 ? static_cast<DWORD>(std::min<std::int64_t>(declared, 1 << bpp)) : 0;
    std::int64_t entryBytes = core ? 3 : 4;
    // Only a 40-byte header is followed by separate masks; in larger ones they lie at offset 40,
    // inside the part already read.
    std::int64_t masksInFile = fields && headerSize == kHeader ? 12 : 0;
    std::int64_t here = s.Tell();
    std::int64_t tableEnd = here + masksInFile + declared * entryBytes;
    // bfOffBits counts from the start of the file header; without that header the rows follow the
    // table directly.
    std::int64_t pixelStart = hasFileHeader ? start + fh.bfOffBits : tableEnd;
    // The tests run left to right: once pixelStart is known to be within the source, the last
    // subtraction cannot go negative.
    if (here < 0 || tableEnd > fileSize || pixelStart < 0 || pixelStart > fileSize || pixelBytes > fileSize - pixelStart)
        return none;

    DibRead out;
    std::size_t masksKept = fields ? 12 : 0;
    // With 8 bits per pixel and 256 colours the rows start at 40 + 1024 = 1064; with bit fields
    // and no table, at 52.
    out.pixelOffset = kHeader + masksKept + 4u * kept;
    out.dib.assign(out.pixelOffset + static_cast<std::size_t>(pixelBytes), 0);
    BYTE* dib = out.dib.data();
    if (fields) {
        if (masksInFile) {
            if (!ReadAll(s, dib + kHeader, 12)) return none;
        } else {
            // Later header versions hold the masks themselves.
            std::memcpy(dib + kHeader, raw + kHeader, 12);
        }
    }
    std::vector<BYTE> table(static_cast<std::size_t>(declared * entryBytes));
    if (!table.empty() && !ReadAll(s, table.data(), table.size())) return none;
    for (DWORD i = 0; i < kept; ++i) {
        BYTE* e = dib + kHeader + masksKept + 4 * i;
        // Copies blue, green and red; the fourth byte stays 0 from the assign. Entry 5 of an OS/2
        // table moves from offset 15 to 20.
        std::memcpy(e, table.data() + i * entryBytes, 3);
    }
    // The seek is needed because a file may leave a gap between its table and its rows.
    if (!s.Seek(pixelStart) || !ReadAll(s, out.pixelOffset + dib, static_cast<std::size_t>(pixelBytes))) return none;
    // An implied count becomes explicit here, since PaletteFromDib takes 0 to mean no colours.
    h.biClrUsed = kept;
    h.biClrImportant = 0;
    h.biSizeImage = static_cast<DWORD>(pixelBytes);
    std::memcpy(dib, &h, kHeader);
    return out;
}

DibRead ReadDibFile(const std::string& winPath) {
    Stream f = OpenStream(winPath, "rb");
    if (!f) return {};
    FileSource source(f.get());
    return ReadDib(source);
}

DibRead ReadDibMemory(const BYTE* data, std::size_t size) {
    MemorySource source(data, size);
    return ReadDib(source);
}

}  // namespace velt::image

// A non-empty name is kept even if reading fails; the picture already held is then left alone.
BOOL CBmpImageImpl::Load(const std::string& fileName) {
    velt::image::DibRead read = velt::image::ReadDibFile(NameFor(fileName));
    if (read.dib.empty()) return FALSE;
    return LoadDib(std::move(read.dib), read.pixelOffset);
}

// AdoptDib reads the header unchecked, so the size is tested first. The caller must supply all the
// rows the header describes.
BOOL CBmpImageImpl::LoadDib(std::vector<BYTE> dib, std::size_t pixelOffset) {
    if (dib.size() < sizeof(BITMAPINFOHEADER) || pixelOffset > dib.size()) return FALSE;
    AdoptDib(std::move(dib), pixelOffset);
    // The palette has to be made first: AttachPalette overwrites the table's colours with indices.
    if (auto palette = velt::image::PaletteFromDib(Dib(), 0)) AttachPalette(std::move(palette));
    return TRUE;
}

BOOL CBmpImageImpl::Save(const std::string& fileName) {
    if (!HasDib() || !GetBits()) return FALSE;
    std::vector<BYTE> dib = DibWithRgbColours();
    // The copy has the same layout as the held DIB, so the offset of the rows applies to both.
    std::size_t offset = static_cast<std::size_t>(GetBits() - Dib().data());
    int rows = GetHeight() < 0 ? -GetHeight() : GetHeight();
    // Leaves out spare bytes after the rows, such as those from AllocateDib, which reserves 256
    // colour entries at every depth.
    std::size_t size = offset + static_cast<std::size_t>(GetStride()) * static_cast<std::size_t>(rows);
    if (size > dib.size()) return FALSE;
    BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + size), 0, 0, static_cast<DWORD>(sizeof fh + offset)};
    velt::image::Stream f = velt::image::OpenStream(NameFor(fileName), "wb");
    if (!f) return FALSE;
    bool ok = std::fwrite(&fh, sizeof fh, 1, f.get()) == 1 && std::fwrite(dib.data(), 1, size, f.get()) == size;
    // Releasing the stream prevents a second close. The result of fclose counts too, because
    // buffered bytes may fail to be written only then.
    return std::fclose(f.release()) == 0 && ok;
}
