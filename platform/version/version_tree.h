// A read-only view of a VS_VERSIONINFO block: nested nodes of
// {wLength, wValueLength, wType, key, value, children}, each aligned to four
// bytes from the block's start. Nothing is read outside the block; a node
// that claims more room than its parent has is cut at the parent's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velt::version {

struct VersionNode {
    std::size_t offset = 0;  // header, from the block's start
    std::size_t end = 0;     // one past the node's last byte
    bool text = false;       // wType != 0: the value is UTF-16 text
    std::size_t keyOffset = 0;
    std::size_t keyUnits = 0;  // without the terminating zero
    std::size_t valueOffset = 0;
    std::size_t valueBytes = 0;  // cut to the node's end
    std::size_t childrenOffset = 0;
};

// Nodes below this depth are not looked at (real blocks are four deep).
constexpr std::size_t kMaxVersionDepth = 16;

class VersionTree {
public:
    // The block must be at least as long as its root's wLength says;
    // ValidBlockLength checks that for data of unknown origin.
    explicit VersionTree(std::span<const std::uint8_t> block) : block_(block) {}

    bool Root(VersionNode& root) const;
    std::vector<VersionNode> Children(const VersionNode& parent) const;
    // The key in Windows-1252 ('?' for characters it lacks).
    std::string Key(const VersionNode& node) const;
    // Compares a key with a Windows-1252 name without regard to case.
    bool KeyEquals(const VersionNode& node, std::string_view name) const;
    // The value as text (up to its first zero), for text nodes.
    std::string Text(const VersionNode& node) const;
    // Follows a query path like "\StringFileInfo\040904B0\FileVersion";
    // empty components are skipped, so "\" and "" name the root.
    bool Find(std::string_view path, VersionNode& node) const;

private:
    bool ReadNode(std::size_t offset, std::size_t limit, VersionNode& node) const;
    std::uint16_t Word(std::size_t at) const;

    std::span<const std::uint8_t> block_;
};

// Length of the version block at the start of data (the root's wLength),
// or 0 when the data holds no well-formed block.
std::size_t ValidBlockLength(std::span<const std::uint8_t> data);

// Bytes that GetFileVersionInfoA needs for a block: the block, a four-byte
// signature, and as much again for Windows-1252 copies of its strings.
constexpr std::size_t VersionBufferSize(std::size_t blockLength) { return 2 * blockLength + 4; }

// Writes the signature and the converted copy of every text value after a
// block that sits at the start of buffer (size >= VersionBufferSize). Each
// copy lands at the same offset from the copy area's start as its UTF-16
// original from the block's start, so it always fits in the original's room.
void WriteAnsiCopies(std::span<std::uint8_t> buffer, std::size_t blockLength);

// The converted copy of a text node, or nullptr when the buffer after the
// block carries no copies (it was not filled by WriteAnsiCopies).
const char* AnsiCopy(const std::uint8_t* block, std::size_t blockLength, const VersionNode& node);

}  // namespace velt::version
