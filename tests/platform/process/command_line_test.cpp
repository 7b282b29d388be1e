/*
 * Checks how Windows command lines are taken apart, put together and carried over to the host.
 * Splitting and quoting are pure string work and are tested against each other, since a quoted
 * argument must come back unchanged when the line is split. Turning path arguments into host paths
 * depends on what exists below the root's drive_c, so that test first writes a file there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/root.h"
#include "platform/process/process.h"
#include "tests/support/temp_root.h"

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByWindowsRules) {
    // After the program name, backslashes matter just before a quote: a pair yields one backslash
    // and an odd one left over makes the quote literal, so p a\\\"b gives a\"b.
    struct {
        const char* line;
        Args args;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"\"C:\\Program Files\\x.exe\" -o", {"C:\\Program Files\\x.exe", "-o"}},
        // The program name takes backslashes and ends at the next quote.
        {"C:\\dir\\\"x y\" z", {"C:\\dir\\\"x", "y z"}},
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\\\\b", {"p", "a\\\\b"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p \"\" x", {"p", "", "x"}},
        {"p \"a\"\"b\"", {"p", "a\"b"}},
        {"p \"\"\"a\"\"\"", {"p", "\"a\""}},
        {"p \"unterminated arg", {"p", "unterminated arg"}},
        {"C:\\WINDOWS\\COMMAND.COM /C C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE -o -d C:\\KESTRO\\GAME\\~VELTPat",
         {"C:\\WINDOWS\\COMMAND.COM", "/C", "C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE", "-o", "-d",
          "C:\\KESTRO\\GAME\\~VELTPat"}},
    };
    for (const auto& c : cases) EXPECT_EQ(velt::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLine, QuotingRoundTrips) {
    const char* samples[] = {"plain", "", "a b", "tab\there", "q\"uote", "trail\\", "trail space\\",
                             "\\\\server\\share", "\\\"", "a\\\\\"b", "\"\"", "Prüfung ä"};
    for (const char* s : samples) {
        // The sample stands between two plain arguments, so a quote left open or a stray backslash
        // would swallow "end" and change the count.
        std::string line = "p " + velt::QuoteArgument(s) + " end";
        EXPECT_EQ(velt::SplitCommandLine(line), (Args{"p", s, "end"})) << line;
    }
    EXPECT_EQ(velt::QuoteArgument("plain"), "plain");
    // The blank forces quotes, and the last backslash is doubled because a single one would escape
    // the closing quote.
    EXPECT_EQ(velt::QuoteArgument("a b\\"), "\"a b\\\\\"");
}

TEST(CommandLine, PathArgumentsOnMappedDrivesBecomeHostPaths) {
    velt::test::WriteHostFile(velt::test::HostC("KESTRO/GAME/~VELTPat/UPDATE.EXE"), "x");
    std::string c = velt::RootDir() + "/drive_c";
    // In the last case the literal is split after \xBC because the f that follows would be read as
    // another hex digit.
    struct {
        const char* arg;
        std::string host;
    } cases[] = {
        {"C:\\KESTRO\\GAME\\~VELTPat", c + "/KESTRO/GAME/~VELTPat"},
        {"c:\\kestro\\game\\~veltpat\\update.exe", c + "/KESTRO/GAME/~VELTPat/UPDATE.EXE"},
        {"C:\\KESTRO\\GAME\\NEW.TXT", c + "/KESTRO/GAME/NEW.TXT"},  // its parent exists
        {"C:\\", c},
        {"Z:\\tmp", "/tmp"},
        {"C:\\NOWHERE\\DEEP\\X", "C:\\NOWHERE\\DEEP\\X"},
        {"Q:\\unmapped", "Q:\\unmapped"},
        {"/C", "/C"},
        {"-d", "-d"},
        {"C:relative", "C:relative"},
        {"Prüfung", "Pr\xC3\xBC" "fung"},
    };
    for (const auto& x : cases) EXPECT_EQ(velt::HostArgument(x.arg), x.host) << x.arg;
}
