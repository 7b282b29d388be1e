/*
 * Checks the conversion between Windows-1252 program strings and QString in both directions.
 * ToScreen makes one UTF-16 unit of each byte and FromScreen turns it back, so the tests compare
 * single characters, a round trip of the bytes 1 to 255, and what becomes of characters that have
 * no byte.
 */
#include "platform/gdi/screen_text.h"

#include <gtest/gtest.h>

namespace {

using velt::ui::FromScreen;
using velt::ui::ToScreen;

TEST(ScreenText, Windows1252BytesMapThroughTheTable) {
    struct Case {
        unsigned char byte;
        char16_t unicode;
    } cases[] = {
        {'A', u'A'},      {0x7F, 0x007F},   {0x80, 0x20AC},  // euro sign, not a C1 control
        {0x84, 0x201E},   {0x8A, 0x0160},   {0x92, 0x2019},   {0x96, 0x2013},   {0x9F, 0x0178},
        {0x81, 0x0081},   {0x9D, 0x009D},  // the holes stay controls, as on Windows
        {0xA0, 0x00A0},   {0xC4, 0x00C4},   {0xDF, 0x00DF},   {0xFC, 0x00FC},   {0xFF, 0x00FF},
    };
    for (const auto& c : cases) {
        std::string s(1, static_cast<char>(c.byte));
        QString screen = ToScreen(s);
        ASSERT_EQ(screen.size(), 1) << int(c.byte);
        EXPECT_EQ(screen[0].unicode(), c.unicode) << std::hex << int(c.byte);
        EXPECT_EQ(FromScreen(screen), s) << std::hex << int(c.byte);
    }
}

TEST(ScreenText, EveryByteComesBackUnchanged) {
    std::string all;
    for (int i = 1; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(FromScreen(ToScreen(all)), all);
}

TEST(ScreenText, SourceLiteralsArriveAsTheirCharacters) {
    // Compiled as Windows-1252 bytes.
    EXPECT_EQ(ToScreen("Prüfung läuft – 5 €"), QString::fromUtf16(u"Pr\u00fcfung l\u00e4uft \u2013 5 \u20ac"));
    // The explicit length keeps the NUL and the b; built from the literal alone, the string would
    // end after the a.
    EXPECT_EQ(ToScreen(std::string("a\0b", 3)).size(), 3);
}

TEST(ScreenText, CharactersWithoutAWindows1252FormBecomeQuestionMarks) {
    EXPECT_EQ(FromScreen(QString::fromUtf16(u"\u0100\u4e2d")), "??");
    // U+1F600 takes two UTF-16 units, so four units go in and three bytes come out: the pair gives
    // one question mark, not two.
    EXPECT_EQ(FromScreen(QString::fromUcs4(U"x\U0001F600y")), "x?y");
    EXPECT_EQ(FromScreen(QString()), "");
}

}  // namespace
