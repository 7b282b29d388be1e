// GetFileVersionInfoSizeA, GetFileVersionInfoA and VerQueryValueA on real PE
// files made by the MinGW binutils, checked against python3-pefile.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "platform/version/version.h"
#include "platform/version/version_tree.h"
#include "tests/platform/version/fixtures.h"
#include "tests/support/temp_root.h"

using namespace velt::test;

namespace {

// Put into the last error before a call, so that a code left by an earlier call can't pass for the
// one expected.
constexpr DWORD kSentinel = 0xDEADBEEF;

// The fixed part of a version block, found under the root path "\". The pointer leads into info,
// so it holds only while that vector lives and isn't resized. Null when the query fails or the
// length isn't that of the structure.
const VS_FIXEDFILEINFO* Fixed(const std::vector<std::uint8_t>& info) {
    LPVOID value = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(info.data(), "\\", &value, &len) || len != sizeof(VS_FIXEDFILEINFO)) return nullptr;
    return static_cast<const VS_FIXEDFILEINFO*>(value);
}

}  // namespace

TEST(VersionApi, FixedPartOfPe32AndPe32Plus) {
    // Each of the four numbers is a 16-bit half of a double word, so 65535 is the largest
    // possible: 2.10.65535.0 is 0x0002000A and 0xFFFF0000. A mistake in sign or shift would show
    // there.
    struct { const char* fixture; const char* file; const char* product; } cases[] = {
        {"full64.dll", "1.2.3.4", "5.6.7.8"},
        {"full32.dll", "1.2.3.4", "5.6.7.8"},
        {"newer32.dll", "2.10.65535.0", "2.10.65535.0"},
        {"languages32.dll", "1.0.0.7", "0.0.0.0"},  // German before US English
    };
    for (auto& c : cases) {
        // The fixture is written by its path below drive C: and read back by its Windows path, so
        // the path translation takes part in each case.
        InstallFixture(c.fixture, std::string("DLL/") + c.fixture);
        auto info = LoadVersionInfo(std::string("C:\\DLL\\") + c.fixture);
        ASSERT_FALSE(info.empty()) << c.fixture;
        const VS_FIXEDFILEINFO* fixed = Fixed(info);
        ASSERT_NE(fixed, nullptr) << c.fixture;
        // The signature that marks a VS_FIXEDFILEINFO; it shows that the pointer is at the start
        // of the structure before the versions are read from it.
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS), c.file) << c.fixture;
        EXPECT_EQ(VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS), c.product) << c.fixture;
    }
}

// Every string that pefile sees, ours sees with the same text, and no more.
TEST(VersionApi, AgreesWithPefile) {
    for (const char* fixture : {"full64.dll", "full32.dll", "newer32.dll", "far64.dll"}) {
        SCOPED_TRACE(fixture);
        InstallFixture(fixture, std::string("DLL/") + fixture);
        // pefile gets the host path and our functions the Windows path of the same file.
        PefileView pefile = ReadWithPefile(HostC(std::string("DLL/") + fixture));
        ASSERT_TRUE(pefile.ok);
        ASSERT_FALSE(pefile.strings.empty());
        auto info = LoadVersionInfo(std::string("C:\\DLL\\") + fixture);
        ASSERT_FALSE(info.empty());
        const VS_FIXEDFILEINFO* fixed = Fixed(info);
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwFileVersionMS, pefile.fileMS);
        EXPECT_EQ(fixed->dwFileVersionLS, pefile.fileLS);
        EXPECT_EQ(fixed->dwProductVersionMS, pefile.productMS);
        EXPECT_EQ(fixed->dwProductVersionLS, pefile.productLS);

        // The keys come from walking the tree, not from pefile's list, so a string that only we
        // see would make the maps differ as well. The values still go through VerQueryValueA,
        // which tests the query along with the walk.
        std::map<std::string, std::string> ours;
        velt::version::VersionTree tree({info.data(), info.size()});
        velt::version::VersionNode sfi;
        ASSERT_TRUE(tree.Find("\\StringFileInfo", sfi));
        for (const auto& table : tree.Children(sfi))
            for (const auto& s : tree.Children(table)) {
                // Table and name joined by a backslash, as in "040904B0\ProductName", the form in
                // which PefileView keeps its keys.
                const std::string key = tree.Key(table) + "\\" + tree.Key(s);
                ours[key] = QueryString(info, "\\StringFileInfo\\" + key);
            }
        EXPECT_EQ(ours, pefile.strings);
    }
}

TEST(VersionApi, StringsComeAsWindows1252) {
    InstallFixture("full64.dll", "DLL/full64.dll");
    auto info = LoadVersionInfo("C:\\DLL\\full64.dll");
    ASSERT_FALSE(info.empty());
    struct { const char* path; const char* value; } cases[] = {
        {"\\StringFileInfo\\040904B0\\ProductVersion", "5, 6, 7, 8"},
        {"\\StringFileInfo\\040904B0\\FileDescription", "Prüfung € ?"},  // omega has no Windows-1252 form
        {"\\StringFileInfo\\040904B0\\LegalCopyright", "Copyright © 1998"},
        {"\\StringFileInfo\\040904B0\\Emoji", "a?z"},  // one character from a surrogate pair
        {"\\StringFileInfo\\040904B0\\Comments", ""},
        {"\\StringFileInfo\\040704E4\\ProductVersion", "5, 6, 7, 8 de"},
    };
    for (auto& c : cases) EXPECT_EQ(QueryString(info, c.path), c.value) << c.path;

    LPVOID value = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\ProductVersion", &value, &len));
    // The length includes the closing zero: 10 characters and 1 make 11.
    EXPECT_EQ(len, std::strlen("5, 6, 7, 8") + 1);
    // The text lives in the caller's buffer, after the block.
    auto* p = static_cast<std::uint8_t*>(value);
    EXPECT_GE(p, info.data());
    EXPECT_LT(p, info.data() + info.size());
}

TEST(VersionApi, QueryPathsIgnoreCase) {
    InstallFixture("full32.dll", "DLL/full32.dll");
    auto info = LoadVersionInfo("C:\\DLL\\full32.dll");
    ASSERT_FALSE(info.empty());
    // The last path also lacks the leading backslash, which must make no difference.
    for (const char* path : {"\\StringFileInfo\\040904B0\\ProductName", "\\stringfileinfo\\040904b0\\productname",
                             "\\STRINGFILEINFO\\040904B0\\PRODUCTNAME", "StringFileInfo\\040904b0\\ProductName"})
        EXPECT_EQ(QueryString(info, path), "Fixture") << path;
    // The language key of the other fixture is written in lower case.
    InstallFixture("newer32.dll", "DLL/newer32.dll");
    auto newer = LoadVersionInfo("C:\\DLL\\newer32.dll");
    EXPECT_EQ(QueryString(newer, "\\StringFileInfo\\040904B0\\ProductVersion"), "2, 10, 65535, 0");
}

TEST(VersionApi, MissingValuesFail) {
    InstallFixture("full64.dll", "DLL/full64.dll");
    auto info = LoadVersionInfo("C:\\DLL\\full64.dll");
    ASSERT_FALSE(info.empty());
    // In turn: an unknown string, an unknown language table, a path that goes on below a string,
    // an unknown block, and a table key cut short by one character, which must not match as a
    // prefix.
    for (const char* path : {"\\StringFileInfo\\040904B0\\Author", "\\StringFileInfo\\041104B0\\ProductName",
                             "\\StringFileInfo\\040904B0\\ProductName\\Deeper", "\\NoSuchBlock",
                             "\\StringFileInfo\\040904B"}) {
        LPVOID value = nullptr;
        UINT len = 77;
        SetLastError(kSentinel);
        EXPECT_FALSE(VerQueryValueA(info.data(), path, &value, &len)) << path;
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND) << path;
    }
}

TEST(VersionApi, TranslationPairs) {
    InstallFixture("full64.dll", "DLL/full64.dll");
    auto info = LoadVersionInfo("C:\\DLL\\full64.dll");
    LPVOID value = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &len));
    // The length is in bytes: two pairs of a language and a code page, each a 16-bit word, make 2
    // * 2 * 2 = 8.
    ASSERT_EQ(len, 8u);
    const auto* words = static_cast<const std::uint8_t*>(value);
    // Puts word i together from its low and high byte, so the value needs no alignment: 0x09 and
    // 0x04 give 0x0409.
    auto word = [&](int i) { return words[2 * i] | (words[2 * i + 1] << 8); };
    EXPECT_EQ(word(0), 0x0409);
    // 1200 is 0x04B0 and 1252 is 0x04E4, so the two pairs spell the table keys 040904B0 and
    // 040704E4 used in the string queries.
    EXPECT_EQ(word(1), 1200);
    EXPECT_EQ(word(2), 0x0407);
    EXPECT_EQ(word(3), 1252);
}

// Windows fails these calls with size 0 and the error below.
TEST(VersionApi, FilesWithoutAVersionBlock) {
    InstallFixture("rcdata64.dll", "DLL/rcdata64.dll");
    InstallFixture("bare64.dll", "DLL/bare64.dll");
    InstallFixture("other_id64.dll", "DLL/other_id64.dll");
    WriteHostFile(HostC("DLL/readme.txt"), "not a program\r\n");
    WriteHostFile(HostC("DLL/empty.dll"), "");
    // The two letters that open a DOS program, then only zeros: the mark alone must not be enough
    // to count as a PE file.
    WriteHostFile(HostC("DLL/dos.exe"), std::string("MZ") + std::string(200, '\0'));
    std::filesystem::create_directories(HostC("DLL/folder.dll"));
    // The three resource errors tell at which level the search stopped: no resources, no such
    // type, or no such name within the type. The path errors likewise keep a missing file apart
    // from a missing directory.
    struct { const char* name; DWORD error; } cases[] = {
        {"C:\\DLL\\rcdata64.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"C:\\DLL\\bare64.dll", ERROR_RESOURCE_DATA_NOT_FOUND},
        {"C:\\DLL\\other_id64.dll", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"C:\\DLL\\readme.txt", ERROR_BAD_FORMAT},
        {"C:\\DLL\\empty.dll", ERROR_BAD_FORMAT},
        {"C:\\DLL\\dos.exe", ERROR_BAD_FORMAT},
        {"C:\\DLL\\missing.dll", ERROR_FILE_NOT_FOUND},
        {"C:\\NODIR\\missing.dll", ERROR_PATH_NOT_FOUND},
        {"C:\\DLL\\folder.dll", ERROR_ACCESS_DENIED},
        {"nowhere-at-all.dll", ERROR_FILE_NOT_FOUND},
        {"", ERROR_BAD_PATHNAME},
    };
    for (auto& c : cases) {
        // Starts at 5 so that the 0 checked below proves the call wrote to it even though it
        // failed.
        DWORD handle = 5;
        SetLastError(kSentinel);
        EXPECT_EQ(GetFileVersionInfoSizeA(c.name, &handle), 0u) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        EXPECT_EQ(handle, 0u) << c.name;
        // Ample room, so that the error is the file's own and not one about the buffer; both
        // functions must report the same one.
        std::vector<std::uint8_t> buffer(4096, 0xAA);
        SetLastError(kSentinel);
        EXPECT_FALSE(GetFileVersionInfoA(c.name, 0, static_cast<DWORD>(buffer.size()), buffer.data())) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    SetLastError(kSentinel);
    // A null name is an invalid parameter, while the empty name in the table above is a bad path.
    EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(VersionApi, BufferSmallerThanAskedForIsRefused) {
    InstallFixture("full64.dll", "DLL/full64.dll");
    // The handle may be null in a call that succeeds, too.
    DWORD size = GetFileVersionInfoSizeA("C:\\DLL\\full64.dll", nullptr);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> buffer(size, 0xAA);
    SetLastError(kSentinel);
    // One byte less than the size reported must be refused, and exactly that size accepted, so
    // callers can allocate just what they were told.
    EXPECT_FALSE(GetFileVersionInfoA("C:\\DLL\\full64.dll", 0, size - 1, buffer.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(GetFileVersionInfoA("C:\\DLL\\full64.dll", 0, size, buffer.data()));
    // The size covers the block (its root's wLength) and the room after it.
    const std::size_t block = buffer[0] | (buffer[1] << 8);
    // The block begins with its own length as a 16-bit word, low byte first, which is what the two
    // bytes above are read for. The size asked for is larger than that, since converted strings
    // need a place behind the block.
    EXPECT_EQ(size, velt::version::VersionBufferSize(block));
}

// Strings point into the caller's buffer, so they stay valid as long as it
// does, and a copy of the buffer answers with pointers into the copy.
TEST(VersionApi, ResultsLiveInTheCallersBuffer) {
    InstallFixture("full32.dll", "DLL/full32.dll");
    auto info = LoadVersionInfo("C:\\DLL\\full32.dll");
    ASSERT_FALSE(info.empty());
    LPVOID first = nullptr, second = nullptr;
    // The length pointer may be null when the caller wants only the text.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\FileVersion", &first, nullptr));
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\ProductName", &second, nullptr));
    // Both are read after the second query, so the second result must not have overwritten the
    // first.
    EXPECT_STREQ(static_cast<char*>(first), "1, 2, 3, 4");
    EXPECT_STREQ(static_cast<char*>(second), "Fixture");
    std::vector<std::uint8_t> copy = info;
    // With the original wiped, a query on the copy that still led back to the old buffer would
    // find an empty string.
    std::fill(info.begin(), info.end(), 0);
    LPVOID moved = nullptr;
    ASSERT_TRUE(VerQueryValueA(copy.data(), "\\StringFileInfo\\040904B0\\FileVersion", &moved, nullptr));
    EXPECT_STREQ(static_cast<char*>(moved), "1, 2, 3, 4");
    EXPECT_GE(static_cast<std::uint8_t*>(moved), copy.data());
    EXPECT_LT(static_cast<std::uint8_t*>(moved), copy.data() + copy.size());
}
