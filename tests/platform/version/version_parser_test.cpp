// The PE resource reader and the block view on damaged input, and the block
// builder.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/version/byte_source.h"
#include "platform/version/pe_resource.h"
#include "platform/version/version.h"
#include "platform/version/version_block_builder.h"
#include "platform/version/version_tree.h"
#include "tests/platform/version/fixtures.h"
#include "tests/support/temp_root.h"

using namespace velt::test;
using namespace velt::version;

namespace {

// Everything a caller can get out of some bytes: the fixed version and a few
// strings, as one comparable text; "" when there is no block.
std::string ReadAll(std::span<const std::uint8_t> file) {
    // These are the steps from file bytes to a buffer that can be queried, done in memory. No host
    // file is written, which matters for the loops below that call this for every length or byte
    // of a fixture.
    std::vector<std::uint8_t> data;
    if (FindVersionResource(MemoryByteSource(file), data) != ERROR_SUCCESS) return "";
    // Zero means the block is refused. Otherwise only this many bytes of the resource are copied
    // and used.
    const std::size_t length = ValidBlockLength(data);
    if (length == 0) return "";
    std::vector<std::uint8_t> buffer(VersionBufferSize(length));
    std::memcpy(buffer.data(), data.data(), length);
    // Has to come after the copy and before the queries: it fills the room behind the block with
    // the converted text that string queries hand out.
    WriteAnsiCopies(buffer, length);
    std::string out;
    LPVOID value = nullptr;
    UINT len = 0;
    if (VerQueryValueA(buffer.data(), "\\", &value, &len)) {
        auto* f = static_cast<const VS_FIXEDFILEINFO*>(value);
        out += VersionText(f->dwFileVersionMS, f->dwFileVersionLS);
    }
    for (const char* path : {"\\StringFileInfo\\040904B0\\ProductVersion", "\\StringFileInfo\\040904B0\\FileDescription",
                             "\\StringFileInfo\\040704E4\\ProductVersion", "\\VarFileInfo\\Translation"}) {
        // The bar is added only when the query succeeds, so an empty value and a missing one give
        // different texts.
        if (VerQueryValueA(buffer.data(), path, &value, &len)) {
            out += "|";
            // Takes len bytes instead of stopping at a zero, because the translation value is
            // binary and contains zero bytes.
            out += std::string(static_cast<const char*>(value), len);
        }
    }
    return out;
}

// Gives the offset of the first match, or npos. Callers subtract 6 from it at once to reach the
// start of a node, so the text they look for has to be present.
std::size_t FindBytes(const std::vector<std::uint8_t>& hay, const std::string& needle) {
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? std::string::npos : static_cast<std::size_t>(it - hay.begin());
}

// Writes the low byte and then a zero, so "A" becomes 41 00. This is right for ASCII only, and no
// terminator is added.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += c, out += '\0';
    return out;
}

// Overwrites two bytes in place, low byte first. Both at and at + 1 must lie inside the vector.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}
// Low byte first as well: 0x7FFF0000 is stored as 00 00 FF 7F.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// Sends the bytes through a real file, the same name each time, so every call replaces the last
// one's content. ERROR_SUCCESS means that a size came back. The marker set beforehand would
// surface if a failure left the last error alone.
DWORD SizeError(const std::vector<std::uint8_t>& file) {
    WriteHostFile(HostC("DLL/damaged.dll"), std::string(file.begin(), file.end()));
    SetLastError(0xDEADBEEF);
    if (GetFileVersionInfoSizeA("C:\\DLL\\damaged.dll", nullptr) != 0) return ERROR_SUCCESS;
    return GetLastError();
}

}  // namespace

// A file cut short anywhere either still gives the whole answer or none.
TEST(VersionParser, TruncatedFilesGiveAllOrNothing) {
    for (const char* fixture : {"full64.dll", "full32.dll"}) {
        SCOPED_TRACE(fixture);
        auto file = ReadFixture(fixture);
        const std::string whole = ReadAll(file);
        ASSERT_NE(whole, "");
        std::size_t lastFailure = 0;
        // Stops short of file.size(), so each part lacks at least one byte.
        for (std::size_t n = 0; n < file.size(); ++n) {
            const std::string part = ReadAll(std::span(file).first(n));
            if (part.empty()) lastFailure = n;
            else EXPECT_EQ(part, whole) << "cut at " << n;
        }
        // The block lies in the last section, so cutting into it must fail.
        const std::size_t block = FindBytes(file, Utf16("VS_VERSION_INFO")) - 6;
        // The key text follows three 16-bit header words, which is why 6 is subtracted to get the
        // block's start. A failure at a greater length shows that a cut inside the block yields
        // nothing.
        EXPECT_GT(lastFailure, block);
    }
    // And through the file API.
    auto file = ReadFixture("full64.dll");
    // 63 is one byte short of the 64-byte DOS header. The last two cuts leave the headers in place
    // and lose the later part of the file.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{200}, file.size() / 2,
                          file.size() - 600})
        EXPECT_NE(SizeError(std::vector<std::uint8_t>(file.begin(), file.begin() + n)), ERROR_SUCCESS) << n;
}

// Every single damaged byte, in several ways: no crash, no read outside
// (the fuzz build checks that with ASan), and the untouched file still reads.
TEST(VersionParser, CorruptBytesNeverCrash) {
    for (const char* fixture : {"full64.dll", "full32.dll"}) {
        auto file = ReadFixture(fixture);
        for (std::size_t at = 0; at < file.size(); ++at) {
            // 0x00 and 0xFF drive lengths and offsets to their extremes. Flipping the top bit
            // changes the byte even where it already held one of those two.
            for (std::uint8_t bad : {std::uint8_t{0x00}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(file[at] ^ 0x80)}) {
                auto copy = file;
                copy[at] = bad;
                (void)ReadAll(copy);
            }
        }
        // The result for a damaged copy is ignored, since a change in a byte that nobody reads
        // still gives a proper answer. Only the intact file has to give text.
        EXPECT_NE(ReadAll(file), "");
    }
}

TEST(VersionParser, DamagedStructuresGiveErrors) {
    const auto good = ReadFixture("full64.dll");
    ASSERT_GT(good.size(), 0x400u);
    const std::size_t pe = good[0x3C] | (good[0x3D] << 8);
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const std::size_t optional = pe + 24;
    const std::size_t block = FindBytes(good, Utf16("VS_VERSION_INFO")) - 6;
    // 0x20B marks PE32+. The offsets 108 and 112 used in the table below hold for that layout
    // only.
    ASSERT_EQ(good[optional] | (good[optional + 1] << 8), 0x20B);

    // Offsets from pe: 6 is the section count, 20 the size of the optional header, 24 + 108 the
    // number of data directories and 24 + 112 the first of them. Entries take 8 bytes, so + 16 is
    // the third, the resources, and a count of 2 leaves it out.
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain pointer, so the positions are passed as
        // arguments.
        void (*damage)(std::vector<std::uint8_t>&, std::size_t pe, std::size_t block);
        DWORD error;
    } cases[] = {
        {"PE signature", [](auto& b, auto pe, auto) { b[pe] = 'X'; }, ERROR_BAD_FORMAT},
        {"header offset past the end", [](auto& b, auto, auto) { Put32(b, 0x3C, 0x7FFFFFF0); }, ERROR_BAD_FORMAT},
        {"optional header magic", [](auto& b, auto pe, auto) { Put16(b, pe + 24, 0x999); }, ERROR_BAD_EXE_FORMAT},
        {"65535 sections", [](auto& b, auto pe, auto) { Put16(b, pe + 6, 0xFFFF); }, ERROR_BAD_EXE_FORMAT},
        {"optional header too small", [](auto& b, auto pe, auto) { Put16(b, pe + 20, 8); }, ERROR_BAD_EXE_FORMAT},
        {"resource directory elsewhere", [](auto& b, auto pe, auto) { Put32(b, pe + 24 + 112 + 16, 0x7FFF0000); },
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"no data directories", [](auto& b, auto pe, auto) { Put32(b, pe + 24 + 108, 2); }, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"block longer than its resource", [](auto& b, auto, auto blk) { Put16(b, blk, 0xFFFF); }, ERROR_INVALID_DATA},
        {"block shorter than a header", [](auto& b, auto, auto blk) { Put16(b, blk, 4); }, ERROR_INVALID_DATA},
    };
    for (auto& c : cases) {
        // A fresh copy for each case keeps one damage from adding to the next.
        auto file = good;
        c.damage(file, pe, block);
        EXPECT_EQ(SizeError(file), c.error) << c.what;
    }
    // The intact bytes pass the same way through the file, so the errors above come from the
    // damage.
    EXPECT_EQ(SizeError(good), ERROR_SUCCESS);
}

TEST(VersionParser, BlockViewStaysInsideItsNodes) {
    // A string node that claims more than its table holds is cut at the
    // table's end; a value longer than its node is cut at the node's end.
    VersionBlockContents layout;
    layout.fixed = MakeFixedFileInfo(1, 0, 0, 0);
    layout.tables.push_back({"040904B0", {{"A", "first"}, {"B", "second"}}});
    auto block = BuildVersionBlock(layout);
    ASSERT_FALSE(block.empty());
    auto value = block;
    // The search text includes the key's terminator, so a longer key that merely starts with "A"
    // would not match.
    const std::size_t a = FindBytes(value, Utf16("A") + std::string(2, '\0')) - 6;
    Put16(value, a + 2, 0x7FFF);  // wValueLength far too large
    std::vector<std::uint8_t> buffer(VersionBufferSize(value.size()));
    std::memcpy(buffer.data(), value.data(), value.size());
    WriteAnsiCopies(buffer, value.size());
    EXPECT_EQ(QueryString(buffer, "\\StringFileInfo\\040904B0\\A"), "first");
    // Finding B shows that the step to the next string does not depend on the damaged value
    // length.
    EXPECT_EQ(QueryString(buffer, "\\StringFileInfo\\040904B0\\B"), "second");
}

TEST(VersionParser, BuilderRoundTrip) {
    VersionBlockContents layout;
    layout.fixed = MakeFixedFileInfo(1, 10, 300, 65535);
    layout.tables.push_back({"040704E4", {{"Name", "Größe"}, {"Empty", ""}}});
    layout.translations = {{0x0407, 1252}};
    auto block = BuildVersionBlock(layout);
    // The length written into the block has to match the bytes built, with nothing left over.
    ASSERT_EQ(ValidBlockLength(block), block.size());
    std::vector<std::uint8_t> buffer(VersionBufferSize(block.size()));
    std::memcpy(buffer.data(), block.data(), block.size());
    WriteAnsiCopies(buffer, block.size());
    // The table key and the name both differ in case from what was built.
    EXPECT_EQ(QueryString(buffer, "\\StringFileInfo\\040704e4\\NAME"), "Größe");
    EXPECT_EQ(QueryString(buffer, "\\StringFileInfo\\040704E4\\Empty"), "");
    LPVOID value = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(buffer.data(), "\\", &value, &len));
    auto* f = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(VersionText(f->dwFileVersionMS, f->dwFileVersionLS), "1.10.300.65535");

    // Without a fixed part the root query fails rather than hand out nothing.
    layout.hasFixed = false;
    block = BuildVersionBlock(layout);
    // Resizes for the new block and clears all bytes, so no text from the first round can answer a
    // query.
    buffer.assign(VersionBufferSize(block.size()), 0);
    std::memcpy(buffer.data(), block.data(), block.size());
    WriteAnsiCopies(buffer, block.size());
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(VerQueryValueA(buffer.data(), "\\", &value, &len));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(QueryString(buffer, "\\StringFileInfo\\040704E4\\Name"), "Größe");

    // More than 16-bit lengths can hold.
    layout.tables[0].strings.assign(2000, {"Key", std::string(40, 'x')});
    // The text alone takes 2000 * 40 * 2 = 160000 bytes, well above 65535. An empty vector is how
    // the builder reports that.
    EXPECT_TRUE(BuildVersionBlock(layout).empty());
}
