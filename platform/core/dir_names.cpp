#include "platform/core/dir_names.h"

#include <dirent.h>

#include "platform/core/paths.h"
#include "platform/core/text.h"

namespace velt {

bool FindNameNoCase(const std::string& hostDir, std::string_view winName, std::string& hostName) {
    DIR* d = opendir(hostDir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (EqualsNoCase(WinName(n), winName)) {
            hostName = n;
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

void ForgetDirectoryNames(const std::string&) {}

}  // namespace velt
