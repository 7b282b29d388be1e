// The about box's text, from the utility's own version block: "Version: "
// and the "ProductVersion", then the "Author" and the "LegalCopyright" on
// lines of their own. Empty when the block of "VELTPat.exe" cannot be read.
// (A unit of its own: the version and the window headers do not mix.)
#pragma once

#include <string>

std::string AboutBoxText();
