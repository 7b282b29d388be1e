// Per-class message maps: tables that bind window messages and control
// notifications to member functions. A class declares its map with
// DECLARE_MESSAGE_MAP() and defines it in its source file:
//
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_BN_CLICKED(1003, &CMyDlg::OnNext)
//       ON_WM_TIMER()
//   END_MESSAGE_MAP()
//
// Lookup runs from the class's own map to its base's, so a derived class
// overrides its base's entries. ON_WM_* entries call the member of the
// conventional name and signature (OnTimer(UINT_PTR), OnDestroy(), ...).
#pragma once

#include "platform/core/wintypes.h"
#include "platform/user/win_user.h"  // NMHDR

class CWnd;

namespace velt::ui {

// How an entry's function is called.
enum class MsgSig {
    End,
    Command,       // void(): WM_COMMAND with a notification code and an id range
    Void,          // void(): the message's parameters are not passed
    Timer,         // void(UINT_PTR id)
    SysCommand,    // void(UINT id, LPARAM)
    QueryIcon,     // HCURSOR()
    Generic,       // LRESULT(WPARAM, LPARAM): ON_MESSAGE
    Notify,        // void(NMHDR*, LRESULT*): WM_NOTIFY with a code and an id range
    ShowWindow,    // void(BOOL show, UINT status)
    Size,          // void(UINT type, int cx, int cy)
    Create,        // int(LPCREATESTRUCTA)
};

// The entry's function, as its signature says.
union MsgFn {
    void (CWnd::*plain)();
    void (CWnd::*timer)(UINT_PTR);
    void (CWnd::*sysCommand)(UINT, LPARAM);
    HCURSOR (CWnd::*queryIcon)();
    LRESULT (CWnd::*generic)(WPARAM, LPARAM);
    void (CWnd::*notify)(NMHDR*, LRESULT*);
    void (CWnd::*showWindow)(BOOL, UINT);
    void (CWnd::*size)(UINT, int, int);
    int (CWnd::*create)(LPCREATESTRUCTA);
};

struct MsgMapEntry {
    UINT message;
    UINT code;    // WM_COMMAND, WM_NOTIFY: the notification code
    UINT id;      // WM_COMMAND, WM_NOTIFY: the first control id
    UINT lastId;  // WM_COMMAND, WM_NOTIFY: the last control id
    MsgSig sig;
    MsgFn fn;
};

struct MsgMap {
    const MsgMap* (*base)();  // null for the root
    const MsgMapEntry* entries;
};

}  // namespace velt::ui

#define DECLARE_MESSAGE_MAP()                                     \
protected:                                                        \
    static const ::velt::ui::MsgMap* GetThisMessageMap();         \
    const ::velt::ui::MsgMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                            \
    const ::velt::ui::MsgMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const ::velt::ui::MsgMap* theClass::GetThisMessageMap() {                             \
        using ThisClass [[maybe_unused]] = theClass;                                      \
        using TheBaseClass = baseClass;                                                   \
        static const ::velt::ui::MsgMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                                 \
    {0, 0, 0, 0, ::velt::ui::MsgSig::End, {.plain = nullptr}}                              \
    }                                                                                     \
    ;                                                                                     \
    static const ::velt::ui::MsgMap map = {&TheBaseClass::GetThisMessageMap, &entries[0]}; \
    return &map;                                                                          \
    }

// Member functions of derived classes, as functions of CWnd.
#define VELT_MSG_FN(member, type, fn) {.member = static_cast<type>(fn)}

// A command notification from one control, or from a range of them.
#define ON_CONTROL(code, id, fn)                                                         \
    {WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id), ::velt::ui::MsgSig::Command, \
     VELT_MSG_FN(plain, void (CWnd::*)(), fn)},
#define ON_CONTROL_RANGE(code, first, last, fn)                                              \
    {WM_COMMAND, (UINT)(code), (UINT)(first), (UINT)(last), ::velt::ui::MsgSig::Command, \
     VELT_MSG_FN(plain, void (CWnd::*)(), fn)},
#define ON_COMMAND(id, fn) ON_CONTROL(0, id, fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)

#define ON_MESSAGE(message, fn)                             \
    {(UINT)(message), 0, 0, 0, ::velt::ui::MsgSig::Generic, \
     VELT_MSG_FN(generic, LRESULT (CWnd::*)(WPARAM, LPARAM), fn)},

#define ON_WM_DESTROY() \
    {WM_DESTROY, 0, 0, 0, ::velt::ui::MsgSig::Void, VELT_MSG_FN(plain, void (CWnd::*)(), &ThisClass::OnDestroy)},
#define ON_WM_PAINT() \
    {WM_PAINT, 0, 0, 0, ::velt::ui::MsgSig::Void, VELT_MSG_FN(plain, void (CWnd::*)(), &ThisClass::OnPaint)},
#define ON_WM_CLOSE() \
    {WM_CLOSE, 0, 0, 0, ::velt::ui::MsgSig::Void, VELT_MSG_FN(plain, void (CWnd::*)(), &ThisClass::OnClose)},
#define ON_WM_TIMER()                                     \
    {WM_TIMER, 0, 0, 0, ::velt::ui::MsgSig::Timer,        \
     VELT_MSG_FN(timer, void (CWnd::*)(UINT_PTR), &ThisClass::OnTimer)},
#define ON_WM_SYSCOMMAND()                                     \
    {WM_SYSCOMMAND, 0, 0, 0, ::velt::ui::MsgSig::SysCommand, \
     VELT_MSG_FN(sysCommand, void (CWnd::*)(UINT, LPARAM), &ThisClass::OnSysCommand)},
#define ON_WM_QUERYDRAGICON()                                    \
    {WM_QUERYDRAGICON, 0, 0, 0, ::velt::ui::MsgSig::QueryIcon, \
     VELT_MSG_FN(queryIcon, HCURSOR (CWnd::*)(), &ThisClass::OnQueryDragIcon)},

// A WM_NOTIFY notification (NM_CLICK, NM_DBLCLK, ...) from one control, or
// from a range of them: void OnClick(NMHDR* header, LRESULT* result).
#define ON_NOTIFY(code, id, fn)                                                        \
    {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(id), ::velt::ui::MsgSig::Notify, \
     VELT_MSG_FN(notify, void (CWnd::*)(NMHDR*, LRESULT*), fn)},
#define ON_NOTIFY_RANGE(code, first, last, fn)                                               \
    {WM_NOTIFY, (UINT)(code), (UINT)(first), (UINT)(last), ::velt::ui::MsgSig::Notify, \
     VELT_MSG_FN(notify, void (CWnd::*)(NMHDR*, LRESULT*), fn)},

#define ON_WM_SHOWWINDOW()                                     \
    {WM_SHOWWINDOW, 0, 0, 0, ::velt::ui::MsgSig::ShowWindow, \
     VELT_MSG_FN(showWindow, void (CWnd::*)(BOOL, UINT), &ThisClass::OnShowWindow)},
#define ON_WM_SIZE()                               \
    {WM_SIZE, 0, 0, 0, ::velt::ui::MsgSig::Size, \
     VELT_MSG_FN(size, void (CWnd::*)(UINT, int, int), &ThisClass::OnSize)},
#define ON_WM_CREATE()                                 \
    {WM_CREATE, 0, 0, 0, ::velt::ui::MsgSig::Create, \
     VELT_MSG_FN(create, int (CWnd::*)(LPCREATESTRUCTA), &ThisClass::OnCreate)},
