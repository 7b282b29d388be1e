// The wizard's product search page (template 501). It looks for installed
// products in two places, in this order: every immediate sub-directory of
// the directories that "KESTRO.INI" [KestroDirs] names, then every subkey
// of HKEY_LOCAL_MACHINE\SOFTWARE\KestroWorks\Setup. Each product found is
// shown as the last one found and counted on the page, with a short pause
// so that the user can follow. When at least one product was found the page
// moves the wizard on by posting "&Weiter >" to the main window.
//
// The search runs to its end on the user-interface thread. The searching
// flag stays set after a search, so the next command 1010 (the frame posts
// one whenever it comes forward to this page with an empty list) only
// resets the page, and the one after that searches again.
#pragma once

#include <string>
#include <vector>

#include "common/sub_dlg_dialog.h"
#include "platform/controls/animate_ctrl.h"
#include "platform/controls/static_ctrl.h"
#include "platform/controls/tool_tip_ctrl.h"
#include "resources/resource.h"

class CVELTProductSearchDlg : public CSubDlgDialog {
public:
    static constexpr UINT IDD = IDD_PRODUCT_SEARCH;
    // The pause after each product found, in personality milliseconds.
    static constexpr DWORD kFoundPause = 200;
    // Buffer sizes of the two enumerations, in bytes.
    static constexpr DWORD kKestroDirsBuffer = 2600;
    static constexpr DWORD kSubkeyNameBuffer = 60;

    explicit CVELTProductSearchDlg(CWnd* parent = nullptr);
    ~CVELTProductSearchDlg() override;

    // Command 1010: starts a search, or resets the page when the searching
    // flag is set; then shows the outcome and moves on when products exist.
    void StartSearch();
    // Both places, in order.
    void SearchProducts();
    // Probes directory\S for every entry S of directory whose attributes are
    // exactly the directory attribute ("." and ".." included).
    void ScanProductParent(const std::string& directory);
    // The readers, which also show each product they add on the page.
    bool AddProductFromInfFilesSearch(const std::string& kestroInf, const std::string& languageInf);
    bool AddProductFromRegistrySearch(HKEY setupKey, const std::string& subkeyName);

    bool IsSearching() const { return searching_; }
    const CToolTipCtrl& ToolTip() const { return toolTip_; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnStartClicked() { StartSearch(); }

    DECLARE_MESSAGE_MAP()

private:
    void EnableFrameButton(int id, bool enable);
    void FocusFrameButton(int id);
    void StopAnimation();
    void ShowFound(const std::string& title);
    // Shows text in a status static at once: the search keeps the
    // user-interface thread busy, so nothing would be painted until its end.
    static void SetStatusText(CWnd& control, const std::string& text);

    CStatic info_;
    CStatic count_;
    CStatic lastFound_;
    CWnd start_;
    CAnimateCtrl animation_;
    CToolTipCtrl toolTip_;
    bool searching_ = false;
};

// The key names of [KestroDirs] in "KESTRO.INI" (in the Windows directory),
// in file order, as far as they fit whole into a list of bufferSize bytes.
std::vector<std::string> ReadKestroDirs(DWORD bufferSize = CVELTProductSearchDlg::kKestroDirsBuffer);
