// The process's way into its registry, shared by every thread under one
// lock. In a root of our own that is one connection to registry.db, opened
// on first use at StateDir()/registry.db; a new database gets the tables
// and the compiled-in default settings. In a Wine prefix it is the prefix's
// own registry files (WineStore), which get the settings they lack.
#pragma once

#include <functional>

#include "platform/core/wintypes.h"
#include "platform/registry/reg_store.h"

namespace velt {

// Runs body in one transaction on the registry. Fails with
// ERROR_REGISTRY_IO_FAILED when the database or files cannot be opened.
LSTATUS RunRegistry(bool write, const std::function<LSTATUS(RegStore&)>& body);

// True when HKEY_CURRENT_USER exists: in a Wine prefix (user.reg).
bool RegistryHasUserHive();

// Writes what was committed through to the database file.
void FlushRegistry();

}  // namespace velt
