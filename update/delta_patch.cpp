/*
 * Gets a product's new files from a delta archive in two steps. Prepare looks for the archive on
 * the server, fetches it and rebuilds the files in a stage; Apply then has the patch installer
 * take them from there. The two share stage_, so Apply returns false unless a Prepare succeeded
 * before it.
 */
#include "update/delta_patch.h"

#include "common/diagnostic_log.h"
#include "patch/delta_rebuild.h"
#include "patch/patch_installer.h"
#include "patch/program_runner.h"
#include "update/internet_hook.h"

namespace {

constexpr const char* kDeltaExtension = "DLT";

// "/GAME/1005ABCD.EXE" -> "GAME".
std::string FolderOf(const std::string& serverPath) {
    const std::size_t last = serverPath.rfind('/');
    // "/1005ABCD.EXE" lies in no folder and gives an empty string, as does a path without a slash.
    if (last == std::string::npos || last == 0) return {};
    return serverPath.substr(1, last - 1);
}

}  // namespace

std::string DeltaServerPath(const std::string& archiveServerPath) {
    const std::size_t dot = archiveServerPath.rfind('.');
    const std::size_t slash = archiveServerPath.rfind('/');
    // A dot before the last slash belongs to a folder: "/GAME.V2/1005ABCD" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return archiveServerPath.substr(0, dot + 1) + kDeltaExtension;
}

CVELTDeltaPatch::~CVELTDeltaPatch() {
    // Cleans up when Prepare succeeded but Apply was not called.
    if (stage_) stage_->Remove();
}

bool CVELTDeltaPatch::Prepare(CVELTInternetHook& hook, const CVELTProduct& product, const Fetch& fetch) {
    const std::string wanted = DeltaServerPath(product.DirName);
    if (wanted.empty() || product.PatchPath.empty()) return false;
    // Only a delta archive of the same name as the full one belongs to it.
    CVELTProduct search;
    // DirName goes in as the folder to search and comes back as the path of the archive found.
    search.DirName = FolderOf(product.DirName);
    search.PatchVersion = product.PatchVersion;
    if (!hook.FindUpdate(search, kDeltaExtension) || search.DirName != wanted) return false;
    const std::string localPath = DeltaServerPath(product.PatchPath);
    LogPrintf("Delta archive %s\n", wanted.c_str());
    if (!fetch(wanted, localPath, search.PatchSize)) return false;

    stage_ = std::make_unique<CArchiveStage>();
    // Stays Failed when a step of the chain below stops it, so each failure takes the same way
    // out.
    DeltaRebuild rebuilt = DeltaRebuild::Failed;
    // The download directory was emptied for this product already; what it
    // still holds (a partial full archive to be continued) stays.
    if (stage_->Prepare(localPath, false) && stage_->Verify() && ExplodeArchive(stage_->Archive()))
        rebuilt = RebuildDeltaFiles(stage_->Directory(), product.Directory);
    if (rebuilt == DeltaRebuild::Done) return true;
    LogPrintf("Delta archive not used, the full archive follows: %s\n", wanted.c_str());
    stage_->Remove();
    stage_.reset();
    return false;
}

bool CVELTDeltaPatch::Apply(const CVELTProduct& product) {
    if (!stage_) return false;
    CVELTProduct prepared = product;
    prepared.PatchPath = stage_->Directory();
    CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromDirectory);
    const bool applied = driver.ApplyPatch(prepared);
    // The stage goes whether or not the installation worked.
    stage_->Remove();
    stage_.reset();
    return applied;
}
