// Functions of a library that a program loads on their first call rather
// than at start, as a delay-loaded DLL is: what the first window does not
// use need not be mapped and bound before it.
#pragma once

#include <atomic>

namespace velt {

// The address of name in library (an soname), kept in slot after the first
// call. A library or function that cannot be found ends the program with a
// message and status 127, as the loader does for a library linked in.
void* DelayedSymbol(std::atomic<void*>& slot, const char* library, const char* name);

}  // namespace velt

// Defines the function name of library with the signature its header
// declares (which the compiler checks), calling the library's own.
#define VELT_DELAYED_FUNCTION(library, result, name, params, args)                                       \
    result name params {                                                                                  \
        static std::atomic<void*> slot{nullptr};                                                          \
        return reinterpret_cast<decltype(&name)>(::velt::DelayedSymbol(slot, library, #name)) args;       \
    }
