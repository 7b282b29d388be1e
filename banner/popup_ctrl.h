// The popup text window: a small tooltip-like top-level window (class
// "CPopupCtrlClass") that hangs below a point, sizes itself to one line of
// text in the system's status-bar font, keeps on the screen and never takes
// the focus.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/user/wnd.h"

// Colours: the system's (COLOR_INFOTEXT, COLOR_INFOBK, black frame), or
// leave unchanged.
constexpr COLORREF POPUP_SYSTEM_COLOUR = 0xFEFFFFFFu;
constexpr COLORREF POPUP_NO_CHANGE = static_cast<COLORREF>(-1);
// Font sizes (tenths of a point): the status-bar font's, or keep.
constexpr int POPUP_SYSTEM_SIZE = 0x77777778;
constexpr int POPUP_KEEP_SIZE = 0x77777777;
// Face names: the status-bar font's, or keep.
inline constexpr char POPUP_DEFAULT_FACE[] = "default";
inline constexpr char POPUP_KEEP_FACE[] = "no change";

class CPopupCtrl : public CWnd {
public:
    static constexpr char kClassName[] = "CPopupCtrlClass";

    CPopupCtrl();
    ~CPopupCtrl() override;

    // A WS_POPUP window (plus style) owned by owner's window.
    BOOL Create(CWnd* owner, DWORD style = 0);
    void SetText(const std::string& text);
    void SetColors(COLORREF text, COLORREF back, COLORREF frame);
    void SetFont(int size, const char* face);
    // Shows without activating, at point (or the last anchor), or hides.
    void Show(bool show, const POINT* point = nullptr);
    // width = text width + 6, height = text height + 2, at the anchor.
    void SizeToText();
    // Below the anchor by two thirds of the cursor's height, moved left or
    // above the anchor where it would leave the full-screen client area.
    void Reposition();

    const std::string& Text() const { return text_; }
    POINT Anchor() const { return POINT{anchorX_, anchorY_}; }
    COLORREF TextColour() const { return textColour_; }
    COLORREF BackColour() const { return backColour_; }
    COLORREF FrameColour() const { return frameColour_; }
    int FontSize() const { return fontSize_; }
    const std::string& FaceName() const { return faceName_; }
    bool SizeFromSystem() const { return sizeFromSystem_; }
    bool FaceFromSystem() const { return faceFromSystem_; }
    CWnd* Owner() const { return owner_; }

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void Refit();

    std::string text_;
    LONG anchorX_ = 0;
    LONG anchorY_ = 0;
    COLORREF textColour_ = 0;
    COLORREF backColour_ = 0;
    COLORREF frameColour_ = 0;
    int fontSize_ = 0;
    std::string faceName_;
    bool sizeFromSystem_ = true;
    bool faceFromSystem_ = true;
    std::unique_ptr<CFont> font_;
    CWnd* owner_ = nullptr;
};
