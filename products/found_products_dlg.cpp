#include "products/found_products_dlg.h"

#include <string>

#include "platform/resource/string_resource.h"
#include "products/product_list.h"

namespace {

constexpr UINT kMouseFirst = WM_MOUSEMOVE;
constexpr UINT kMouseLast = 0x020E;  // WM_MOUSEHWHEEL

constexpr const char* kTitleHeading = "Gefundene Produkte";
constexpr const char* kDateHeading = "Zuletzt überprüft";

}  // namespace

BEGIN_MESSAGE_MAP(CVELTFoundProductsDlg, CSubDlgDialog)
    ON_WM_SHOWWINDOW()
    ON_NOTIFY(NM_CLICK, IDC_PRODUCTS, &CVELTFoundProductsDlg::OnListClick)
    ON_NOTIFY(NM_DBLCLK, IDC_PRODUCTS, &CVELTFoundProductsDlg::OnListClick)
END_MESSAGE_MAP()

CVELTFoundProductsDlg::CVELTFoundProductsDlg(CWnd* parent) : CSubDlgDialog(IDD, parent) {}

CVELTFoundProductsDlg::~CVELTFoundProductsDlg() = default;

void CVELTFoundProductsDlg::DoDataExchange(CDataExchange* dx) {
    CSubDlgDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PRODUCTS, list_);
}

BOOL CVELTFoundProductsDlg::OnInitDialog() {
    CSubDlgDialog::OnInitDialog();

    // Image 1 an empty box, image 2 a ticked one; red is transparent.
    if (stateImages_.Create(IDB_CHECKBOXES, 16, 1, RGB(255, 0, 0))) list_.SetImageList(&stateImages_, LVSIL_STATE);

    // The date column is as wide as its heading and a margin; the title
    // column takes the rest of the list's outer width.
    const int dateWidth = list_.GetStringWidth(kDateHeading);
    RECT outer{};
    list_.GetWindowRect(&outer);
    list_.InsertColumn(0, kTitleHeading, LVCFMT_LEFT, (outer.right - outer.left) - dateWidth - 29);
    list_.InsertColumn(1, kDateHeading, LVCFMT_LEFT, dateWidth + 25);

    if (toolTip_.Create(this)) {
        toolTip_.Activate(TRUE);
        std::string tip;
        LoadStringResource(IDS_LIST_TIP, tip);
        toolTip_.AddTool(&list_, tip.c_str());
    }
    SetTabEnds(&list_, &list_);
    return TRUE;
}

BOOL CVELTFoundProductsDlg::PreTranslateMessage(MSG* msg) {
    if (msg && msg->message >= kMouseFirst && msg->message <= kMouseLast && toolTip_.GetSafeHwnd())
        toolTip_.RelayEvent(msg);
    return CSubDlgDialog::PreTranslateMessage(msg);
}

void CVELTFoundProductsDlg::OnShowWindow(BOOL show, UINT status) {
    CSubDlgDialog::OnShowWindow(show, status);
    // Made once: coming back keeps the rows and the user's ticks.
    if (show && list_.GetItemCount() == 0) FillProductList();
}

void CVELTFoundProductsDlg::FillProductList() {
    CVELTProductList& products = ProductList();
    const int count = products.GetCount();
    if (count == 0) return;
    for (int i = 0; i < count; ++i)
        list_.InsertItem(LVIF_TEXT | LVIF_STATE, i, products.GetAt(i).Title.c_str(), INDEXTOSTATEIMAGEMASK(kTicked),
                         LVIS_STATEIMAGEMASK, 0, 0);
    for (int i = 0; i < count; ++i) list_.SetItemText(i, 1, products.GetAt(i).PatchDate.c_str());
}

void CVELTFoundProductsDlg::OnListClick(NMHDR*, LRESULT*) { ToggleProduct(); }

void CVELTFoundProductsDlg::ToggleProduct() {
    // The pointer relative to the list's outer corner, border included.
    POINT point{};
    GetCursorPos(&point);
    RECT outer{};
    list_.GetWindowRect(&outer);
    point.x -= outer.left;
    point.y -= outer.top;

    const int row = list_.HitTest(point);
    // A row without a record cannot happen (the list does not grow after
    // the search); it is passed over all the same.
    if (row < 0 || row >= ProductList().GetCount()) return;
    CVELTProduct& product = ProductList().GetAt(row);
    if (product.Selected) {
        list_.SetItemState(row, INDEXTOSTATEIMAGEMASK(kUnticked), LVIS_STATEIMAGEMASK);
        product.Selected = false;
    } else {
        list_.SetItemState(row, INDEXTOSTATEIMAGEMASK(kTicked), LVIS_STATEIMAGEMASK);
        product.Selected = true;
    }
}
