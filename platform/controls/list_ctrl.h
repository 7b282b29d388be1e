// List views (report view): columns, rows with sub-item texts, state
// images before each row's first column, hit tests, and click and
// double-click notifications to the parent (WM_NOTIFY with NM_CLICK and
// NM_DBLCLK; lParam points to an NMITEMACTIVATE). Reach one with
// SubclassDlgItem or DDX_Control on a template's list view control.
#pragma once

#include <string>

#include "platform/controls/image_list.h"
#include "platform/user/wnd.h"

// Image list kinds.
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr int LVSIL_STATE = 2;

// Item fields.
constexpr UINT LVIF_TEXT = 0x0001u;
constexpr UINT LVIF_IMAGE = 0x0002u;
constexpr UINT LVIF_PARAM = 0x0004u;
constexpr UINT LVIF_STATE = 0x0008u;

// Item states.
constexpr UINT LVIS_FOCUSED = 0x0001u;
constexpr UINT LVIS_SELECTED = 0x0002u;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000u;
// State image i (1-based; 0 for none) as item state bits.
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }

// Column formats.
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;

// Hit test results.
constexpr UINT LVHT_NOWHERE = 0x0001u;
constexpr UINT LVHT_ONITEMICON = 0x0002u;
constexpr UINT LVHT_ONITEMLABEL = 0x0004u;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008u;
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
constexpr UINT LVHT_ABOVE = 0x0008u;
constexpr UINT LVHT_BELOW = 0x0010u;
constexpr UINT LVHT_TORIGHT = 0x0020u;
constexpr UINT LVHT_TOLEFT = 0x0040u;

// GetItemRect.
constexpr UINT LVIR_BOUNDS = 0;
constexpr UINT LVIR_ICON = 1;
constexpr UINT LVIR_LABEL = 2;

// GetNextItem.
constexpr int LVNI_ALL = 0x0000;
constexpr int LVNI_FOCUSED = 0x0001;
constexpr int LVNI_SELECTED = 0x0002;

// Extended styles.
constexpr DWORD LVS_EX_GRIDLINES = 0x0001u;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020u;

struct LVITEMA {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

struct LVHITTESTINFO {
    POINT pt;  // in, client coordinates
    UINT flags;
    int iItem;
    int iSubItem;
};

struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem;     // the row under the pointer, -1 for none
    int iSubItem;  // its column
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;  // client coordinates of the list view
    LPARAM lParam;
    UINT uKeyFlags;
};

namespace velt::ui {
class ListViewWidget;
}

class CListCtrl : public CWnd {
public:
    // The list keeps a copy of the images; the CImageList stays the caller's.
    // Returns the list set before for that kind (null at first).
    CImageList* SetImageList(CImageList* imageList, int imageListType);
    CImageList* GetImageList(int imageListType) const;

    // Returns the column's index, -1 on failure. A width of -1 leaves the
    // default width.
    int InsertColumn(int column, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int column);
    int GetColumnWidth(int column) const;
    BOOL SetColumnWidth(int column, int cx);
    // The width in pixels of the text in the list's font.
    int GetStringWidth(LPCSTR text) const;

    // Return the new row's index (at the end when item is past it), -1 on
    // failure.
    int InsertItem(int item, LPCSTR text);
    int InsertItem(int item, LPCSTR text, int image);
    int InsertItem(const LVITEMA* item);
    int InsertItem(UINT mask, int item, LPCSTR text, UINT state, UINT stateMask, int image, LPARAM lParam);
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetItemCount() const;

    BOOL SetItemText(int item, int subItem, LPCSTR text);
    std::string GetItemText(int item, int subItem) const;
    int GetItemText(int item, int subItem, LPSTR text, int length) const;
    // LVIS_SELECTED, LVIS_FOCUSED and the state image (LVIS_STATEIMAGEMASK).
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    BOOL GetItemRect(int item, LPRECT rect, UINT code) const;
    int GetNextItem(int start, int flags) const;
    BOOL EnsureVisible(int item, BOOL partialOK);
    BOOL RedrawItems(int first, int last);

    // The row at a point of the client area, -1 for none; flags: where on
    // the row (LVHT_ONITEMSTATEICON for the state image, LVHT_ONITEMLABEL
    // elsewhere on it), or LVHT_NOWHERE.
    int HitTest(POINT point, UINT* flags = nullptr) const;
    int HitTest(LVHITTESTINFO* info) const;

    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD exStyle);

private:
    velt::ui::ListViewWidget* View() const;
    CImageList* imageLists_[3] = {nullptr, nullptr, nullptr};
};
