#include "platform/regtext/wine_hive.h"

#include <algorithm>

#include "platform/regtext/key_path.h"

namespace velt {

namespace {

// Windows limits keys to 512 levels; deeper blocks are kept as lines only.
constexpr std::size_t kMaxDepth = 512;

bool IsBlankText(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; });
}

}  // namespace

std::u16string FoldWineName(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
        else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
            c = static_cast<char16_t>(c - 32);
        else if (c == 0xFF)
            c = 0x178;
        else if (c == 0x161 || c == 0x153 || c == 0x17E)
            c = static_cast<char16_t>(c - 1);
    }
    return out;
}

WineHive::WineHive() : root_(std::make_unique<WineKey>()) {}

void WineHive::Reset(std::string preamble, bool win64) {
    preamble_ = std::move(preamble);
    win64_ = win64;
    finalNewline_ = true;
    changed_ = false;
    root_ = std::make_unique<WineKey>();
}

void WineHive::Load(WineRegDocument&& doc) {
    Reset(std::move(doc.preamble), doc.win64);
    finalNewline_ = doc.finalNewline;
    WineKey* last = nullptr;
    for (auto& block : doc.blocks) {
        if (block.path.size() > kMaxDepth) {
            WineRegLine header;
            header.text = std::move(block.header);
            if (!last) {
                preamble_ += header.text;
                for (auto& l : block.lines) preamble_ += l.text;
                continue;
            }
            last->lines.push_back(std::move(header));
            for (auto& l : block.lines) {
                l.kind = WineRegLine::Kind::Other;
                last->lines.push_back(std::move(l));
            }
            continue;
        }
        WineKey* key = root_.get();
        for (const auto& name : block.path) {
            WineKey* child = Child(key, name);
            if (!child) {
                auto made = std::make_unique<WineKey>();
                made->name = name;
                made->folded = FoldWineName(name);
                made->parent = key;
                child = made.get();
                key->order.push_back(child);
                key->children.emplace(made->folded, std::move(made));
            }
            key = child;
        }
        if (key->hasBlock) {
            // A second block of the same key: Wine merges them, and so its
            // lines go on at the first one's place.
            WineRegLine header;
            header.text = std::move(block.header);
            key->lines.push_back(std::move(header));
        } else {
            key->hasBlock = true;
            key->header = std::move(block.header);
            key->modified = UnixSecondsToFileTime(block.stamp);
        }
        for (auto& line : block.lines) {
            switch (line.kind) {
                case WineRegLine::Kind::Time: key->modified = line.time; break;
                case WineRegLine::Kind::Class: key->keyClass = line.keyClass; break;
                case WineRegLine::Kind::Link: key->link = true; break;
                case WineRegLine::Kind::Value:
                    if (WineValue* twice = FindValue(key, line.name)) {
                        // Said twice: the later one holds, written anew.
                        twice->type = line.type;
                        twice->data = std::move(line.data);
                        twice->changed = true;
                    } else {
                        WineValue v;
                        v.name = line.name;
                        v.folded = FoldWineName(line.name);
                        v.type = line.type;
                        v.data = std::move(line.data);
                        v.row = key->nextRow++;
                        key->values.push_back(std::move(v));
                    }
                    line.data.clear();
                    break;
                case WineRegLine::Kind::DeletedValue: {
                    std::u16string folded = FoldWineName(line.name);
                    auto& vs = key->values;
                    vs.erase(std::remove_if(vs.begin(), vs.end(), [&](const WineValue& v) { return v.folded == folded; }),
                             vs.end());
                    break;
                }
                case WineRegLine::Kind::Other: break;
            }
            key->lines.push_back(std::move(line));
        }
        last = key;
    }
}

WineKey* WineHive::Child(WineKey* parent, std::u16string_view name) {
    auto it = parent->children.find(FoldWineName(name));
    return it == parent->children.end() ? nullptr : it->second.get();
}

WineKey* WineHive::AddChild(WineKey* parent, std::u16string_view name, std::u16string_view keyClass) {
    auto made = std::make_unique<WineKey>();
    made->name = std::u16string(name);
    made->folded = FoldWineName(name);
    made->parent = parent;
    made->keyClass = std::u16string(keyClass);
    WineKey* key = made.get();
    // Wine writes keys in name order; a new one goes before the first
    // sibling that sorts after it.
    auto at = std::find_if(parent->order.begin(), parent->order.end(),
                           [&](const WineKey* k) { return k->folded > key->folded; });
    parent->order.insert(at, key);
    parent->children.emplace(key->folded, std::move(made));
    ++parent->generation;
    Touch(key);
    return key;
}

void WineHive::Remove(WineKey* key) {
    WineKey* parent = key->parent;
    if (!parent) return;
    auto& order = parent->order;
    order.erase(std::remove(order.begin(), order.end(), key), order.end());
    ++parent->generation;
    changed_ = true;
    parent->children.erase(key->folded);
}

WineValue* WineHive::FindValue(WineKey* key, std::u16string_view name) {
    std::u16string folded = FoldWineName(name);
    for (auto& v : key->values)
        if (v.folded == folded) return &v;
    return nullptr;
}

void WineHive::SetValue(WineKey* key, std::u16string_view name, DWORD type, std::string data) {
    if (WineValue* there = FindValue(key, name)) {
        if (there->type == type && there->data == data) return;
        there->type = type;
        there->data = std::move(data);
        there->changed = true;
    } else {
        WineValue v;
        v.name = std::u16string(name);
        v.folded = FoldWineName(name);
        v.type = type;
        v.data = std::move(data);
        v.row = key->nextRow++;
        v.changed = true;
        key->values.push_back(std::move(v));
        ++key->generation;
    }
    Touch(key);
}

bool WineHive::DeleteValue(WineKey* key, std::u16string_view name) {
    std::u16string folded = FoldWineName(name);
    auto& vs = key->values;
    auto it = std::find_if(vs.begin(), vs.end(), [&](const WineValue& v) { return v.folded == folded; });
    if (it == vs.end()) return false;
    vs.erase(it);
    ++key->generation;
    Touch(key);
    return true;
}

void WineHive::Touch(WineKey* key) {
    key->dirty = true;
    key->modified = NowFileTime();
    changed_ = true;
}

std::vector<std::u16string> WineHive::PathOf(const WineKey* key) {
    std::vector<std::u16string> path;
    for (const WineKey* k = key; k && k->parent; k = k->parent) path.push_back(k->name);
    std::reverse(path.begin(), path.end());
    return path;
}

void WineHive::Output::Put(std::string_view piece, bool danglingLine) {
    if (piece.empty()) return;
    if (dangling) text += '\n';
    text += piece;
    dangling = danglingLine;
}

bool WineHive::Output::EndsWithBlankLine() const {
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0;
}

std::string WineHive::Write() const {
    Output out;
    out.text = preamble_;
    WriteKey(*root_, out);
    if (out.lastNew && out.EndsWithBlankLine()) out.text.pop_back();
    if (!finalNewline_ && !out.text.empty() && out.text.back() == '\n') out.text.pop_back();
    return std::move(out.text);
}

void WineHive::WriteKey(const WineKey& key, Output& out) const {
    // Wine leaves out a key that only holds subkeys: they imply it.
    bool needed = key.values.size() || key.keyClass.size() || key.link || (key.parent && key.children.empty());
    if (key.hasBlock && !key.dirty) {
        out.Put(key.header);
        for (const auto& l : key.lines) out.Put(l.text, l.dangling);
        out.lastNew = false;
    } else if (key.hasBlock || (key.dirty && needed)) {
        bool fresh = !key.hasBlock;
        if (fresh && !out.EndsWithBlankLine()) out.Put("\n");
        WriteBlock(key, out);
        out.lastNew = fresh;
    }
    for (const WineKey* child : key.order) WriteKey(*child, out);
}

void WineHive::WriteBlock(const WineKey& key, Output& out) const {
    out.Put(FormatWineKeyHeader(PathOf(&key), key.modified));
    std::vector<bool> written(key.values.size(), false);
    auto writeRest = [&] {
        for (std::size_t i = 0; i < key.values.size(); ++i) {
            if (written[i]) continue;
            const WineValue& v = key.values[i];
            out.Put(FormatWineValue(v.name, v.type, v.data));
            written[i] = true;
        }
    };
    if (!key.hasBlock) {
        if (!key.keyClass.empty()) out.Put(FormatWineClass(key.keyClass));
        if (key.link) out.Put("#link\n");
        writeRest();
        out.Put("\n");
        return;
    }
    // New values go after the last line that is not blank.
    std::size_t tail = key.lines.size();
    while (tail > 0 && key.lines[tail - 1].kind == WineRegLine::Kind::Other && IsBlankText(key.lines[tail - 1].text))
        --tail;
    for (std::size_t i = 0; i < key.lines.size(); ++i) {
        if (i == tail) writeRest();
        const WineRegLine& l = key.lines[i];
        if (l.kind == WineRegLine::Kind::Time) continue;  // the header has the new time
        if (l.kind != WineRegLine::Kind::Value) {
            out.Put(l.text, l.dangling);
            continue;
        }
        std::u16string folded = FoldWineName(l.name);
        for (std::size_t j = 0; j < key.values.size(); ++j) {
            const WineValue& v = key.values[j];
            if (written[j] || v.folded != folded) continue;
            if (v.changed)
                out.Put(FormatWineValue(v.name, v.type, v.data));
            else
                out.Put(l.text, l.dangling);
            written[j] = true;
            break;
        }
    }
    if (tail == key.lines.size()) writeRest();
}

}  // namespace velt
