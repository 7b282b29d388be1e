// The process's QApplication, made when the framework first needs one.
#pragma once

class QApplication;

namespace velt::ui {

// The running QApplication, created with the program's name alone when there
// is none yet (the system's command line is not Qt's to interpret). Null
// when no display can be reached (a message is then on stderr).
QApplication* EnsureApplication();

// Destroys a QApplication that EnsureApplication created; the framework's
// entry calls it at the end.
void DestroyApplication();

}  // namespace velt::ui
