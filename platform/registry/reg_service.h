// The process's way into registry.db: one connection, opened on first use
// at StateDir()/registry.db and shared by every thread under one lock. A new
// database gets the tables and the compiled-in default settings.
#pragma once

#include <functional>

#include "platform/core/wintypes.h"
#include "platform/registry/reg_store.h"

namespace velt {

// Runs body in one transaction on the registry. Fails with
// ERROR_REGISTRY_IO_FAILED when the database cannot be opened.
LSTATUS RunRegistry(bool write, const std::function<LSTATUS(RegStore&)>& body);

// Writes what was committed through to the database file.
void FlushRegistry();

}  // namespace velt
