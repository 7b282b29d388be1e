// Window, dialog and control styles as dialog templates carry them.
#pragma once

#include "platform/core/wintypes.h"

// Windows.
constexpr DWORD WS_OVERLAPPED = 0x00000000u;
// Kind bits. CWnd::Create looks at WS_CHILD first, so a style with both this and WS_CHILD makes a
// child.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_MINIMIZE = 0x20000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
constexpr DWORD WS_MAXIMIZE = 0x01000000u;
// Both bits of WS_BORDER and WS_DLGFRAME (0x00800000 + 0x00400000), so a test for a caption must
// compare the masked value with WS_CAPTION; a non-zero result alone may be just a border.
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_DLGFRAME = 0x00400000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_HSCROLL = 0x00100000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. Which one is meant depends
// on the window: controls read group and tab stop, framed windows read the boxes.
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;

// Extended styles travel in a DWORD of their own and must not be mixed with the WS_ values:
// WS_EX_STATICEDGE has the same number as WS_GROUP.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200u;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000u;

// Dialogs.
constexpr DWORD DS_MODALFRAME = 0x80u;
constexpr DWORD DS_SETFOREGROUND = 0x200u;
constexpr DWORD DS_3DLOOK = 0x4u;
constexpr DWORD DS_SETFONT = 0x40u;
constexpr DWORD DS_CONTROL = 0x400u;
constexpr DWORD DS_CENTER = 0x800u;

// Static controls.
constexpr DWORD SS_LEFT = 0x0u;
constexpr DWORD SS_CENTER = 0x1u;
constexpr DWORD SS_RIGHT = 0x2u;
constexpr DWORD SS_ICON = 0x3u;
constexpr DWORD SS_BITMAP = 0xEu;
constexpr DWORD SS_ETCHEDHORZ = 0x10u;
// The types below it are numbers, not flags: mask first, then compare. SS_ICON (3) has the bits of
// SS_CENTER (1) and SS_RIGHT (2) without being either.
constexpr DWORD SS_TYPEMASK = 0x1Fu;
constexpr DWORD SS_NOPREFIX = 0x80u;
constexpr DWORD SS_CENTERIMAGE = 0x200u;
constexpr DWORD SS_SUNKEN = 0x1000u;

// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0x0u;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1u;
constexpr DWORD BS_CHECKBOX = 0x2u;
constexpr DWORD BS_AUTOCHECKBOX = 0x3u;
constexpr DWORD BS_RADIOBUTTON = 0x4u;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9u;
constexpr DWORD BS_GROUPBOX = 0x7u;
// Button types are numbers too: BS_AUTORADIOBUTTON (9) contains the bit of BS_DEFPUSHBUTTON (1).
constexpr DWORD BS_TYPEMASK = 0xFu;

// Edit controls.
constexpr DWORD ES_LEFT = 0x0u;
constexpr DWORD ES_MULTILINE = 0x4u;
constexpr DWORD ES_AUTOVSCROLL = 0x40u;
constexpr DWORD ES_AUTOHSCROLL = 0x80u;
constexpr DWORD ES_READONLY = 0x800u;
constexpr DWORD ES_WANTRETURN = 0x1000u;

// List views.
constexpr DWORD LVS_ICON = 0x0000u;
constexpr DWORD LVS_REPORT = 0x0001u;
constexpr DWORD LVS_SMALLICON = 0x0002u;
constexpr DWORD LVS_LIST = 0x0003u;
// The view is a number in the low two bits; LVS_LIST (3) would pass a plain bit test for
// LVS_REPORT (1).
constexpr DWORD LVS_TYPEMASK = 0x0003u;
constexpr DWORD LVS_SINGLESEL = 0x0004u;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008u;
constexpr DWORD LVS_SORTASCENDING = 0x0010u;
constexpr DWORD LVS_SORTDESCENDING = 0x0020u;
constexpr DWORD LVS_NOLABELWRAP = 0x0080u;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000u;
constexpr DWORD LVS_NOSORTHEADER = 0x8000u;

// Animation controls.
constexpr DWORD ACS_CENTER = 0x0001u;
constexpr DWORD ACS_TRANSPARENT = 0x0002u;
constexpr DWORD ACS_AUTOPLAY = 0x0004u;

// Progress bars.
constexpr DWORD PBS_SMOOTH = 0x01u;

// Static pictures: SS_REALSIZECONTROL stretches the picture to the control;
// without it (and without SS_CENTERIMAGE) the control takes the picture's size.
constexpr DWORD SS_REALSIZECONTROL = 0x40u;
