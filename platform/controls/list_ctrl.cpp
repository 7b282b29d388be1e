/*
 * Carries out the list control's calls on the ListViewWidget attached to it. Rows, texts,
 * selection and column widths live in the widget; the control itself stores only the image list
 * pointers. Calls that need the widget fetch it through View() each time and, when there is none,
 * return a failure value such as -1, 0 or FALSE. State bits and rectangles are translated here
 * between the Windows forms and the Qt ones.
 */
#include "platform/controls/list_ctrl.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <cstring>

#include "platform/controls/image_list_data.h"
#include "platform/controls/list_view_widget.h"
#include "platform/gdi/screen_text.h"

using velt::ui::FromScreen;
using velt::ui::ListViewWidget;
using velt::ui::ToScreen;

namespace {

// Must differ from the roles UserRole + 1 and + 2, under which the widget keeps state and image
// numbers on the same column 0 item.
constexpr int kItemDataRole = Qt::UserRole + 3;

// A null text is treated as an empty one, so callers may pass null for a heading or an item text.
QString Text(LPCSTR text) { return ToScreen(text ? text : ""); }

}  // namespace

// Null both when no widget is attached and when the attached one is of another class, so callers
// test a single result.
ListViewWidget* CListCtrl::View() const { return dynamic_cast<ListViewWidget*>(GetWidget()); }

CImageList* CListCtrl::SetImageList(CImageList* imageList, int type) {
    // The kind indexes the three-element imageLists_, so it has to lie between 0 and 2.
    if (type < LVSIL_NORMAL || type > LVSIL_STATE) return nullptr;
    CImageList* previous = imageLists_[type];
    imageLists_[type] = imageList;
    if (ListViewWidget* v = View(); v && type != LVSIL_NORMAL) {
        std::vector<QPixmap> images;
        // The vector is copied, so images added to the CImageList later do not appear until
        // SetImageList is called again. A null or uncreated list passes an empty vector, which
        // removes that kind's images from the rows. LVSIL_NORMAL is only remembered, never passed
        // on.
        if (imageList && imageList->Data()) images = imageList->Data()->images;
        v->SetImages(type, std::move(images));
    }
    return previous;
}

CImageList* CListCtrl::GetImageList(int type) const {
    return type >= LVSIL_NORMAL && type <= LVSIL_STATE ? imageLists_[type] : nullptr;
}

int CListCtrl::InsertColumn(int column, LPCSTR heading, int format, int width, int) {
    ListViewWidget* v = View();
    return v ? v->InsertColumn(column, Text(heading), format, width) : -1;
}

BOOL CListCtrl::DeleteColumn(int column) {
    ListViewWidget* v = View();
    return v && v->DeleteColumn(column) ? TRUE : FALSE;
}

int CListCtrl::GetColumnWidth(int column) const {
    ListViewWidget* v = View();
    return v && column >= 0 && column < v->Columns() ? v->columnWidth(column) : 0;
}

BOOL CListCtrl::SetColumnWidth(int column, int cx) {
    ListViewWidget* v = View();
    if (!v || column < 0 || column >= v->Columns() || cx < 0) return FALSE;
    v->setColumnWidth(column, cx);
    return TRUE;
}

int CListCtrl::GetStringWidth(LPCSTR text) const {
    ListViewWidget* v = View();
    return v && text ? QFontMetrics(v->font()).horizontalAdvance(Text(text)) : 0;
}

int CListCtrl::InsertItem(int item, LPCSTR text) { return InsertItem(LVIF_TEXT, item, text, 0, 0, -1, 0); }

int CListCtrl::InsertItem(int item, LPCSTR text, int image) {
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, item, text, 0, 0, image, 0);
}

int CListCtrl::InsertItem(const LVITEMA* item) {
    // Only whole rows can be inserted; the text of a further column is set with SetItemText.
    if (!item || item->iSubItem != 0) return -1;
    return InsertItem(item->mask, item->iItem, item->pszText, item->state, item->stateMask, item->iImage,
                      item->lParam);
}

// The other overloads end up here. The mask decides which arguments count; fields left out keep
// the defaults from InsertRow. The later steps use the returned row, not item, because InsertRow
// moves a position past the end back to the end: item 10 in a list of 3 becomes row 3.
int CListCtrl::InsertItem(UINT mask, int item, LPCSTR text, UINT state, UINT stateMask, int image, LPARAM lParam) {
    ListViewWidget* v = View();
    if (!v) return -1;
    int row = v->InsertRow(item, (mask & LVIF_TEXT) ? Text(text) : QString());
    if (row < 0) return -1;
    if (mask & LVIF_IMAGE) v->SetImage(row, image);
    if (mask & LVIF_PARAM) v->Row(row)->setData(0, kItemDataRole, QVariant::fromValue<qlonglong>(lParam));
    if (mask & LVIF_STATE) SetItemState(row, state, stateMask);
    return row;
}

BOOL CListCtrl::DeleteItem(int item) {
    ListViewWidget* v = View();
    if (!v || !v->Row(item)) return FALSE;
    // takeTopLevelItem hands ownership to the caller, so the item must be deleted here.
    delete v->takeTopLevelItem(item);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    ListViewWidget* v = View();
    if (!v) return FALSE;
    // Removes the rows only; the columns and their headings stay.
    v->clear();
    return TRUE;
}

int CListCtrl::GetItemCount() const {
    ListViewWidget* v = View();
    return v ? v->topLevelItemCount() : 0;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCSTR text) {
    ListViewWidget* v = View();
    return v && v->SetText(item, subItem, Text(text)) ? TRUE : FALSE;
}

std::string CListCtrl::GetItemText(int item, int subItem) const {
    ListViewWidget* v = View();
    QTreeWidgetItem* row = v ? v->Row(item) : nullptr;
    return row && subItem >= 0 ? FromScreen(row->text(subItem)) : std::string();
}

int CListCtrl::GetItemText(int item, int subItem, LPSTR text, int length) const {
    if (!text || length <= 0) return 0;
    std::string s = GetItemText(item, subItem);
    // One byte is kept for the terminator: "Hello" with length 4 is stored as "Hel" and 3 is
    // returned.
    int n = std::min(static_cast<int>(s.size()), length - 1);
    std::memcpy(text, s.data(), static_cast<std::size_t>(n));
    text[n] = 0;
    return n;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    ListViewWidget* v = View();
    // -1: every row, as LVM_SETITEMSTATE does.
    if (v && item == -1) {
        for (int row = 0; row < v->topLevelItemCount(); ++row) SetItemState(row, state, mask);
        return TRUE;
    }
    QTreeWidgetItem* row = v ? v->Row(item) : nullptr;
    if (!row) return FALSE;
    // Bits 12 to 15 hold the 1-based state image: state 0x2000 gives image 2, and 0 takes the
    // image away. Only the parts named in mask change.
    if (mask & LVIS_STATEIMAGEMASK) v->SetStateImage(item, static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12));
    if (mask & LVIS_SELECTED) row->setSelected((state & LVIS_SELECTED) != 0);
    // Focus can be given but not taken away here; a request to clear it leaves the current item as
    // it is. NoUpdate moves the current item without touching the selection, which has its own bit
    // above.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
        v->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
    return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
    ListViewWidget* v = View();
    QTreeWidgetItem* row = v ? v->Row(item) : nullptr;
    if (!row) return 0;
    // Collects the full state first and cuts it down to the asked bits at the end. State image 2
    // comes back as 0x2000, the same form SetItemState takes.
    UINT state = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(v->StateImage(item)));
    if (row->isSelected()) state |= LVIS_SELECTED;
    if (v->currentItem() == row) state |= LVIS_FOCUSED;
    return state & mask;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
    ListViewWidget* v = View();
    QTreeWidgetItem* row = v ? v->Row(item) : nullptr;
    if (!row) return FALSE;
    // Uses the same role as the lParam given to InsertItem, so either call replaces the other's
    // value and GetItemData reads both.
    row->setData(0, kItemDataRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
    ListViewWidget* v = View();
    QTreeWidgetItem* row = v ? v->Row(item) : nullptr;
    return row ? static_cast<DWORD_PTR>(row->data(0, kItemDataRole).toULongLong()) : 0;
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const {
    ListViewWidget* v = View();
    if (!v || !rect || !v->Row(item)) return FALSE;
    // RowRect answers in client coordinates. RECT's right and bottom lie one past the last pixel,
    // while QRect::right() is the last pixel itself, so the edges are computed from width and
    // height.
    QRect r = v->RowRect(item, code);
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

int CListCtrl::GetNextItem(int start, int flags) const {
    ListViewWidget* v = View();
    if (!v) return -1;
    // The search starts after start, so -1 begins at row 0 and passing the last result back walks
    // through the matches. With both flags set, a row must be selected and focused.
    for (int row = start + 1; row < v->topLevelItemCount(); ++row) {
        UINT state = GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
        if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
        return row;
    }
    return -1;
}

BOOL CListCtrl::EnsureVisible(int item, BOOL) {
    ListViewWidget* v = View();
    QTreeWidgetItem* row = v ? v->Row(item) : nullptr;
    if (!row) return FALSE;
    v->scrollToItem(row);
    return TRUE;
}

BOOL CListCtrl::RedrawItems(int, int) {
    ListViewWidget* v = View();
    if (!v) return FALSE;
    // Schedules a repaint of the whole visible area, whatever range was given.
    v->viewport()->update();
    return TRUE;
}

int CListCtrl::HitTest(POINT point, UINT* flags) const {
    ListViewWidget* v = View();
    if (!v) {
        if (flags) *flags = LVHT_NOWHERE;
        return -1;
    }
    return v->HitTest(QPoint(point.x, point.y), flags, nullptr);
}

int CListCtrl::HitTest(LVHITTESTINFO* info) const {
    if (!info) return -1;
    ListViewWidget* v = View();
    info->iItem = v ? v->HitTest(QPoint(info->pt.x, info->pt.y), &info->flags, &info->iSubItem) : -1;
    if (!v) info->flags = LVHT_NOWHERE;
    return info->iItem;
}

DWORD CListCtrl::GetExtendedStyle() const {
    ListViewWidget* v = View();
    return v ? v->exStyle : 0;
}

DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) {
    ListViewWidget* v = View();
    if (!v) return 0;
    DWORD previous = v->exStyle;
    v->exStyle = exStyle;
    // The style word is replaced as a whole, so a caller adding one bit must include the bits from
    // GetExtendedStyle. Full-row select is applied at once, by letting the focus mark span all
    // columns.
    v->setAllColumnsShowFocus((exStyle & LVS_EX_FULLROWSELECT) != 0);
    return previous;
}
