// How the details dialog lays an information text out on printed pages:
// lines are split at line feeds and never wrapped, and each page takes as
// many lines as fit below its height.
#pragma once

#include <string>
#include <vector>

namespace velt::patch {

// The lines of a text as they are printed: split at every line feed; a
// carriage return before the line feed is the line break's, not the line's.
// Text after the last line feed is a line of its own; a text that ends
// with a line break has no empty line after it. An empty text has no line.
std::vector<std::string> PrintedLines(const std::string& text);

// How many lines of lineHeight fit on a page of pageHeight device units,
// a line being placed at y only while y + lineHeight < pageHeight. 0 when
// not even one fits (or the metrics make no sense).
int LinesPerPage(int pageHeight, int lineHeight);

// The number of lines on each page: lineCount lines, perPage to a page.
// A text that fills its last page exactly ends there; an empty text still
// gives one (empty) page, as the user asked for a printout. Empty when
// perPage is 0.
std::vector<int> PageBreaks(int lineCount, int perPage);

// Prints text on a device context whose document has started: each page
// between StartPage and EndPage, each line with TextOut at x = 2 and y
// from 0 down in steps of lineHeight. Returns the number of pages; 0 when
// not one line fits on a page. DC is the framework's device context class
// (or a recording one).
template <class DC>
int PrintPages(DC& dc, const std::string& text, int pageHeight, int lineHeight) {
    const std::vector<std::string> lines = PrintedLines(text);
    const std::vector<int> pages = PageBreaks(static_cast<int>(lines.size()), LinesPerPage(pageHeight, lineHeight));
    size_t next = 0;
    for (int count : pages) {
        dc.StartPage();
        for (int i = 0; i < count; ++i, ++next)
            dc.TextOut(2, i * lineHeight, lines[next].c_str(), static_cast<int>(lines[next].size()));
        dc.EndPage();
    }
    return static_cast<int>(pages.size());
}

}  // namespace velt::patch
