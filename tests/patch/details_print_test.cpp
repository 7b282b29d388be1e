// How an information text is laid out on printed pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patch/print_lines.h"

namespace {

using velt::patch::LinesPerPage;
using velt::patch::PageBreaks;
using velt::patch::PrintedLines;
using velt::patch::PrintPages;

// A device context that notes what is drawn: one vector of "x,y:text" per
// page, and whether pages were opened and closed in pairs.
struct RecordingDC {
    // PrintPages takes this struct although it has no base class: it needs just the three methods
    // below, so the layout can be tested without a printer or a window.
    std::vector<std::vector<std::string>> pages;
    bool inPage = false;
    // Once false it stays false, so a single page opened twice, closed twice or drawn on while
    // closed still shows at the end.
    bool paired = true;
    int StartPage() {
        paired = paired && !inPage;
        inPage = true;
        pages.emplace_back();
        return 1;
    }
    int EndPage() {
        paired = paired && inPage;
        inPage = false;
        return 1;
    }
    // Needs a page opened before it, as the text goes to the last one. The text is taken by count
    // and need not end in a zero.
    int TextOut(int x, int y, const char* text, int count) {
        paired = paired && inPage;
        pages.back().push_back(std::to_string(x) + "," + std::to_string(y) + ":" + std::string(text, count));
        return 1;
    }
};

// The last line gets a break too, and a break ends a line instead of starting another:
// Numbered(150) is 150 lines, not 151.
std::string Numbered(int count, const char* lineBreak = "\r\n") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "Zeile " + std::to_string(i) + lineBreak;
    return text;
}

// A line feed ends a line, and a carriage return is dropped just where it stands directly before
// one. So "\r\n" is one empty line while "" is none, and text after the last break still counts as
// a line.
TEST(DetailsPrintLayout, LinesOfTheText) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"carriage return and line feed", "eins\r\nzwei\r\n", {"eins", "zwei"}},
        {"no final line break: the last line is printed", "eins\r\nzwei", {"eins", "zwei"}},
        {"a lone line feed keeps the last character", "eins\nzwei\r\n", {"eins", "zwei"}},
        {"empty lines stay", "\r\n\r\nx\r\n", {"", "", "x"}},
        {"a lone line feed on an empty line", "\n\nx", {"", "", "x"}},
        {"a carriage return inside a line stays", "a\rb\r\n", {"a\rb"}},
        {"empty text", "", {}},
        {"a line break alone", "\r\n", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrintedLines(c.text), c.lines);
    }
}

TEST(DetailsPrintLayout, LinesPerPage) {
    // A line goes at y while y + line height < page height.
    struct Case {
        // The comparison is strict. With height 601 the 60th line starts at 590 and 590 + 10 is
        // below 601; with 600 it is not, which leaves 59. A line height of zero or less gives 0
        // lines, so no caller has to divide by it or loop on it.
        int pageHeight, lineHeight, lines;
    } cases[] = {
        {601, 10, 60}, {600, 10, 59}, {610, 10, 60}, {611, 10, 61},
        {10, 10, 0},   {11, 10, 1},   {100, 0, 0},   {100, -3, 0}, {0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pageHeight) + "/" + std::to_string(c.lineHeight));
        EXPECT_EQ(LinesPerPage(c.pageHeight, c.lineHeight), c.lines);
    }
}

TEST(DetailsPrintLayout, Pages) {
    struct Case {
        // The result holds the number of lines on each page: 150 lines at 60 a page give 60, 60
        // and 30. An empty list means no page at all, unlike {0}, which is one page without lines.
        int lines, perPage;
        std::vector<int> pages;
    } cases[] = {
        {150, 60, {60, 60, 30}},
        {120, 60, {60, 60}},  // a full last page gets no empty page after it
        {60, 60, {60}},
        {1, 60, {1}},
        {0, 60, {0}},  // an empty text still prints one (empty) page
        {5, 0, {}},    // nothing fits: nothing is printed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " on " + std::to_string(c.perPage));
        EXPECT_EQ(PageBreaks(c.lines, c.perPage), c.pages);
    }
    EXPECT_EQ(PrintedLines(Numbered(150)).size(), 150u);
    // With bare line feeds the final "0" must survive; cutting two characters per break would
    // leave "Zeile 15".
    EXPECT_EQ(PrintedLines(Numbered(150, "\n")).back(), "Zeile 150");
}

TEST(DetailsPrint, OneHundredFiftyLinesOnSixtyLinePages) {
    RecordingDC dc;
    // Height 601 and line height 10 make 60 lines a page, and the return value is the number of
    // pages printed.
    EXPECT_EQ(PrintPages(dc, Numbered(150), 601, 10), 3);
    ASSERT_EQ(dc.pages.size(), 3u);
    EXPECT_EQ(dc.pages[0].size(), 60u);
    EXPECT_EQ(dc.pages[1].size(), 60u);
    EXPECT_EQ(dc.pages[2].size(), 30u);
    EXPECT_TRUE(dc.paired);
    EXPECT_FALSE(dc.inPage);
    EXPECT_EQ(dc.pages[0].front(), "2,0:Zeile 1");
    EXPECT_EQ(dc.pages[0].back(), "2,590:Zeile 60");
    EXPECT_EQ(dc.pages[1].front(), "2,0:Zeile 61");
    EXPECT_EQ(dc.pages[2].back(), "2,290:Zeile 150");
}

// The same end-of-text cases as in the layout tests, here through PrintPages, so that splitting,
// paging and drawing are checked together.
TEST(DetailsPrint, MendedEnds) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<size_t> pageSizes;
        std::string lastLine;
    } cases[] = {
        {"a full last page has no empty page after it", Numbered(120), {60, 60}, "2,590:Zeile 120"},
        {"the last line without a line break is printed", "eins\r\nzwei", {2}, "2,10:zwei"},
        {"a lone line feed keeps the last character", "eins\nzwei\n", {2}, "2,10:zwei"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDC dc;
        PrintPages(dc, c.text, 601, 10);
        std::vector<size_t> sizes;
        for (const auto& p : dc.pages) sizes.push_back(p.size());
        EXPECT_EQ(sizes, c.pageSizes);
        // Stops the test before back() is called on an empty list.
        ASSERT_FALSE(dc.pages.empty());
        EXPECT_EQ(dc.pages.back().back(), c.lastLine);
    }
}

TEST(DetailsPrint, NothingWhenNotOneLineFits) {
    RecordingDC dc;
    // A line of 10 on a page of 10 fails the strict comparison, and a line height of 0 fits
    // nothing. Both calls share one device context, so the empty page list at the end shows that
    // neither opened a page.
    EXPECT_EQ(PrintPages(dc, Numbered(3), 10, 10), 0);
    EXPECT_EQ(PrintPages(dc, Numbered(3), 600, 0), 0);
    EXPECT_TRUE(dc.pages.empty());
}

}  // namespace
