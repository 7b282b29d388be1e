#include "patch/patch_details_dlg.h"

// Printing goes through the framework's print dialog and printer device
// context; until they are part of the build "&Drucken" prints nothing.
void CVELTPatchDetailsDlg::PrintDetails() {}
