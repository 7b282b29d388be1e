/*
 * Drives a run of the update wizard, from the start button to the applied patches. A run opens the
 * Internet session, looks first for a new version of the utility itself and, when none was
 * applied, goes through the selected products, fetching a delta or a full archive for each. A
 * later click applies what was fetched. The session reports back through the transfer methods, and
 * these pump window messages, so a stop click can arrive while RunUpdate is still on the stack; it
 * sets Cancelled, which the longer steps check when they return.
 */
#include "update/update_engine.h"

#include <cstdio>

#include "common/diagnostic_log.h"
#include "common/utilities.h"
#include "patch/patch_installer.h"
#include "platform/core/text.h"
#include "platform/files/files.h"
#include "platform/files/private_dir.h"
#include "platform/profile/profile.h"
#include "platform/system/clock.h"
#include "platform/system/system.h"
#include "platform/dialogs/message_box.h"
#include "platform/resource/string_resource.h"
#include "products/product_list.h"
#include "resources/resource.h"
#include "update/delta_patch.h"
#include "update/engine_texts.h"
#include "update/internet_hook.h"
#include "update/partial_download.h"

namespace {

constexpr const char* kNoUpdatesName = "No updates available";

std::string TempDirectory() {
    char temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof temp, temp);
    // A result of sizeof temp or more is the length needed, not a length written; that case and a
    // failure both give an empty string.
    return n > 0 && n < sizeof temp ? std::string(temp, n) : std::string();
}

// The part of a server path after its last "/".
std::string LastServerComponent(const std::string& serverPath) {
    // "a/b/X.EXE" gives "X.EXE"; a path that ends in "/" gives an empty name.
    const size_t slash = serverPath.rfind('/');
    return slash == std::string::npos ? serverPath : serverPath.substr(slash + 1);
}


}  // namespace

std::int64_t EngineNowSeconds() { return velt::NowSeconds(); }

CVELTUpdateEngine::CVELTUpdateEngine(CVELTDownloadView& view) : view_(view) {}

CVELTUpdateEngine::~CVELTUpdateEngine() = default;

HWND CVELTUpdateEngine::OwnerWindow() const { return view_.Window(); }

bool CVELTUpdateEngine::Declined(int index) const {
    // An index without a mark counts as not declined, so the apply step can ask about any product
    // in the list.
    return index >= 0 && index < static_cast<int>(declined_.size()) && declined_[index];
}

void CVELTUpdateEngine::ShowInitialStatus() { view_.SetStatusLine(texts::kInitialStatus); }

void CVELTUpdateEngine::Reset() {
    Cancelled = false;
    statistics_.Reset();
    view_.StopAnimation(true);
}

void CVELTUpdateEngine::FillStatusList() {
    CVELTProductList& list = ProductList();
    if (list.GetCount() == 0) return;
    view_.DeleteAllRows();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CVELTProduct& product = list.GetAt(i);
        // One row per selected product, in list order. RunUpdate, EarlierRowOf and ApplyUpdates
        // count rows the same way, and a change here must be made there too.
        if (product.Selected) view_.AddRow(product.Title, status_word::kPending);
    }
}

// --- the button ------------------------------------------------------------

void CVELTUpdateEngine::OnStartButton() {
    switch (ButtonState) {
        case StateReady:
            view_.SetStartButtonText("&Anhalten");
            view_.EnableFrameButton(IDC_NEXT, false);
            view_.EnableFrameButton(IDC_BACK, false);
            view_.EnableFrameButton(IDCANCEL, false);
            // Set before RunUpdate, which pumps messages: a second click is handled inside the run
            // and must find StateRunning, or it would start another run.
            ButtonState = StateRunning;
            RunUpdate();
            break;
        case StateRunning:
            StopBranch();
            break;
        default:
            // StateFinished comes here: EndOfRun has relabelled the button, and this click applies
            // what was fetched.
            view_.ShowStartButton(false);
            ApplyUpdates();
            view_.SetStatusLine("Die Aktualisierung ist jetzt abgeschlossen.\nVielen Dank.");
            view_.SetFrameButtonText(IDCANCEL, "Schließen");
            view_.EnableFrameButton(IDCANCEL, true);
            break;
    }
}

bool CVELTUpdateEngine::Stopping() {
    if (!Cancelled && view_.FrameClosed()) {
        // Logged once per run, because the flag set next keeps this branch from being entered
        // again.
        LogPrintf("The wizard was closed: the run stops\n");
        Cancelled = true;
    }
    return Cancelled;
}

void CVELTUpdateEngine::StopBranch() {
    // Only raises the flag and sets the buttons. When a click leads here the run is still active
    // further up the stack; it ends at its next check, and EndOfRun then sets the final buttons
    // and text.
    Cancelled = true;
    view_.ShowProgressBar(false);
    view_.EnableStartButton(false);
    view_.StopAnimation(true);
    view_.EnableFrameButton(IDC_BACK, true);
    view_.EnableFrameButton(IDCANCEL, true);
    ButtonState = StateFinished;
}

// --- the run -----------------------------------------------------------------

void CVELTUpdateEngine::RunUpdate() {
    view_.SetBusyCursor(true);
    auto hook = std::make_unique<CVELTInternetHook>(this);
    CVELTProduct scratch;
    // The marks go by index in the product list, not by row, and a new run starts with all of them
    // cleared.
    declined_.assign(ProductList().GetCount(), false);
    // Read once, so every archive of this run is judged by the same policy.
    signing_ = ReadArchivePolicy();
    signingNotSetUp_ = false;
    if (signing_.keySet && !signing_.keyValid)
        LogPrintf("SigningKey holds no valid key: no archive will be applied\n");
    if (!signing_.SignatureRequired()) LogPrintf("AllowUnsigned is set: archives run without a signature check\n");
    view_.Pump();

    if (!hook->OpenSession()) {
        StopBranch();
        view_.SetStatusLine("Unvollständige Internet-Verbindung.");
        view_.SetFrameButtonText(IDCANCEL, "Schließen");
        Cancelled = true;
        view_.Pump();
    } else {
        view_.Pump();
        view_.EnsureBanner();
        // A stop during the utility's own download ends the run there.
        if (SelfUpdateCheck(*hook, scratch) && !selfUpdated_) {
            // Counts selected products only, while i counts all: with products 0 and 2 selected,
            // their rows are 0 and 1.
            int row = 0;
            // The count is read anew for each step.
            for (int i = 0; i < ProductList().GetCount(); ++i) {
                view_.SetBusyCursor(true);
                if (!ProductList().GetAt(i).Selected) continue;
                // A stop click lets the run go on to the next transfer; a
                // closed wizard ends it here.
                if ((Stopping() && view_.FrameClosed()) || !CheckProduct(*hook, scratch, i, row)) break;
                view_.Pump();
                ++row;
            }
        }
    }
    // Reached on every path, including a failed connection and a stop, so the buttons and the
    // cursor always get their end state.
    EndOfRun();
    // Said last, so that the end state's line does not hide why nothing came.
    if (signingNotSetUp_ && !Fetched) view_.SetStatusLine(texts::kSigningNotSetUp);
    hook.reset();  // closes the Internet session
}

// False means the user stopped and the run ends. True covers no update, a failed one and an
// applied one; for the last, selfUpdated_ keeps the caller from going on to the products.
bool CVELTUpdateEngine::SelfUpdateCheck(CVELTInternetHook& hook, CVELTProduct& scratch) {
    view_.SetStatusLine("Suche nach Aktualisierungen für AutoAktualisierung.");
    std::string version;
    GetOwnProductVersion(version);
    ReplaceChar(version, ',', '\0');
    ReplaceChar(version, ' ', '\0');
    scratch.PatchVersion = version;
    scratch.Directory = scratch.PatchPath = TempDirectory();
    // DirName goes in as the name to look for and, after a hit, is used as the server path of the
    // archive.
    scratch.DirName = "VELTPATCH";
    if (!hook.FindUpdate(scratch, "EXE")) {
        view_.SetStatusLine("AutoAktualisierung ist aktuell.");
        return true;
    }
    std::string notice, caption;
    LoadStringResource(IDS_SELF_UPDATE_NOTICE, notice);
    LoadStringResource(IDS_SELF_UPDATE_CAPTION, caption);
    MessageBoxA(view_.Window(), notice.c_str(), caption.c_str(), MB_ICONQUESTION | MB_OK);
    // PatchPath was only the temporary directory until now; GetTempPathA ends it with a backslash,
    // so the name can follow directly.
    scratch.PatchPath += LastServerComponent(scratch.DirName);
    // Must be set before a transfer starts, as TransferProgress measures the received bytes
    // against it.
    ExpectedSize = scratch.PatchSize;
    // No transfer has ended here; the call hides the bar, stops the animation and resets the
    // status line before the next one.
    TransferEnded();
    // A short, failed or badly signed archive of ourselves is not run: the
    // products are checked as though there were no update.
    const Download own = FetchArchive(hook, scratch.DirName, scratch.PatchPath, scratch.PatchSize);
    if (own == Download::Stopped) {
        LogPrintf("Self-update stopped: %s\n", scratch.DirName.c_str());
        return false;
    }
    if (own != Download::Fetched) {
        LogPrintf("Self-update not applied: %s\n", scratch.DirName.c_str());
        view_.SetStatusLine(texts::kSelfUpdateFailed);
        return true;
    }
    {
        // The block ends the installer's life before the view is told of the self-update.
        CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromArchive);
        driver.ApplyPatch(scratch);
    }
    view_.SetStatusLine("Dienstprogramm wird aktualisiert.");
    // Read in two places: RunUpdate skips the products, and EndOfRun chooses the closing text.
    selfUpdated_ = true;
    view_.SetSelfUpdated();
    return true;
}

// False only for a stop, which ends the run. A missing update, a refused directory or a failed
// download returns true, so one product's trouble does not keep the next from being checked.
bool CVELTUpdateEngine::CheckProduct(CVELTInternetHook& hook, CVELTProduct& scratch, int index, int row) {
    CVELTProduct& product = ProductList().GetAt(index);
    // The list may have grown since RunUpdate sized the marks, as its count is read anew for each
    // step.
    if (index >= static_cast<int>(declined_.size())) declined_.resize(index + 1, false);
    const int earlier = EarlierRowOf(index);
    if (earlier >= 0) {
        // The search keeps a product found in two places as two records:
        // one download and one patch serve both, the second row follows.
        LogPrintf("%s already checked in this run\n", product.Directory.c_str());
        SetRow(row, rowWords_[static_cast<size_t>(earlier)].c_str());
        return true;
    }
    SetRow(row, status_word::kChecking);
    view_.RepaintList();
    view_.Pump();
    if (product.PatchVersion == "0.0.0.0") {
        // "VERSION.INI" has no listed size: its progress shows none.
        ExpectedSize = kUnknownTransferSize;
        hook.CrossReference(product);
    }
    ReplaceChar(product.PatchVersion, '.', '\0');
    // Copied before the search below, after which product.DirName is used as the archive's server
    // path. The search for the information text has to begin from the same name and version as the
    // one for the archive.
    scratch.PatchVersion = product.PatchVersion;
    scratch.DirName = product.DirName;

    if (!hook.FindUpdate(product, "EXE")) {
        SetRow(row, status_word::kNoUpdates);
    } else {
        SetRow(row, status_word::kFound);
        view_.RepaintList();
        // Directory must end in a separator, since names are appended to it directly, here and in
        // WriteCheckDate.
        const std::string localDir = product.Directory + "~VELTPat\\";
        CreateDirectoryPath(product.Directory);
        // Ours alone and empty: nothing left there (a link from an earlier
        // archive, a file of someone else's) can redirect what comes. A
        // partial archive of this name and its record stay, to be continued.
        const std::string archiveName = LastServerComponent(product.DirName);
        if (!velt::MakePrivateDirectory(localDir) ||
            !velt::EmptyDirectory(localDir, PartialDownloadNames(localDir, archiveName))) {
            LogPrintf("Download directory refused: %s\n", localDir.c_str());
            view_.SetRowStatus(row, status_word::kFailed);
            // An empty PatchPath is what makes ApplyUpdates leave a product out.
            product.PatchPath.clear();
            WriteCheckDate(product);
            return true;
        }
        product.PatchPath = localDir + archiveName;
        // Swaps the three letters of the extension: "X.EXE" becomes "X.TXT". The directory part
        // alone is longer than three characters, so the subtraction cannot wrap.
        scratch.PatchPath = product.PatchPath.substr(0, product.PatchPath.size() - 3) + "TXT";
        // May set declined_[index], which decides just below whether the archive is fetched at
        // all. A declined product keeps its PatchPath and is held back later by Declined.
        OfferInformationText(hook, scratch, product, index, row);

        if (!declined_[index]) {
            SetRow(row, status_word::kDownloading);
            const Download result = FetchProductArchive(hook, product, index);
            if (result == Download::Stopped) {
                SetRow(row, status_word::kStopped);
                return false;  // no check date for a stopped product
            }
            if (result == Download::Failed) {
                // Matters only when nothing at all was fetched: EndOfRun asks for Fetched first.
                downloadFailed_ = true;
                SetRow(row, status_word::kFailed);
                product.PatchPath.clear();  // nothing to apply
            } else {
                // One fetched product is enough for EndOfRun to offer the apply step.
                Fetched = true;
                SetRow(row, status_word::kFetched);
            }
        }
        TransferEnded();
    }
    // Written after a failed or declined download and when there was no update, too: the date
    // tells when the product was last checked, not when it was patched.
    WriteCheckDate(product);
    return true;
}

void CVELTUpdateEngine::OfferInformationText(CVELTInternetHook& hook, CVELTProduct& scratch, CVELTProduct& product,
                                             int index, int row) {
    // Without a text the archive is fetched unasked. With one, only Cancel in the details window
    // declines the product; answering No to the question, or a text that fails to arrive, leaves
    // it in the run.
    if (!hook.FindUpdate(scratch, "TXT")) return;
    ExpectedSize = scratch.PatchSize;
    TransferEnded();
    std::string question, caption;
    AfxFormatString1(question, IDS_INFORMATION_QUESTION, product.Title.c_str());
    LoadStringResource(IDS_INFORMATION_CAPTION, caption);
    if (MessageBoxA(view_.Window(), question.c_str(), caption.c_str(), MB_ICONQUESTION | MB_YESNO) == IDYES) {
        view_.SetStatusLine("Aktualisierungs-Informationsdatei wird abgerufen.");
        if (hook.RetrieveFile(scratch.DirName, scratch.PatchPath, scratch.PatchSize)) {
            view_.StopAnimation(false);
            if (view_.ShowDetails(scratch.PatchPath) == IDCANCEL) {
                SetRow(row, status_word::kSkipped);
                LogPrintf("Patch Skipped\n");
                // Kept beyond this run step, because ApplyUpdates asks for it again.
                declined_[index] = true;
            }
        } else {
            // A refused or broken text leaves nothing of itself behind.
            DeleteFileA(scratch.PatchPath.c_str());
        }
        view_.PostPaint();
    }
    view_.SetStatusLine("Aktualisierung wird fortgesetzt.");
    StopAnimationAndBar();
    view_.Pump();
}

CVELTUpdateEngine::Download CVELTUpdateEngine::FetchArchive(CVELTInternetHook& hook, const std::string& serverPath,
                                                            const std::string& localPath, DWORD listedSize) {
    // Refused before any byte is fetched, since nothing could verify the archive. The flag lets
    // RunUpdate name the reason once the run is over.
    if (signing_.SigningNotSetUp()) {
        LogPrintf("Signing is not set up (no SigningKey): %s not downloaded\n", serverPath.c_str());
        signingNotSetUp_ = true;
        return Download::Failed;
    }
    // A continued archive that fails its signature is fetched whole once.
    for (bool whole = false;; whole = true) {
        bool continuedRefused = false;
        const Download result = FetchArchiveOnce(hook, serverPath, localPath, listedSize, &continuedRefused);
        // At most two passes: in the second one whole is true, so its result is returned whatever
        // it is.
        if (!continuedRefused || whole) return result;
        LogPrintf("Continued download of %s refused: fetching it whole\n", serverPath.c_str());
        // Without the record ContinuableBytes gives 0, so the second pass cannot build on the
        // refused bytes.
        DeletePartialRecord(localPath);
        DeleteFileA(localPath.c_str());
    }
}

CVELTUpdateEngine::Download CVELTUpdateEngine::FetchArchiveOnce(CVELTInternetHook& hook,
                                                                const std::string& serverPath,
                                                                const std::string& localPath, DWORD listedSize,
                                                                bool* continuedRefused) {
    const bool retrieved = hook.RetrieveFile(serverPath, localPath, listedSize, true);
    // Asked before the signature is fetched, because the answer concerns the latest RetrieveFile
    // and that must be the archive's.
    const bool continued = hook.LastRetrieveContinued();
    *continuedRefused = false;
    // Comes before the size check, so a stop deletes nothing here: the bytes that arrived and a
    // record beside them stay for a later run.
    if (Stopping()) return Download::Stopped;
    const std::int64_t size = LocalFileSize(localPath);
    // Success reported by the session is not enough; the file must also have exactly the listed
    // size.
    if (!retrieved || size != static_cast<std::int64_t>(listedSize)) {
        LogPrintf("Download failed %s: %lld of %lu bytes\n", serverPath.c_str(), static_cast<long long>(size),
                  static_cast<unsigned long>(listedSize));
        // A line that went down after the resume tries must not cost what
        // came: the next run continues it when the server's file is the same.
        PartialRecord record;
        // With 5000 bytes listed, 3000 on disk are kept if the transfer failed and the record is
        // whole. The same 3000 after a reported success, or a file of 6000, are deleted, because
        // they do not fit a transfer that was merely cut.
        if (!retrieved && size > 0 && size < static_cast<std::int64_t>(listedSize) &&
            ReadPartialRecord(localPath, &record)) {
            LogPrintf("Partial download %s kept for the next run\n", localPath.c_str());
        } else {
            DeletePartialRecord(localPath);
            DeleteFileA(localPath.c_str());
        }
        // A kept partial file is a failure for this run as well, so it is not applied.
        return Download::Failed;
    }
    if (!signing_.SignatureRequired()) return Download::Fetched;

    const std::string signaturePath = localPath + kSignatureExtension;
    // Left at the archive's size, it would show the signature's few bytes as progress of the
    // archive.
    ExpectedSize = kUnknownTransferSize;
    const bool signatureRetrieved =
        hook.RetrieveFile(serverPath + kSignatureExtension, signaturePath, sizeof(ArchiveSignature));
    if (Cancelled) {
        DeleteFileA(signaturePath.c_str());
        return Download::Stopped;
    }
    // Stands when no signature arrived. One that arrived without a valid key to check it counts as
    // bad, so neither case passes as valid.
    SignatureCheck check = SignatureCheck::NoSignature;
    if (signatureRetrieved && signing_.keyValid)
        check = VerifyArchiveSignature(localPath, signaturePath, LastServerComponent(serverPath), signing_.key);
    else if (signatureRetrieved)
        check = SignatureCheck::BadSignature;
    // A valid signature stays beside the archive: the apply step checks it
    // again where the archive runs.
    if (check == SignatureCheck::Valid) return Download::Fetched;
    // A refused archive goes together with its signature. The caller's flag becomes true only if
    // the archive had been continued, as a fresh download would bring nothing new after a refusal
    // of a whole one.
    DeleteFileA(signaturePath.c_str());
    LogPrintf("Signature check failed %s: %s\n", serverPath.c_str(), SignatureCheckName(check));
    DeleteFileA(localPath.c_str());
    *continuedRefused = continued;
    return Download::Failed;
}

CVELTUpdateEngine::Download CVELTUpdateEngine::FetchProductArchive(CVELTInternetHook& hook, CVELTProduct& product,
                                                                   int index) {
    // ApplyUpdates prefers an entry in deltas_ to the archive, so one from an earlier run must not
    // outlive this new fetch.
    deltas_.erase(index);
    auto delta = std::make_unique<CVELTDeltaPatch>();
    // Gives the delta step the same signature and resume rules as a full archive. Stopped and
    // Failed both become false here; the full fetch below finds out which it was.
    const auto fetch = [&](const std::string& serverPath, const std::string& localPath, DWORD size) {
        ExpectedSize = size;
        return FetchArchive(hook, serverPath, localPath, size) == Download::Fetched;
    };
    if (delta->Prepare(hook, product, fetch)) {
        // Moved into the map because it has to live until the user clicks to apply.
        deltas_[index] = std::move(delta);
        return Download::Fetched;
    }
    // A stop during the delta step ends the full archive's transfer at its
    // first block, as a stop before it would.
    ExpectedSize = product.PatchSize;
    return FetchArchive(hook, product.DirName, product.PatchPath, product.PatchSize);
}

void CVELTUpdateEngine::WriteCheckDate(const CVELTProduct& product) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // Eight characters and the null fit easily: % 100 holds each part to two digits, so 5 March
    // 2024 becomes "03/05/24".
    char date[16];
    std::snprintf(date, sizeof date, "%02u/%02u/%02u", static_cast<unsigned>(now.wMonth) % 100u,
                  static_cast<unsigned>(now.wDay) % 100u, static_cast<unsigned>(now.wYear) % 100u);
    const std::string inf = product.Directory + "Kestro.inf";
    WritePrivateProfileStringA("Ident", "PatchDate", date, inf.c_str());
}

void CVELTUpdateEngine::SetRow(int row, const char* word) {
    if (row >= static_cast<int>(rowWords_.size())) rowWords_.resize(static_cast<size_t>(row) + 1);
    rowWords_[static_cast<size_t>(row)] = word;
    view_.SetRowStatus(row, word);
}

namespace {

// Directories name one product whatever their case.
std::string DirectoryKey(const std::string& directory) {
    std::string key = directory;
    for (char& c : key) c = velt::Cp1252Upper(c);
    return key;
}

}  // namespace

// Gives the row, not the list index, of an earlier selected product in the same directory, or -1.
// With product 0 not selected, and 3 in the directory of 2, the answer for 3 is 1: product 1 has
// row 0 and product 2 has row 1.
int CVELTUpdateEngine::EarlierRowOf(int index) const {
    const std::string directory = DirectoryKey(ProductList().GetAt(index).Directory);
    int row = 0;
    for (int i = 0; i < index; ++i) {
        const CVELTProduct& other = ProductList().GetAt(i);
        if (!other.Selected) continue;
        if (DirectoryKey(other.Directory) == directory) return row;
        ++row;
    }
    return -1;
}

void CVELTUpdateEngine::StopAnimationAndBar() {
    view_.ShowProgressBar(false);
    view_.StopAnimation(true);
}

void CVELTUpdateEngine::EndOfRun() {
    StopAnimationAndBar();
    view_.EnableFrameButton(IDCANCEL, true);
    view_.EnableFrameButton(IDC_NEXT, false);
    view_.EnableFrameButton(IDC_BACK, false);
    // The order of the cases matters: a stop outweighs archives already fetched, and one fetched
    // archive outweighs failures of other products, which then show only in their rows.
    if (Fetched && !Cancelled) {
        view_.SetStatusLine(
            "Der Herunterladevorgang ist abgeschlossen.\nKlicken Sie auf Fortfahren, um die Aktualisierungen "
            "anzuwenden.\nSie können sich jetzt vom Internet abmelden.");
        view_.SetStartButtonText("&Fortfahren");
        // Sends the next click on the button to the apply branch of OnStartButton.
        ButtonState = StateFinished;
        view_.EnableStartButton(true);
    } else if (Cancelled) {
        view_.SetStatusLine("Die Aktualisierung wurde abgebrochen.");
        // After StopBranch the state is StateFinished too, where a click would apply; hiding the
        // button closes that way.
        view_.ShowStartButton(false);
        view_.SetFrameButtonText(IDCANCEL, "&Schließen");
    } else if (downloadFailed_ && !selfUpdated_) {
        // Nothing came, and not for want of updates.
        view_.SetStatusLine(texts::kDownloadFailedEnd);
        view_.ShowStartButton(false);
        view_.SetFrameButtonText(IDCANCEL, "&Schließen");
    } else if (selfUpdated_) {
        view_.SetStatusLine("Klicken Sie auf die Schaltfläche Fortfahren, um den Aktualisierungsprozeß abzuschließen.");
        view_.ShowStartButton(false);
        // Next and Back are disabled and the start button is hidden, so the Cancel button takes
        // over the label for going on.
        view_.SetFrameButtonText(IDCANCEL, "&Fortfahren");
    } else {
        view_.SetStatusLine("Es sind derzeit keine Aktualisierungen zum Herunterladen vorhanden.");
        view_.ShowStartButton(false);
        view_.SetFrameButtonText(IDCANCEL, "&Schließen");
    }
    view_.SetBusyCursor(false);
}

// --- the apply step ----------------------------------------------------------

void CVELTUpdateEngine::ApplyUpdates() {
    CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromArchive);
    view_.SetStatusLine("Die Aktualisierungen werden angewendet.");
    int row = 0;
    for (int i = 0; i < ProductList().GetCount(); ++i) {
        CVELTProduct& product = ProductList().GetAt(i);
        // Products that are not selected have no row and are not compared.
        const int earlier = product.Selected ? EarlierRowOf(i) : -1;
        if (earlier >= 0) {
            SetRow(row, rowWords_[static_cast<size_t>(earlier)].c_str());
            view_.Repaint();
        } else if (!product.PatchPath.empty() && !Declined(i)) {
            // Failed downloads were left out through their empty PatchPath, declined ones through
            // their mark.
            LogPrintf(":: PATCH EXPLOSION %s\n", product.Title.c_str());
            SetRow(row, status_word::kApplying);
            const auto delta = deltas_.find(i);
            // Deltas are keyed by list index, so the list must keep its order between the run and
            // this step.
            const bool applied = delta != deltas_.end() ? delta->second->Apply(product) : driver.ApplyPatch(product);
            SetRow(row, applied ? status_word::kApplied : status_word::kFailed);
            view_.Repaint();
        }
        // Moves on for skipped products as well, or the words after them would land in the wrong
        // rows.
        if (product.Selected) ++row;
    }
}

// --- the session's reports ---------------------------------------------------

void CVELTUpdateEngine::ShowStatus(const std::string& text) {
    view_.SetStatusLine(text);
    Sleep(400);  // so that it can be read
}

void CVELTUpdateEngine::TransferStarted() {
    // The same second serves as the start and as the time of the first blocks, until the clock is
    // read again.
    blockSeconds_ = EngineNowSeconds();
    clockStride_.Reset();
    statistics_.Start(blockSeconds_);
    view_.ShowProgressBar(true);
    view_.PlayAnimation();
}

void CVELTUpdateEngine::TransferProgress(DWORD received) {
    // The last call of a transfer carries the listed size; it is always shown.
    const bool last = ExpectedSize >= 0 && received >= ExpectedSize;
    // Blocks between two readings of the clock take the last one.
    const bool looked = clockStride_.Step() || last;
    if (looked) blockSeconds_ = EngineNowSeconds();
    // Comes before the early return below, since the statistics need every call, also those that
    // are not shown.
    statistics_.Sample(received, blockSeconds_);
    // With an unknown size last is never true, so the view alone decides what is shown.
    if (!last && !view_.ProgressDue()) return;
    view_.SetStatusLine(statistics_.ProgressText(received, ExpectedSize));
    const int position = CTransferStatistics::BarPosition(received, ExpectedSize);
    // Unknown sizes give -1 and leave the bar where it is.
    if (position >= 0) view_.SetProgressPosition(position);
    view_.PostPaint();
    // Lets a click on the stop button through in the middle of a transfer; OnStartButton then sets
    // Cancelled.
    view_.Pump();
}

void CVELTUpdateEngine::TransferEnded() {
    // Besides the session, CheckProduct, SelfUpdateCheck and OfferInformationText call this
    // directly to clear the display, so it must not rely on a transfer having run.
    view_.SetStatusLine("Suche nach der nächsten Aktualisierung...");
    view_.ShowProgressBar(false);
    view_.StopAnimation(true);
}
