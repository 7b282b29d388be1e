// Patch instruction files come inside archives from the update server: the
// profile text, each [Files] entry split into source and destination, the
// checks that keep both inside their directories, and the [Run] command.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "patch/entry_path.h"
#include "patch/instruction_file.h"
#include "platform/profile/profile_document.h"

using velt::profile::ProfileDocument;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Independent of the checker: each component with trailing dots and blanks
// removed, as Windows reads names.
bool HasParentComponent(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::string_view c = path.substr(start, end - start);
        while (!c.empty() && (c.back() == ' ' || c.back() == '.') && c != "..") c.remove_suffix(1);
        if (c == "..") return true;
        start = end + 1;
    }
    return false;
}

void CheckEntry(const std::string& entry) {
    std::string source, destination;
    if (!SplitFileEntry(entry, source, destination)) {
        Check(entry.find(' ') == std::string::npos && entry.find('\t') == std::string::npos);
        return;
    }
    Check(source.size() < entry.size());
    Check(source.empty() || (source.back() != ' ' && source.back() != '\t'));
    Check(destination.empty() || (destination.front() != ' ' && destination.front() != '\t'));
    if (!LeavesDirectory(source)) {
        // What is let through stays below the source directory.
        Check(source.find(':') == std::string::npos);
        Check(source.empty() || !IsSeparator(source.front()));
        Check(!HasParentComponent(source));
        const std::string last = LastComponent(source);
        Check(last.find('\\') == std::string::npos);
    }
    if (!DestinationLeavesDirectory(destination) && destination.rfind("*DESTDIR", 0) == 0) {
        const std::size_t slash = destination.find('\\');
        if (slash != std::string::npos) {
            const std::string sub = destination.substr(slash + 1);
            Check(!HasParentComponent(sub) && sub.find(':') == std::string::npos);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ProfileDocument doc(std::string(reinterpret_cast<const char*>(data), size));
    const int files = doc.FindSection("Files");
    if (files >= 0) {
        for (int n = 1; n <= kMostFileEntries + 1; ++n) {
            const int key = doc.FindKey(files, "File" + std::to_string(n));
            if (key < 0) break;
            CheckEntry(std::string(doc.KeyValue(key)));
        }
    }
    const int run = doc.FindSection("Run");
    const int exe = run >= 0 ? doc.FindKey(run, "RunEXE") : -1;
    if (exe >= 0) {
        const std::string sourceDir = "C:\\G\\~VELTPat\\VP000001.DIR\\";
        const std::string command = BuildRunCommand(sourceDir, std::string(doc.KeyValue(exe)), "C:\\G\\");
        Check(command.rfind(sourceDir, 0) == 0);
    }
    // The directories derived from where an archive lies.
    const std::string path(reinterpret_cast<const char*>(data), size < 300 ? size : 300);
    const std::string from = ArchiveSourceDir(path);
    Check(from.empty() || (from.back() == '\\' && path.rfind(from, 0) == 0));
    const std::string product = ArchiveDestDir(from);
    Check(product.size() <= from.size() && from.rfind(product, 0) == 0);
    return 0;
}
