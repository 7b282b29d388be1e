/*
 * Turns parsed registry steps into calls on a RegStore, and walks a store back into text. An
 * import parses the whole text before it opens a write transaction, then ApplyRegOps carries out
 * the steps in order. An export copies the keys out in a read transaction and formats them once
 * that has ended. Both resolve paths through FindPath, which starts at kRootKeyId.
 */
#include "platform/registry/reg_transfer.h"

#include "platform/regtext/key_path.h"
#include "platform/registry/reg_service.h"

namespace velt {

namespace {
// An empty list of names gives the root itself. With create, whatever is missing is added on the
// way down: for A, B, C where only A exists, B goes under A and C under B. Without it the first
// missing name ends the walk with 0.
std::int64_t FindPath(RegStore& tree, const std::vector<std::string>& names, bool create) {
    std::int64_t id = kRootKeyId;
    for (const auto& name : names) {
        std::int64_t child = tree.Child(id, name);
        if (!child) {
            if (!create) return 0;
            child = tree.AddChild(id, name);
        }
        id = child;
    }
    return id;
}

// Puts a key before its subkeys, so a parent precedes its children in the export.
void CollectKeys(RegStore& tree, std::int64_t id, const std::string& path, std::vector<RegFileKey>& out) {
    RegFileKey key;
    key.path = path;
    for (auto& v : tree.Values(id)) key.values.push_back({std::move(v.name), v.type, std::move(v.data)});
    out.push_back(std::move(key));
    for (std::int64_t child : tree.Children(id)) CollectKeys(tree, child, path + "\\" + tree.Name(child), out);
}
}  // namespace

void ApplyRegOps(RegStore& tree, const std::vector<RegFileOp>& ops, bool replace) {
    for (const auto& op : ops) {
        switch (op.kind) {
            case RegFileOp::Kind::CreateKey:
                FindPath(tree, op.key, true);
                break;
            case RegFileOp::Kind::DeleteKey:
                if (std::int64_t id = FindPath(tree, op.key, false)) tree.DeleteTree(id, false);
                break;
            case RegFileOp::Kind::SetValue: {
                // The key is made even when the value is then left alone.
                std::int64_t id = FindPath(tree, op.key, true);
                RegValue there;
                if (replace || !tree.GetValue(id, op.name, there)) tree.SetValue(id, op.name, op.type, op.data);
                break;
            }
            case RegFileOp::Kind::DeleteValue:
                if (std::int64_t id = FindPath(tree, op.key, false)) tree.DeleteValue(id, op.name);
                break;
        }
    }
}

bool ImportRegText(std::string_view text, std::string& error) {
    std::vector<RegFileOp> ops;
    if (!ParseRegFile(text, ops, error)) return false;
    LSTATUS status = RunRegistry(true, [&](RegStore& tree) {
        ApplyRegOps(tree, ops);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
    if (status != ERROR_SUCCESS) {
        error = "the registry could not be written (error " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

bool ExportRegKey(std::string_view subKey, std::string& text, std::string& error) {
    std::vector<std::string> names;
    if (!SplitKeyPath(subKey, names)) {
        error = "invalid key name";
        return false;
    }
    std::vector<RegFileKey> keys;
    LSTATUS status = RunRegistry(false, [&](RegStore& tree) {
        // If the transaction is tried again, the body starts over with an empty list.
        keys.clear();
        std::int64_t id = FindPath(tree, names, false);
        if (!id) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
        // The path as stored, whatever case the caller wrote.
        std::string path = "HKEY_LOCAL_MACHINE";
        std::vector<std::string> stored;
        // Climbing from the key gathers names deepest first (Acme, Software), so they are joined
        // in reverse. For the root itself the loop does not run.
        for (std::int64_t k = id; k != kRootKeyId; k = tree.Parent(k)) stored.push_back(tree.Name(k));
        for (auto it = stored.rbegin(); it != stored.rend(); ++it) path += "\\" + *it;
        CollectKeys(tree, id, path, keys);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
    if (status == ERROR_FILE_NOT_FOUND) {
        error = "the key does not exist";
        return false;
    }
    if (status != ERROR_SUCCESS) {
        error = "the registry could not be read (error " + std::to_string(status) + ")";
        return false;
    }
    return WriteRegFile(keys, text, error);
}

}  // namespace velt
