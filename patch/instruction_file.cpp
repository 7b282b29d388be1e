#include "patch/instruction_file.h"

#include <sstream>

namespace {
constexpr char kWhiteSpace[] = " \t\r\n";

bool IsSignature(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
}  // namespace

bool ParseDeltaEntry(const std::string& value, DeltaEntry& out) {
    std::istringstream words(value);
    std::string rest;
    if (!(words >> out.source >> out.base >> out.result) || (words >> rest)) return false;
    return IsSignature(out.base) && IsSignature(out.result);
}

std::string FormatDeltaEntry(const DeltaEntry& entry) { return entry.source + " " + entry.base + " " + entry.result; }

bool SplitFileEntry(const std::string& entry, std::string& source, std::string& destination) {
    // A blank wins even over an earlier tab, so a source name may hold a tab.
    std::size_t separator = entry.find(' ');
    if (separator == std::string::npos) separator = entry.find('\t');
    if (separator == std::string::npos) return false;
    source = entry.substr(0, separator);
    // For a source of white space only the search gives npos, and npos + 1 is 0, so everything is
    // erased.
    source.erase(source.find_last_not_of(kWhiteSpace) + 1);
    std::size_t start = entry.find_first_not_of(kWhiteSpace, separator);
    destination = start == std::string::npos ? std::string() : entry.substr(start);
    return true;
}

std::string LastComponent(const std::string& sourceName) {
    std::size_t slash = sourceName.rfind('\\');
    return slash == std::string::npos ? sourceName : sourceName.substr(slash + 1);
}

std::string BuildRunCommand(const std::string& sourceDir, const std::string& runExe, const std::string& destDir) {
    static constexpr char kToken[] = "*DESTDIR";
    std::string command = sourceDir + runExe;
    std::size_t at = command.find(kToken);
    if (at != std::string::npos) {
        // The character after the token goes too: "*DESTDIR\" becomes the
        // directory, which already ends with "\".
        std::size_t length = sizeof kToken - 1;
        // A token at the very end has no character after it to take.
        if (at + length < command.size()) ++length;
        command.replace(at, length, destDir);
    }
    return command;
}

std::string ArchiveSourceDir(const std::string& patchPath) {
    std::size_t slash = patchPath.rfind('\\');
    return slash == std::string::npos ? std::string() : patchPath.substr(0, slash + 1);
}

std::string ArchiveDestDir(const std::string& sourceDir) {
    std::size_t tilde = sourceDir.rfind('~');
    return tilde == std::string::npos ? std::string() : sourceDir.substr(0, tilde);
}
