#include "platform/registry/reg_service.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/core/root.h"
#include "platform/registry/key_table.h"
#include "platform/registry/reg_transfer.h"
#include "platform/registry/reg_tree.h"
#include "platform/registry/wine_store.h"

namespace velt {

extern const char kDefaultRegistryText[];
extern const unsigned kDefaultRegistryTextSize;

namespace {
std::mutex g_mutex;
std::unique_ptr<RegDatabase> g_db;
pid_t g_owner = 0;
std::unique_ptr<WineStore> g_wine;
std::string g_winePrefix;

void DropConnectionLocked() {
    if (g_db && g_owner != getpid()) g_db->Abandon();
    g_db.reset();
}

std::vector<RegFileOp> DefaultOps() {
    std::vector<RegFileOp> defaults;
    std::string error;
    if (!ParseRegFile(std::string_view(kDefaultRegistryText, kDefaultRegistryTextSize), defaults, error))
        std::fprintf(stderr, "veltregistry: defaults.reg: %s\n", error.c_str());
    return defaults;
}

void ForgetRegistry() {
    {
        std::lock_guard lock(g_mutex);
        DropConnectionLocked();
        // Key ids live as long as the store: only here, where every handle
        // is closed, may it go (a fork keeps it).
        g_wine.reset();
        g_winePrefix.clear();
    }
    CloseAllKeyHandles();
}

// SQLite's lock bookkeeping is per process and must not cross fork(): the
// connection is closed before a fork (under the lock, so no transaction is
// in flight) and opened again on next use, in parent and child alike.
void BeforeFork() {
    g_mutex.lock();
    DropConnectionLocked();
}

void AfterFork() { g_mutex.unlock(); }

// Makes the tables and imports the default settings, once per database:
// the first of several processes to get the write lock does it. A database
// that is ready needs only a read, so a process can start while another
// one writes.
LSTATUS Initialise(RegDatabase& db) {
    int version = 0;
    if (LSTATUS s = db.Transact(false, [&] {
            version = RegTree(db).SchemaVersion();
            return static_cast<LSTATUS>(ERROR_SUCCESS);
        }))
        return s;
    if (version >= RegTree::CurrentSchemaVersion()) return ERROR_SUCCESS;
    std::vector<RegFileOp> defaults = DefaultOps();
    return db.Transact(true, [&] {
        RegTree tree(db);
        int found = tree.SchemaVersion();
        if (found == 0) {
            tree.CreateSchema();
            ApplyRegOps(tree, defaults);
        } else {
            tree.UpgradeSchema(found);
        }
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

void RegisterHooks() {
    static bool registered = (RegisterResetHook(&ForgetRegistry), pthread_atfork(&BeforeFork, &AfterFork, &AfterFork),
                              true);
    (void)registered;
}

// A prefix's registry is Wine's. The utility's settings that it lacks are
// added, and those that it has are left as they are.
WineStore* WineStoreLocked(const std::string& prefix) {
    if (g_wine && g_winePrefix == prefix) return g_wine.get();
    RegisterHooks();
    auto store = std::make_unique<WineStore>(prefix);
    std::vector<RegFileOp> defaults = DefaultOps();
    LSTATUS s = store->Transact(true, [&] {
        ApplyRegOps(*store, defaults, false);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
    if (s != ERROR_SUCCESS) std::fprintf(stderr, "veltregistry: the settings could not be added to %s\n", prefix.c_str());
    g_wine = std::move(store);
    g_winePrefix = prefix;
    return g_wine.get();
}

RegDatabase* ConnectionLocked() {
    if (g_db && g_owner == getpid()) return g_db.get();
    DropConnectionLocked();
    RegisterHooks();
    std::string path = StateDir() + "/registry.db";
    auto db = std::make_unique<RegDatabase>();
    std::string error;
    if (!db->Open(path, error)) {
        std::fprintf(stderr, "veltregistry: %s\n", error.c_str());
        return nullptr;
    }
    if (Initialise(*db) != ERROR_SUCCESS) {
        std::fprintf(stderr, "veltregistry: cannot set up %s\n", path.c_str());
        return nullptr;
    }
    g_db = std::move(db);
    g_owner = getpid();
    return g_db.get();
}
}  // namespace

LSTATUS RunRegistry(bool write, const std::function<LSTATUS(RegStore&)>& body) {
    std::lock_guard lock(g_mutex);
    if (const std::string& prefix = WinePrefixDir(); !prefix.empty()) {
        WineStore* store = WineStoreLocked(prefix);
        return store->Transact(write, [&] { return body(*store); });
    }
    RegDatabase* db = ConnectionLocked();
    if (!db) return ERROR_REGISTRY_IO_FAILED;
    RegTree tree(*db);
    return db->Transact(write, [&] { return body(tree); });
}

bool RegistryHasUserHive() { return !WinePrefixDir().empty(); }

// Wine's files are written whole at each commit: nothing to flush.
void FlushRegistry() {
    std::lock_guard lock(g_mutex);
    if (!WinePrefixDir().empty()) return;
    if (RegDatabase* db = ConnectionLocked()) db->Checkpoint();
}

}  // namespace velt
