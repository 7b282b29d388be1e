// The program's entry: the personality first, then the application object,
// then the framework, which runs its InitInstance and ExitInstance.
#include "app/pat_app.h"
#include "app/terminal_options.h"
#include "platform/system/personality.h"

int main(int argc, char** argv) {
    int status = 0;
    if (AnswerTerminalOptions(argc, argv, status)) return status;
    velt::DisableCoreDumps();  // it holds the update password
    velt::InitPersonality();
    // The one application object. Its construction opens the diagnostic log,
    // which needs the personality's files, so it is built here, after the
    // personality and before the framework's entry, rather than during the
    // static initialisation of the program, when the personality's own
    // state may not exist yet.
    static CVELTPatApp theApp;
    return AfxWinMain(argc, argv);
}
