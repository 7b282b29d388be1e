// Icon resources: icons compiled into the program, by id, each in several
// sizes (16, 32 and 48 pixels), loaded as icon handles.
#pragma once

#include <cstddef>

#include "platform/core/wintypes.h"
#include "platform/resource/cursor.h"  // HICON, MAKEINTRESOURCEA

namespace velt::ui {

// One size of an icon resource, as PNG bytes.
struct IconImageData {
    int size;
    const unsigned char* png;
    std::size_t length;
};

struct IconResourceData {
    int id;
    const IconImageData* images;
    std::size_t count;
};

}  // namespace velt::ui

// An icon resource by its number (MAKEINTRESOURCEA(128)); names are not
// supported. The handle is shared and lives as long as the process, like
// one that LR_SHARED gives. Fails with ERROR_RESOURCE_NAME_NOT_FOUND.
HICON LoadIconA(HINSTANCE instance, LPCSTR iconName);
// Shared icons are not destroyed; TRUE for a handle of ours.
BOOL DestroyIcon(HICON icon);
