// The program's resources as the framework sees them: the program hands its
// tables over at start-up, as a Windows program's resources come with its
// module, and the framework's loaders (dialogs, strings, icons, bitmaps,
// animation clips) look ids up in them.
#pragma once

#include <cstddef>

#include "platform/resource/resource_icons.h"

namespace velt::ui {

// Dialog templates (platform/dialogs/dialog_template.h) are only pointed to
// here: the dialogs stand above the resources they come from.
struct DialogTemplate;

// A bitmap resource: the bytes of a BMP file (palette bitmaps keep their
// palette).
struct BitmapResourceData {
    int id;
    const unsigned char* bmp;
    std::size_t length;
};

// An animation clip: its frames side by side in one PNG image, each
// frameWidth pixels wide, shown frameMs milliseconds apiece.
struct AnimationResourceData {
    int id;
    const unsigned char* png;
    std::size_t length;
    int frameWidth;
    int frameCount;
    int frameMs;
};

// Each lookup gives null when there is no such resource.
struct ResourceTables {
    const DialogTemplate* (*findDialogTemplate)(int id);
    const IconResourceData* (*findIcon)(int id);
    const char* (*findString)(int id);  // Windows-1252 text
    const BitmapResourceData* (*findBitmap)(int id);
    const AnimationResourceData* (*findAnimation)(int id);
};

// Called once, before main; a program without tables has no resources.
void RegisterResourceTables(const ResourceTables& tables);

const DialogTemplate* FindDialogResource(int id);
const IconResourceData* FindIconResource(int id);
const char* FindStringResource(int id);
const BitmapResourceData* FindBitmapResource(int id);
const AnimationResourceData* FindAnimationResource(int id);

}  // namespace velt::ui
