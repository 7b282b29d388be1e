// Pictures compiled into the program (PNG, BMP), decoded by Qt's built-in
// readers only: a plain QImage::fromData also tries every image plugin on
// the system, which loads them all (a tenth of the start-up).
#pragma once

#include <QImage>

#include <cstddef>

namespace velt::ui {

// format: "PNG" or "BMP". A null image when the data does not decode.
QImage DecodeResourceImage(const unsigned char* data, std::size_t length, const char* format);

}  // namespace velt::ui
