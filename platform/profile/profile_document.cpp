/*
 * Holds the text of a profile file and answers lookups by section and key name. The constructor
 * parses the bytes into entries that refer to them by offset, and BuildIndex then sorts entry
 * indices by name, so FindSection and FindKey can use binary search while the entries stay in file
 * order. The listings walk that file order and skip repeats by the first-of-name flags. Names and
 * values come back as views, so the document must outlive them.
 */
#include "platform/profile/profile_document.h"

#include <algorithm>
#include <numeric>

namespace velt::profile {

namespace {

// Orders entries by (hash, name without case, position) and finds the first
// entry of a name by binary search over that order.
template <class Entry>
struct NameOrder {
    const std::vector<Entry>& entries;
    std::string_view bytes;

    std::string_view Name(std::uint32_t i) const { return bytes.substr(entries[i].nameOff, entries[i].nameLen); }

    bool operator()(std::uint32_t a, std::uint32_t b) const {
        if (entries[a].hash != entries[b].hash) return entries[a].hash < entries[b].hash;
        int c = CompareNoCase(Name(a), Name(b));
        if (c != 0) return c < 0;
        // Position breaks the tie, since std::sort does not keep equal elements in order; the
        // earliest duplicate therefore leads its group.
        return a < b;
    }

    void Sort(std::vector<std::uint32_t>& order, std::uint32_t begin, std::uint32_t count, std::vector<bool>& first) const {
        auto b = order.begin() + begin;
        std::iota(b, b + count, begin);
        std::sort(b, b + count, *this);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t cur = order[begin + i];
            bool dup = i > 0 && entries[order[begin + i - 1]].hash == entries[cur].hash &&
                       CompareNoCase(Name(order[begin + i - 1]), Name(cur)) == 0;
            // Indexed by entry, not by sorted place: for the names B, a, b, entries 0 and 2 end up
            // adjacent, so the flag is true for 0 and 1 and false for 2.
            first[cur] = !dup;
        }
    }

    int Find(const std::vector<std::uint32_t>& order, std::uint32_t begin, std::uint32_t count, std::string_view name) const {
        const std::uint32_t h = NameHash(name);
        auto b = order.begin() + begin, e = b + count;
        // The 0u is a dummy, as the lambda compares with h and name. Position is left out, so the
        // search stops at the first of several duplicates.
        auto it = std::lower_bound(b, e, 0u, [&](std::uint32_t i, std::uint32_t) {
            if (entries[i].hash != h) return entries[i].hash < h;
            return CompareNoCase(Name(i), name) < 0;
        });
        if (it != e && entries[*it].hash == h && CompareNoCase(Name(*it), name) == 0) return static_cast<int>(*it);
        return -1;
    }
};

}  // namespace

// layout_ is parsed from the member, as the parameter has been moved from; bytes_ must therefore
// be declared before layout_.
ProfileDocument::ProfileDocument(std::string bytes) : bytes_(std::move(bytes)), layout_(ParseProfile(bytes_)) {
    BuildIndex();
}

void ProfileDocument::BuildIndex() {
    keyOrder_.resize(layout_.keys.size());
    keyFirst_.assign(layout_.keys.size(), false);
    NameOrder<KeyEntry> keys{layout_.keys, bytes_};
    // Each section sorts only its own slice: with firstKey 3 and keyCount 2, slots 3 and 4 hold
    // the indices 3 and 4 in name order.
    for (const auto& s : layout_.sections) keys.Sort(keyOrder_, s.firstKey, s.keyCount, keyFirst_);
    sectionOrder_.resize(layout_.sections.size());
    sectionFirst_.assign(layout_.sections.size(), false);
    NameOrder<SectionEntry> secs{layout_.sections, bytes_};
    secs.Sort(sectionOrder_, 0, static_cast<std::uint32_t>(layout_.sections.size()), sectionFirst_);
}

int ProfileDocument::FindSection(std::string_view name) const {
    name = TrimProfileSpace(name);
    if (name.empty()) return -1;
    NameOrder<SectionEntry> secs{layout_.sections, bytes_};
    return secs.Find(sectionOrder_, 0, static_cast<std::uint32_t>(layout_.sections.size()), name);
}

int ProfileDocument::FindKey(int section, std::string_view name) const {
    name = TrimProfileSpace(name);
    // Accepts the -1 of a failed FindSection, so the two calls can be chained.
    if (section < 0 || name.empty()) return -1;
    const auto& s = layout_.sections[section];
    NameOrder<KeyEntry> keys{layout_.keys, bytes_};
    return keys.Find(keyOrder_, s.firstKey, s.keyCount, name);
}

std::string_view ProfileDocument::SectionName(int section) const {
    const auto& s = layout_.sections[section];
    return View(s.nameOff, s.nameLen);
}

std::string_view ProfileDocument::KeyName(int key) const {
    const auto& k = layout_.keys[key];
    return View(k.nameOff, k.nameLen);
}

std::string_view ProfileDocument::KeyValue(int key) const {
    const auto& k = layout_.keys[key];
    return StripOuterQuotes(View(k.valueOff, k.valueLen));
}

std::vector<std::string_view> ProfileDocument::SectionNames() const {
    std::vector<std::string_view> names;
    for (std::uint32_t i = 0; i < layout_.sections.size(); ++i)
        if (sectionFirst_[i] && layout_.sections[i].nameLen > 0) names.push_back(SectionName(static_cast<int>(i)));
    return names;
}

std::vector<std::string_view> ProfileDocument::KeyNames(int section) const {
    std::vector<std::string_view> names;
    if (section < 0) return names;
    const auto& s = layout_.sections[section];
    for (std::uint32_t i = s.firstKey; i < s.firstKey + s.keyCount; ++i) {
        const auto& k = layout_.keys[i];
        // keyFirst_ is set without regard to hasValue: where the first entry of a name has no
        // value, a later one with a value is not listed either.
        if (keyFirst_[i] && k.hasValue && k.nameLen > 0) names.push_back(KeyName(static_cast<int>(i)));
    }
    return names;
}

}  // namespace velt::profile
