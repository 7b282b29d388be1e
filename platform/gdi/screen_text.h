// The screen's text edge: the system's Windows-1252 strings to QString and
// back, through the Windows-1252 table (Latin-1 differs at 0x80-0x9F).
#pragma once

#include <QString>
#include <string>

namespace velt::ui {

QString ToScreen(const std::string& cp1252);
// Characters without a Windows-1252 form become '?'.
std::string FromScreen(const QString& text);

}  // namespace velt::ui
