// The libjpeg calls of the image classes, bound on the first one: the
// utility's first window shows no JPEG picture, so libjpeg loads after it.
#include <cstddef>
#include <cstdio>

// libjpeg's header wants FILE and size_t declared first.
#include <jpeglib.h>

#include "platform/core/delay_load.h"

// Supplies the libjpeg functions that the JPEG decode and encode call by name, each described once
// by its result type, parameter list and argument list. The header's own prototypes are in view
// here, so an entry whose types differ from them does not compile.
#define VELT_JPEG(result, name, params, args) VELT_DELAYED_FUNCTION("libjpeg.so.62", result, name, params, args)

extern "C" {
// C linkage and the exact library names matter, as these are the symbols that callers compiled
// against jpeglib.h refer to. jpeg_create_decompress and jpeg_create_compress are macros there;
// they expand to jpeg_CreateDecompress and jpeg_CreateCompress with the header's version and
// struct size, hence those spellings below.
VELT_JPEG(struct jpeg_error_mgr*, jpeg_std_error, (struct jpeg_error_mgr * error), (error))
VELT_JPEG(void, jpeg_CreateDecompress, (j_decompress_ptr info, int version, size_t size), (info, version, size))
VELT_JPEG(void, jpeg_stdio_src, (j_decompress_ptr info, FILE* file), (info, file))
VELT_JPEG(int, jpeg_read_header, (j_decompress_ptr info, boolean requireImage), (info, requireImage))
VELT_JPEG(boolean, jpeg_start_decompress, (j_decompress_ptr info), (info))
VELT_JPEG(JDIMENSION, jpeg_read_scanlines, (j_decompress_ptr info, JSAMPARRAY lines, JDIMENSION count),
          (info, lines, count))
VELT_JPEG(boolean, jpeg_finish_decompress, (j_decompress_ptr info), (info))
VELT_JPEG(void, jpeg_destroy_decompress, (j_decompress_ptr info), (info))
VELT_JPEG(void, jpeg_CreateCompress, (j_compress_ptr info, int version, size_t size), (info, version, size))
VELT_JPEG(void, jpeg_stdio_dest, (j_compress_ptr info, FILE* file), (info, file))
VELT_JPEG(void, jpeg_set_defaults, (j_compress_ptr info), (info))
VELT_JPEG(void, jpeg_set_quality, (j_compress_ptr info, int quality, boolean baseline), (info, quality, baseline))
VELT_JPEG(void, jpeg_start_compress, (j_compress_ptr info, boolean allTables), (info, allTables))
VELT_JPEG(JDIMENSION, jpeg_write_scanlines, (j_compress_ptr info, JSAMPARRAY lines, JDIMENSION count),
          (info, lines, count))
VELT_JPEG(void, jpeg_finish_compress, (j_compress_ptr info), (info))
VELT_JPEG(void, jpeg_destroy_compress, (j_compress_ptr info), (info))
}
