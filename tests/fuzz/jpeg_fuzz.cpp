// JPEG files from the ad server: the decode through libjpeg (errors leave
// through the replaced error exit), then pixel reads and drawing.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image/jpeg_image_impl.h"
#include "tests/fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velt::fuzz::EnsureGuiApplication();
    if (size == 0) return 0;
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!f) return 0;
    CJpegImageImpl body("", 30);
    // A smaller limit than the program's keeps each run short.
    body.LoadStream(f, 1u << 20);
    std::fclose(f);
    velt::fuzz::Exercise(body);
    return 0;
}
