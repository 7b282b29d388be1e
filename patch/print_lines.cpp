#include "patch/print_lines.h"

namespace velt::patch {

std::vector<std::string> PrintedLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t feed = text.find('\n', start);
        size_t end = feed == std::string::npos ? text.size() : feed;
        size_t length = end - start;
        // Only a carriage return is dropped: a lone line feed keeps the
        // line's last character.
        if (feed != std::string::npos && length > 0 && text[end - 1] == '\r') --length;
        lines.push_back(text.substr(start, length));
        if (feed == std::string::npos) break;
        start = feed + 1;
    }
    return lines;
}

int LinesPerPage(int pageHeight, int lineHeight) {
    if (lineHeight <= 0 || pageHeight <= lineHeight) return 0;
    // y = k * lineHeight for k = 0, 1, ... while y + lineHeight < pageHeight.
    return (pageHeight - 1) / lineHeight;
}

std::vector<int> PageBreaks(int lineCount, int perPage) {
    std::vector<int> pages;
    if (perPage <= 0) return pages;
    do {
        int n = lineCount < perPage ? lineCount : perPage;
        pages.push_back(n);
        lineCount -= n;
    } while (lineCount > 0);
    return pages;
}

}  // namespace velt::patch
