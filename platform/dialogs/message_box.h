// Message boxes with German buttons, modal, with or without an owner.
#pragma once

#include <functional>
#include <vector>
#include <string>

#include "platform/core/wintypes.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x0;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_APPLMODAL = 0x0;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr UINT MB_DEFMASK = 0xF00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// A null caption gives "Fehler", as on Windows. Returns the id of the
// button pressed; Escape and the close box answer IDCANCEL when there is a
// cancel button and IDOK for a box with OK alone, and do nothing otherwise.
//
// Without a dialog: when a responder is set (tests), it answers. When
// VELTPAT_MESSAGEBOX_LOG names a file (tests of whole programs), the call is
// appended there as "caption<TAB>text<TAB>type" in Windows-1252, with line
// breaks and tabs of the text written as \n and \t; the answer is then the
// box's first button, or the button that VELTPAT_MESSAGEBOX_ANSWER names
// ("OK", "CANCEL", "YES", "NO", "ABORT", "RETRY", "IGNORE", "TRYAGAIN",
// "CONTINUE") when the box has it.
//
// Off the GUI thread, the box is queued to the GUI thread and the call
// returns at once with the default button.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

namespace velt::ui {

struct MessageBoxCall {
    std::string text, caption;
    UINT type;
};
using MessageBoxResponder = std::function<int(const MessageBoxCall&)>;
// An empty responder shows real boxes again.
void SetMessageBoxResponder(MessageBoxResponder responder);

// The buttons of a box type, in their order on the screen.
struct MessageBoxButton {
    int id;
    const char* text;  // Windows-1252
};
std::vector<MessageBoxButton> MessageBoxButtons(UINT type);

}  // namespace velt::ui
