// The pieces of a patch instruction file ("VELTPat.inf") and of the paths
// the patch driver derives from where a patch lies.
#pragma once

#include <string>

// The name of the instruction file in the source directory.
inline constexpr char kInstructionFile[] = "VELTPat.inf";
// [Files] keys run from File1 to this number.
inline constexpr int kMostFileEntries = 999;

// A delta archive's instruction file adds this section: "Delta1", "Delta2",
// ... each "SOURCE BASE RESULT", a [Files] source name whose file in the
// archive is a patch, the signature (SHA-256, hex) of the installed file it
// applies to, and that of the file it must make.
inline constexpr char kDeltaSection[] = "Delta";
inline constexpr int kMostDeltaEntries = kMostFileEntries;

struct DeltaEntry {
    std::string source;
    std::string base;
    std::string result;
};
// False unless the value holds a name and two signatures of 64 hex digits.
bool ParseDeltaEntry(const std::string& value, DeltaEntry& out);
std::string FormatDeltaEntry(const DeltaEntry& entry);

// A [Files] value split at its first blank, or at its first tab when it
// holds no blank: the source name with trailing white space removed and the
// destination with leading white space removed. False when it holds neither.
bool SplitFileEntry(const std::string& entry, std::string& source, std::string& destination);

// The part of a source name after its last "\" (the whole name without one).
std::string LastComponent(const std::string& sourceName);

// The [Run] command: sourceDir followed by the "RunEXE" text, with the first
// "*DESTDIR" and the one character after it replaced by destDir.
std::string BuildRunCommand(const std::string& sourceDir, const std::string& runExe, const std::string& destDir);

// Archive mode: the archive's directory, up to and including its last "\".
std::string ArchiveSourceDir(const std::string& patchPath);
// Archive mode: the source directory up to, not including, its last "~"
// (the product directory of C:\KESTRO\GAME\~VELTPat\); empty without one.
std::string ArchiveDestDir(const std::string& sourceDir);
