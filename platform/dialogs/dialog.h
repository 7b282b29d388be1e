// The framework's dialog class: a window built from a dialog template,
// modeless (Create) or modal (DoModal).
//
// Keyboard: Escape sends IDCANCEL and Enter the default button's id (IDOK
// when there is none) as BN_CLICKED commands; IDOK and IDCANCEL reach the
// virtual OnOK and OnCancel, which end the dialog unless a class overrides
// them. The close box sends WM_CLOSE, which becomes IDCANCEL too. Tab and
// Shift+Tab move through the dialog's own WS_TABSTOP controls in template
// order; a child dialog (WS_CHILD) inside another is passed over by its
// parent's navigation, and its Escape and Enter go to the parent dialog.
#pragma once

#include <memory>
#include <string>

#include "platform/dialogs/dialog_template.h"
#include "platform/dialogs/message_box.h"  // IDOK, IDCANCEL
#include "platform/user/wnd.h"

class CDialog;

// What DoDataExchange is given: the dialog and the direction (TRUE: from
// the controls to the members).
struct CDataExchange {
    CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

class CDialog : public CWnd {
public:
    CDialog();
    // For DoModal: the template and the owner.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Modeless: builds the dialog from template templateId of the program's
    // resources, as a child window of parent when the template has WS_CHILD,
    // else as a top-level window that parent owns (none: no owner); runs
    // OnInitDialog; shows it when the template has WS_VISIBLE.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // The same from a template in memory.
    BOOL CreateIndirect(const velt::ui::DialogTemplate& dialogTemplate, CWnd* parent = nullptr);

    // Modal: runs the dialog until EndDialog and returns its result, -1 when
    // the template cannot be found or the window not made. The window is
    // destroyed (WM_DESTROY and all) before DoModal returns.
    virtual int DoModal();
    // DoModal from a template in memory instead of the constructor's id.
    BOOL InitModalIndirect(const velt::ui::DialogTemplate& dialogTemplate, CWnd* parent = nullptr);
    // Modal: ends DoModal with this result. Modeless: hides the dialog.
    void EndDialog(int result);

    // After the controls exist and before the dialog is shown; binds the
    // members (UpdateData(FALSE)). TRUE: the framework focuses the first tab
    // stop.
    virtual BOOL OnInitDialog();
    // The control bindings (DDX_Control) and member transfers of the class.
    virtual void DoDataExchange(CDataExchange* dx);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void OnOK();
    virtual void OnCancel();

    BOOL PreTranslateMessage(MSG* msg) override;
    // The dialog keys of the message (Tab, Escape, Enter); TRUE when used.
    BOOL IsDialogMessage(MSG* msg);

    // Dialog units to pixels with this dialog's font.
    void MapDialogRect(LPRECT rect) const;
    // MAKELONG(id, DC_HASDEFID), or 0 without a default button.
    DWORD GetDefID() const;
    void SetDefID(UINT id);
    void NextDlgCtrl();
    void PrevDlgCtrl();
    void GotoDlgCtrl(CWnd* control);

    UINT GetTemplateId() const { return templateId_; }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    struct State;
    BOOL Build(const velt::ui::DialogTemplate& dialogTemplate, CWnd* parent, bool modal);
    void Initialise();
    void MoveFocus(bool forward);
    CDialog* KeyTarget();

    UINT templateId_ = 0;
    CWnd* parent_ = nullptr;
    std::unique_ptr<State> dialogState_;
};

// Binds a typed control member (CListCtrl, CAnimateCtrl, ...) to the
// dialog's control id, once.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// A control's text to and from a member.
void DDX_Text(CDataExchange* dx, int id, std::string& text);
