// The program's entry: the personality first, then the framework, which
// runs the application object's InitInstance and ExitInstance.
#include "app/pat_app.h"
#include "platform/system/personality.h"

namespace {
// The application object below is built before main and already looks for
// the log file, so the personality (root, next-start queue) comes first.
const bool g_personalityReady = (velt::InitPersonality(), true);
}  // namespace

// The one application object. Its construction opens the diagnostic log.
CVELTPatApp theApp;

int main(int argc, char** argv) {
    (void)g_personalityReady;
    velt::InitPersonality();
    return AfxWinMain(argc, argv);
}
