/*
 * Takes registry paths and names apart and gives the current time in registry form.
 * SplitRootPath() cuts off and classifies the root, and the rest that it puts in below has the
 * form that SplitKeyPath() takes.
 */
#include "platform/regtext/key_path.h"

#include <chrono>

#include "platform/core/text.h"

namespace velt {

bool SplitKeyPath(std::string_view path, std::vector<std::string>& names) {
    names.clear();
    // Windows takes any number of trailing backslashes ("A\B\\" is "A\B").
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return true;
    if (path.front() == '\\') return false;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        // Two backslashes in a row end here: "A\\B" fails with A already in names, so callers must
        // not use names after false.
        if (end == start) return false;
        names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

std::string FoldName(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = Cp1252Upper(c);
    return out;
}

std::uint64_t NowFileTime() {
    using namespace std::chrono;
    auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    // 116444736000000000 is 11644473600 seconds, the span from 1601 to 1970, in units of 100 ns.
    return static_cast<std::uint64_t>(since1970) + 116444736000000000ull;
}

RegRoot SplitRootPath(std::string_view full, std::string& below) {
    std::size_t sep = full.find('\\');
    // Without a backslash sep is npos, so root is the whole text and below becomes empty.
    std::string_view root = full.substr(0, sep);
    below = sep == std::string_view::npos ? std::string() : std::string(full.substr(sep + 1));
    if (EqualsNoCase(root, "HKEY_LOCAL_MACHINE") || EqualsNoCase(root, "HKLM")) return RegRoot::LocalMachine;
    if (EqualsNoCase(root, "HKEY_CURRENT_USER") || EqualsNoCase(root, "HKCU")) return RegRoot::CurrentUser;
    for (std::string_view other : {"HKEY_CLASSES_ROOT", "HKCR", "HKEY_USERS", "HKU",
                                   "HKEY_CURRENT_CONFIG", "HKCC", "HKEY_PERFORMANCE_DATA", "HKEY_DYN_DATA"})
        if (EqualsNoCase(root, other)) return RegRoot::Other;
    return RegRoot::Invalid;
}

}  // namespace velt
