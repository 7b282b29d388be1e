#include "platform/resource/resource_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace velt::ui {

QImage DecodeResourceImage(const unsigned char* data, std::size_t length, const char* format) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The format is known: no probing of the plugins by content.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace velt::ui
