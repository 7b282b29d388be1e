// One profile file as read: its bytes, their layout and a case-insensitive
// index of sections and keys. Immutable once built, so that threads can share
// it while a writer replaces the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/profile_parser.h"

namespace velt::profile {

class ProfileDocument {
public:
    explicit ProfileDocument(std::string bytes);

    const std::string& Bytes() const { return bytes_; }
    const ProfileLayout& Layout() const { return layout_; }

    // The first section or key of that name (trimmed, compared without regard
    // to case), or -1. An empty name is never found, as on Windows.
    int FindSection(std::string_view name) const;
    int FindKey(int section, std::string_view name) const;

    std::string_view SectionName(int section) const;
    std::string_view KeyName(int key) const;
    // The trimmed value with its outer quotes removed.
    std::string_view KeyValue(int key) const;
    bool KeyHasValue(int key) const { return layout_.keys[key].hasValue; }

    // Names in file order, each name once (its first spelling), without empty
    // names, and for keys only those that read as present: the first line of
    // a name, with '='. So every listed name reads back.
    std::vector<std::string_view> SectionNames() const;
    std::vector<std::string_view> KeyNames(int section) const;

private:
    std::string_view View(std::uint32_t off, std::uint32_t len) const { return std::string_view(bytes_).substr(off, len); }
    void BuildIndex();

    std::string bytes_;
    ProfileLayout layout_;
    // Per section, its keys ordered by (hash, name without case, position);
    // likewise all sections. The first of equal names is the earliest.
    std::vector<std::uint32_t> keyOrder_;
    std::vector<std::uint32_t> sectionOrder_;
    std::vector<bool> keyFirst_;
    std::vector<bool> sectionFirst_;
};

}  // namespace velt::profile
