/*
 * Judges paths by their text alone, without looking at the disk. DestinationLeavesDirectory cuts
 * off the token part and hands the rest to LeavesDirectory, which tests it component by component.
 * A ".." counts wherever it stands, so "A\..\B" is reported although it would end up inside.
 */
#include "patch/entry_path.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 4> kTokens = {"*DESTDIR", "*WINDOWSDIR", "*SYSTEMDIR", "*KESTRODIR"};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Windows ignores trailing dots and blanks of a name: ".. " is "..".
bool IsParentComponent(std::string_view component) {
    // Compares before each cut: "..." loses one dot and matches, while "a.." shrinks to "a" and
    // does not.
    while (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
        if (component == "..") return true;
        component.remove_suffix(1);
    }
    return false;
}

}  // namespace

bool LeavesDirectory(const std::string& relativePath) {
    if (relativePath.find(':') != std::string::npos) return true;
    if (!relativePath.empty() && IsSeparator(relativePath.front())) return true;
    std::size_t start = 0;
    // For "A\.." the components start at 0 and 2; start then becomes 5, past the size of 4, and
    // the loop ends.
    while (start <= relativePath.size()) {
        std::size_t end = start;
        while (end < relativePath.size() && !IsSeparator(relativePath[end])) ++end;
        if (IsParentComponent(std::string_view(relativePath).substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

bool DestinationLeavesDirectory(const std::string& destination) {
    bool known = false;
    for (std::string_view token : kTokens) known = known || destination.compare(0, token.size(), token) == 0;
    std::size_t slash = destination.find('\\');
    if (!known || slash == std::string::npos) return false;
    return LeavesDirectory(destination.substr(slash + 1));
}
