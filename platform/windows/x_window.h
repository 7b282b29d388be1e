// Reading and changing one X window's state, and the stacking order of the
// top-level client windows. Each call takes an acquired connection.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/windows/x_connection.h"

namespace velt::x11 {

using Lock = XConnection::Lock;

struct Attributes {
    uint8_t mapState = XCB_MAP_STATE_UNMAPPED;
    bool overrideRedirect = false;
};

// ICCCM WM_STATE values.
constexpr uint32_t kWithdrawnState = 0;
constexpr uint32_t kNormalState = 1;
constexpr uint32_t kIconicState = 3;

std::optional<Attributes> GetAttributes(Lock& x, xcb_window_t w);
bool Exists(Lock& x, xcb_window_t w);

// The class part of WM_CLASS in Windows-1252; nullopt without WM_CLASS.
std::optional<std::string> ClassName(Lock& x, xcb_window_t w);
// _NET_WM_NAME, else WM_NAME, in Windows-1252.
std::string Title(Lock& x, xcb_window_t w);
bool SupportsProtocol(Lock& x, xcb_window_t w, const char* protocol);
std::optional<uint32_t> WmState(Lock& x, xcb_window_t w);
void SetWmState(Lock& x, xcb_window_t w, uint32_t state);

// A window manager holds substructure redirection on the root.
bool HasWindowManager(Lock& x);
// The window of the EWMH window manager, when one is alive.
std::optional<xcb_window_t> EwmhManager(Lock& x);

// Top-level client windows from the top of the stacking order down.
std::vector<xcb_window_t> ClientsTopDown(Lock& x);

// The child of the root that holds w (w itself without a frame).
xcb_window_t TopLevelAncestor(Lock& x, xcb_window_t w);

// A 32-bit client message of the given type about w, sent to the root
// (for the window manager) or to w itself.
void SendToRoot(Lock& x, xcb_window_t w, xcb_atom_t type, const uint32_t (&data)[5]);
void SendToWindow(Lock& x, xcb_window_t w, xcb_atom_t type, const uint32_t (&data)[5]);

// Latin-1 (ICCCM STRING) to Windows-1252.
std::string Latin1ToCp1252(std::string_view latin1);

}  // namespace velt::x11
