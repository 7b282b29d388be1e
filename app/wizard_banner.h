// The banner as the wizard frame places it over its header picture.
#pragma once

#include <memory>

#include "platform/user/wnd.h"

// A running banner with the wizard's settings over place (frame client
// coordinates), or null when its window cannot be made.
std::unique_ptr<CWnd> MakeWizardBanner(CWnd* frame, const RECT& place);
// Stops a banner of MakeWizardBanner before it goes; other windows are left alone.
void StopWizardBanner(CWnd* banner);
