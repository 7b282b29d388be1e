// The delta step of one product's download. Beside a product's archive
// "1005ABCD.EXE" the server may hold its delta archive "1005ABCD.DLT" (with
// "1005ABCD.DLT.SIG"), which only the files that changed since the level it
// applies to, as patches. The step fetches it through the session, checks
// its signature as for any archive, explodes it where an archive is
// exploded, and rebuilds the new files from the installed ones; the apply
// step then installs them as from a full archive. When anything of that
// fails (no delta archive, a bad signature, an installed file that is not
// the one the delta was made from, a broken patch), nothing of the product
// has been touched and the engine fetches the full archive instead.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "patch/archive_stage.h"
#include "platform/core/wintypes.h"
#include "products/product.h"

class CVELTInternetHook;

class CVELTDeltaPatch {
public:
    // Downloads one archive and checks its signature, as the engine's own
    // archives are: true when it may be used.
    using Fetch = std::function<bool(const std::string& serverPath, const std::string& localPath, DWORD size)>;

    CVELTDeltaPatch() = default;
    ~CVELTDeltaPatch();
    CVELTDeltaPatch(const CVELTDeltaPatch&) = delete;
    CVELTDeltaPatch& operator=(const CVELTDeltaPatch&) = delete;

    // product: as the engine holds it after finding the full archive
    // (DirName its server path, PatchPath where it would go). True when the
    // new files wait in the stage for Apply.
    bool Prepare(CVELTInternetHook& hook, const CVELTProduct& product, const Fetch& fetch);
    // Installs the rebuilt files into the product as the patch driver
    // installs an exploded archive, then removes the stage. False as the
    // driver's ApplyPatch is.
    bool Apply(const CVELTProduct& product);

private:
    std::unique_ptr<CArchiveStage> stage_;
};

// The delta archive's name on the server for an archive's ("/GAME/1005ABCD.EXE"
// -> "/GAME/1005ABCD.DLT"); empty for a name without an extension.
std::string DeltaServerPath(const std::string& archiveServerPath);
