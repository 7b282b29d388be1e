#include <gtest/gtest.h>

#include "platform/core/text.h"

using namespace velt;

TEST(Text, Cp1252RoundTripsThroughUtf8) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign, not a C1 control
}

TEST(Text, UnmappableAndMalformedUtf8) {
    EXPECT_EQ(Utf8ToCp1252("\xE2\x98\x83"), "?");  // snowman
    EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a\xC3");     // truncated sequence kept as Latin-1
}

TEST(Text, CompareWithoutCaseFoldsWindows1252Letters) {
    EXPECT_TRUE(EqualsNoCase("Prüfung", "PRÜFUNG"));
    EXPECT_TRUE(EqualsNoCase("kestro.inf", "KESTRO.INF"));
    EXPECT_FALSE(EqualsNoCase("a", "b"));
    EXPECT_FALSE(EqualsNoCase("\xF7", "\xD7"));  // division and multiplication signs stay apart
}
