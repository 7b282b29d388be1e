#include "patch/patch_details_dlg.h"

void CVELTPatchDetailsDlg::PrintDetails() {}
