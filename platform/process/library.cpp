#include "platform/process/library.h"

#include <dlfcn.h>

#include <cctype>

#include "platform/core/own_modules.h"
#include "platform/core/root.h"

namespace velt {

std::string HostLibraryName(const std::string& windowsName) {
    std::string stem = windowsName;
    if (stem.empty() || stem.find_first_of("/\\:") != std::string::npos) return "";
    std::string lower;
    for (char c : stem) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The length test leaves a bare ".dll" unstripped, so its dot gets it rejected below, as does
    // another extension such as "a.ocx".
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0) {
        lower.resize(lower.size() - 4);
    } else if (lower.find('.') != std::string::npos) {
        return "";
    }
    return "lib" + lower + ".so";
}

}  // namespace velt

HMODULE LoadLibraryA(LPCSTR fileName) {
    std::string host = velt::HostLibraryName(fileName ? fileName : "");
    if (host.empty()) {
        SetLastError(fileName ? ERROR_MOD_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Our own modules lie beside the program; only those are looked for there,
    // so one missing from the list fails here at once, not first when installed.
    void* module = nullptr;
    if (velt::IsOwnModule(host)) {
        std::string exe = velt::OwnExecutableHostPath();
        module = dlopen((exe.substr(0, exe.rfind('/') + 1) + host).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!module) module = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (auto attach = reinterpret_cast<BOOL (*)()>(dlsym(module, "VeltLibraryAttach")); attach && !attach()) {
        dlclose(module);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return module;
}

// Only names: ordinals (a value below 0x10000) are not exported here.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (!module || reinterpret_cast<std::uintptr_t>(procName) < 0x10000) {
        SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = dlsym(module, procName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    // dlclose drops one reference, so each successful load needs its own FreeLibrary.
    if (!module || dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
