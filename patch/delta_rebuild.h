// The files of an exploded delta archive made whole. Each file that the
// instruction file's [Delta] section names is a patch from the installed
// file that its [Files] entry replaces: every such installed file is first
// checked against the signature the section gives, then each file is rebuilt
// beside its patch, checked against its own signature and renamed over the
// patch. Afterwards the directory holds what the full archive explodes to,
// and nothing of the product has been touched.
#pragma once

#include <string>

enum class DeltaRebuild {
    Done,
    BaseDiffers,  // an installed file is not the one the patch was made from (or is missing)
    Failed,       // a malformed section, a broken patch, a wrong result, no room
};

// A file's signature (SHA-256, hex) as the [Delta] section gives it.
bool FileSignature(const std::string& path, std::string& out);

// sourceDir: the exploded archive (ends with "\"); destDir: the product
// directory the [Files] destinations are relative to. differing, when given,
// receives the installed file that is not the one of the patch.
DeltaRebuild RebuildDeltaFiles(const std::string& sourceDir, const std::string& destDir,
                               std::string* differing = nullptr);
