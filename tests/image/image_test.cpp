// The image classes on real files: BMP variants checked pixel by pixel
// against what make_pictures.py packed, JPEG decodes against djpeg's
// palette and indices, bad files, the type table, new images, palettes,
// drawing and saving.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "image/bmp_image_impl.h"
#include "image/image.h"
#include "image/jpeg_image_impl.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/dialogs/message_box.h"
#include "tests/support/ui_test.h"
#include "tests/image/declared_jpeg.h"
#include "tests/support/temp_root.h"

namespace {

// The fixture takes out a test's message box responder before the base teardown, so that no test
// leaves its own behind for the next.
class ImageTest : public velt::test::UiTest {
protected:
    void TearDown() override {
        // An empty function clears the responder. The one set in NewImagesPixelsAndPalettes holds
        // a reference to a local vector, which is gone by the time this runs.
        velt::ui::SetMessageBoxResponder({});
        UiTest::TearDown();
    }
};

// Host paths serve the tests' own byte readers, while CImage is given the Windows form from
// Picture.
std::string HostPicture(const std::string& file) { return std::string(VELT_PICTURES) + "/" + file; }

// The fixtures through drive Z:, which maps the host's root.
std::string Picture(const std::string& file) {
    // The host path must be absolute: "/a/b.bmp" becomes "Z:/a/b.bmp" here and "Z:\a\b.bmp" after
    // the loop.
    std::string win = "Z:" + HostPicture(file);
    for (char& c : win)
        if (c == '/') c = '\\';
    return win;
}

// A file that cannot be opened gives an empty vector and no error, so callers check the size where
// they compare pixels.
std::vector<unsigned char> ReadBytes(const std::string& host) {
    std::ifstream f(host, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

// What a memory device context shows after the image is drawn on it in
// its own palette.
QImage Drawn(CImage& image, int width, int height) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap canvas;
    canvas.CreateCompatibleBitmap(&dc, width, height);
    // The old bitmap is kept because the canvas, declared after the context, is destroyed before
    // it and must be selected out by then.
    CBitmap* old = dc.SelectObject(&canvas);
    // True-colour pictures have no palette, so the context then keeps its own.
    CPalette* palette = image.GetPalette();
    if (palette) dc.SelectPalette(palette, TRUE);
    // The -1 pair stands in for the width and height. The canvas has the image's own size, and the
    // callers compare the result one pixel to one.
    EXPECT_TRUE(image.Draw(&dc, 0, 0, -1, -1, 0, 0));
    dc.SelectPalette(nullptr, TRUE);
    dc.SelectObject(old);
    // Returned by value, as the canvas goes away with this function.
    return *velt::ui::BitmapImage(canvas);
}

// What a fixture's header should yield. The name also leads to the ".bmp" to read and the ".rgb"
// with the expected pixels.
struct BmpCase {
    const char* name;
    int width;
    int height;  // as reported: negative for a top-down file
    DWORD bitsPerPixel;
    int paletteEntries;  // 0: no palette
};

TEST_F(ImageTest, BmpVariantsReadAsPacked) {
    const BmpCase cases[] = {
        {"mono", 19, 5, 1, 2},          {"four", 13, 6, 4, 16},         {"eight_used0", 21, 9, 8, 256},
        {"eight_used20", 10, 4, 8, 20}, {"core", 11, 7, 8, 256},        {"bare", 9, 3, 8, 12},
        {"v5_eight", 7, 5, 8, 16},      {"true24", 17, 11, 24, 0},      {"topdown", 6, -4, 24, 0},
        {"fields565", 15, 6, 16, 0},    {"fields32", 8, 5, 32, 0},      {"v4_true24", 5, 9, 24, 0},
    };
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(c.name);
        CImage image(Picture(std::string(c.name) + ".bmp"));
        ASSERT_EQ(image.GetType(), IMAGE_TYPE_BMP);
        // Size mismatches end the test here, since the loops below index the reference bytes and
        // the drawn picture by these numbers.
        ASSERT_EQ(image.GetWidth(), c.width);
        ASSERT_EQ(image.GetHeight(), c.height);
        EXPECT_EQ(image.GetBitsPerPixel(), c.bitsPerPixel);
        // Rows are padded to 32 bits. The mono file has 19 bits, so (19 + 31) / 32 = 1 unit or 4
        // bytes; true24 has 17 * 24 = 408 bits, which makes 13 units or 52 bytes.
        EXPECT_EQ(image.GetStride(), static_cast<DWORD>(((c.width * c.bitsPerPixel + 31) / 32) * 4));
        EXPECT_EQ(image.GetPalette() ? image.GetPalette()->GetEntryCount() : 0, c.paletteEntries);
        // A loaded file reports 3 with a palette and 0 without one. A 24-bit image made by Create
        // reports 2 instead, as NewImagesPixelsAndPalettes checks.
        EXPECT_EQ(image.GetFlags(), c.paletteEntries ? 3u : 0u);
        std::vector<unsigned char> rgb = ReadBytes(HostPicture(std::string(c.name) + ".rgb"));
        int rows = c.height < 0 ? -c.height : c.height;
        // The reference has three bytes per pixel and no row padding: 17 x 11 for true24 makes 561
        // bytes.
        ASSERT_EQ(rgb.size(), static_cast<size_t>(c.width * rows * 3));
        QImage shown = Drawn(image, c.width, rows);
        // Mismatches are counted and checked once per picture, so a bad decode gives one failure
        // line and not hundreds.
        int wrong = 0;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Reference rows run from the top, as the drawn picture's do. In the mono file,
                // pixel (2, 1) is at (1 * 19 + 2) * 3 = 63.
                const unsigned char* want = &rgb[(y * c.width + x) * 3];
                QRgb got = shown.pixel(x, y);
                wrong += qRed(got) != want[0] || qGreen(got) != want[1] || qBlue(got) != want[2];
                // Rows of the DIB count from the bottom.
                BYTE r, g, b;
                // Pixel reads know palettes and blue-green-red bytes, not bit fields.
                if (c.height > 0 && (c.bitsPerPixel <= 8 || c.bitsPerPixel == 24) &&
                    image.GetPixelRGB(x, rows - 1 - y, &r, &g, &b))
                    wrong += r != want[0] || g != want[1] || b != want[2];
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ImageTest, BadFilesGiveNoPicture) {
    for (const char* name : {"truncated.bmp", "huge.bmp", "short_header.bmp", "rle8.bmp", "missing.bmp",
                             "bad_header.jpg", "empty.jpg", "missing.jpg"}) {
        SCOPED_TRACE(name);
        CImage image(Picture(name));
        EXPECT_EQ(image.GetWidth(), 0);
        EXPECT_EQ(image.GetHeight(), 0);
        EXPECT_FALSE(image.IsValid());
        // Draw gets no device context at all: without a picture it has to report failure before it
        // would need one.
        EXPECT_FALSE(image.Draw(nullptr, 0, 0));
    }
    // The reader refuses before it allocates: the 60,000 x 60,000 claim and
    // a header that promises more colours than the file holds.
    std::vector<unsigned char> huge = ReadBytes(HostPicture("huge.bmp"));
    EXPECT_TRUE(velt::image::ReadDibMemory(huge.data(), huge.size()).dib.empty());
    std::vector<unsigned char> whole = ReadBytes(HostPicture("whole.bmp"));
    // The untouched file must parse first. Otherwise the refusal after the edit below would prove
    // nothing about the colour count.
    ASSERT_FALSE(velt::image::ReadDibMemory(whole.data(), whole.size()).dib.empty());
    // Width and height whose product of row bytes overflows 64 bits.
    std::vector<unsigned char> wide = huge;
    // Width is at 14 + 4 = 18 and height at 22, both little-endian, so the four bytes make
    // 0x7FFFFFFF for each.
    for (int i : {18, 22}) wide[i] = 0xFF, wide[i + 1] = 0xFF, wide[i + 2] = 0xFF, wide[i + 3] = 0x7F;
    // With 32 bits per pixel a row is about 8.6e9 bytes. Times 2^31 - 1 rows that is about 1.8e19,
    // above the largest signed 64-bit number, 9.2e18.
    wide[28] = 32;
    EXPECT_TRUE(velt::image::ReadDibMemory(wide.data(), wide.size()).dib.empty());
    whole[14 + 32] = 0xFF;  // colours used: 0xFF000000 + ...
    // This is the highest byte of the little-endian count. With 0xFF in the lowest, the header
    // claims at least 0x7F0000FF colours, over two thousand million.
    whole[14 + 35] = 0x7F;
    EXPECT_TRUE(velt::image::ReadDibMemory(whole.data(), whole.size()).dib.empty());
}

// A BMP file of an 8-bit picture of that size with all its rows.
std::vector<unsigned char> Bmp8(int width, int height) {
    // One byte per pixel, rounded up to a multiple of four: a width of 2049 gives rows of 2052
    // bytes, and a width of 1 gives 4.
    const std::size_t row = (static_cast<std::size_t>(width) + 3) / 4 * 4;
    // A negative height marks a top-down picture, so the number of rows is its absolute value.
    const std::size_t pixels = row * static_cast<std::size_t>(height < 0 ? -height : height);
    // File header, info header, 256 colours of four bytes, then the pixels. Zero filling also
    // leaves the compression field at "none" and colours used at 0, which means the full table for
    // 8 bits.
    std::vector<unsigned char> f(14 + 40 + 1024 + pixels, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    put32(2, static_cast<std::uint32_t>(f.size()));
    // The pixels start at byte 1078, right after the colour table.
    put32(10, 14 + 40 + 1024);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    // The cast keeps the sign in two's complement: -4097 is stored as 0xFFFFEFFF, which a reader
    // takes back as a signed height.
    put32(22, static_cast<std::uint32_t>(height));
    // One plane at offset 26 and 8 bits per pixel at 28. Both are 16-bit fields whose high bytes
    // stay zero.
    f[26] = 1, f[28] = 8;
    return f;
}

// The cases sit on both sides of two limits: 4096 for a side and 4,194,304 pixels for the area.
// 2048 x 2048 and 4096 x 1024 meet the area exactly and are shown, while 2048 x 2049 has 4,196,352
// and is refused. The BMPs hold all the rows they declare, so a refusal cannot come from missing
// data.
TEST_F(ImageTest, PicturesFarLargerThanABannerAreRefusedFromTheirHeaders) {
    const std::vector<unsigned char> jpeg = ReadBytes(HostPicture("baseline.jpg"));
    struct Case {
        const char* what;
        bool isJpeg;
        int width, height;
        bool shown;
    };
    const Case cases[] = {
        {"JPEG of 8000 x 8000 in 1.6 KB", true, 8000, 8000, false},
        {"JPEG wider than 4096", true, 4097, 16, false},
        {"JPEG of more than 4 Mpx", true, 2048, 2049, false},
        {"JPEG of 4 Mpx", true, 4096, 1024, true},
        {"BMP wider than 4096", false, 4097, 1, false},
        {"BMP higher than 4096, top-down", false, 1, -4097, false},
        {"BMP of more than 4 Mpx", false, 2049, 2048, false},
        {"BMP of 4 Mpx", false, 2048, 2048, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("declared.") + (c.isJpeg ? "jpg" : "bmp");
        // JpegDeclaring takes its bytes by value, so the source JPEG stays as it was for the next
        // case.
        const std::vector<unsigned char> bytes =
            c.isJpeg ? velt::test::JpegDeclaring(jpeg, static_cast<unsigned>(c.width), static_cast<unsigned>(c.height))
                     : Bmp8(c.width, c.height);
        velt::test::WriteHostFile(velt::test::HostC(name), std::string(bytes.begin(), bytes.end()));
        CImage image("C:\\" + name);
        // A refused file reports zero for both sides, not the size its header declares.
        EXPECT_EQ(image.GetWidth(), c.shown ? c.width : 0);
        EXPECT_EQ(image.GetHeight(), c.shown ? c.height : 0);
        EXPECT_EQ(image.IsValid(), c.shown);
    }
}

// djpeg's reference: palette and indices, rows from the top.
struct Reference {
    // The zeros matter when the file is missing: failed reads leave them, and the size check in
    // JpegDecodesAsDjpegDoes then stops the test before anything is indexed.
    int width = 0, height = 0;
    std::vector<QRgb> palette;
    std::vector<int> indices;
};

Reference ReadReference(const std::string& name) {
    Reference r;
    std::ifstream f(HostPicture(name + ".ref"));
    int entries = 0;
    // The file is text: width, height and number of colours, then one "red,green,blue" per colour,
    // then the indices.
    f >> r.width >> r.height >> entries;
    for (int i = 0; i < entries; ++i) {
        int red, green, blue;
        // Takes up the separators, which reading an int would stop at.
        char comma;
        f >> red >> comma >> green >> comma >> blue;
        r.palette.push_back(qRgb(red, green, blue));
    }
    r.indices.resize(static_cast<size_t>(r.width * r.height));
    for (int& v : r.indices) f >> v;
    return r;
}

TEST_F(ImageTest, JpegDecodesAsDjpegDoes) {
    struct Case {
        const char* name;
        int paletteEntries;  // -1: at most 128, as the library chose
    } cases[] = {{"baseline", -1}, {"progressive", -1}, {"grey", 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImage image(Picture(std::string(c.name) + ".jpg"));
        Reference ref = ReadReference(c.name);
        ASSERT_EQ(image.GetType(), IMAGE_TYPE_JPEG);
        ASSERT_EQ(image.GetWidth(), ref.width);
        ASSERT_EQ(image.GetHeight(), ref.height);
        EXPECT_EQ(image.GetBitsPerPixel(), 8u);
        EXPECT_EQ(image.GetFlags(), 3u);
        ASSERT_NE(image.GetPalette(), nullptr);
        int entries = image.GetPalette()->GetEntryCount();
        // The grey file must give exactly 256 colours. For the colour files the count has to lie
        // between 65 and 128, so a decoder that used half the allowance or less would fail too.
        if (c.paletteEntries < 0) {
            EXPECT_LE(entries, 128);
            EXPECT_GT(entries, 64);
        } else {
            EXPECT_EQ(entries, c.paletteEntries);
        }
        std::vector<PALETTEENTRY> palette(static_cast<size_t>(entries));
        image.GetPalette()->GetPaletteEntries(0, static_cast<UINT>(entries), palette.data());
        // Colours are compared by position, not as a set, because the index check below means
        // nothing unless both palettes have the same order.
        int wrongColours = 0;
        for (int i = 0; i < entries; ++i)
            wrongColours += qRgb(palette[i].peRed, palette[i].peGreen, palette[i].peBlue) != ref.palette[i];
        EXPECT_EQ(wrongColours, 0);
        int wrongIndices = 0;
        // The first row of the file is the DIB's top row, the last in memory.
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x)
                wrongIndices += image.GetPixelIndex(x, ref.height - 1 - y) != ref.indices[y * ref.width + x];
        EXPECT_EQ(wrongIndices, 0);
        // The image hands out its body's pixel memory, not a copy of it.
        EXPECT_EQ(image.GetBits(), image.GetBody()->GetBits());
    }
}

TEST_F(ImageTest, DamagedJpegShowsWhatDecodes) {
    CImage whole(Picture("baseline.jpg"));
    for (const char* name : {"truncated.jpg", "corrupt.jpg"}) {
        SCOPED_TRACE(name);
        CImage image(Picture(name));
        // Damage in the picture data must not cost the size: both files still report that of the
        // whole one.
        ASSERT_EQ(image.GetWidth(), whole.GetWidth());
        ASSERT_EQ(image.GetHeight(), whole.GetHeight());
        EXPECT_NE(image.GetPalette(), nullptr);
    }
    // The top rows of the cut file are those of the whole one in colour.
    CImage cut(Picture("truncated.jpg"));
    // Row h - 1 is the top row, the part of a cut file that was decoded before the data ran out.
    int h = cut.GetHeight();
    BYTE r1, g1, b1, r2, g2, b2;
    ASSERT_TRUE(cut.GetPixelRGB(5, h - 1, &r1, &g1, &b1));
    ASSERT_TRUE(whole.GetPixelRGB(5, h - 1, &r2, &g2, &b2));
    // The tolerance is wide because the two files are reduced to palettes of their own, so the
    // same spot may land on somewhat different colours.
    EXPECT_NEAR(r1, r2, 40);
    EXPECT_NEAR(g1, g2, 40);
}

// A CMYK file made here through libjpeg, as cjpeg makes none.
void WriteCmykJpeg(const std::string& host, int w, int h) {
    FILE* f = std::fopen(host.c_str(), "wb");
    // A fatal assertion needs a void function and leaves just this one. The caller goes on, and
    // its own width check then stops the test.
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on an error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so this must follow it. For CMYK input they keep four
    // components in the file.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(w) * 4);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < w; ++x) {
            // For the 30 x 20 picture made here the samples stay in a byte: 29 * 8 = 232, 19 * 10
            // = 190 and 255 - 29 * 4 = 139. From 32 columns or 26 rows on they would wrap.
            row[4 * x] = static_cast<JSAMPLE>(x * 8);
            row[4 * x + 1] = static_cast<JSAMPLE>(c.next_scanline * 10);
            row[4 * x + 2] = 40;
            row[4 * x + 3] = static_cast<JSAMPLE>(255 - x * 4);
        }
        JSAMPROW p = row.data();
        // Takes an array of row pointers, here of one row, and moves next_scanline on, which is
        // what ends the loop.
        jpeg_write_scanlines(&c, &p, 1);
    }
    // Writes out what is still buffered, so it must come before the file is closed.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

TEST_F(ImageTest, CmykJpegQuantizedInOnePass) {
    std::string host = velt::test::HostC("cmyk.jpg");
    WriteCmykJpeg(host, 30, 20);
    CImage image("C:\\cmyk.jpg");
    ASSERT_EQ(image.GetWidth(), 30);
    ASSERT_EQ(image.GetHeight(), 20);
    EXPECT_EQ(image.GetBitsPerPixel(), 8u);
    ASSERT_NE(image.GetPalette(), nullptr);
    EXPECT_LE(image.GetPalette()->GetEntryCount(), 128);
    int maxIndex = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) maxIndex = std::max(maxIndex, image.GetPixelIndex(x, y));
    // The largest index must have a palette entry, so the comparison is strict: with 128 colours,
    // 127 is the last allowed. Row order does not matter for a maximum.
    EXPECT_LT(maxIndex, image.GetPalette()->GetEntryCount());
}

TEST_F(ImageTest, TypeFromTheExtension) {
    // The last extension decides, in either case: "ad.bmp.txt" is unknown and "a.tar.Png" is 4. A
    // dot in a directory name does not count, and "jpeg" spelled out is not recognised.
    struct {
        const char* name;
        int type;
    } cases[] = {{"ad.jpg", 1},      {"AD.JpG", 1},  {"ad.jpeg", -1}, {"ad.bmp", 0},       {"AD.BMP", 0},
                 {"ad.gif", 2},      {"ad.png", 4},  {"ad.xpm", 3},   {"ad.", -1},         {"ad", -1},
                 {"C:\\x.y\\ad", -1}, {"ad.bmp.txt", -1}, {"", -1},   {"a.tar.Png", 4}};
    for (const auto& c : cases) EXPECT_EQ(CImage::TypeFromExtension(c.name), c.type) << c.name;

    // GIF, XPM and PNG have no body: nothing to show.
    for (int type : {2, 3, 4, 7}) {
        CImage image(Picture("true24.bmp"), type);
        EXPECT_EQ(image.GetBody(), nullptr);
        EXPECT_EQ(image.GetWidth(), 0);
        EXPECT_EQ(image.GetPalette(), nullptr);
        EXPECT_FALSE(image.Draw(nullptr, 0, 0));
    }
    // An explicit type wins over the name.
    CImage bmp(Picture("true24.bmp"), IMAGE_TYPE_BMP);
    EXPECT_EQ(bmp.GetWidth(), 17);
    CImage asJpeg(Picture("true24.bmp"), IMAGE_TYPE_JPEG);
    EXPECT_EQ(asJpeg.GetWidth(), 0);
    // The type alone decides that there is a body. It stays even though reading a BMP as JPEG
    // failed, which also makes the cast below valid.
    EXPECT_NE(asJpeg.GetBody(), nullptr);
    EXPECT_EQ(static_cast<CJpegImageImpl*>(asJpeg.GetBody())->GetQuality(), 30);
}

TEST_F(ImageTest, NewImagesPixelsAndPalettes) {
    CImage image;
    ASSERT_TRUE(image.Create(5, 3, 8, -1));
    EXPECT_NE(image.GetBody(), nullptr);
    EXPECT_EQ(image.GetFlags(), 0u);
    // Five one-byte pixels are padded to 8, and three such rows give the 24 bytes of biSizeImage.
    EXPECT_EQ(image.GetStride(), 8u);
    // This pointer into the image's own memory is used again after SetPaletteFromTriples, so the
    // test relies on that call changing the colour table in place.
    const BITMAPINFOHEADER* h = image.GetBody()->Header();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biClrUsed, 256u);
    EXPECT_EQ(h->biSizeImage, 24u);
    // The 16 standard colours, over and over.
    auto entry = [&](int i) {
        // Colours follow the 40-byte header, four bytes each in the order blue, green, red, so the
        // red part is e[2].
        const BYTE* e = reinterpret_cast<const BYTE*>(h) + 40 + 4 * i;
        return RGB(e[2], e[1], e[0]);
    };
    EXPECT_EQ(entry(1), RGB(128, 0, 0));
    EXPECT_EQ(entry(7), RGB(192, 192, 192));
    EXPECT_EQ(entry(15), RGB(255, 255, 255));
    // The pattern repeats every 16 entries: 16 falls on colour 0 and 255 on colour 15.
    EXPECT_EQ(entry(16), RGB(0, 0, 0));
    EXPECT_EQ(entry(255), RGB(255, 255, 255));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
    // (4, 2) is the last pixel of a 5 x 3 image. One step outside, the setter returns false and
    // the getter -1, which no stored index can be.
    EXPECT_TRUE(image.SetPixelIndex(4, 2, 9));
    EXPECT_EQ(image.GetPixelIndex(4, 2), 9);
    EXPECT_FALSE(image.SetPixelIndex(5, 0, 1));
    EXPECT_EQ(image.GetPixelIndex(-1, 0), -1);
    EXPECT_FALSE(image.InBounds(0, 3));

    // A palette from triples, then another: the message, then the new one.
    std::vector<std::string> shown;
    // Records the text and answers OK at once, so no box waits for a user.
    velt::ui::SetMessageBoxResponder([&](const velt::ui::MessageBoxCall& call) {
        shown.push_back(call.text);
        return IDOK;
    });
    const BYTE first[] = {10, 20, 30, 200, 100, 50};
    ASSERT_TRUE(image.SetPaletteFromTriples(2, first));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(image.GetFlags(), 3u);
    // Two triples were given, yet the palette has one entry for each value an 8-bit pixel can
    // take.
    EXPECT_EQ(image.GetPalette()->GetEntryCount(), 256);
    WORD index;
    // Entries are now 16-bit palette indices, two bytes apart instead of four, and entry 9 holds
    // 9. Copying the bytes avoids reading them through a pointer of another type.
    std::memcpy(&index, reinterpret_cast<const BYTE*>(h) + 40 + 2 * 9, 2);
    EXPECT_EQ(index, 9);  // the colour table holds indices now
    const BYTE second[] = {1, 2, 3, 250, 251, 252};
    ASSERT_TRUE(image.SetPaletteFromTriples(2, second));
    // One message and still a successful return: an existing palette is reported, then replaced.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "CImageImpl::imagePalette already exists!");
    BYTE r, g, b;
    // Entry 1 is (250, 251, 252), a squared distance of 100 + 1 + 9 = 110 away. The read below
    // gives that entry's colour, not the one asked for.
    ASSERT_TRUE(image.SetPixelRGB(0, 0, 240, 250, 255));  // nearest: entry 1
    EXPECT_EQ(image.GetPixelIndex(0, 0), 1);
    ASSERT_TRUE(image.GetPixelRGB(0, 0, &r, &g, &b));
    EXPECT_EQ(RGB(r, g, b), RGB(250, 251, 252));

    // True colour: no palette, the bytes themselves.
    CImage deep;
    ASSERT_TRUE(deep.Create(3, 2, 24, -1));
    EXPECT_EQ(deep.GetFlags(), 2u);
    EXPECT_EQ(deep.GetPixelIndex(0, 0), -1);
    ASSERT_TRUE(deep.SetPixelRGB(2, 1, 7, 8, 9));
    ASSERT_TRUE(deep.GetPixelRGB(2, 1, &r, &g, &b));
    EXPECT_EQ(RGB(r, g, b), RGB(7, 8, 9));
    // Rows of three pixels take 9 bytes, padded to 12. Pixel 2 starts at byte 6 of its row, so
    // this is byte 12 + 6 = 18.
    EXPECT_EQ(deep.GetBits()[1 * deep.GetStride() + 6], 9);  // blue first

    // A palette object handed over.
    auto palette = std::make_unique<CPalette>();
    // One entry fits the array of one that LOGPALETTE itself declares, so no larger block is
    // needed.
    LOGPALETTE lp{0x300, 1, {{9, 9, 9, 0}}};
    ASSERT_TRUE(palette->CreatePalette(&lp));
    // Taken before the move, which leaves the unique_ptr empty. The same address afterwards shows
    // that the image took the object over and did not copy it.
    CPalette* raw = palette.get();
    ASSERT_TRUE(deep.AttachPalette(std::move(palette)));
    EXPECT_EQ(deep.GetPalette(), raw);
    EXPECT_EQ(deep.GetFlags(), 3u);
}

TEST_F(ImageTest, SavedFilesReadBack) {
    CImage source(Picture("eight_used20.bmp"));
    ASSERT_EQ(source.GetWidth(), 10);
    ASSERT_TRUE(source.GetBody()->Save("C:\\copy.bmp"));
    CImage copy("C:\\copy.bmp");
    ASSERT_EQ(copy.GetWidth(), 10);
    ASSERT_EQ(copy.GetHeight(), 4);
    // The saved colour table is RGB again.
    std::vector<unsigned char> bytes = ReadBytes(velt::test::HostC("copy.bmp"));
    // 54 bytes of headers and 20 colours of four bytes must be there before the single bytes are
    // read.
    ASSERT_GT(bytes.size(), 54u + 80u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // The table starts at 14 + 40 = 54. Had the in-memory palette indices been saved as they are,
    // it would start with 0, 0, 1, 0.
    EXPECT_EQ(bytes[54], 255);  // colour 0: blue, green, red
    EXPECT_EQ(bytes[55], 17);
    EXPECT_EQ(bytes[56], 0);
    std::vector<unsigned char> rgb = ReadBytes(HostPicture("eight_used20.rgb"));
    int wrong = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) {
            BYTE r, g, b;
            // The reference counts rows from the top and the image from the bottom, so row 0 there
            // is row 3 here.
            copy.GetPixelRGB(x, 3 - y, &r, &g, &b);
            const unsigned char* want = &rgb[(y * 10 + x) * 3];
            wrong += r != want[0] || g != want[1] || b != want[2];
        }
    EXPECT_EQ(wrong, 0);

    // JPEG: RGB at quality 30, read back at the same size.
    CImage picture(Picture("true24.bmp"));
    // Built directly rather than through CImage, so that the quality can be given.
    CJpegImageImpl jpeg("", 30);
    ASSERT_TRUE(jpeg.Create(picture.GetWidth(), picture.GetHeight(), 24, -1));
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x) {
            BYTE r, g, b;
            picture.GetPixelRGB(x, y, &r, &g, &b);
            // Source and target both count rows from the bottom, so y is used unchanged.
            jpeg.SetPixelRGB(x, y, r, g, b);
        }
    ASSERT_TRUE(jpeg.Save("C:\\copy.jpg"));
    CImage back("C:\\copy.jpg");
    // JPEG loses detail and the reader reduces to a palette, so the size is compared and the
    // pixels are not.
    EXPECT_EQ(back.GetWidth(), 17);
    EXPECT_EQ(back.GetHeight(), 11);
    EXPECT_FALSE(CImage().GetBody());
}

TEST_F(ImageTest, StretchDrawLeavesTheTransparentIndexOut) {
    CImage image;
    ASSERT_TRUE(image.Create(2, 2, 8, -1));
    // Entry 0 is white, 1 black and 2 red.
    const BYTE colours[] = {255, 255, 255, 0, 0, 0, 200, 0, 0};
    ASSERT_TRUE(image.SetPaletteFromTriples(3, colours));
    image.SetPixelIndex(0, 0, 2);  // bottom left: red
    image.SetPixelIndex(1, 0, 1);  // bottom right: black
    image.SetPixelIndex(0, 1, 0);  // top left: white, transparent below
    image.SetPixelIndex(1, 1, 2);
    image.GetBody()->SetTransparentIndex(0);

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap canvas;
    // Twice the image's size, so that each image pixel covers a block of 2 x 2.
    canvas.CreateCompatibleBitmap(&dc, 4, 4);
    dc.SelectObject(&canvas);
    // This green is none of the three colours given, so a pixel left undrawn can be told from a
    // drawn one.
    dc.FillSolidRect(0, 0, 4, 4, RGB(0, 90, 0));
    dc.SelectPalette(image.GetPalette(), TRUE);
    ASSERT_TRUE(image.StretchDraw(&dc, 0, 0, 4, 4, 0, 0, 2, 2));
    QImage* shown = velt::ui::BitmapImage(canvas);
    EXPECT_EQ(shown->pixel(0, 0), qRgb(0, 90, 0));  // transparent: the green shows
    EXPECT_EQ(shown->pixel(1, 1), qRgb(0, 90, 0));
    EXPECT_EQ(shown->pixel(3, 0), qRgb(200, 0, 0));
    // Row 0 of the image is the bottom one, so its red pixel (0, 0) shows at the lower left.
    EXPECT_EQ(shown->pixel(0, 3), qRgb(200, 0, 0));
    EXPECT_EQ(shown->pixel(3, 3), qRgb(0, 0, 0));
    // Every pixel got its index back.
    EXPECT_EQ(image.GetPixelIndex(0, 1), 0);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 1);
    // The call returns the mode set before it. BLACKONWHITE is a context's default, so getting it
    // here shows that StretchDraw left no mode of its own behind.
    EXPECT_EQ(dc.SetStretchBltMode(COLORONCOLOR), BLACKONWHITE);  // restored
    dc.SelectPalette(nullptr, TRUE);
    // The cast picks the bitmap overload. The canvas is destroyed before the context and must be
    // out of it by then.
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
}

}  // namespace
