/*
 * Checks how a command line is split into arguments, how the program name is found in it, how an
 * argument is quoted and how Windows paths in arguments become host paths. Most cases are rows of
 * a table that give the input and the exact result. Splitting and quoting are also run against
 * each other, so a change to one that the other does not follow shows up here. Only the path test
 * needs a file on disk; the name search gets its files from a callback.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/root.h"
#include "platform/process/command_resolution.h"
#include "platform/process/process.h"
#include "tests/support/temp_root.h"

using Args = std::vector<std::string>;

// After the program name, backslashes count only before a quote. Two and a quote give one
// backslash and open or close a quoted part, so a\\"b c" is a\b c; three and a quote give a
// backslash and a literal quote. In a\\b both stay. A doubled quote inside quotes gives one quote.
TEST(CommandLine, SplitsByWindowsRules) {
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

// The names that the start asks for, in order, and where the first that
// exists leaves the arguments.
TEST(CommandLine, ProgramNameGrowsBlankByBlank) {
    // An unquoted name grows to the next blank until one exists: "a  b\c d" asks for "a", then "a
    // b\c" with both blanks kept, and leaves " d". A name in quotes is asked for once and does not
    // grow, even where the longer file exists.
    struct {
        const char* line;
        std::vector<std::string> existing;
        Args asked;  // every name asked, in order
        const char* name;  // nullptr: none exists
        const char* arguments;
    } cases[] = {
        {"", {}, {}, nullptr, ""},
        {"  a b", {"a"}, {"a"}, "a", " b"},
        {"a  b\\c d", {"a  b\\c"}, {"a", "a  b\\c"}, "a  b\\c", " d"},
        {"a b c ", {}, {"a", "a b", "a b c"}, nullptr, ""},
        {"\"a b\" c", {"a b c"}, {"a b"}, nullptr, ""},
        {"\"a b\"c d", {"a b"}, {"a b"}, "a b", "c d"},
        {"\"a b", {"a b"}, {"a b"}, "a b", ""},
        // Quotes inside an unquoted name group blanks and are dropped.
        {"X\" \"..\\..\\P.EXE /C", {"X ..\\..\\P.EXE"}, {"X ..\\..\\P.EXE"}, "X ..\\..\\P.EXE", " /C"},
        {"a\"b c\" d e", {"ab c d"}, {"ab c", "ab c d"}, "ab c d", " e"},
        {"a\"\t", {}, {"a\t"}, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Args asked;
        // Records the name before looking it up, so that misses are compared too.
        auto exists = [&](const std::string& name) {
            asked.push_back(name);
            for (const auto& e : c.existing)
                if (e == name) return true;
            return false;
        };
        velt::CommandSplit split;
        std::string first;
        EXPECT_EQ(velt::SplitCommandProgram(c.line, exists, split, first), c.name != nullptr);
        EXPECT_EQ(asked, c.asked);
        // The first name tried is handed back even when a later one matches or none does.
        EXPECT_EQ(first, c.asked.empty() ? "" : c.asked[0]);
        if (c.name) {
            EXPECT_EQ(split.name, c.name);
            EXPECT_EQ(split.arguments, c.arguments);
        }
    }
}

TEST(CommandLine, QuotingRoundTrips) {
    const char* samples[] = {"plain", "", "a b", "tab\there", "q\"uote", "trail\\", "trail space\\",
                             "\\\\server\\share", "\\\"", "a\\\\\"b", "\"\"", "Prüfung ä"};
    for (const char* s : samples) {
        // The leading "p" takes the place of the program name, which has other backslash rules.
        // The "end" shows that the quoting closes: a trailing backslash left single would escape
        // the closing quote and swallow it.
        std::string line = "p " + velt::QuoteArgument(s) + " end";
        EXPECT_EQ(velt::SplitCommandLine(line), (Args{"p", s, "end"})) << line;
    }
    EXPECT_EQ(velt::QuoteArgument("plain"), "plain");
    EXPECT_EQ(velt::QuoteArgument("a b\\"), "\"a b\\\\\"");
}

TEST(CommandLine, PathArgumentsOnMappedDrivesBecomeHostPaths) {
    // Creates the directories the rows rely on, in the spelling the results must show even for an
    // argument in lower case.
    velt::test::WriteHostFile(velt::test::HostC("KESTRO/GAME/~VELTPat/UPDATE.EXE"), "x");
    std::string c = velt::RootDir() + "/drive_c";
    // A path is rewritten when it or its parent exists, and otherwise passed on unchanged. The
    // last literal is split because a hex escape would also take the f of "fung" as a digit.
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
