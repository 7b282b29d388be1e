#include "platform/process/program_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/core/text.h"
#include "platform/process/command_resolution.h"

namespace velt {

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const std::string& host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True as soon as visit is true for a directory of the host's PATH. Only
// absolute entries count: a child process starts in another directory.
bool AnyHostPathDir(const std::function<bool(const std::string&)>& visit) {
    const char* path = std::getenv("PATH");
    const std::string p = path ? path : "";
    // With "/bin::x:/usr/bin" only /bin and /usr/bin are visited. An empty PATH yields a single
    // empty entry, which is skipped.
    for (std::size_t start = 0; start <= p.size();) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        const std::string dir = p.substr(start, end - start);
        start = end + 1;
        if (!dir.empty() && dir[0] == '/' && visit(dir)) return true;
    }
    return false;
}

// A dot counts only behind the last separator: "C:\a.b\prog" has no extension, while "prog." has
// one.
bool HasExtension(const std::string& name) {
    auto sep = name.find_last_of("\\/:");
    auto dot = name.find_last_of('.');
    return dot != std::string::npos && (sep == std::string::npos || dot > sep);
}

std::string CommandInterpreterWin() { return WindowsDirWin() + "\\COMMAND.COM"; }

// A Windows path to a file, with ".exe" tried first when it has no extension;
// win is the full Windows path of the file found.
bool ProbeWin(const std::string& winPath, std::string& host, std::string& win) {
    std::vector<std::string> names;
    if (!HasExtension(winPath)) names.push_back(winPath + ".exe");
    names.push_back(winPath);
    for (const auto& n : names) {
        std::string full = FullWinPath(n);
        if (EqualsNoCase(full, CommandInterpreterWin())) EnsureCommandInterpreter();
        std::string h;
        if (WinToHost(full, h) && IsRegularFile(h)) {
            host = h;
            win = full;
            return true;
        }
    }
    return false;
}

// Unlike ProbeWin, this demands execute permission, so a plain data file on the host's PATH is
// passed over.
bool ProbeHostDir(const std::string& dir, const std::string& name, std::string& host) {
    std::vector<std::string> names;
    if (!HasExtension(name)) names.push_back(name + ".exe");
    names.push_back(name);
    for (const auto& n : names) {
        std::string h = dir + "/" + HostName(n);
        if (IsRegularFile(h) && ::access(h.c_str(), X_OK) == 0) {
            host = h;
            return true;
        }
    }
    return false;
}

bool IsBareName(const std::string& name) { return name.find_first_of("\\/:") == std::string::npos; }

// A program found along the host's PATH has no Windows path: win is "".
bool Probe(const std::string& name, std::string& host, std::string& win) {
    if (name.empty()) return false;
    if (!IsBareName(name)) return ProbeWin(name, host, win);
    std::string cwd = CurrentWinDirectory();
    if (cwd.back() != '\\') cwd += '\\';
    for (const std::string& dir : {cwd, SystemDirWin() + "\\", WindowsDirWin() + "\\"})
        if (ProbeWin(dir + name, host, win)) return true;
    win.clear();
    return AnyHostPathDir([&](const std::string& dir) { return ProbeHostDir(dir, name, host); });
}

// ERROR_PATH_NOT_FOUND when the directory that the name names is missing.
DWORD MissingError(const std::string& name) {
    if (IsBareName(name)) return ERROR_FILE_NOT_FOUND;
    std::string full = FullWinPath(name);
    auto sep = full.find_last_of('\\');
    // For "C:\x.exe" the separator is at 2 and three characters are kept, giving the root "C:\";
    // "C:\A\x.exe" gives "C:\A".
    std::string dir = full.substr(0, sep == 2 ? 3 : sep);
    std::string h;
    struct stat st;
    if (!WinToHost(dir, h) || ::stat(h.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool FindProgram(const std::string& commandLine, ResolvedProgram& match, DWORD& error) {
    CommandSplit split;
    std::string first;
    auto exists = [&](const std::string& name) { return Probe(name, match.host, match.program); };
    if (!SplitCommandProgram(commandLine, exists, split, first)) {
        error = first.empty() ? ERROR_FILE_NOT_FOUND : MissingError(first);
        return false;
    }
    match.arguments = split.arguments;
    return true;
}

// Accepts only the named file: no directory search and no added ".exe".
bool FindApplication(const std::string& applicationName, std::string& host, DWORD& error) {
    std::string full = FullWinPath(applicationName);
    if (EqualsNoCase(full, CommandInterpreterWin())) EnsureCommandInterpreter();
    if (!full.empty() && WinToHost(full, host) && IsRegularFile(host)) return true;
    error = full.empty() ? ERROR_FILE_NOT_FOUND : MissingError(full);
    return false;
}

void EnsureCommandInterpreter() {
    if (!WinePrefixDir().empty()) return;  // nothing of ours goes into a player's prefix
    std::string link;
    if (!WinToHost(CommandInterpreterWin(), link)) return;
    if (IsRegularFile(link)) return;
    const std::string target = CompanionProgramHostPath("veltcmd");
    if (target.empty()) return;
    std::error_code ec;
    std::string tmp = link + ".new" + std::to_string(::getpid());
    fs::remove(tmp, ec);
    fs::create_symlink(target, tmp, ec);
    if (ec) return;
    fs::rename(tmp, link, ec);  // replaces a dangling link, never a real file
    if (ec) fs::remove(tmp, ec);
}

// Returns the first executable file of exactly this name, or an empty string when there is none.
std::string FindOnHostPath(const std::string& name) {
    std::string found;
    AnyHostPathDir([&](const std::string& dir) {
        std::string h = dir + "/" + name;
        if (!IsRegularFile(h) || ::access(h.c_str(), X_OK) != 0) return false;
        found = std::move(h);
        return true;
    });
    return found;
}

}  // namespace velt
