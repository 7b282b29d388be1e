/*
 * Feeds the profile calls files that are malformed, binary, very large or a directory, and checks
 * that reads give a value or the default and stay within their buffer. A test puts bytes at the
 * host path that HostC returns, then reads them through the matching C: name. Read lays guard
 * bytes behind the buffer, so an overrun shows in guardIntact. Three tests also write through the
 * API, to see that the surrounding bytes survive or that a refusal carries the right error.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

#include "tests/platform/profile/profile_test_util.h"

using namespace velt::test;

namespace {

// Files that are not proper profile files give the defaults or what they do
// hold, and never more than the buffer takes.
TEST(ProfileInput, MalformedFilesTable) {
    struct {
        const char* name;
        std::string content;
        const char* expected;  // value of [s] k
    } cases[] = {
        {"empty", "", "dflt"},
        {"header without bracket", "[s\r\nk=v\r\n", "dflt"},
        {"truncated header", "[s", "dflt"},
        {"truncated key", "[s]\r\nk", "dflt"},
        {"truncated value", "[s]\r\nk=v", "v"},
        {"key before any section", "k=v\r\n[s]\r\n", "dflt"},
        {"brackets inside", "[s]x]\r\nk=no\r\n[s]\r\nk=yes\r\n", "yes"},
        {"blanks in header", "[  s  ]\r\nk=v\r\n", "v"},
        {"zero byte in value", Z("[s]\r\nk=ab\0cd\r\n"), "ab"},
        {"zero bytes before", Z("\0\0\0\r\n[s]\r\nk=v\r\n"), "v"},
        {"only line ends", "\r\n\r\r\n\n\n", "dflt"},
        {"equals only", "[s]\r\n=\r\n==\r\nk==v=\r\n", "=v="},
        {"control z", "[s]\r\nk=v\x1a\r\n", "v"},
    };
    // Each case rewrites the same bad.ini, so a read served from an earlier parse would fail here
    // as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHostFile(HostC("bad.ini"), c.content);
        ReadResult r = Read("s", "k", "dflt", 64, "C:\\bad.ini");
        EXPECT_EQ(r.bytes, std::string(c.expected) + '\0');
        EXPECT_EQ(r.ret, std::string(c.expected).size());
        // The two list reads have no expected text; they check that odd headers and keys do not
        // push a list past its 64 bytes.
        ReadResult keys = Read("s", nullptr, "", 64, "C:\\bad.ini", true);
        EXPECT_TRUE(keys.guardIntact);
        ReadResult sections = Read(nullptr, nullptr, "", 64, "C:\\bad.ini", true);
        EXPECT_TRUE(sections.guardIntact);
    }
}

TEST(ProfileInput, BinaryFileGivesCleanResults) {
    std::mt19937 rng(7);
    std::string junk(1 << 20, '\0');
    for (char& c : junk) c = static_cast<char>(rng());
    // The leading newline puts the header at the start of a line, whatever the last random byte
    // is.
    junk += "\n[s]\nk=found\n";
    WriteHostFile(HostC("binary.ini"), junk);
    for (DWORD size : {1u, 2u, 3u, 17u, 4096u}) {
        ReadResult names = Read(nullptr, nullptr, "", size, "C:\\binary.ini", true);
        EXPECT_TRUE(names.guardIntact);
        EXPECT_LE(names.ret, size);
    }
    EXPECT_EQ(Read("s", "k", "dflt", 64, "C:\\binary.ini").bytes, Z("found"));
    // A write keeps the junk as it was.
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "new", "C:\\binary.ini"));
    std::string after = ReadHostFile(HostC("binary.ini"));
    // The last 6 bytes of junk are the old value "found" and its line end, which the write may
    // replace; everything before them, through "k=", must stay.
    EXPECT_EQ(after.compare(0, junk.size() - 6, junk, 0, junk.size() - 6), 0);
    EXPECT_EQ(Read("s", "k", "dflt", 64, "C:\\binary.ini").bytes, Z("new"));
}

TEST(ProfileInput, HugeFileIsReadWhole) {
    std::string text;
    text.reserve(40u << 20);
    for (int s = 0; text.size() < (40u << 20); ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 100; ++k) text += "Key" + std::to_string(k) + "=Value of key " + std::to_string(k) + " in " + std::to_string(s) + "\r\n";
    }
    text += "[Last]\r\nKey=at the end\r\n";
    WriteHostFile(HostC("huge.ini"), text);
    // This section stands at the very end, so a reader that stopped short of the full 40 MiB would
    // return the default.
    EXPECT_EQ(Read("last", "key", "dflt", 64, "C:\\huge.ini").bytes, Z("at the end"));
    EXPECT_EQ(Read("Section7", "Key42", "dflt", 64, "C:\\huge.ini").bytes, Z("Value of key 42 in 7"));
    // One long line without a line end.
    WriteHostFile(HostC("line.ini"), "[s]\r\nk=" + std::string(30u << 20, 'x'));
    // A capacity of 12 holds 11 of the x characters and the ending zero.
    ReadResult r = Read("s", "k", "dflt", 12, "C:\\line.ini");
    EXPECT_EQ(r.ret, 11u);
    EXPECT_TRUE(r.guardIntact);
}

TEST(ProfileInput, FileBeyondTheLimitReadsAsEmptyAndIsNotRewritten) {
    const std::string host = HostC("giant.ini");
    WriteHostFile(host, "[s]\r\nk=v\r\n");
    ASSERT_EQ(truncate(host.c_str(), 200ll << 20), 0);  // sparse: cheap
    // truncate keeps the first bytes, so [s] and k=v are still there; the default shows that the
    // file was refused as a whole, not read in part.
    EXPECT_EQ(Read("s", "k", "dflt", 64, "C:\\giant.ini").bytes, Z("dflt"));
    SetLastError(kSentinel);
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", "C:\\giant.ini"));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    struct stat st;
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 200ll << 20);
}

TEST(ProfileInput, DirectoryInPlaceOfTheFile) {
    std::filesystem::create_directories(HostC("dir.ini"));
    EXPECT_EQ(Read("s", "k", "dflt", 64, "C:\\dir.ini").bytes, Z("dflt"));
    SetLastError(kSentinel);
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", "C:\\dir.ini"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
