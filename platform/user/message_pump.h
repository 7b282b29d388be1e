// Keeping the interface alive during long work on the interface thread.
#pragma once

namespace velt::ui {

// Handles whatever is waiting (input, paint, posted events) and returns at
// once when nothing is; never waits. Posted events are handled at every
// call, the window system's input at most every 0.5 ms (a poll each time
// costs more than a 512-byte block of a download). Does nothing without a
// QApplication.
// Handlers that it runs may re-enter the caller's window.
void ProcessPendingEvents();

}  // namespace velt::ui
