// The program's resources, compiled in: dialog templates and icons by id.
#pragma once

#include "platform/ui/dialog_template.h"
#include "platform/ui/resource_icons.h"

namespace velt::res {

// Null when there is no such resource.
const velt::ui::DialogTemplate* FindDialogTemplate(int id);
const velt::ui::IconResourceData* FindIcon(int id);

}  // namespace velt::res
