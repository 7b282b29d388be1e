// Tooltips: texts that appear when the pointer rests on a registered
// window. Qt shows them by itself, so RelayEvent has nothing to do; the
// texts live while the tooltip control does and is active.
#pragma once

#include <string>
#include <vector>

#include "platform/user/wnd.h"

constexpr DWORD TTS_ALWAYSTIP = 0x01u;
constexpr DWORD TTS_NOPREFIX = 0x02u;

class CToolTipCtrl : public CWnd {
public:
    CToolTipCtrl() = default;
    ~CToolTipCtrl() override;

    // A hidden window of parent that carries the texts. FALSE without a
    // parent window.
    BOOL Create(CWnd* parent, DWORD style = 0);
    // Registers window with the text (Windows-1252). FALSE for a window that
    // does not exist or before Create.
    BOOL AddTool(CWnd* window, LPCSTR text, LPCRECT rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* window, UINT_PTR id = 0);
    void UpdateTipText(LPCSTR text, CWnd* window, UINT_PTR id = 0);
    void GetText(std::string& text, CWnd* window, UINT_PTR id = 0) const;
    int GetToolCount() const { return static_cast<int>(tools_.size()); }
    // Inactive: no window shows its text.
    void Activate(BOOL activate);
    BOOL IsActive() const { return active_; }
    void RelayEvent(LPMSG msg);

    BOOL DestroyWindow() override;

private:
    struct Tool {
        HWND window;
        UINT_PTR id;
        std::string text;
    };
    void Apply(const Tool& tool, bool show) const;
    std::vector<Tool>::iterator Find(CWnd* window, UINT_PTR id);
    std::vector<Tool> tools_;
    bool active_ = false;
};
