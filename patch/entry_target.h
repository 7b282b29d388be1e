// The checks that one [Files] entry passes before its file is touched: a
// destination given, no path leaving its directory, none passing through a
// link, a product directory to put it in. Shared by the installer and by the
// rebuild of delta files, which reads the installed file an entry replaces.
#pragma once

#include <string>

enum class EntryCheck { Ok, NoDestination, LeavesDirectory, NoProductDirectory };

struct EntryTarget {
    std::string sourceName;   // as the entry names it, relative to the source directory
    std::string destination;  // the entry's destination text
    std::string target;       // the file it replaces: the resolved directory (not created) and the name
};

// Checks entry against sourceDir and destDir. destDir may change as
// ResolveDestination changes it ("*KESTRODIR").
EntryCheck CheckFileEntry(const std::string& entry, const std::string& sourceDir, std::string& destDir,
                          EntryTarget& out);

// The log line for a refused entry ("... file ignored").
void LogRefusedEntry(EntryCheck check, const std::string& entry);
