// BMP files from the ad server: the DIB reader, then the body's pixel
// reads and drawing on the DIB it made.
#include <cstddef>
#include <cstdint>

#include "image/bmp_image_impl.h"
#include "tests/fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velt::fuzz::EnsureGuiApplication();
    velt::image::DibRead read = velt::image::ReadDibMemory(data, size);
    if (read.dib.empty()) return 0;
    CBmpImageImpl body("");
    if (body.LoadDib(std::move(read.dib), read.pixelOffset)) velt::fuzz::Exercise(body);
    return 0;
}
