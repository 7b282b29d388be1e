/*
 * Moves an archive and its signature into a fresh directory, checks the pair there and clears the
 * directory away. Prepare comes first, since it fills name_, directory_ and archive_, from which
 * Verify and Remove work. Verify reads the policy anew at each call; Remove empties directory_, so
 * a second Remove does nothing.
 */
#include "patch/archive_stage.h"

#include "common/diagnostic_log.h"
#include "patch/archive_policy.h"
#include "patch/instruction_file.h"
#include "platform/files/files.h"
#include "platform/files/private_dir.h"
#include "platform/system/next_start.h"

namespace {

// The plain files directly in a directory.
std::vector<std::string> PlainFiles(const std::string& directory) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA((directory + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !velt::IsLink(directory + data.cFileName))
            names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

}  // namespace

bool CArchiveStage::Prepare(const std::string& archivePath, bool productDownload) {
    const std::string from = ArchiveSourceDir(archivePath);
    name_ = LastComponent(archivePath.substr(from.size()));
    const std::string signature = name_ + kSignatureExtension;
    // The steps run from left to right and stop at the first failure. The emptying has to come
    // before the fresh directory is made, or it would take that directory away too.
    if (from.empty() || name_.empty() || !velt::MakePrivateDirectory(from) ||
        (productDownload && !velt::EmptyDirectory(from, {name_, signature})) ||
        !velt::MakeFreshDirectory(from, directory_)) {
        LogPrintf("No private directory for %s\n", archivePath.c_str());
        directory_.clear();
        return false;
    }
    archive_ = directory_ + name_;
    // On failure here directory_ stays set, unlike above, so that Remove can still delete the
    // fresh directory.
    if (!velt::MakeOwnPlainFile(archivePath) || !MoveFileA(archivePath.c_str(), archive_.c_str())) {
        LogPrintf("Archive refused, not a plain file of ours: %s\n", archivePath.c_str());
        return false;
    }
    // The result is not checked, because an unsigned archive has no such file; Verify decides
    // whether a signature is needed.
    MoveFileA((from + signature).c_str(), (directory_ + signature).c_str());
    return true;
}

bool CArchiveStage::Verify() const {
    const ArchivePolicy policy = ReadArchivePolicy();
    if (policy.SigningNotSetUp()) {
        LogPrintf("Signing is not set up (no SigningKey): %s not run\n", archive_.c_str());
        return false;
    }
    if (!policy.SignatureRequired()) return true;
    // Starts as a failure, so a key that is set but does not parse refuses the archive without any
    // check.
    SignatureCheck check = SignatureCheck::BadSignature;
    if (policy.keyValid)
        check = VerifyArchiveSignature(archive_, archive_ + kSignatureExtension, name_, policy.key);
    if (check == SignatureCheck::Valid) return true;
    LogPrintf("Signature check failed %s: %s\n", archive_.c_str(), SignatureCheckName(check));
    return false;
}

void CArchiveStage::Remove(const std::string& keepFilesIn) {
    if (directory_.empty()) return;
    // Goes first, so that the signature is not carried into keepFilesIn with the other files.
    DeleteFileA((archive_ + kSignatureExtension).c_str());
    if (!keepFilesIn.empty()) {
        // The names are collected before the first move, so the moves cannot disturb the directory
        // search. The archive is among them if it is still there.
        for (const std::string& name : PlainFiles(directory_)) {
            const std::string target = keepFilesIn + name;
            MoveFileExA((directory_ + name).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
        }
    }
    velt::RemoveDirectoryTree(directory_);
    directory_.clear();
}
