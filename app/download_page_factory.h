// The wizard's fourth page, the download page of the update engine. A
// function of its own, so that the frame's library builds while the page's
// controls are not part of the framework yet (a stand-in takes its place).
#pragma once

#include <memory>

#include "common/sub_dlg_dialog.h"

// Not yet created: the frame creates it from template 503.
std::unique_ptr<CSubDlgDialog> MakeDownloadPage(CWnd* frame);
