/*
 * Resolves a bare file name to a regular file on the host by trying directories in a fixed order.
 * Each directory is joined with the name as a Windows path and then converted, and the first hit
 * ends the search. hostPath is written only on a hit. PATH is read again for each search that gets
 * that far.
 */
#include "platform/version/module_search.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/core/text.h"

namespace velt::version {

namespace {

bool IsRegularFile(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FindIn(const std::string& winDir, std::string_view name, std::string& hostPath) {
    if (winDir.empty()) return false;
    std::string win = winDir;
    if (win.back() != '\\') win += '\\';
    win += name;
    std::string host;
    if (!WinToHost(win, host) || !IsRegularFile(host)) return false;
    hostPath = host;
    return true;
}

bool IsOwnExecutableName(std::string_view name, const std::string& exeHost) {
    const std::size_t slash = exeHost.rfind('/');
    const std::string exeName = WinName(exeHost.substr(slash == std::string::npos ? 0 : slash + 1));
    if (EqualsNoCase(name, exeName)) return true;
    // The length test comes first so that substr stays in range: "VELTPat.exe" has 11 characters,
    // "VELTPat" 7, and the last 4 must be ".exe".
    return name.size() == exeName.size() + 4 && EqualsNoCase(name.substr(exeName.size()), ".exe") &&
           EqualsNoCase(name.substr(0, exeName.size()), exeName);
}

// PATH as Windows knows it (separated by ';') or as the host has it
// (host directories separated by ':', reached through the drives).
std::vector<std::string> PathDirectories() {
    std::vector<std::string> dirs;
    const char* env = std::getenv("PATH");
    if (!env) return dirs;
    const std::string path = env;
    // Either character marks the Windows form, so a single directory such as "C:\Tools" is not
    // split at its colon.
    const bool windowsForm = path.find(';') != std::string::npos || path.find('\\') != std::string::npos;
    const char sep = windowsForm ? ';' : ':';
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(sep, start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        // Empty parts are skipped, so "/a::/b" gives two directories.
        if (!part.empty()) dirs.push_back(windowsForm ? WinName(part) : HostToWin(part));
        start = end + 1;
    }
    return dirs;
}

}  // namespace

bool IsBareName(std::string_view name) {
    return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos;
}

bool SearchModule(std::string_view name, std::string& hostPath) {
    // The dot names contain no separator and pass IsBareName, yet they mean directories.
    if (!IsBareName(name) || name == "." || name == "..") return false;

    const std::string exeHost = OwnExecutableHostPath();
    if (!exeHost.empty()) {
        const std::size_t slash = exeHost.rfind('/');
        // For an executable directly in the root the part before the slash would be empty.
        const std::string exeDir = slash == 0 ? "/" : exeHost.substr(0, slash);
        if (FindIn(HostToWin(exeDir), name, hostPath)) return true;
        // Reached only when the directory holds no file of exactly that name, so a real
        // "VELTPat.exe" wins over the running program.
        if (IsOwnExecutableName(name, exeHost) && IsRegularFile(exeHost)) {
            hostPath = exeHost;
            return true;
        }
    }
    for (const std::string& dir : {CurrentWinDirectory(), SystemDirWin(), WindowsDirWin()})
        if (FindIn(dir, name, hostPath)) return true;
    for (const std::string& dir : PathDirectories())
        if (FindIn(dir, name, hostPath)) return true;
    return false;
}

}  // namespace velt::version
