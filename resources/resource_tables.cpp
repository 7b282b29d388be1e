// Registers the program's resources with the framework before main runs.
// Linked whole into every program (see CMakeLists.txt), as nothing calls
// into this file.
#include "resources/resources.h"

namespace {

[[maybe_unused]] const bool g_registered = [] {
    velt::ui::RegisterResourceTables({velt::res::FindDialogTemplate, velt::res::FindIcon, velt::res::FindString,
                                      velt::res::FindBitmap, velt::res::FindAnimation});
    return true;
}();

}  // namespace
