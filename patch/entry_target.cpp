#include "patch/entry_target.h"

#include <cctype>

#include "common/diagnostic_log.h"
#include "patch/entry_path.h"
#include "patch/file_installer.h"
#include "patch/instruction_file.h"
#include "platform/files/private_dir.h"

namespace {

// "C:\..." and nothing relative to the current directory or drive.
bool IsAbsoluteDirectory(const std::string& path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\';
}

}  // namespace

EntryCheck CheckFileEntry(const std::string& entry, const std::string& sourceDir, std::string& destDir,
                          EntryTarget& out) {
    const EntryCheck check = CheckEntryText(entry, destDir, out);
    if (check != EntryCheck::Ok) return check;
    return EntryPassesThroughLink(sourceDir, out) ? EntryCheck::LeavesDirectory : EntryCheck::Ok;
}

EntryCheck CheckEntryText(const std::string& entry, std::string& destDir, EntryTarget& out) {
    if (!SplitFileEntry(entry, out.sourceName, out.destination)) return EntryCheck::NoDestination;
    // A patch comes from outside: neither its file nor where it goes may
    // leave the directories it is relative to.
    if (LeavesDirectory(out.sourceName) || DestinationLeavesDirectory(out.destination))
        return EntryCheck::LeavesDirectory;
    out.tokenDir = ResolveDestination(out.destination.substr(0, out.destination.find('\\')), destDir, false);
    out.target = ResolveDestination(out.destination, destDir, false) + LastComponent(out.sourceName);
    // No product directory (the utility's own archive): the file would go
    // wherever the current directory happens to be.
    if (!IsAbsoluteDirectory(out.tokenDir)) return EntryCheck::NoProductDirectory;
    return EntryCheck::Ok;
}

bool EntryPassesThroughLink(const std::string& sourceDir, const EntryTarget& target) {
    // Nor may a link lead it out: a source that is one, or a target whose
    // path passes through one below the directory its token names.
    return velt::PathPassesThroughLink(sourceDir, sourceDir + target.sourceName) ||
           velt::PathPassesThroughLink(target.tokenDir, target.target);
}

void LogRefusedEntry(EntryCheck check, const std::string& entry) {
    switch (check) {
        case EntryCheck::NoDestination:
            LogPrintf("No destination specified for %s, file ignored\n", entry.c_str());
            break;
        case EntryCheck::LeavesDirectory:
            LogPrintf("Path leaves its directory in %s, file ignored\n", entry.c_str());
            break;
        case EntryCheck::NoProductDirectory:
            LogPrintf("No product directory for %s, file ignored\n", entry.c_str());
            break;
        case EntryCheck::Ok:
            break;
    }
}
