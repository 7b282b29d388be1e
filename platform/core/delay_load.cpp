#include "platform/core/delay_load.h"

#include <dlfcn.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace velt {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what ? what : "cannot load a library");
    std::_Exit(127);
}

}  // namespace

void* DelayedSymbol(std::atomic<void*>& slot, const char* library, const char* name) {
    if (void* f = slot.load(std::memory_order_acquire)) return f;
    // Never destroyed: static destructors at exit may still make a first call.
    static auto* lock = new std::mutex;
    static auto* handles = new std::map<std::string, void*>;  // loaded for good, as the loader's are
    std::lock_guard guard(*lock);
    void*& handle = (*handles)[library];
    if (!handle) handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) Fail(dlerror());
    void* f = dlsym(handle, name);
    if (!f) Fail(dlerror());
    slot.store(f, std::memory_order_release);
    return f;
}

}  // namespace velt
