// The X display, before the framework connects to it.
#pragma once

namespace velt::ui {

enum class DisplayState { NotNeeded, Held, Unreachable };

// When the framework is to draw on an X server: opens the personality's own
// connection to it (the one other programs' windows are asked through),
// which stays open for the process. An X server without "-noreset" resets
// when its last client leaves and drops connections still in setup
// meanwhile; held open, ours keeps it from resetting under the framework's.
// A dropped attempt is retried a bounded number of times. Unreachable (after
// a message on stderr) when no display can be reached; NotNeeded for other
// platforms (off screen, Wayland).
DisplayState HoldDisplayConnection();

}  // namespace velt::ui
