// The wizard's banner hooks for a build of the wizard without its banner:
// the frame then keeps its header picture, as after a banner that failed.
// Linked before the application's library, these stand in for its own.
#include "app/wizard_banner.h"

std::unique_ptr<CWnd> MakeWizardBanner(CWnd*, const RECT&) { return nullptr; }

void StopWizardBanner(CWnd*) {}
