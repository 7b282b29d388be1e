// The program's resources, compiled in: dialog templates, the string
// table, icons, bitmaps and animation clips by id. resource_tables.cpp
// hands them to the framework at start-up.
#pragma once

#include "platform/resource/resource_tables.h"

namespace velt::res {

using BitmapResourceData = velt::ui::BitmapResourceData;
using AnimationResourceData = velt::ui::AnimationResourceData;

// Null when there is no such resource.
const velt::ui::DialogTemplate* FindDialogTemplate(int id);
const velt::ui::IconResourceData* FindIcon(int id);
// Windows-1252 text.
const char* FindString(int id);
const BitmapResourceData* FindBitmap(int id);
const AnimationResourceData* FindAnimation(int id);

}  // namespace velt::res
