// Stand-in for the download page while the framework's list view, progress
// bar and animation control are not part of the build: the page's
// template, with its list and its start button as tab ends, and no engine.
#include "app/download_page_factory.h"

namespace {

class CDownloadPageStandIn : public CSubDlgDialog {
public:
    explicit CDownloadPageStandIn(CWnd* parent) : CSubDlgDialog(503, parent) {}

protected:
    BOOL OnInitDialog() override {
        CSubDlgDialog::OnInitDialog();
        SetTabEnds(GetDlgItem(1022), GetDlgItem(1018));
        return TRUE;
    }
};

}  // namespace

std::unique_ptr<CSubDlgDialog> MakeDownloadPage(CWnd* frame) { return std::make_unique<CDownloadPageStandIn>(frame); }
