// The update engine behind the download page's button: one run over the
// update server (the utility's own update first, then every selected
// product), the apply step, the button's states 0 -> 1 -> 2, and the
// progress display of the transfers. It runs on the user-interface thread
// inside the button's click and keeps the interface alive by pumping; the
// second click of the button stops it through that pumping.
//
// The engine speaks to the page and the frame only through CVELTDownloadView,
// so that all of it runs without widgets.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/clock_stride.h"
#include "products/product.h"
#include "update/download_view.h"
#include "patch/archive_policy.h"
#include "update/transfer_owner.h"
#include "update/transfer_statistics.h"

class CVELTDeltaPatch;
class CVELTInternetHook;

// The status words of the product list's second column.
namespace status_word {
inline constexpr const char* kPending = "Ausstehend";
inline constexpr const char* kChecking = "Prüfung läuft";
inline constexpr const char* kNoUpdates = "Keine Aktualisierungen";
inline constexpr const char* kFound = "Gefundene Aktualisierungen";
inline constexpr const char* kSkipped = "Übersprungen";
inline constexpr const char* kDownloading = "Herunterladevorgang läuft";
inline constexpr const char* kFetched = "Abgerufen";
inline constexpr const char* kStopped = "Abgebrochen";
inline constexpr const char* kApplying = "Aktualisierung läuft";
inline constexpr const char* kApplied = "Aktualisiert";
inline constexpr const char* kFailed = "Gescheitert";
}  // namespace status_word

class CVELTUpdateEngine : public CVELTTransferOwner {
public:
    enum { StateReady = 0, StateRunning = 1, StateFinished = 2 };

    explicit CVELTUpdateEngine(CVELTDownloadView& view);
    ~CVELTUpdateEngine() override;
    CVELTUpdateEngine(const CVELTUpdateEngine&) = delete;
    CVELTUpdateEngine& operator=(const CVELTUpdateEngine&) = delete;

    // Button 1018: starts the run (state 0), stops it (1), applies (2).
    void OnStartButton();
    // The run; returns at its end state.
    void RunUpdate();
    // Applies every fetched archive that was not declined.
    void ApplyUpdates();
    // One "Ausstehend" row per selected product, in list order.
    void FillStatusList();
    // The page's initial status line.
    void ShowInitialStatus();
    // The page's window is destroyed: the stop flag and the speed
    // statistics are cleared, the animation stopped.
    void Reset();

    // The session's reports.
    void ShowStatus(const std::string& text) override;
    void TransferStarted() override;
    void TransferProgress(DWORD received) override;
    void TransferEnded() override;
    HWND OwnerWindow() const override;
    // The page's stop button, or the wizard closed around the page.
    bool StopRequested() const override { return Cancelled || view_.FrameClosed(); }

    bool Fetched = false;
    int ButtonState = StateReady;
    // The listed size of the file being transferred; 64-bit, so that 2 GiB
    // and more is a size and not kUnknownTransferSize.
    std::int64_t ExpectedSize = 0;

    bool Declined(int index) const;
    bool SelfUpdated() const { return selfUpdated_; }

private:
    enum class Download { Fetched, Stopped, Failed };

    void StopBranch();
    // True once the run is to stop; a closed wizard counts as a stop.
    bool Stopping();
    // False when the user stopped the utility's own download: the run ends.
    bool SelfUpdateCheck(CVELTInternetHook& hook, CVELTProduct& scratch);
    // False when the products' loop is to end at once (a stop).
    bool CheckProduct(CVELTInternetHook& hook, CVELTProduct& scratch, int index, int row);
    void OfferInformationText(CVELTInternetHook& hook, CVELTProduct& scratch, CVELTProduct& product, int index,
                              int row);
    // The archive and, unless unsigned archives are allowed, its signature;
    // a failed, short or badly signed archive is deleted, except the part
    // that a cut transfer left with its record, for the next run to
    // continue. With signing not set up nothing is downloaded.
    Download FetchArchive(CVELTInternetHook& hook, const std::string& serverPath, const std::string& localPath,
                          DWORD listedSize);
    // *continuedRefused: the archive went on from a partial file of an
    // earlier run and failed its signature.
    Download FetchArchiveOnce(CVELTInternetHook& hook, const std::string& serverPath, const std::string& localPath,
                              DWORD listedSize, bool* continuedRefused);
    // The delta archive where it serves, else the full one.
    Download FetchProductArchive(CVELTInternetHook& hook, CVELTProduct& product, int index);
    void WriteCheckDate(const CVELTProduct& product);
    // A row's status, also kept for a second record of the same product.
    void SetRow(int row, const char* word);
    // The row of an earlier selected record of this product directory in
    // this run, or -1.
    int EarlierRowOf(int index) const;
    void EndOfRun();
    void StopAnimationAndBar();

    CVELTDownloadView& view_;
    CTransferStatistics statistics_;
    // A block's clock reading, taken every block on a slow line and every
    // few on a fast one.
    velt::ClockStride clockStride_{std::chrono::milliseconds(1), std::chrono::milliseconds(4)};
    std::int64_t blockSeconds_ = 0;  // the clock as last read for a block
    std::vector<bool> declined_;
    ArchivePolicy signing_;
    bool signingNotSetUp_ = false;  // an archive was refused for it in this run
    bool selfUpdated_ = false;
    bool downloadFailed_ = false;
    std::vector<std::string> rowWords_;
    // Products whose new files were rebuilt from a delta archive, by index.
    std::map<int, std::unique_ptr<CVELTDeltaPatch>> deltas_;
};

// Where the engine takes its calendar seconds (the personality's clock).
std::int64_t EngineNowSeconds();
