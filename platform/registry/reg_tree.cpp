/*
 * Keeps keys and values as rows of two tables, reached through the cached statements of one
 * RegDatabase. A typical method fetches its statement, binds parameters counted from 1, steps, and
 * reads columns counted from 0. Lookups compare folded names, while the stored name keeps its
 * spelling. Adding or removing a subkey or value ends in Touch and Bump on the key that held it,
 * which keeps write times and generations true. The schema methods must have run before the rest
 * can find their tables.
 */
#include "platform/registry/reg_tree.h"

#include "platform/regtext/key_path.h"

namespace velt {

namespace {
// Raising this needs a new step in UpgradeSchema and the same columns in CreateSchema, since both
// stamp this number on the file.
constexpr int kSchemaVersion = 2;
}  // namespace

int RegTree::CurrentSchemaVersion() { return kSchemaVersion; }

int RegTree::SchemaVersion() {
    sqlite3_stmt* st = db_.Statement("PRAGMA user_version");
    return Step(st) ? static_cast<int>(ColumnInt(st, 0)) : 0;
}

void RegTree::CreateSchema() {
    // Names are blobs of Windows-1252 bytes; "folded" is the upper-case form
    // that lookups compare. AUTOINCREMENT keeps ids from being used twice.
    db_.Exec(
        "CREATE TABLE IF NOT EXISTS keys("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " parent INTEGER NOT NULL,"
        " name BLOB NOT NULL,"
        " folded BLOB NOT NULL,"
        " mtime INTEGER NOT NULL,"
        " gen INTEGER NOT NULL DEFAULT 0,"
        " class BLOB NOT NULL DEFAULT x'');"
        "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, folded);"
        "CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent);"
        "CREATE TABLE IF NOT EXISTS vals("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " key INTEGER NOT NULL,"
        " name BLOB NOT NULL,"
        " folded BLOB NOT NULL,"
        " type INTEGER NOT NULL,"
        " data BLOB NOT NULL);"
        "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, folded);"
        "CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key);");
    // The root gets its fixed id explicitly, and AUTOINCREMENT hands out ids above it. Its parent
    // 0 is no key's id, which is how Parent and DeleteLeaf recognise the top. OR IGNORE leaves a
    // root that is already there untouched.
    sqlite3_stmt* st = db_.Statement("INSERT OR IGNORE INTO keys(id, parent, name, folded, mtime) VALUES(?, 0, ?, ?, ?)");
    BindInt(st, 1, kRootKeyId);
    BindBlob(st, 2, "");
    BindBlob(st, 3, "");
    BindInt(st, 4, static_cast<std::int64_t>(NowFileTime()));
    Step(st);
    // The version is stored in the database file and commits with the tables, so a rolled-back
    // set-up still reads as version 0.
    db_.Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
}

void RegTree::UpgradeSchema(int from) {
    // Another process may have upgraded the file before this one got the write lock; then there is
    // nothing to do, and the columns must not be added twice.
    if (from >= kSchemaVersion) return;
    // Version 1 had neither generations nor classes.
    if (from < 2) {
        db_.Exec("ALTER TABLE keys ADD COLUMN gen INTEGER NOT NULL DEFAULT 0;"
                 "ALTER TABLE keys ADD COLUMN class BLOB NOT NULL DEFAULT x''");
    }
    db_.Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
}

// Callers use this when a subkey or value comes or goes, not when existing data is replaced. An id
// that does not exist changes no row.
void RegTree::Bump(std::int64_t key) {
    sqlite3_stmt* st = db_.Statement("UPDATE keys SET gen = gen + 1 WHERE id = ?");
    BindInt(st, 1, key);
    Step(st);
}

// On false, generation is left as the caller had it.
bool RegTree::Generation(std::int64_t key, std::int64_t& generation) {
    sqlite3_stmt* st = db_.Statement("SELECT gen FROM keys WHERE id = ?");
    BindInt(st, 1, key);
    if (!Step(st)) return false;
    generation = ColumnInt(st, 0);
    return true;
}

void RegTree::Touch(std::int64_t key) {
    sqlite3_stmt* st = db_.Statement("UPDATE keys SET mtime = ? WHERE id = ?");
    BindInt(st, 1, static_cast<std::int64_t>(NowFileTime()));
    BindInt(st, 2, key);
    Step(st);
}

bool RegTree::Exists(std::int64_t key) {
    sqlite3_stmt* st = db_.Statement("SELECT 1 FROM keys WHERE id = ?");
    BindInt(st, 1, key);
    return Step(st);
}

// The unique index on parent and folded name allows at most one match, and 0 can stand for none
// because ids start at 1.
std::int64_t RegTree::Child(std::int64_t parent, std::string_view name) {
    sqlite3_stmt* st = db_.Statement("SELECT id FROM keys WHERE parent = ? AND folded = ?");
    BindInt(st, 1, parent);
    BindBlob(st, 2, FoldName(name));
    return Step(st) ? ColumnInt(st, 0) : 0;
}

// The caller must have made sure with Child that the name is free: a second key with the same
// folded name breaks the unique index, and Step throws.
std::int64_t RegTree::AddChild(std::int64_t parent, std::string_view name, std::string_view keyClass) {
    sqlite3_stmt* st = db_.Statement("INSERT INTO keys(parent, name, folded, mtime, class) VALUES(?, ?, ?, ?, ?)");
    BindInt(st, 1, parent);
    BindBlob(st, 2, name);
    BindBlob(st, 3, FoldName(name));
    BindInt(st, 4, static_cast<std::int64_t>(NowFileTime()));
    BindBlob(st, 5, keyClass);
    Step(st);
    // SQLite keeps this id per connection, so it has to be read before any other insert runs.
    std::int64_t id = sqlite3_last_insert_rowid(sqlite3_db_handle(st));
    Touch(parent);
    Bump(parent);
    return id;
}

// The name in after must already be folded, as RegSubKey::folded is, because it is compared as it
// stands. With children A, B and C, after A and count 2 the result is C, or B with inclusive;
// count 3 without inclusive finds two rows and gives false.
bool RegTree::SubKeyAfter(std::int64_t parent, std::string_view after, bool inclusive, std::uint32_t count,
                          RegSubKey& out) {
    // The index keys_by_name(parent, folded) gives these rows in order, so
    // a step costs the same at any position.
    sqlite3_stmt* st = db_.Statement(
        inclusive ? "SELECT name, folded, mtime, class FROM keys WHERE parent = ? AND folded >= ? ORDER BY folded LIMIT ?"
                  : "SELECT name, folded, mtime, class FROM keys WHERE parent = ? AND folded > ? ORDER BY folded LIMIT ?");
    BindInt(st, 1, parent);
    BindBlob(st, 2, after);
    BindInt(st, 3, count);
    std::uint32_t seen = 0;
    while (seen < count && Step(st)) ++seen;
    // The loop stops on the count-th row without stepping past it, so its columns can still be
    // read below. With count 0 no row was fetched at all, hence the separate test.
    if (seen < count || count == 0) return false;
    out.name = ColumnBlob(st, 0);
    out.folded = ColumnBlob(st, 1);
    out.lastWrite = static_cast<std::uint64_t>(ColumnInt(st, 2));
    out.keyClass = ColumnBlob(st, 3);
    return true;
}

std::vector<std::int64_t> RegTree::Children(std::int64_t parent) {
    sqlite3_stmt* st = db_.Statement("SELECT id FROM keys WHERE parent = ? ORDER BY folded");
    BindInt(st, 1, parent);
    // The ids are gathered before returning because callers such as DeleteTree and CollectKeys ask
    // for the children of other keys in between, which resets this same cached statement.
    std::vector<std::int64_t> ids;
    while (Step(st)) ids.push_back(ColumnInt(st, 0));
    return ids;
}

bool RegTree::HasChildren(std::int64_t key) {
    sqlite3_stmt* st = db_.Statement("SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    BindInt(st, 1, key);
    return Step(st);
}

// A missing key gives an empty string, but so does the root, so this cannot serve as a test for
// existence.
std::string RegTree::Name(std::int64_t key) {
    sqlite3_stmt* st = db_.Statement("SELECT name FROM keys WHERE id = ?");
    BindInt(st, 1, key);
    return Step(st) ? ColumnBlob(st, 0) : std::string();
}

std::string RegTree::Class(std::int64_t key) {
    sqlite3_stmt* st = db_.Statement("SELECT class FROM keys WHERE id = ?");
    BindInt(st, 1, key);
    return Step(st) ? ColumnBlob(st, 0) : std::string();
}

// Gives 0 both for the root and for a key that does not exist.
std::int64_t RegTree::Parent(std::int64_t key) {
    sqlite3_stmt* st = db_.Statement("SELECT parent FROM keys WHERE id = ?");
    BindInt(st, 1, key);
    return Step(st) ? ColumnInt(st, 0) : 0;
}

void RegTree::DeleteLeaf(std::int64_t key) {
    // The parent has to be read while the row still exists; it is needed afterwards to record the
    // change there.
    std::int64_t parent = Parent(key);
    DeleteAllValues(key);
    sqlite3_stmt* st = db_.Statement("DELETE FROM keys WHERE id = ?");
    BindInt(st, 1, key);
    Step(st);
    if (parent) {
        Touch(parent);
        Bump(parent);
    }
}

void RegTree::DeleteTree(std::int64_t key, bool keepKey) {
    // Deepest keys last in this list, so delete from the back.
    std::vector<std::int64_t> order{key};
    // The list grows while it is walked, level by level. If key 5 has children 6 and 7, and 6 has
    // child 8, it becomes 5, 6, 7, 8.
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto children = Children(order[i]);
        order.insert(order.end(), children.begin(), children.end());
    }
    // For that list 8, 7 and 6 go first, then 5 unless keepKey stops the loop at index 1. Each key
    // is thus a leaf by the time DeleteLeaf gets it. The comparison comes before the decrement, so
    // the unsigned index never wraps inside the body.
    for (std::size_t i = order.size(); i-- > (keepKey ? 1 : 0);) DeleteLeaf(order[i]);
    // A kept key was passed over by DeleteLeaf, so its values are removed here.
    if (keepKey) DeleteAllValues(key);
}

// The name returned is the stored spelling, which may differ in case from the one asked for. When
// nothing matches, value is left untouched.
bool RegTree::GetValue(std::int64_t key, std::string_view name, RegValue& value) {
    sqlite3_stmt* st = db_.Statement("SELECT name, type, data FROM vals WHERE key = ? AND folded = ?");
    BindInt(st, 1, key);
    BindBlob(st, 2, FoldName(name));
    if (!Step(st)) return false;
    value.name = ColumnBlob(st, 0);
    value.type = static_cast<DWORD>(ColumnInt(st, 1));
    value.data = ColumnBlob(st, 2);
    return true;
}

void RegTree::SetValue(std::int64_t key, std::string_view name, DWORD type, std::string_view data) {
    // An existing value keeps its name as first written and its place, as
    // Windows keeps them; only a new value changes the generation.
    std::string folded = FoldName(name);
    sqlite3_stmt* st = db_.Statement("UPDATE vals SET type = ?, data = ? WHERE key = ? AND folded = ?");
    BindInt(st, 1, type);
    BindBlob(st, 2, data);
    BindInt(st, 3, key);
    BindBlob(st, 4, folded);
    Step(st);
    // SQLite counts the rows an UPDATE matched, even if the data was the same, so 0 means the
    // value does not exist yet. The count must be read before another statement changes it.
    if (sqlite3_changes(sqlite3_db_handle(st)) == 0) {
        st = db_.Statement("INSERT INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?)");
        BindInt(st, 1, key);
        BindBlob(st, 2, name);
        BindBlob(st, 3, folded);
        BindInt(st, 4, type);
        BindBlob(st, 5, data);
        Step(st);
        Bump(key);
    }
    Touch(key);
}

bool RegTree::DeleteValue(std::int64_t key, std::string_view name) {
    sqlite3_stmt* st = db_.Statement("DELETE FROM vals WHERE key = ? AND folded = ?");
    BindInt(st, 1, key);
    BindBlob(st, 2, FoldName(name));
    Step(st);
    // Nothing was removed, so the write time and generation stay as they were.
    if (sqlite3_changes(sqlite3_db_handle(st)) == 0) return false;
    Touch(key);
    Bump(key);
    return true;
}

void RegTree::DeleteAllValues(std::int64_t key) {
    sqlite3_stmt* st = db_.Statement("DELETE FROM vals WHERE key = ?");
    BindInt(st, 1, key);
    Step(st);
    if (sqlite3_changes(sqlite3_db_handle(st)) == 0) return;
    Touch(key);
    Bump(key);
}

// Row ids are shared by the values of all keys, so those of one key may have gaps. With rows 3, 7
// and 9, starting from row 3 with count 2 gives 9, or 7 with inclusive. Passing out.row back in
// continues the walk.
bool RegTree::ValueAfter(std::int64_t key, std::int64_t row, bool inclusive, std::uint32_t count, RegValueRow& out) {
    sqlite3_stmt* st = db_.Statement(
        inclusive ? "SELECT id, name, type, data FROM vals WHERE key = ? AND id >= ? ORDER BY id LIMIT ?"
                  : "SELECT id, name, type, data FROM vals WHERE key = ? AND id > ? ORDER BY id LIMIT ?");
    BindInt(st, 1, key);
    BindInt(st, 2, row);
    BindInt(st, 3, count);
    std::uint32_t seen = 0;
    while (seen < count && Step(st)) ++seen;
    if (seen < count || count == 0) return false;
    out.row = ColumnInt(st, 0);
    out.value.name = ColumnBlob(st, 1);
    out.value.type = static_cast<DWORD>(ColumnInt(st, 2));
    out.value.data = ColumnBlob(st, 3);
    return true;
}

std::vector<RegValue> RegTree::Values(std::int64_t key) {
    sqlite3_stmt* st = db_.Statement("SELECT name, type, data FROM vals WHERE key = ? ORDER BY id");
    BindInt(st, 1, key);
    std::vector<RegValue> values;
    while (Step(st)) values.push_back({ColumnBlob(st, 0), static_cast<DWORD>(ColumnInt(st, 1)), ColumnBlob(st, 2)});
    return values;
}

// Counts direct subkeys only. Over no rows max gives NULL, which coalesce turns into 0. Name
// lengths are bytes of the blob, which equal characters in Windows-1252.
RegKeyCounts RegTree::Counts(std::int64_t key) {
    RegKeyCounts c;
    sqlite3_stmt* st = db_.Statement(
        "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(class)), 0) FROM keys WHERE parent = ?");
    BindInt(st, 1, key);
    if (Step(st)) {
        c.subKeys = static_cast<DWORD>(ColumnInt(st, 0));
        c.maxSubKeyLen = static_cast<DWORD>(ColumnInt(st, 1));
        c.maxClassLen = static_cast<DWORD>(ColumnInt(st, 2));
    }
    // Windows keeps strings in UTF-16 and reports their stored size even to
    // the ANSI calls: two bytes a character.
    st = db_.Statement(
        "SELECT count(*), coalesce(max(length(name)), 0),"
        " coalesce(max(CASE WHEN type IN (1, 2, 7) THEN 2 * length(data) ELSE length(data) END), 0)"
        " FROM vals WHERE key = ?");
    BindInt(st, 1, key);
    if (Step(st)) {
        c.values = static_cast<DWORD>(ColumnInt(st, 0));
        c.maxValueNameLen = static_cast<DWORD>(ColumnInt(st, 1));
        // Types 1, 2 and 7 are REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ. A string of 5 stored bytes
        // counts as 10, while 8 bytes of binary data count as 8, so the maximum of the two is 10.
        c.maxValueLen = static_cast<DWORD>(ColumnInt(st, 2));
    }
    // A key that does not exist leaves every count, the time and the class at their empty
    // defaults.
    st = db_.Statement("SELECT mtime, class FROM keys WHERE id = ?");
    BindInt(st, 1, key);
    if (Step(st)) {
        c.lastWrite = static_cast<std::uint64_t>(ColumnInt(st, 0));
        c.keyClass = ColumnBlob(st, 1);
    }
    return c;
}

}  // namespace velt
