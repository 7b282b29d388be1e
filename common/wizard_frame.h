// What the wizard's pages may ask of the frame around them beyond its
// buttons (which they reach by id through their parent window): the
// banner. An interface, so that the pages' libraries need not link the
// frame's.
#pragma once

#include "platform/core/wintypes.h"

class CVELTWizardFrame {
public:
    virtual ~CVELTWizardFrame() = default;

    // Whether the banner exists.
    virtual BOOL HasBanner() const = 0;
    // Places the banner over the header picture; when its window cannot be
    // made, the header picture stays and HasBanner stays false.
    virtual void CreateBanner() = 0;
};
