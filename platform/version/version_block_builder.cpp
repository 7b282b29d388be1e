#include "platform/version/version_block_builder.h"

#include <cstring>

#include "platform/core/text.h"

namespace velt::version {

namespace {

// Nodes are known by offset rather than by pointer, because the vector may move its bytes as it
// grows.
class BlockWriter {
public:
    // Starts a node; its value follows at once. Returns the node's offset.
    std::size_t Begin(const std::string& key, std::uint16_t valueLength, bool text) {
        // Padding comes before the offset is taken, so it counts towards the parent and not
        // towards this node.
        Pad();
        const std::size_t at = bytes_.size();
        Word(0);  // wLength, set by End
        // The unit depends on the type: UTF-16 units with the terminating zero for text, bytes for
        // binary values.
        Word(valueLength);
        Word(text ? 1 : 0);
        for (char16_t u : Cp1252ToUtf16(key)) Word(u);
        Word(0);
        // Aligns the value. The key "Translation" ends 6 + 24 = 30 bytes into its node, so two
        // zeros put the value at 32.
        Pad();
        return at;
    }
    void Text(const std::string& value) {
        for (char16_t u : Cp1252ToUtf16(value)) Word(u);
        Word(0);
    }
    void Bytes(const void* p, std::size_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    void Word(std::uint16_t w) {
        bytes_.push_back(static_cast<std::uint8_t>(w & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    // The node's length runs to the end of its last child or value; padding
    // after it belongs to the parent.
    void End(std::size_t at) {
        const std::size_t length = bytes_.size() - at;
        // The flag stays set once raised. The truncated length is still written below, so Overflow
        // must be checked before the bytes are used.
        if (length > 0xFFFF) overflow_ = true;
        bytes_[at] = static_cast<std::uint8_t>(length & 0xFF);
        bytes_[at + 1] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
    }
    bool Overflow() const { return overflow_; }
    // Moves the bytes out, so this must be the last call on the writer.
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    void Pad() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    std::vector<std::uint8_t> bytes_;
    bool overflow_ = false;
};

void WriteFixed(BlockWriter& w, const VS_FIXEDFILEINFO& f) {
    for (DWORD d : {f.dwSignature, f.dwStrucVersion, f.dwFileVersionMS, f.dwFileVersionLS, f.dwProductVersionMS,
                    f.dwProductVersionLS, f.dwFileFlagsMask, f.dwFileFlags, f.dwFileOS, f.dwFileType,
                    f.dwFileSubtype, f.dwFileDateMS, f.dwFileDateLS}) {
        // Low half first, and Word writes its low byte first, so the DWORD comes out
        // little-endian: 0xFEEF04BD becomes BD 04 EF FE.
        w.Word(static_cast<std::uint16_t>(d & 0xFFFF));
        w.Word(static_cast<std::uint16_t>(d >> 16));
    }
}

}  // namespace

VS_FIXEDFILEINFO MakeFixedFileInfo(WORD major, WORD minor, WORD build, WORD revision) {
    VS_FIXEDFILEINFO f{};
    f.dwSignature = 0xFEEF04BDu;
    f.dwStrucVersion = 0x00010000u;
    f.dwFileVersionMS = (static_cast<DWORD>(major) << 16) | minor;
    f.dwFileVersionLS = (static_cast<DWORD>(build) << 16) | revision;
    f.dwProductVersionMS = f.dwFileVersionMS;
    f.dwProductVersionLS = f.dwFileVersionLS;
    f.dwFileFlagsMask = 0x3F;
    f.dwFileOS = 0x00000004u;  // VOS__WINDOWS32
    f.dwFileType = 0x00000001u;  // VFT_APP
    return f;
}

std::vector<std::uint8_t> BuildVersionBlock(const VersionBlockContents& layout) {
    BlockWriter w;
    const std::size_t root = w.Begin("VS_VERSION_INFO", layout.hasFixed ? sizeof(VS_FIXEDFILEINFO) : 0, false);
    if (layout.hasFixed) WriteFixed(w, layout.fixed);
    // An empty list writes no node at all, rather than a StringFileInfo without children.
    if (!layout.tables.empty()) {
        const std::size_t sfi = w.Begin("StringFileInfo", 0, true);
        for (const auto& table : layout.tables) {
            const std::size_t t = w.Begin(table.key, 0, true);
            for (const auto& [name, value] : table.strings) {
                // Counts the zero that Text appends, so "1.0" is 4 units and an empty value is 1.
                // The range is checked before the cast below, which would otherwise wrap silently.
                const std::size_t units = Cp1252ToUtf16(value).size() + 1;
                if (units > 0xFFFF) return {};
                const std::size_t s = w.Begin(name, static_cast<std::uint16_t>(units), true);
                w.Text(value);
                w.End(s);
            }
            w.End(t);
        }
        w.End(sfi);
    }
    if (!layout.translations.empty()) {
        const std::size_t vfi = w.Begin("VarFileInfo", 0, true);
        // Each pair takes two words, 4 bytes. The node is binary, so its length is given in bytes,
        // not units.
        const std::size_t bytes = layout.translations.size() * 4;
        if (bytes > 0xFFFF) return {};
        const std::size_t var = w.Begin("Translation", static_cast<std::uint16_t>(bytes), false);
        for (const auto& [language, codePage] : layout.translations) {
            w.Word(language);
            w.Word(codePage);
        }
        w.End(var);
        w.End(vfi);
    }
    // The root is ended last, so its wLength is the size of the whole vector.
    w.End(root);
    if (w.Overflow()) return {};
    return w.Take();
}

}  // namespace velt::version
