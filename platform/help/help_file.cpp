/*
 * Turns the help file name a program passes into a host path. The name is tried as a Windows path
 * first, then only its last component is searched for in the executable's directory.
 */
#include "platform/help/help_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/core/text.h"

namespace velt::ui {

namespace {

bool IsRegularFile(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindInDirectory(const std::string& dir, const std::string& winFileName) {
    if (dir.empty() || winFileName.empty()) return {};
    DIR* d = opendir(dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        if (!EqualsNoCase(WinName(e->d_name), winFileName)) continue;
        std::string candidate = dir + "/" + e->d_name;
        // A directory with a matching name is passed over and the search goes on; the first
        // regular file wins.
        if (IsRegularFile(candidate)) {
            found = candidate;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

std::string FindHelpFile(const std::string& winName, const std::string& exeDir) {
    if (winName.empty()) return {};
    std::string host;
    if (WinToHost(winName, host) && IsRegularFile(host)) return host;
    // The colon counts as a separator too, so "C:a.hlp" yields "a.hlp". A name ending in a
    // separator leaves nothing, which FindInDirectory reports as not found.
    size_t sep = winName.find_last_of("\\/:");
    return FindInDirectory(exeDir, sep == std::string::npos ? winName : winName.substr(sep + 1));
}

std::string OwnExecutableDir() {
    std::string exe = OwnExecutableHostPath();
    size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace velt::ui
