#include "platform/gdi/screen_text.h"

#include "platform/core/text.h"

namespace velt::ui {

QString ToScreen(const std::string& cp1252) {
    QString out;
    out.reserve(static_cast<qsizetype>(cp1252.size()));
    // Every Windows-1252 character lies in the Basic Multilingual Plane.
    for (unsigned char c : cp1252) out += QChar(static_cast<char16_t>(Cp1252ToCodePoint(c)));
    return out;
}

std::string FromScreen(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToCp1252(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace velt::ui
