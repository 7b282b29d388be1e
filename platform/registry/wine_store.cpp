/*
 * Serves the registry calls from two in-memory trees, one for each hive file, and carries changes
 * back. Transact() brings both trees up to date through Refresh(), runs the caller's body and, for
 * a write, hands the result to Commit() or Discard(). Keys are named by ids in keys_, which
 * Adopt() carries over a reload, so the accessors look an id up with Find() and bear a key that is
 * gone. Edits go both to the tree and, through Record(), to journal_, since Commit() either saves
 * the trees or replays the journal through Wine. Outside Transact() nothing refreshes the trees or
 * records an edit.
 */
#include "platform/registry/wine_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/text.h"
#include "platform/core/unique_fd.h"
#include "platform/registry/wine_server.h"

namespace velt {

namespace {

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegExpandSz = 2;
constexpr DWORD kRegLink = 6;
constexpr DWORD kRegMultiSz = 7;
constexpr int kMaxLinks = 8;

bool IsStringType(DWORD type) { return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz; }

std::u16string FromUtf16Le(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return out;
}

std::string ToUtf16Le(std::u16string_view s) {
    std::string out;
    out.reserve(2 * s.size());
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// The calls speak Windows-1252; Wine keeps strings in UTF-16.
std::string ApiData(const WineValue& v) {
    return IsStringType(v.type) ? Utf16ToCp1252(FromUtf16Le(v.data)) : v.data;
}

std::string WineData(DWORD type, std::string_view data) {
    return IsStringType(type) ? ToUtf16Le(Cp1252ToUtf16(data)) : std::string(data);
}

RegValue ApiValue(const WineValue& v) { return {Utf16ToCp1252(v.name), v.type, ApiData(v)}; }

std::string Narrow(std::u16string_view s) { return Utf16ToCp1252(s); }
std::u16string Wide(std::string_view s) { return Cp1252ToUtf16(s); }

// A folded name as an opaque cursor: UTF-16BE bytes sort as the names do.
std::string EncodeFolded(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        // High byte first: U+0141 gives 01 41 and sorts after U+005A with 00 5A, where low byte
        // first would put 41 01 before 5A 00.
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

std::u16string DecodeFolded(std::string_view s) {
    // An empty cursor gives an empty name, which sorts before the others, so SubKeyAfter() then
    // starts at the first child.
    std::u16string out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        out += static_cast<char16_t>(static_cast<unsigned char>(s[i]) << 8 | static_cast<unsigned char>(s[i + 1]));
    return out;
}

std::vector<std::u16string> SplitPath(std::u16string_view path) {
    std::vector<std::u16string> names;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'\\') {
            if (i > start) names.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return names;
}

bool ReadWholeFile(int fd, std::string& out) {
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void Complain(const std::string& what) { std::fprintf(stderr, "veltregistry: %s\n", what.c_str()); }

}  // namespace

WineStore::FileStamp WineStore::StampOf(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec,
            static_cast<mode_t>(st.st_mode & 07777)};
}

WineStore::WineStore(std::string prefix) : prefix_(std::move(prefix)) {
    machine_.file = prefix_ + "/system.reg";
    machine_.rootName = "REGISTRY\\\\Machine";
    machine_.rootId = kRootKeyId;
    user_.file = prefix_ + "/user.reg";
    user_.rootName = "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000";
    user_.rootId = kUserRootKeyId;
    user_.user = true;
}

// body must not call Transact() itself: the inner call would clear the journal, and a nested write
// would wait forever for the folder lock, since flock treats a second open of the folder as
// another holder.
LSTATUS WineStore::Transact(bool write, const std::function<LSTATUS()>& body) {
    // Against a second utility: a lock on the prefix folder itself, which
    // no rename replaces and which adds no file to the prefix.
    UniqueFd lock(write ? ::open(prefix_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    if (write) {
        int rc = -1;
        if (lock.get() >= 0)
            while ((rc = ::flock(lock.get(), LOCK_EX)) != 0 && errno == EINTR) {
            }
        if (rc != 0) {
            Complain("cannot lock " + prefix_ + ": " + std::strerror(errno));
            return ERROR_REGISTRY_IO_FAILED;
        }
    }
    // For a write, reading comes after locking, so body works on files that no second utility
    // replaces before the commit.
    if (!Refresh(machine_) || !Refresh(user_)) return ERROR_REGISTRY_IO_FAILED;
    journal_.clear();
    writing_ = write;
    LSTATUS s = body();
    writing_ = false;
    if (!write) return s;
    if (s != ERROR_SUCCESS) {
        // The trees already hold body's edits, so they are read again; an empty journal means that
        // they were not touched.
        if (!journal_.empty()) Discard();
        return s;
    }
    return journal_.empty() ? s : Commit();
}

// Writes the changed hives while holding the server's lock, or sends the journal through Wine when
// a server runs. Hold() can still fail after Running() said no, when a server starts between the
// two; that also leads to Wine.
LSTATUS WineStore::Commit() {
    WineServerGuard server(prefix_);
    std::string error;
    bool through = server.Running() || !server.Hold();
    if (!through) {
        for (Hive* h : {&machine_, &user_}) {
            if (!h->tree.Changed()) continue;
            // A broken hive stands in memory as an empty tree, so saving it would replace the
            // whole file with just the new changes.
            if (h->broken) error = h->file + " could not be read, so it is not written";
            if (h->broken || !Save(*h, error)) {
                Complain(error);
                Discard();
                return ERROR_REGISTRY_IO_FAILED;
            }
        }
        // Release() has to come first: Running() opens and closes the lock file, and a server
        // waiting for the lock could not take the import.
        server.Release();
        // A server that made its folder only now may have read the old file
        // before the lock was there: it gets the changes as well.
        through = server.Running();
        if (!through) return ERROR_SUCCESS;
    }
    if (!ImportThroughWine(prefix_, journal_, error)) {
        Complain("the running wineserver of " + prefix_ + " took no changes: " + error);
        Discard();
        return ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_SUCCESS;
}

// What memory holds is no longer what the files and the server hold: read
// the files again (ids of keys that are still there stay theirs).
void WineStore::Discard() {
    machine_.stale = true;
    user_.stale = true;
}

bool WineStore::Refresh(Hive& hive) {
    // One stat when nothing changed, as at nearly every call.
    struct stat st;
    if (hive.loaded && !hive.stale && ::stat(hive.file.c_str(), &st) == 0 && StampOf(st) == hive.stamp) return true;
    UniqueFd fd(::open(hive.file.c_str(), O_RDONLY | O_CLOEXEC));
    FileStamp now;
    if (fd.get() >= 0) {
        // Taking the stamp from the open descriptor ties it to the file that is read, even if a
        // rename replaces the path meanwhile.
        if (::fstat(fd.get(), &st) != 0) {
            Complain("cannot read " + hive.file + ": " + std::strerror(errno));
            return false;
        }
        now = StampOf(st);
    } else if (errno != ENOENT) {
        Complain("cannot read " + hive.file + ": " + std::strerror(errno));
        return false;
    }
    // A missing file fails the stat above on every call and ends here, as both stamps are then the
    // default one.
    if (hive.loaded && !hive.stale && now == hive.stamp) return true;
    WineHive fresh;
    hive.broken = false;
    if (!now.exists) {
        std::string arch;
        // The user hive takes its architecture from the machine hive, so Transact() must refresh
        // machine_ first.
        if (hive.user && machine_.stamp.exists) arch = machine_.tree.Win64() ? "win64" : "win32";
        fresh.Reset(WineRegistryPreamble(hive.rootName, arch), arch == "win64");
    } else {
        std::string text, error;
        WineRegDocument doc;
        if (!ReadWholeFile(fd.get(), text)) {
            Complain("cannot read " + hive.file + ": " + std::strerror(errno));
            return false;
        }
        if (ParseWineRegistry(text, doc, error)) {
            fresh.Load(std::move(doc));
        } else {
            Complain(hive.file + ": " + error);
            // fresh stays empty here. The stamp is still recorded below, so the bad file is not
            // parsed and complained about again until it changes or the hive goes stale.
            hive.broken = true;
        }
    }
    Adopt(hive, std::move(fresh));
    hive.stamp = now;
    hive.loaded = true;
    hive.stale = false;
    return true;
}

void WineStore::Adopt(Hive& hive, WineHive&& fresh) {
    // The old ids all leave keys_ first; carry then puts back those whose key, matched by folded
    // name at the same place in the tree, still exists.
    Forget(hive.tree.Root());
    // A key that is still there keeps its id, so open handles still name it.
    auto carry = [&](auto& self, WineKey* now, const WineKey* before) -> void {
        // With nextId_ at 20, a key without a predecessor gets 21, and the ids of vanished keys
        // are not given out again. The root keeps its fixed id.
        now->id = !now->parent ? hive.rootId : before ? before->id : ++nextId_;
        now->generation = before ? before->generation + 1 : 0;
        keys_[now->id] = now;
        for (auto& [folded, child] : now->children) {
            const WineKey* old = nullptr;
            if (before)
                if (auto it = before->children.find(folded); it != before->children.end()) old = it->second.get();
            self(self, child.get(), old);
        }
    };
    carry(carry, fresh.Root(), hive.loaded ? hive.tree.Root() : nullptr);
    // The move comes last because before points into the old tree. keys_ already points into
    // fresh, so moving a WineHive must leave its nodes where they are.
    hive.tree = std::move(fresh);
}

bool WineStore::Save(Hive& hive, std::string& error) {
    std::string text = hive.tree.Write();
    // The temporary file lies in the same folder because rename cannot cross file systems;
    // mkostemp writes the real name into temp.
    std::string temp = hive.file + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        error = "cannot write beside " + hive.file + ": " + std::strerror(errno);
        return false;
    }
    // mkostemp creates the file with mode 0600, so the old permissions are put back. The data is
    // synced before the rename, so that a crash does not leave the hive's name on a half-written
    // file.
    bool ok = ::fchmod(fd.get(), hive.stamp.exists ? hive.stamp.mode : 0644) == 0 && WriteAll(fd.get(), text) &&
              ::fsync(fd.get()) == 0;
    int saved = errno;
    if (ok && ::rename(temp.c_str(), hive.file.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = "cannot write " + hive.file + ": " + std::strerror(saved);
        return false;
    }
    if (UniqueFd dir(::open(prefix_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0) ::fsync(dir.get());
    struct stat st;
    // The renamed file is still this descriptor's, so the next Refresh() finds an equal stamp and
    // does not reload what was just written.
    if (::fstat(fd.get(), &st) == 0) hive.stamp = StampOf(st);
    hive.tree.ClearChanged();
    return true;
}

WineKey* WineStore::Find(std::int64_t id) {
    auto it = keys_.find(id);
    return it == keys_.end() ? nullptr : it->second;
}

WineStore::Hive& WineStore::HiveOf(const WineKey* key) {
    while (key->parent) key = key->parent;
    return key == user_.tree.Root() ? user_ : machine_;
}

WineKey* WineStore::Redirected() {
    if (!machine_.tree.Win64()) return nullptr;
    WineKey* software = machine_.tree.Child(machine_.tree.Root(), u"Software");
    return software ? machine_.tree.Child(software, u"Wow6432Node") : nullptr;
}

WineKey* WineStore::View(WineKey* key) {
    // Only the Software directly below HKLM is swapped; a key of that name deeper down or in the
    // user hive stays itself.
    if (key && key->parent == machine_.tree.Root() && key->folded == u"SOFTWARE")
        if (WineKey* wow = Redirected()) return wow;
    return key;
}

const WineKey* WineStore::Shown(const WineKey* key) {
    // Without this step Name() would report Wow6432Node for the key that was opened as Software.
    if (key && key == Redirected()) return key->parent;
    return key;
}

// Follows Wine's symbolic links ("\Registry\Machine\..." in the key's
// SymbolicLinkValue) to the key that they name, as far as it exists.
WineKey* WineStore::FollowLink(WineKey* key) {
    // The hop limit ends a ring of links that name each other.
    for (int hop = 0; hop < kMaxLinks && key->link; ++hop) {
        const WineValue* v = WineHive::FindValue(key, u"SymbolicLinkValue");
        if (!v || v->type != kRegLink) break;
        std::u16string target = FromUtf16Le(v->data);
        while (!target.empty() && target.back() == 0) target.pop_back();
        std::vector<std::u16string> names = SplitPath(target);
        // For \Registry\Machine\Software\Classes the walk starts at names[2], Software. For
        // \Registry\User\SID\Environment the third name stands for the user's root, so it starts
        // at names[3].
        if (names.size() < 2 || FoldWineName(names[0]) != u"REGISTRY") break;
        std::u16string root = FoldWineName(names[1]);
        std::size_t first = 2;
        WineKey* at = nullptr;
        if (root == u"MACHINE") {
            at = machine_.tree.Root();
        } else if (root == u"USER" && names.size() > 2) {
            at = user_.tree.Root();
            first = 3;
        }
        for (std::size_t i = first; at && i < names.size(); ++i) at = WineHive::Child(at, names[i]);
        // A target that is missing leaves the last key reached, so a dangling link opens as the
        // link itself.
        if (!at || at == key) break;
        key = at;
    }
    return key;
}

void WineStore::Forget(WineKey* key) {
    // Only the map entries go, and the walk needs the nodes, so this has to run before they leave
    // the tree.
    keys_.erase(key->id);
    for (auto& [folded, child] : key->children) Forget(child.get());
}

void WineStore::Record(WineRegChange::Kind kind, WineKey* key, std::u16string name, DWORD type, std::string data) {
    if (!writing_) return;
    // The path is taken from the tree at this moment, so a deletion must be recorded while the key
    // is still attached.
    journal_.push_back({kind, HiveOf(key).user, WineHive::PathOf(key), std::move(name), type, std::move(data)});
}

bool WineStore::Exists(std::int64_t key) { return Find(key) != nullptr; }

bool WineStore::Generation(std::int64_t key, std::int64_t& generation) {
    WineKey* k = Find(key);
    if (!k) return false;
    generation = k->generation;
    return true;
}

std::int64_t WineStore::Child(std::int64_t parent, std::string_view name) {
    WineKey* p = Find(parent);
    WineKey* c = p ? WineHive::Child(p, Wide(name)) : nullptr;
    // In a win64 prefix "Software" under HKLM yields the id of Wow6432Node if that exists; 0
    // stands for no such key.
    return c ? View(FollowLink(c))->id : 0;
}

std::int64_t WineStore::AddChild(std::int64_t parent, std::string_view name, std::string_view keyClass) {
    WineKey* p = Find(parent);
    if (!p) return 0;
    Hive& hive = HiveOf(p);
    auto make = [&](WineKey* under, std::u16string_view n, std::u16string_view cls) {
        WineKey* c = hive.tree.AddChild(under, n, cls);
        c->id = ++nextId_;
        keys_[c->id] = c;
        Record(WineRegChange::Kind::CreateKey, c);
        return c;
    };
    std::u16string wide = Wide(name);
    // Both levels may be missing: the native Software is then made without a class, and keyClass
    // goes to Wow6432Node, the key that the caller sees.
    if (p == machine_.tree.Root() && machine_.tree.Win64() && FoldWineName(wide) == u"SOFTWARE") {
        WineKey* software = WineHive::Child(p, wide);
        if (!software) software = make(p, wide, {});
        WineKey* wow = WineHive::Child(software, u"Wow6432Node");
        return (wow ? wow : make(software, u"Wow6432Node", Wide(keyClass)))->id;
    }
    return make(p, wide, Wide(keyClass))->id;
}

bool WineStore::SubKeyAfter(std::int64_t parent, std::string_view after, bool inclusive, std::uint32_t count,
                            RegSubKey& out) {
    WineKey* p = Find(parent);
    if (!p || count == 0) return false;
    std::u16string from = DecodeFolded(after);
    // With children A, B and C, a cursor at A and a count of 2 give C: upper_bound finds B and the
    // loop steps once. An inclusive search would give B.
    auto it = inclusive ? p->children.lower_bound(from) : p->children.upper_bound(from);
    for (std::uint32_t i = 1; i < count && it != p->children.end(); ++i) ++it;
    if (it == p->children.end()) return false;
    const WineKey* shown = View(FollowLink(it->second.get()));
    // The name and cursor are the child's own, while class and time come from the key that it
    // leads to.
    out.name = Narrow(it->second->name);
    out.folded = EncodeFolded(it->first);
    out.keyClass = Narrow(shown->keyClass);
    out.lastWrite = shown->modified;
    return true;
}

std::vector<std::int64_t> WineStore::Children(std::int64_t parent) {
    std::vector<std::int64_t> ids;
    if (WineKey* p = Find(parent))
        for (auto& [folded, child] : p->children) ids.push_back(View(child.get())->id);
    return ids;
}

bool WineStore::HasChildren(std::int64_t key) {
    WineKey* k = Find(key);
    return k && !k->children.empty();
}

std::string WineStore::Name(std::int64_t key) {
    WineKey* k = Find(key);
    return k ? Narrow(Shown(k)->name) : std::string();
}

std::string WineStore::Class(std::int64_t key) {
    WineKey* k = Find(key);
    return k ? Narrow(k->keyClass) : std::string();
}

std::int64_t WineStore::Parent(std::int64_t key) {
    WineKey* k = Find(key);
    if (!k) return 0;
    // The parent of Wow6432Node is given as HKLM, not as the native Software, in keeping with
    // Name().
    const WineKey* p = Shown(k)->parent;
    return p ? p->id : 0;
}

void WineStore::DeleteLeaf(std::int64_t key) {
    WineKey* k = Find(key);
    if (!k || !k->parent) return;
    // The order matters: Record() needs the path, Forget() needs the subtree, and k must not be
    // used after Remove(). Keys below k go with it.
    Record(WineRegChange::Kind::DeleteKey, k);
    Forget(k);
    HiveOf(k).tree.Remove(k);
}

void WineStore::DeleteTree(std::int64_t key, bool keepKey) {
    WineKey* k = Find(key);
    if (!k) return;
    if (!keepKey) return DeleteLeaf(key);
    std::vector<std::int64_t> children;
    // The ids are collected first, because DeleteLeaf() changes the map that the loop would walk.
    for (auto& [folded, child] : k->children) children.push_back(child->id);
    for (std::int64_t child : children) DeleteLeaf(child);
    DeleteAllValues(key);
}

bool WineStore::GetValue(std::int64_t key, std::string_view name, RegValue& value) {
    WineKey* k = Find(key);
    const WineValue* v = k ? WineHive::FindValue(k, Wide(name)) : nullptr;
    if (!v) return false;
    value = ApiValue(*v);
    return true;
}

void WineStore::SetValue(std::int64_t key, std::string_view name, DWORD type, std::string_view data) {
    WineKey* k = Find(key);
    if (!k) return;
    std::u16string wide = Wide(name);
    std::string bytes = WineData(type, data);
    // An existing value keeps the spelling of its name.
    if (const WineValue* v = WineHive::FindValue(k, wide)) wide = v->name;
    Record(WineRegChange::Kind::SetValue, k, wide, type, bytes);
    HiveOf(k).tree.SetValue(k, wide, type, std::move(bytes));
}

bool WineStore::DeleteValue(std::int64_t key, std::string_view name) {
    WineKey* k = Find(key);
    const WineValue* v = k ? WineHive::FindValue(k, Wide(name)) : nullptr;
    if (!v) return false;
    Record(WineRegChange::Kind::DeleteValue, k, v->name);
    return HiveOf(k).tree.DeleteValue(k, v->name);
}

void WineStore::DeleteAllValues(std::int64_t key) {
    WineKey* k = Find(key);
    if (!k) return;
    std::vector<std::u16string> names;
    // The names are copied, since each deletion changes k->values.
    for (const auto& v : k->values) names.push_back(v.name);
    for (const auto& n : names) {
        Record(WineRegChange::Kind::DeleteValue, k, n);
        HiveOf(k).tree.DeleteValue(k, n);
    }
}

bool WineStore::ValueAfter(std::int64_t key, std::int64_t row, bool inclusive, std::uint32_t count,
                           RegValueRow& out) {
    WineKey* k = Find(key);
    if (!k || count == 0) return false;
    auto& vs = k->values;
    // The rows must ascend along values, as the first one past row is taken: of rows 1, 4 and 6,
    // row 4 gives 6, or 4 itself when inclusive.
    auto it = std::find_if(vs.begin(), vs.end(), [&](const WineValue& v) { return inclusive ? v.row >= row : v.row > row; });
    for (std::uint32_t i = 1; i < count && it != vs.end(); ++i) ++it;
    if (it == vs.end()) return false;
    out.row = it->row;
    out.value = ApiValue(*it);
    return true;
}

std::vector<RegValue> WineStore::Values(std::int64_t key) {
    std::vector<RegValue> out;
    if (WineKey* k = Find(key))
        for (const auto& v : k->values) out.push_back(ApiValue(v));
    return out;
}

RegKeyCounts WineStore::Counts(std::int64_t key) {
    RegKeyCounts c;
    WineKey* k = Find(key);
    if (!k) return c;
    auto size = [](std::size_t n) { return static_cast<DWORD>(n); };
    c.subKeys = size(k->children.size());
    for (auto& [folded, child] : k->children) {
        c.maxSubKeyLen = std::max(c.maxSubKeyLen, size(child->name.size()));
        c.maxClassLen = std::max(c.maxClassLen, size(child->keyClass.size()));
    }
    c.values = size(k->values.size());
    // As Windows, the stored sizes: strings count two bytes a character.
    for (const auto& v : k->values) {
        c.maxValueNameLen = std::max(c.maxValueNameLen, size(v.name.size()));
        // The text "ab" with its zero counts 6 here, though GetValue() hands out 3 bytes.
        c.maxValueLen = std::max(c.maxValueLen, size(v.data.size()));
    }
    c.lastWrite = k->modified;
    c.keyClass = Narrow(k->keyClass);
    return c;
}

}  // namespace velt
