// The patch details dialog: shows a patch's information text, lets the
// user edit and print it, and asks whether to go on with the patch.
// Modal; DoModal gives IDOK (1) for "&Fortfahren" and IDCANCEL (2) for
// "&Abbrechen", Escape or the close box. The text file is deleted while the
// dialog opens.
#pragma once

#include <string>

#include "platform/dialogs/dialog.h"
#include "resources/resource.h"

class CVELTPatchDetailsDlg : public CDialog {
public:
    static constexpr UINT IDD = IDD_PATCH_DETAILS;

    explicit CVELTPatchDetailsDlg(CWnd* parent = nullptr);

    // Full path of the downloaded information text; set before DoModal.
    void SetTextPath(const std::string& path) { textPath_ = path; }

    // Prints the edit control's current text on the printer the user picks.
    void PrintDetails();

protected:
    BOOL OnInitDialog() override;
    void OnContinue();
    void OnCancelPatch();
    void OnPrint();
    void OnSize(UINT type, int cx, int cy);
    // Keeps the buttons at the bottom right and the text filling the rest.
    void LayOutControls();

    DECLARE_MESSAGE_MAP()

private:
    void LoadText();

    std::string textPath_;
};
