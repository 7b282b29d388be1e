// The wizard's found-products page (template 502): one row per product
// record with a check box, ticked at first. A click or a double click on a
// row flips the record's Selected field and its box; the update engine and
// the download page read only the Selected fields. The rows are made on the
// first showing of the page and kept, with the user's ticks, until the
// wizard ends.
#pragma once

#include "common/sub_dlg_dialog.h"
#include "platform/controls/image_list.h"
#include "platform/controls/list_ctrl.h"
#include "platform/controls/tool_tip_ctrl.h"
#include "resources/resource.h"

class CVELTFoundProductsDlg : public CSubDlgDialog {
public:
    static constexpr UINT IDD = IDD_FOUND_PRODUCTS;
    // State images of the rows (1-based, as the list view counts them).
    static constexpr UINT kUnticked = 1;
    static constexpr UINT kTicked = 2;

    explicit CVELTFoundProductsDlg(CWnd* parent = nullptr);
    ~CVELTFoundProductsDlg() override;

    // One row per record, in list order; nothing when the list is empty.
    void FillProductList();
    // Flips the record under the mouse pointer and its row's box.
    void ToggleProduct();

    CListCtrl& List() { return list_; }
    const CToolTipCtrl& ToolTip() const { return toolTip_; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL show, UINT status);
    void OnListClick(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    CListCtrl list_;
    CToolTipCtrl toolTip_;
    CImageList stateImages_;
};
