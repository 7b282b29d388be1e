/*
 * Keeps one table of the program's lookup functions and forwards each request to it; a function
 * pointer that is null, as all are before registration, gives the same null as an unknown id.
 */
#include "platform/resource/resource_tables.h"

namespace velt::ui {

namespace {
// Constant-initialized, so registration from another file's static
// initializer finds it ready.
constinit ResourceTables g_tables{};
}  // namespace

// The struct is copied, so the caller's need not outlive the call.
void RegisterResourceTables(const ResourceTables& tables) { g_tables = tables; }

const DialogTemplate* FindDialogResource(int id) {
    return g_tables.findDialogTemplate ? g_tables.findDialogTemplate(id) : nullptr;
}
const IconResourceData* FindIconResource(int id) { return g_tables.findIcon ? g_tables.findIcon(id) : nullptr; }
const char* FindStringResource(int id) { return g_tables.findString ? g_tables.findString(id) : nullptr; }
const BitmapResourceData* FindBitmapResource(int id) {
    return g_tables.findBitmap ? g_tables.findBitmap(id) : nullptr;
}
const AnimationResourceData* FindAnimationResource(int id) {
    return g_tables.findAnimation ? g_tables.findAnimation(id) : nullptr;
}

}  // namespace velt::ui
