/*
 * Extracts the raw version resource from a PE image held in a ByteSource. LoadHeaders has to run
 * first, since it fills the section list and the resource directory's address that all lookups
 * use. FindVersion then descends through the type, name and language directories to a data entry,
 * maps its RVA to a file offset and copies the bytes. Reads go through the source, which refuses
 * ranges past its end, and failures come back as Windows error codes.
 */
#include "platform/version/pe_resource.h"

#include <algorithm>
#include <array>

#include "platform/version/version.h"

namespace velt::version {

namespace {

constexpr std::uint16_t kRtVersion = 16;
constexpr std::uint16_t kVersionId = 1;  // VS_VERSION_INFO
// Longer resources are cut to this length, not refused.
constexpr std::uint32_t kMaxResource = 0xFFFF;
// The top bit has a meaning in both words of an entry: in the first it marks a named entry instead
// of an id, in the second a subdirectory instead of a data entry.
constexpr std::uint32_t kSubdirectory = 0x80000000u;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The section's size in memory is not kept, because only bytes present in the file can be read.
struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t rawSize;
    std::uint32_t rawPointer;
};

// Keeps a reference to the source, which must outlive the image.
class Image {
public:
    explicit Image(const ByteSource& source) : source_(source) {}

    DWORD LoadHeaders();
    DWORD FindVersion(std::vector<std::uint8_t>& data);

private:
    // File offset of an RVA and the number of bytes of the file that follow
    // it inside the same section's raw data.
    bool Map(std::uint32_t rva, std::uint64_t& offset, std::uint64_t& available) const;
    bool ReadRva(std::uint32_t rva, void* out, std::size_t n) const;
    // Looks an id up in the directory at the given offset of the resource
    // directory; the entry's OffsetToData on success.
    bool FindEntry(std::uint32_t dirOffset, std::uint16_t id, std::uint32_t& target) const;
    DWORD FindLanguage(std::uint32_t dirOffset, std::uint32_t& target) const;
    bool ReadEntries(std::uint32_t dirOffset, std::vector<std::uint8_t>& entries, unsigned& named) const;

    const ByteSource& source_;
    std::vector<Section> sections_;
    std::uint32_t resourceRva_ = 0;
    std::uint32_t resourceSize_ = 0;
};

// Returns ERROR_BAD_FORMAT when the MZ or PE signature is not found, and ERROR_BAD_EXE_FORMAT when
// the signatures are there but the headers behind them are unusable.
DWORD Image::LoadHeaders() {
    std::array<std::uint8_t, 64> dos{};
    if (!source_.Read(0, dos.data(), dos.size()) || dos[0] != 'M' || dos[1] != 'Z') return ERROR_BAD_FORMAT;
    // Held in 64 bits so that adding the header sizes to an offset close to 4 GiB cannot wrap to
    // the file's start.
    const std::uint64_t ntOffset = Le32(&dos[0x3C]);
    std::array<std::uint8_t, 24> nt{};  // signature and file header
    if (!source_.Read(ntOffset, nt.data(), nt.size()) || Le32(nt.data()) != 0x00004550u) return ERROR_BAD_FORMAT;

    const std::uint16_t sectionCount = Le16(&nt[6]);
    const std::uint16_t optionalSize = Le16(&nt[20]);
    const std::uint64_t optionalOffset = ntOffset + nt.size();
    std::vector<std::uint8_t> optional(optionalSize);
    if (optionalSize < 2 || !source_.Read(optionalOffset, optional.data(), optional.size()))
        return ERROR_BAD_EXE_FORMAT;
    std::size_t countAt, directoriesAt;
    // The PE32+ header is 16 bytes longer before the directories, so the resource entry lies at 96
    // + 16 = 112 in PE32 and at 112 + 16 = 128 in PE32+.
    switch (Le16(optional.data())) {
        case 0x10B: countAt = 92, directoriesAt = 96; break;     // PE32
        case 0x20B: countAt = 108, directoriesAt = 112; break;   // PE32+
        default: return ERROR_BAD_EXE_FORMAT;
    }
    if (optional.size() < directoriesAt) return ERROR_BAD_EXE_FORMAT;
    const std::uint32_t directoryCount = Le32(&optional[countAt]);
    constexpr std::size_t kResourceDirectory = 2;
    const std::size_t resourceAt = directoriesAt + kResourceDirectory * 8;
    // An image without a resource directory still loads. The address stays 0, and FindVersion
    // reports that as missing data.
    if (directoryCount > kResourceDirectory && optional.size() >= resourceAt + 8) {
        resourceRva_ = Le32(&optional[resourceAt]);
        resourceSize_ = Le32(&optional[resourceAt + 4]);
    }

    // The count is a 16-bit value, which bounds this buffer at 65535 * 40 bytes, about 2.6 MB,
    // whatever the file claims.
    std::vector<std::uint8_t> table(static_cast<std::size_t>(sectionCount) * 40);
    if (!source_.Read(optionalOffset + optionalSize, table.data(), table.size())) return ERROR_BAD_EXE_FORMAT;
    sections_.reserve(sectionCount);
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::uint8_t* s = &table[i * 40];
        sections_.push_back({Le32(s + 12), Le32(s + 16), Le32(s + 20)});
    }
    return ERROR_SUCCESS;
}

// For a section at address 0x3000 with 0x200 raw bytes at file offset 0x800, RVA 0x3010 gives
// offset 0x810 and 0x1F0 bytes available, or fewer if the file ends earlier.
bool Image::Map(std::uint32_t rva, std::uint64_t& offset, std::uint64_t& available) const {
    for (const Section& s : sections_) {
        if (rva < s.virtualAddress) continue;
        const std::uint64_t delta = rva - s.virtualAddress;
        // An address beyond the raw data may belong to a section's zero-filled tail, which has no
        // bytes in the file, so the search moves on.
        if (delta >= s.rawSize) continue;
        offset = static_cast<std::uint64_t>(s.rawPointer) + delta;
        const std::uint64_t rawEnd = static_cast<std::uint64_t>(s.rawPointer) + s.rawSize;
        const std::uint64_t end = std::min(rawEnd, source_.Size());
        if (offset >= end) return false;
        available = end - offset;
        return true;
    }
    return false;
}

bool Image::ReadRva(std::uint32_t rva, void* out, std::size_t n) const {
    std::uint64_t offset, available;
    if (!Map(rva, offset, available) || n > available) return false;
    return source_.Read(offset, out, n);
}

bool Image::ReadEntries(std::uint32_t dirOffset, std::vector<std::uint8_t>& entries, unsigned& named) const {
    // Offsets inside the resource directory are relative to its start; one
    // that wraps around 32 bits is damage, not a way back.
    if (dirOffset > 0xFFFFFFFFu - resourceRva_) return false;
    const std::uint32_t rva = resourceRva_ + dirOffset;
    // Leaves room for the header, so that rva + 16 below cannot wrap.
    if (rva > 0xFFFFFFFFu - 16) return false;
    std::array<std::uint8_t, 16> header{};
    if (!ReadRva(rva, header.data(), header.size())) return false;
    named = Le16(&header[12]);
    const unsigned total = named + Le16(&header[14]);
    std::uint64_t offset, available;
    if (total == 0) {
        entries.clear();
        return true;
    }
    if (!Map(rva + 16, offset, available)) return false;
    // Entries that the file cuts off are left out rather than failing the
    // whole directory.
    const std::uint64_t fit = std::min<std::uint64_t>(total, available / 8);
    entries.resize(static_cast<std::size_t>(fit) * 8);
    return source_.Read(offset, entries.data(), entries.size());
}

bool Image::FindEntry(std::uint32_t dirOffset, std::uint16_t id, std::uint32_t& target) const {
    std::vector<std::uint8_t> entries;
    unsigned named = 0;
    if (!ReadEntries(dirOffset, entries, named)) return false;
    for (std::size_t at = 0; at + 8 <= entries.size(); at += 8) {
        const std::uint32_t name = Le32(&entries[at]);
        // Testing each entry for the name bit makes the named count unnecessary here. The upper
        // half must be zero too, so an id is not matched by its low 16 bits alone.
        if ((name & kSubdirectory) == 0 && (name & 0xFFFF) == id && (name >> 16) == 0) {
            target = Le32(&entries[at + 4]);
            return true;
        }
    }
    return false;
}

// The language the loader would pick for a German system: neutral, German,
// US English, otherwise the first one listed.
DWORD Image::FindLanguage(std::uint32_t dirOffset, std::uint32_t& target) const {
    std::vector<std::uint8_t> entries;
    unsigned named = 0;
    if (!ReadEntries(dirOffset, entries, named)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    if (entries.empty()) return ERROR_RESOURCE_LANG_NOT_FOUND;
    // Languages form the outer loop so that preference beats position: with 0x0409 listed before
    // 0x0407, the German entry is still chosen.
    for (std::uint16_t lang : {0x0000, 0x0407, 0x0409}) {
        for (std::size_t at = 0; at + 8 <= entries.size(); at += 8) {
            if (Le32(&entries[at]) == lang) {
                target = Le32(&entries[at + 4]);
                return ERROR_SUCCESS;
            }
        }
    }
    // The list is known not to be empty here, so the first entry's second word exists.
    target = Le32(&entries[4]);
    return ERROR_SUCCESS;
}

DWORD Image::FindVersion(std::vector<std::uint8_t>& data) {
    if (resourceRva_ == 0 || resourceSize_ == 0) return ERROR_RESOURCE_DATA_NOT_FOUND;
    std::uint64_t offset, available;
    if (!Map(resourceRva_, offset, available)) return ERROR_RESOURCE_DATA_NOT_FOUND;

    std::uint32_t typeDir, nameDir, dataEntry;
    // Type and name entries must both lead to a further directory; one that points straight at
    // data is treated as not found.
    if (!FindEntry(0, kRtVersion, typeDir) || (typeDir & kSubdirectory) == 0) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (!FindEntry(typeDir & ~kSubdirectory, kVersionId, nameDir) || (nameDir & kSubdirectory) == 0)
        return ERROR_RESOURCE_NAME_NOT_FOUND;
    if (DWORD e = FindLanguage(nameDir & ~kSubdirectory, dataEntry); e != ERROR_SUCCESS) return e;
    // The third level must end in a data entry, so a deeper directory is rejected.
    if (dataEntry & kSubdirectory) return ERROR_RESOURCE_DATA_NOT_FOUND;

    std::array<std::uint8_t, 16> entry{};
    // Checked by subtraction before the two are added, as the sum could wrap around 32 bits and
    // point to an unrelated place.
    if (dataEntry > 0xFFFFFFFFu - resourceRva_ || !ReadRva(resourceRva_ + dataEntry, entry.data(), entry.size()))
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    const std::uint32_t dataRva = Le32(&entry[0]);  // an RVA, unlike the offsets above
    const std::uint32_t dataSize = Le32(&entry[4]);
    if (dataSize == 0 || !Map(dataRva, offset, available)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    // A resource that claims 70000 bytes with 80000 available yields 65535, and one cut off by the
    // end of the file yields what is left. Success therefore does not promise a complete block,
    // and whoever parses it must check lengths against data.size().
    const std::uint64_t n = std::min<std::uint64_t>({dataSize, kMaxResource, available});
    data.resize(static_cast<std::size_t>(n));
    if (!source_.Read(offset, data.data(), data.size())) return ERROR_RESOURCE_DATA_NOT_FOUND;
    return ERROR_SUCCESS;
}

}  // namespace

// On any failure data comes back empty, whatever it held before.
DWORD FindVersionResource(const ByteSource& source, std::vector<std::uint8_t>& data) {
    data.clear();
    Image image(source);
    if (DWORD e = image.LoadHeaders(); e != ERROR_SUCCESS) return e;
    DWORD e = image.FindVersion(data);
    // FindVersion sizes the buffer before its last read, so a failure there would otherwise leave
    // bytes that are not the resource.
    if (e != ERROR_SUCCESS) data.clear();
    return e;
}

}  // namespace velt::version
