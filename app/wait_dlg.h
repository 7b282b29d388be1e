// The small window that a game-started run shows while it closes the game,
// patches it and restarts it. The user cannot end it: its "Abbrechen"
// button, Escape and Enter do nothing, and it goes when the run is done.
#pragma once

#include <string>

#include "platform/dialogs/dialog.h"
#include "resources/resource.h"

class CVELTWaitDlg : public CDialog {
public:
    static constexpr UINT IDD = IDD_WAIT;

    CVELTWaitDlg();

    // Modeless and without an owner.
    BOOL Create();

    // Shows "Status: " + text at once, asks the main window (or the active
    // one) to repaint, and waits 200 ms.
    void SetStatus(const std::string& text);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // The icon shown while the window is dragged as an icon. Nothing on this
    // platform asks for it (there is no such drag); it answers when asked.
    HCURSOR OnQueryDragIcon();

    DECLARE_MESSAGE_MAP()

private:
    HICON icon_ = nullptr;
};
