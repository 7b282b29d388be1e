/*
 * Wildcard matching is tested first on its own, as a pure function of pattern and name, and then
 * through searches over a real directory. The searches go through Names, which walks one search
 * from its first record to its end and hands back both the list and the error that ended it.
 * MakeListing supplies the directory, and the expected lists depend on its exact names and sizes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/files/dos_pattern.h"
#include "platform/files/files.h"
#include "tests/platform/files/files_test_util.h"
#include "tests/support/temp_root.h"

using namespace velt::test;

TEST(DosPattern, WindowsMatchingRules) {
    struct { const char* pattern; const char* name; bool match; } cases[] = {
        {"*", "anything.txt", true},
        {"*", "noext", true},
        {"*.*", "noext", true},
        {"*.*", "a.b.c", true},
        {"*.txt", "a.txt", true},
        {"*.TXT", "a.txt", true},
        {"*.txt", "a.b.txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", "a.txtx", false},
        {"*.", "noext", true},
        {"*.", "has.ext", false},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"a?.txt", "a.txt", true},   // "?" before a dot may match nothing
        {"a?.txt", "ab.txt", true},
        {"a?.txt", "abc.txt", false},
        {"???", "ab", true},
        {"???", "abcd", false},
        {"a?c", "ac", false},
        {"1005????.EXE", "10050001.exe", true},
        {"1005????.EXE", "1005.exe", true},
        {"1005????.EXE", "100500012.exe", false},
        {"name.", "name", true},
        {"k*o.inf", "KESTRO.INF", true},
        {"Prüf*", "PRÜFUNG.TXT", true},
        {"*x*", "abc", false},
        {"c.*", "c.tar.gz", true},
        {"*.gz", "c.tar.gz", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(velt::files::MatchDosPattern(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

namespace {

// Every file holds the five bytes that the size check further down expects. Names go through
// HostName because one of them is not plain ASCII.
void MakeListing() {
    for (const char* f : {"a.txt", "B.TXT", "readme", "c.tar.gz", "ab.txt", "Prüfung.txt"})
        WriteHostFile(HostC(std::string("List/") + velt::HostName(f)), "12345");
    MakeHostDir(HostC("List/Sub"));
}

// Every name a search gives, with the last error after the end.
std::vector<std::string> Names(const char* pattern, DWORD* error) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    // Armed before the first call, so that a search which fails at once shows the error it set
    // itself.
    ArmLastError();
    HANDLE h = FindFirstFileA(pattern, &data);
    if (h == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return names;
    }
    // FindFirstFileA already delivers a record, hence the loop that stores before it asks for
    // more. The comma arms the last error ahead of each further call, so the value read afterwards
    // comes from the call that ended the search.
    do names.push_back(data.cFileName);
    while ((ArmLastError(), FindNextFileA(h, &data)));
    *error = GetLastError();
    // Closed only after the error has been read, since closing could change it.
    EXPECT_TRUE(FindClose(h));
    return names;
}

using Names_t = std::vector<std::string>;

}  // namespace

TEST(Find, WildcardsListMatchesWithDotEntriesFirst) {
    MakeListing();
    // Matches are expected in an order that ignores case, with ab.txt before B.TXT, and with the
    // dot entries in front. The pattern *. takes names without an extension, which includes both
    // dot entries and Sub. A name without wildcards returns the spelling on disk, so README gives
    // readme.
    struct { const char* pattern; Names_t names; } cases[] = {
        {"C:\\List\\*", {".", "..", "a.txt", "ab.txt", "B.TXT", "c.tar.gz", "Prüfung.txt", "readme", "Sub"}},
        {"C:\\LIST\\*.*", {".", "..", "a.txt", "ab.txt", "B.TXT", "c.tar.gz", "Prüfung.txt", "readme", "Sub"}},
        {"c:/list/*.TXT", {"a.txt", "ab.txt", "B.TXT", "Prüfung.txt"}},
        {"C:\\List\\?.txt", {"a.txt", "B.TXT"}},
        {"C:\\List\\a?.txt", {"a.txt", "ab.txt"}},
        {"C:\\List\\*.", {".", "..", "readme", "Sub"}},
        {"C:\\List\\README", {"readme"}},
        {"C:\\List\\sub", {"Sub"}},
        {"C:\\List\\PRÜFUNG.TXT", {"Prüfung.txt"}},
        {"C:\\List\\*.gz", {"c.tar.gz"}},
    };
    for (const auto& c : cases) {
        DWORD error = 0;
        EXPECT_EQ(Names(c.pattern, &error), c.names) << c.pattern;
        EXPECT_EQ(error, ERROR_NO_MORE_FILES) << c.pattern;
    }
}

TEST(Find, DriveRootHasNoDotEntries) {
    DWORD error = 0;
    auto names = Names("C:\\*", &error);
    // This holds only while nothing but WINDOWS has been put in the root of the drive.
    EXPECT_EQ(names, Names_t({"WINDOWS"}));
    // A relative pattern is searched in the current directory, which is no root here and so has
    // the dot entries.
    SetCurrentDirectoryA("C:\\WINDOWS");
    names = Names("*", &error);
    // Stops the test before the two accesses below could run past the end.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], ".");
    EXPECT_EQ(names[1], "..");
}

TEST(Find, RecordCarriesAttributesAndSize) {
    MakeListing();
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA("C:\\List\\sub", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    FindClose(h);
    ASSERT_TRUE(SetFileAttributesA("C:\\List\\readme", FILE_ATTRIBUTE_HIDDEN));
    h = FindFirstFileA("C:\\List\\readme", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // A FILETIME counts 100 ns steps from 1601, and its high part is zero only for about the first
    // 430 seconds, so any real date makes it nonzero.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    FindClose(h);
}

TEST(Find, Errors) {
    MakeListing();
    // The error tells which part of the path failed. A missing last name is a missing file, a
    // missing directory before it a missing path, and a file standing where a directory is needed
    // has its own code. Wildcards are allowed only in the last part, so C:\Li*\* is an invalid
    // name.
    struct { const char* pattern; DWORD error; } cases[] = {
        {"C:\\List\\nothing*", ERROR_FILE_NOT_FOUND},
        {"C:\\List\\missing.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\List\\", ERROR_FILE_NOT_FOUND},
        {"C:\\NoDir\\*", ERROR_PATH_NOT_FOUND},
        {"C:\\NoDir\\Deeper\\*", ERROR_PATH_NOT_FOUND},
        {"Q:\\*", ERROR_PATH_NOT_FOUND},
        {"C:\\List\\readme\\*", ERROR_DIRECTORY},
        {"C:\\Li*\\*", ERROR_INVALID_NAME},
        {"C:\\List\\a|b", ERROR_INVALID_NAME},
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        DWORD error = 0;
        EXPECT_TRUE(Names(c.pattern, &error).empty()) << c.pattern;
        EXPECT_EQ(error, c.error) << c.pattern;
    }
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA("C:\\List\\readme", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FindClose(h));
    // A search handle is good for one close; the second must be refused.
    ArmLastError();
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}
