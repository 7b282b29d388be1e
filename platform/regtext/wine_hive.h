// One hive of a Wine prefix (system.reg or user.reg) in memory: the key
// tree with names and data as Wine holds them (UTF-16), and every key's
// block of lines as the file had it, so that writing the hive back gives
// the same bytes for each key that did not change.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/regtext/wine_reg_text.h"

namespace velt {

struct WineValue {
    std::u16string name;
    std::u16string folded;
    DWORD type = 0;
    std::string data;    // Wine's bytes: strings in UTF-16LE with their zero
    std::int64_t row = 0;  // enumeration order
    bool changed = false;  // its line must be written anew
};

struct WineKey {
    std::u16string name;
    std::u16string folded;
    WineKey* parent = nullptr;
    std::map<std::u16string, std::unique_ptr<WineKey>> children;  // by folded name
    std::vector<WineKey*> order;  // as the file lists them, new ones at their place by name
    std::vector<WineValue> values;
    std::u16string keyClass;
    bool link = false;
    std::uint64_t modified = 0;  // FILETIME
    std::int64_t id = 0;
    std::int64_t generation = 0;
    std::int64_t nextRow = 1;
    bool hasBlock = false;  // the file has a block for it
    bool dirty = false;     // its block must be written anew
    std::string header;
    std::vector<WineRegLine> lines;
};

// Case folding of names as the registry compares them: the letters of
// Windows-1252 in upper case.
std::u16string FoldWineName(std::u16string_view name);

class WineHive {
public:
    WineHive();

    // Builds the tree from a parsed file (the document is taken apart).
    void Load(WineRegDocument&& doc);
    // A new, empty hive whose file will start with preamble.
    void Reset(std::string preamble, bool win64);

    WineKey* Root() { return root_.get(); }
    bool Win64() const { return win64_; }

    static WineKey* Child(WineKey* parent, std::u16string_view name);
    WineKey* AddChild(WineKey* parent, std::u16string_view name, std::u16string_view keyClass);
    // Removes key and everything below it from its parent.
    void Remove(WineKey* key);

    static WineValue* FindValue(WineKey* key, std::u16string_view name);
    void SetValue(WineKey* key, std::u16string_view name, DWORD type, std::string data);
    bool DeleteValue(WineKey* key, std::u16string_view name);

    // Marks a key changed now: its block is written anew.
    void Touch(WineKey* key);
    bool Changed() const { return changed_; }
    void ClearChanged() { changed_ = false; }

    // The names from the root down to key.
    static std::vector<std::u16string> PathOf(const WineKey* key);

    // The file's text: unchanged keys as they were read.
    std::string Write() const;

private:
    struct Output {
        std::string text;
        bool lastNew = false;   // the last block was made here, not read
        bool dangling = false;  // the last line wants a next one
        void Put(std::string_view piece, bool danglingLine = false);
        bool EndsWithBlankLine() const;
    };
    void WriteKey(const WineKey& key, Output& out) const;
    void WriteBlock(const WineKey& key, Output& out) const;

    std::string preamble_;
    bool win64_ = false;
    bool finalNewline_ = true;
    bool changed_ = false;
    std::unique_ptr<WineKey> root_;
};

}  // namespace velt
