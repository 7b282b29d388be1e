/*
 * Returns the real download page, with frame passed on as its parent.
 */
#include "app/download_page_factory.h"

#include "update/download_progress.h"

std::unique_ptr<CSubDlgDialog> MakeDownloadPage(CWnd* frame) {
    return std::make_unique<CVELTDownLoadProgress>(frame);
}
