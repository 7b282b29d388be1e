#include "image/jpeg_image_impl.h"

#include <csetjmp>
#include <cstring>
#include <vector>

// libjpeg's header wants FILE and size_t declared first.
#include <jpeglib.h>

#include "image/image_file.h"
#include "image/picture_limits.h"

namespace {

// The standard error manager, and where its error exit returns to.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf back;
};

// Formats the message (nobody reads it) and abandons the decode.
void ErrorExit(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX > 200 ? JMSG_LENGTH_MAX : 200];
    cinfo->err->format_message(cinfo, message);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->back, 1);
}

// The body's side of a decode, called between the library's steps so that
// the library's non-local return never crosses a C++ frame.
struct DecodeSink {
    CJpegImageImpl* body;
    bool (*create)(CJpegImageImpl*, int width, int height, int bitsPerPixel);
    bool (*palette)(CJpegImageImpl*, int count, const BYTE* r, const BYTE* g, const BYTE* b);
};

// Owns nothing with a destructor: the error exit lands here.
bool Decode(std::FILE* file, const DecodeSink& sink, std::uint64_t maxPixels) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Refused on the header alone: nothing is allocated for the rows yet.
    if (!velt::image::PictureSizeAllowed(cinfo.image_width, cinfo.image_height) ||
        static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height > maxPixels) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (cinfo.jpeg_color_space != JCS_GRAYSCALE) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = 128;
    }
    jpeg_start_decompress(&cinfo);
    int components = cinfo.output_components;
    if (components != 1 ||
        !sink.create(sink.body, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), 8)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    bool paletted;
    if (cinfo.quantize_colors) {
        // A four-component file is quantized in one pass; its first three
        // colour-map rows stand for red, green and blue.
        JSAMPARRAY map = cinfo.colormap;
        const BYTE* g = cinfo.out_color_components > 1 ? map[1] : nullptr;
        const BYTE* b = cinfo.out_color_components > 2 ? map[2] : nullptr;
        paletted = sink.palette(sink.body, cinfo.actual_number_of_colors, map[0], g, b);
    } else {
        BYTE ramp[256];
        for (int i = 0; i < 256; ++i) ramp[i] = static_cast<BYTE>(i);
        paletted = sink.palette(sink.body, 256, ramp, ramp, ramp);
    }
    if (!paletted) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    JDIMENSION rowBytes = cinfo.output_width * static_cast<JDIMENSION>(components);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, rowBytes, 1);
    // The first row is the DIB's top row, the last in memory.
    DWORD stride = sink.body->GetStride();
    BYTE* dest = sink.body->GetBits() + static_cast<std::size_t>(cinfo.output_height - 1) * stride;
    while (cinfo.output_scanline < cinfo.output_height) {
        jpeg_read_scanlines(&cinfo, row, 1);
        std::memcpy(dest, row[0], rowBytes);
        if (cinfo.output_scanline < cinfo.output_height) dest -= stride;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Owns nothing with a destructor either; rows come from the body as RGB.
struct EncodeSource {
    const CJpegImageImpl* body;
    void (*row)(const CJpegImageImpl*, int y, BYTE* rgb);
};

bool Encode(std::FILE* file, const EncodeSource& source, int width, int height, int quality, JSAMPROW buffer) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    if (setjmp(err.back)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        source.row(source.body, static_cast<int>(cinfo.next_scanline), buffer);
        jpeg_write_scanlines(&cinfo, &buffer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

BOOL CJpegImageImpl::Load(const std::string& fileName) {
    velt::image::Stream f = velt::image::OpenStream(NameFor(fileName), "rb");
    if (!f) return FALSE;
    return LoadStream(f.get(), velt::image::kMaxPicturePixels);
}

BOOL CJpegImageImpl::LoadStream(std::FILE* file, std::uint64_t maxPixels) {
    DecodeSink sink{
        this,
        [](CJpegImageImpl* b, int w, int h, int bpp) { return b->Create(w, h, bpp, -1) != FALSE; },
        [](CJpegImageImpl* b, int n, const BYTE* r, const BYTE* g, const BYTE* bl) {
            return b->SetPalette(n, r, g, bl) != FALSE;
        }};
    return Decode(file, sink, maxPixels) ? TRUE : FALSE;
}

BOOL CJpegImageImpl::Save(const std::string& fileName) {
    int rows = GetHeight();
    if (!HasDib() || !GetBits() || GetWidth() <= 0 || rows <= 0) return FALSE;
    velt::image::Stream f = velt::image::OpenStream(NameFor(fileName), "wb");
    if (!f) return FALSE;
    std::vector<BYTE> buffer(static_cast<std::size_t>(GetWidth()) * 3);
    EncodeSource source{this, [](const CJpegImageImpl* b, int y, BYTE* rgb) {
                            // Rows from the top; the DIB counts from the bottom.
                            int dibRow = b->GetHeight() - 1 - y;
                            for (int x = 0; x < b->GetWidth(); ++x)
                                b->GetPixelRGB(x, dibRow, &rgb[3 * x], &rgb[3 * x + 1], &rgb[3 * x + 2]);
                        }};
    bool ok = Encode(f.get(), source, GetWidth(), rows, quality_, buffer.data());
    return std::fclose(f.release()) == 0 && ok;
}
