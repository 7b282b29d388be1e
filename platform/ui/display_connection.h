// The X display, before the framework connects to it.
#pragma once

namespace velt::ui {

enum class DisplayState { NotNeeded, Held, Unreachable };

// When the framework is to draw on an X server: opens a connection of our
// own and keeps it open while the framework lives. An X server without
// "-noreset" resets when its last client leaves and drops connections
// still in setup meanwhile; held open, ours keeps it from resetting under
// the framework's. A dropped attempt is retried a bounded number of times.
// Unreachable (after a message on stderr) when no display can be reached;
// NotNeeded for other platforms (off screen, Wayland).
DisplayState HoldDisplayConnection();
void ReleaseDisplayConnection();

}  // namespace velt::ui
