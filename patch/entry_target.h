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
    std::string tokenDir;     // the directory that the destination's token names
};

// Checks entry against sourceDir and destDir. destDir may change as
// ResolveDestination changes it ("*KESTRODIR").
EntryCheck CheckFileEntry(const std::string& entry, const std::string& sourceDir, std::string& destDir,
                          EntryTarget& out);

// The same in two steps, for checking many entries: the checks of the text,
// made in turn, and then, for an entry that passed them, the look at the
// file system for links (it only reads, so entries may take it at once).
EntryCheck CheckEntryText(const std::string& entry, std::string& destDir, EntryTarget& out);
bool EntryPassesThroughLink(const std::string& sourceDir, const EntryTarget& target);

// The log line for a refused entry ("... file ignored").
void LogRefusedEntry(EntryCheck check, const std::string& entry);
