#include "platform/user/display_connection.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/text.h"
#include "platform/windows/x_connection.h"

namespace velt::ui {

namespace {

constexpr int kAttempts = 6;  // about 1.5 s in all
constexpr auto kFirstPause = std::chrono::milliseconds(50);

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Whether Qt is going to use its X11 platform: the one it takes when it
// is not told otherwise and no Wayland session is there.
bool FrameworkUsesX11() {
    std::string platform = Env("QT_QPA_PLATFORM");
    if (!platform.empty()) return platform.rfind("xcb", 0) == 0;
    return !(Env("DISPLAY").empty() && !Env("WAYLAND_DISPLAY").empty());
}

void SayUnreachable(const std::string& display) {
    const std::string shown = display.empty() ? std::string("(DISPLAY ist nicht gesetzt / DISPLAY is not set)") : display;
    const std::string text = "VELTPat: Keine Verbindung zur Anzeige " + shown +
                             " möglich.\nVELTPat: cannot connect to the display " + shown + ".\n";
    std::fputs(Cp1252ToUtf8(text).c_str(), stderr);
}

}  // namespace

DisplayState HoldDisplayConnection() {
    if (!FrameworkUsesX11()) return DisplayState::NotNeeded;
    const std::string display = Env("DISPLAY");
    if (display.empty()) {
        SayUnreachable(display);
        return DisplayState::Unreachable;
    }
    auto pause = kFirstPause;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // Each attempt connects anew while there is no connection yet.
        if (velt::x11::XConnection::Acquire()) return DisplayState::Held;
        if (attempt == kAttempts) break;
        // A server in its reset takes a moment before it accepts again.
        std::this_thread::sleep_for(pause);
        pause *= 2;
    }
    SayUnreachable(display);
    return DisplayState::Unreachable;
}

}  // namespace velt::ui
