// The patch driver: applies one patch to one product. In archive mode it
// explodes the downloaded archive first; then it installs the files that
// the instruction file lists, runs its program, deletes the patch files and
// records the product's new patch level.
#pragma once

#include <string>
#include <vector>

#include "patch/archive_stage.h"
#include "patch/entry_target.h"
#include "patch/install_room.h"
#include "patch/target_probe.h"
#include "products/product.h"

class CVELTPatchInstaller {
public:
    enum Mode { PatchFromDirectory = 1, PatchFromArchive = 2 };

    CVELTPatchInstaller();
    explicit CVELTPatchInstaller(int mode);
    virtual ~CVELTPatchInstaller();

    // Reads the record's PatchPath and, in directory mode, its Directory;
    // changes nothing in it. True when the patch applied whole: the archive
    // exploded (archive mode), the instruction file was there, every [Files]
    // entry was installed, found not newer or queued for the next start, and
    // the program (when the patch names one) succeeded. Only then is the new
    // patch level recorded; a failed explosion, a missing instruction file or
    // too little room on a disk for the files that must be copied installs
    // nothing (the last with a message box that says so).
    bool ApplyPatch(const CVELTProduct& product);

    int GetMode() const { return mode_; }

    std::string CurrentEntry;  // the [Files] entry being processed
    std::string SourceDir;     // holds the patch files and the instruction file; ends with "\"
    std::string DestDir;       // the product directory; ends with "\" unless empty
    std::string Destination;   // the entry's destination, then its directory; later the command

private:
    void FixDirectories(const CVELTProduct& product);
    bool StageAndExplode(const std::string& archivePath);
    struct PlannedEntry {
        std::string entry;
        EntryCheck check = EntryCheck::NoDestination;
        EntryTarget target;
        bool mayMove = false;
    };
    // False when nothing was installed for want of room.
    bool InstallFiles(const std::string& instructions);
    bool RoomForCopies(const std::vector<PlannedCopy>& copies);
    std::vector<PlannedEntry> PlanEntries(const std::vector<std::string>& entries, bool mayMove);
    // The entries (by index, in order) whose targets may be read ahead.
    std::vector<std::size_t> TargetsReadAhead(const std::vector<PlannedEntry>& plan) const;
    void InstallEntry(const PlannedEntry& planned, const TargetProbe* probe);
    void RunPatchProgram(const std::string& instructions);
    void DeletePatchFiles();
    void RecordPatchVersion(const std::string& version);

    int mode_;
    bool success_ = true;
    struct PatchFile {
        std::string path;
        bool moved;  // renamed into the product: nothing left to delete
    };
    std::vector<PatchFile> deleteList_;
    CArchiveStage stage_;
    std::string archiveDir_;  // where the archive lay
};
