// The personality's environment over the host's.
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/core/text.h"
#include "platform/system/system.h"

// Answers environment lookups from three layers: the overlay of values set or removed by this
// process, then the personality's built-in variables, then the host's environment. Setting a
// variable changes only the overlay, and ChildEnvironment merges that into the host's list for a
// new process. Names and values are CP1252 on this side and UTF-8 on the host's, so they are
// converted at that border. g_mutex guards the overlay.
extern char** environ;

namespace velt {

namespace {

struct Entry {
    std::string name;                  // as the caller wrote it
    // A removal has to be kept as an entry. Erasing it from the map would let the host's or
    // built-in value show through again.
    std::optional<std::string> value;  // empty: removed
};

std::mutex g_mutex;
// Callers hold g_mutex for as long as they use the map or an entry in it.
std::map<std::string, Entry>& Overlay() {  // keyed by the upper-case name
    static std::map<std::string, Entry> overlay;
    return overlay;
}

void ForgetOverlay() {
    std::lock_guard lock(g_mutex);
    Overlay().clear();
}

// Called before g_mutex is taken; the static makes later calls do nothing.
void RegisterOnce() {
    static bool registered = (RegisterResetHook(&ForgetOverlay), true);
    (void)registered;
}

// "Path" and "PATH" give the same key, so they share one entry.
std::string Key(const std::string& name) {
    std::string k;
    for (char c : name) k += Cp1252Upper(c);
    return k;
}

// "C:\TEMP" passes; "/tmp", "C:" and "C:TEMP" do not.
bool IsWindowsPath(const std::string& v) {
    return v.size() >= 3 && ((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z')) && v[1] == ':' &&
           v[2] == '\\';
}

// A Wine prefix has no COMMAND.COM and gets none of ours: the interpreter is
// named where it is installed, through the drive that reaches it (Z:).
std::string CommandInterpreter() {
    if (WinePrefixDir().empty()) return WindowsDirWin() + "\\COMMAND.COM";
    std::string veltcmd = CompanionProgramHostPath("veltcmd");
    std::string win = veltcmd.empty() ? std::string() : HostToWin(veltcmd);
    return win.empty() ? WindowsDirWin() + "\\COMMAND.COM" : win;
}

// Variables of the personality itself. The host may hold the same names with
// host paths (TEMP=/tmp); only a Windows path there counts, which is what a
// parent of ours passes on.
std::optional<std::string> BuiltIn(const std::string& key) {
    if (key == "COMSPEC") return CommandInterpreter();
    if (key == "WINDIR") return WindowsDirWin();
    if (key == "TEMP" || key == "TMP") {
        std::string t = TempDirWin();
        if (t.size() > 3 && t.back() == '\\') t.pop_back();
        return t;
    }
    return std::nullopt;
}

// The exact spelling wins. Only when it is absent does the scan look for the first name that
// differs in case alone.
std::optional<std::string> HostValue(const std::string& name) {
    std::string utf8 = Cp1252ToUtf8(name);
    if (const char* v = std::getenv(utf8.c_str())) return Utf8ToCp1252(v);
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        if (EqualsNoCase(Utf8ToCp1252(entry.substr(0, eq)), name)) return Utf8ToCp1252(entry.substr(eq + 1));
    }
    return std::nullopt;
}

}  // namespace

// On false, value is left as it was. An overlay entry decides alone, so even WINDIR can be removed
// or replaced.
bool GetEnvironmentValue(const std::string& name, std::string& value) {
    RegisterOnce();
    std::string key = Key(name);
    {
        std::lock_guard lock(g_mutex);
        auto it = Overlay().find(key);
        if (it != Overlay().end()) {
            if (!it->second.value) return false;
            value = *it->second.value;
            return true;
        }
    }
    auto host = HostValue(name);
    if (auto builtIn = BuiltIn(key)) {
        value = host && IsWindowsPath(*host) ? *host : *builtIn;
        return true;
    }
    if (!host) return false;
    value = *host;
    return true;
}

// Built-in variables are not added here; the child gets host entries and overlay values.
std::vector<std::string> ChildEnvironment() {
    RegisterOnce();
    std::lock_guard lock(g_mutex);
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        // Skips host entries under any spelling of an overlaid name, so the child sees neither a
        // removed variable nor two versions of one.
        if (eq != std::string::npos && eq > 0 && Overlay().count(Key(Utf8ToCp1252(entry.substr(0, eq))))) continue;
        env.push_back(std::move(entry));
    }
    for (const auto& [key, entry] : Overlay())
        if (entry.value) env.push_back(Cp1252ToUtf8(entry.name) + "=" + Cp1252ToUtf8(*entry.value));
    return env;
}

}  // namespace velt

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    std::string value;
    if (!name || !velt::GetEnvironmentValue(name, value)) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // Set before the copy, so an error left by an earlier call is not mistaken for a missing
    // variable.
    SetLastError(ERROR_SUCCESS);
    return velt::CopyOutString(value, buffer, size);
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    // Windows refuses empty names and names holding "=" after the first character.
    if (!name || !*name || std::string(name).find('=', 1) != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    velt::RegisterOnce();
    std::lock_guard lock(velt::g_mutex);
    auto& entry = velt::Overlay()[velt::Key(name)];
    // The latest spelling replaces the earlier one and is what a child process receives.
    entry.name = name;
    // A null value marks the variable as removed, while "" keeps it set and empty.
    entry.value = value ? std::optional<std::string>(value) : std::nullopt;
    return TRUE;
}
