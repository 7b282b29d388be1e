/*
 * Checks FormatV through a variadic wrapper with short, long and empty text, under the locale the
 * environment asks for.
 */
#include "platform/core/runtime_format.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = velt::FormatV(format, args);
    va_end(args);
    return text;
}

TEST(RuntimeFormatTest, FormatsShortAndLongTextInTheCLocale) {
    // Whatever the process locale is, the decimal point stays a point.
    std::setlocale(LC_ALL, "");
    EXPECT_EQ(Format("%s %d %.2f KB/s", "Rate", 42, 12.5), "Rate 42 12.50 KB/s");
    const std::string name(2000, 'A');
    EXPECT_EQ(Format("[%s]", name.c_str()), "[" + name + "]");
    EXPECT_EQ(Format(""), "");
    // Puts the C locale back, because the setting holds for the whole process.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
