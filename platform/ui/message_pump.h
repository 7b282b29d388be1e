// Keeping the interface alive during long work on the interface thread.
#pragma once

namespace velt::ui {

// Handles whatever is waiting (input, paint, posted events) and returns at
// once when nothing is; never waits. Does nothing without a QApplication.
// Handlers that it runs may re-enter the caller's window.
void ProcessPendingEvents();

}  // namespace velt::ui
