// The program's resources, compiled in: dialog templates, the string
// table, icons, bitmaps and animation clips by id.
#pragma once

#include <cstddef>

#include "platform/ui/dialog_template.h"
#include "platform/ui/resource_icons.h"

namespace velt::res {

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

// Null when there is no such resource.
const velt::ui::DialogTemplate* FindDialogTemplate(int id);
const velt::ui::IconResourceData* FindIcon(int id);
// Windows-1252 text.
const char* FindString(int id);
const BitmapResourceData* FindBitmap(int id);
const AnimationResourceData* FindAnimation(int id);

}  // namespace velt::res
