/*
 * Reads the nodes of a version block out of a flat span and keeps Windows-1252 copies of its text
 * values behind it. ReadNode does the bounds checks and yields nodes whose key and value lie
 * inside the block; Root, Children and Find build on it. WriteAnsiCopies walks the tree to fill
 * the copy area, and AnsiCopy later finds a copy by the value's offset alone, so both must be
 * given the same block length.
 */
#include "platform/version/version_tree.h"

#include <algorithm>
#include <cstring>

#include "platform/core/text.h"
#include "platform/version/utf16.h"

namespace velt::version {

namespace {

constexpr std::size_t kHeader = 6;  // wLength, wValueLength, wType
constexpr std::uint8_t kSignature[4] = {'F', 'E', '2', 'X'};

std::size_t Align4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

void CopyTexts(const VersionTree& tree, const VersionNode& node, std::size_t depth, std::uint8_t* area) {
    if (node.text && node.valueBytes > 0) {
        std::string s = tree.Text(node);
        // Each two-byte unit gives at most one byte, so the copy and its zero fit even when the
        // original has no terminator: a 2-byte value "A" becomes 'A', 0.
        const std::size_t n = std::min(s.size(), node.valueBytes - 1);
        std::memcpy(area + node.valueOffset, s.data(), n);
        area[node.valueOffset + n] = 0;
    }
    // Bounds the recursion on deeply nested blocks. Find stops at the same depth, so every
    // non-empty text value it can reach has been visited here.
    if (depth >= kMaxVersionDepth) return;
    for (const VersionNode& child : tree.Children(node)) CopyTexts(tree, child, depth + 1, area);
}

}  // namespace

std::uint16_t VersionTree::Word(std::size_t at) const {
    return static_cast<std::uint16_t>(block_[at] | (block_[at + 1] << 8));
}

bool VersionTree::ReadNode(std::size_t offset, std::size_t limit, VersionNode& node) const {
    limit = std::min(limit, block_.size());
    // The offset is compared first because the unsigned subtraction would wrap if it lay past the
    // limit.
    if (offset > limit || limit - offset < kHeader) return false;
    const std::size_t length = Word(offset);
    const std::size_t valueLength = Word(offset + 2);
    // Also refuses a zero length, so Children stops at zero filling and advances with each node it
    // accepts.
    if (length < kHeader) return false;
    node = {};
    node.offset = offset;
    node.end = std::min(offset + length, limit);
    node.text = Word(offset + 4) != 0;
    node.keyOffset = offset + kHeader;
    std::size_t at = node.keyOffset;
    while (true) {
        // The checks above leave at least a header before end, and at moves only after two bytes
        // are known to remain, so this subtraction cannot wrap.
        if (node.end - at < 2) return false;  // key without its terminating zero
        if (Word(at) == 0) break;
        at += 2;
    }
    node.keyUnits = (at - node.keyOffset) / 2;
    node.valueOffset = Align4(at + 2);
    // Nothing follows the key: the value is empty and placed at the end, so that offsets stay
    // inside the block.
    if (node.valueOffset >= node.end) {
        node.valueOffset = node.end;
        node.valueBytes = 0;
    } else {
        // wValueLength counts units for text and bytes otherwise: 4 means 8 bytes of text. A value
        // that claims more is cut at the node's end.
        node.valueBytes = std::min(node.text ? valueLength * 2 : valueLength, node.end - node.valueOffset);
    }
    // Alignment can carry this past end; the loop in Children then finds no child.
    node.childrenOffset = Align4(node.valueOffset + node.valueBytes);
    return true;
}

bool VersionTree::Root(VersionNode& root) const {
    if (block_.size() < kHeader) return false;
    return ReadNode(0, Word(0), root);
}

std::vector<VersionNode> VersionTree::Children(const VersionNode& parent) const {
    std::vector<VersionNode> children;
    std::size_t at = parent.childrenOffset;
    VersionNode child;
    // A malformed child ends the list, and the siblings read before it are kept.
    while (at < parent.end && ReadNode(at, parent.end, child)) {
        children.push_back(child);
        at = Align4(child.end);
    }
    return children;
}

std::string VersionTree::Key(const VersionNode& node) const {
    return Utf16ToCp1252(block_.data() + node.keyOffset, node.keyUnits);
}

bool VersionTree::KeyEquals(const VersionNode& node, std::string_view name) const {
    if (node.keyUnits < name.size()) return false;  // a pair of units may give one character, never fewer
    bool lossless = true;
    std::string key = Utf16ToCp1252(block_.data() + node.keyOffset, node.keyUnits, &lossless);
    // Without the lossless test, a key whose character was replaced by '?' would match a name that
    // really contains '?'.
    return lossless && EqualsNoCase(key, name);
}

std::string VersionTree::Text(const VersionNode& node) const {
    return Utf16ToCp1252(block_.data() + node.valueOffset, node.valueBytes / 2);
}

// "\VarFileInfo\Translation" skips the empty part before the first backslash, then descends twice.
// Among siblings with equal keys the first wins. After a failure, node may hold the last ancestor
// reached and must not be used.
bool VersionTree::Find(std::string_view path, VersionNode& node) const {
    if (!Root(node)) return false;
    std::size_t depth = 0;
    while (!path.empty()) {
        const std::size_t sep = path.find('\\');
        std::string_view name = path.substr(0, sep);
        path = sep == std::string_view::npos ? std::string_view() : path.substr(sep + 1);
        if (name.empty()) continue;
        if (++depth > kMaxVersionDepth) return false;
        bool found = false;
        for (const VersionNode& child : Children(node)) {
            // Overwriting node is possible inside the loop because Children returned a separate
            // vector.
            if (KeyEquals(child, name)) {
                node = child;
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

std::size_t ValidBlockLength(std::span<const std::uint8_t> data) {
    if (data.size() < kHeader) return 0;
    const std::size_t length = static_cast<std::size_t>(data[0] | (data[1] << 8));
    // A root longer than the data is refused, not cut as a child would be.
    if (length > data.size()) return 0;
    VersionNode root;
    if (!VersionTree(data.first(length)).Root(root)) return 0;
    return length;
}

void WriteAnsiCopies(std::span<std::uint8_t> buffer, std::size_t blockLength) {
    if (buffer.size() < VersionBufferSize(blockLength)) return;
    std::memcpy(buffer.data() + blockLength, kSignature, sizeof kSignature);
    std::uint8_t* area = buffer.data() + blockLength + sizeof kSignature;
    // Zeroed first, so offsets that receive no copy read as empty strings.
    std::memset(area, 0, blockLength);
    VersionTree tree(buffer.first(blockLength));
    VersionNode root;
    if (tree.Root(root)) CopyTexts(tree, root, 0, area);
}

const char* AnsiCopy(const std::uint8_t* block, std::size_t blockLength, const VersionNode& node) {
    // Reads four bytes past the block, so the caller's buffer must reach at least that far.
    if (std::memcmp(block + blockLength, kSignature, sizeof kSignature) != 0) return nullptr;
    // For a value at offset 100 of a 512-byte block, the copy is at 512 + 4 + 100 = 616.
    return reinterpret_cast<const char*>(block + blockLength + sizeof kSignature + node.valueOffset);
}

}  // namespace velt::version
