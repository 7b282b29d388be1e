/*
 * Shows a report-style list as a flat QTreeWidget whose top-level items are the rows. Each row
 * keeps its state and image numbers in data roles on column 0, and UpdateIcon combines the two
 * pictures into the single icon Qt draws there. Hit tests and rectangles have to take that
 * combined icon apart again. They use client coordinates, which include the header, while Qt's
 * item geometry is relative to the viewport below it. Mouse events become WM_NOTIFY messages to
 * the nearest ancestor that has a CWnd.
 */
#include "platform/controls/list_view_widget.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionViewItem>

#include "platform/controls/list_ctrl.h"
#include "platform/user/window_styles.h"
#include "platform/user/wnd.h"
#include "platform/user/wnd_state.h"

namespace velt::ui {

namespace {

constexpr int kStateRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

Qt::Alignment AlignmentOf(int format) {
    // Only the low two bits hold the alignment; other format bits are ignored, and the value 3
    // falls back to left.
    switch (format & 0x3) {
    case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

ListViewWidget::ListViewWidget(QWidget* parent, DWORD style) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                             : QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setColumnCount(0);
    setHeaderLabels({});
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(!(style & LVS_NOSORTHEADER));
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHeaderHidden((style & LVS_NOCOLUMNHEADER) != 0);
    if (!(style & (WS_BORDER | WS_EX_CLIENTEDGE))) setFrameStyle(QFrame::NoFrame);
    // An empty icon size tells UpdateIcon that there are no images yet; SetImages replaces it.
    setIconSize(QSize(0, 0));
}

void ListViewWidget::SetImages(int type, std::vector<QPixmap> images) {
    (type == LVSIL_STATE ? stateImages_ : smallImages_) = std::move(images);
    int w = 0, h = 0;
    // The icon is as wide as both kinds side by side and as high as the taller: 16x16 state images
    // and 20x18 small images give 36x18. The first image stands for its whole set, so the images
    // in a set should be of one size.
    for (const auto* set : {&stateImages_, &smallImages_})
        if (!set->empty()) {
            w += set->front().width();
            h = std::max(h, set->front().height());
        }
    setIconSize(QSize(w, h));
    // Icons are drawn at the current icon size, so they are rebuilt only after it has been set.
    for (int row = 0; row < topLevelItemCount(); ++row) UpdateIcon(row);
}

int ListViewWidget::InsertColumn(int column, const QString& heading, int format, int width) {
    if (column < 0) return -1;
    column = std::min(column, columns_);
    QTreeWidgetItem* head = headerItem();
    // Shift the texts of later columns along, the header's and the rows'.
    ++columns_;
    setColumnCount(columns_);
    // Runs from the right so that each text is read before it is overwritten. Inserting at 1 into
    // A, B, C moves C to 3 and B to 2, then column 1 gets the new heading. Only texts move along
    // the rows; state numbers, image numbers and icons stay on column 0.
    for (int c = columns_ - 1; c > column; --c) {
        head->setText(c, head->text(c - 1));
        head->setTextAlignment(c, Qt::Alignment(head->textAlignment(c - 1)));
        for (int row = 0; row < topLevelItemCount(); ++row) topLevelItem(row)->setText(c, topLevelItem(row)->text(c - 1));
    }
    head->setText(column, heading);
    head->setTextAlignment(column, AlignmentOf(format));
    for (int row = 0; row < topLevelItemCount(); ++row) {
        topLevelItem(row)->setText(column, QString());
        topLevelItem(row)->setTextAlignment(column, AlignmentOf(format));
    }
    if (width >= 0) setColumnWidth(column, width);
    return column;
}

bool ListViewWidget::DeleteColumn(int column) {
    if (column < 0 || column >= columns_) return false;
    QTreeWidgetItem* head = headerItem();
    // Runs from the left, so each column takes its right neighbour's text and width before that
    // neighbour is overwritten. The last column is then a duplicate and is cut off by the smaller
    // count.
    for (int c = column; c + 1 < columns_; ++c) {
        head->setText(c, head->text(c + 1));
        setColumnWidth(c, columnWidth(c + 1));
        for (int row = 0; row < topLevelItemCount(); ++row) topLevelItem(row)->setText(c, topLevelItem(row)->text(c + 1));
    }
    --columns_;
    setColumnCount(columns_);
    return true;
}

int ListViewWidget::InsertRow(int row, const QString& text) {
    if (row < 0) return -1;
    row = std::min(row, topLevelItemCount());
    auto* item = new QTreeWidgetItem();
    item->setText(0, text);
    // State 0 and image -1 both mean no picture, the same values StateImage and Image return for a
    // row that does not exist.
    item->setData(0, kStateRole, 0);
    item->setData(0, kImageRole, -1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // From here on the tree owns the item.
    insertTopLevelItem(row, item);
    return row;
}

QTreeWidgetItem* ListViewWidget::Row(int row) const {
    return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
}

bool ListViewWidget::SetText(int row, int column, const QString& text) {
    QTreeWidgetItem* item = Row(row);
    // Column 0 is accepted even before any column has been inserted, as InsertRow also writes its
    // text there; further columns must exist.
    if (!item || column < 0 || (column > 0 && column >= columns_)) return false;
    item->setText(column, text);
    return true;
}

int ListViewWidget::StateImage(int row) const {
    QTreeWidgetItem* item = Row(row);
    return item ? item->data(0, kStateRole).toInt() : 0;
}

bool ListViewWidget::SetStateImage(int row, int image) {
    QTreeWidgetItem* item = Row(row);
    if (!item) return false;
    item->setData(0, kStateRole, image);
    UpdateIcon(row);
    return true;
}

int ListViewWidget::Image(int row) const {
    QTreeWidgetItem* item = Row(row);
    return item ? item->data(0, kImageRole).toInt() : -1;
}

bool ListViewWidget::SetImage(int row, int image) {
    QTreeWidgetItem* item = Row(row);
    if (!item) return false;
    item->setData(0, kImageRole, image);
    UpdateIcon(row);
    return true;
}

// Must run after any change to a row's state number, image number or the image sets, since the
// icon is a drawn copy and does not follow them by itself.
void ListViewWidget::UpdateIcon(int row) {
    QTreeWidgetItem* item = Row(row);
    if (!item) return;
    QSize size = iconSize();
    if (size.isEmpty()) {
        item->setIcon(0, QIcon());
        return;
    }
    // The state image first, then the small image, as the list view lays them out.
    QPixmap icon(size);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    int x = 0;
    int state = StateImage(row);
    if (!stateImages_.empty()) {
        // State numbers are 1-based, so state 2 draws stateImages_[1]; 0 or a number past the end
        // draws nothing.
        if (state >= 1 && state <= static_cast<int>(stateImages_.size())) p.drawPixmap(0, 0, stateImages_[state - 1]);
        // The state column's width is kept even when this row shows no state image, so small
        // images and texts line up across rows.
        x = stateImages_.front().width();
    }
    int image = Image(row);
    if (image >= 0 && image < static_cast<int>(smallImages_.size())) p.drawPixmap(x, 0, smallImages_[image]);
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    item->setIcon(0, QIcon(icon));
}

// Asks the style where it would draw the decoration of column 0, since margins differ between
// styles. The option is filled as for a real paint, with icon, text and icon size, because these
// decide the layout. The result covers the combined icon and is narrowed to the state image, the
// leftmost part. Viewport coordinates; a null rectangle when there are no state images.
QRect ListViewWidget::StateIconRect(int row) const {
    QTreeWidgetItem* item = Row(row);
    if (!item || stateImages_.empty()) return QRect();
    QModelIndex index = indexFromItem(item, 0);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.index = index;
    option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
    option.icon = item->icon(0);
    option.text = item->text(0);
    option.decorationSize = iconSize();
    QRect decoration = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
    decoration.setWidth(stateImages_.front().width());
    return decoration;
}

int ListViewWidget::HitTest(QPoint clientPoint, UINT* flags, int* column) const {
    UINT f = LVHT_NOWHERE;
    int row = -1, col = -1;
    // The point counts from the widget's corner, header included, while indexAt expects viewport
    // coordinates. A point on the header falls outside the viewport and is reported as
    // LVHT_NOWHERE with row and column -1.
    QPoint vp = viewport()->mapFrom(this, clientPoint);
    if (viewport()->rect().contains(vp)) {
        QModelIndex index = indexAt(vp);
        if (index.isValid()) {
            row = index.row();
            col = index.column();
            f = LVHT_ONITEMLABEL;
            if (col == 0) {
                QRect state = StateIconRect(row);
                QRect icons = state;
                // Widened from the state image to the whole combined icon; the state part is
                // tested first, so what remains is the small image.
                if (!icons.isNull()) icons.setWidth(iconSize().width());
                if (state.contains(vp))
                    f = LVHT_ONITEMSTATEICON;
                else if (!smallImages_.empty() && icons.contains(vp))
                    f = LVHT_ONITEMICON;
            }
        }
    }
    if (flags) *flags = f;
    if (column) *column = col;
    return row;
}

QRect ListViewWidget::RowRect(int row, UINT code) const {
    QTreeWidgetItem* item = Row(row);
    if (!item) return QRect();
    QRect r = visualRect(indexFromItem(item, 0));
    if (code == LVIR_BOUNDS) {
        int width = 0;
        for (int c = 0; c < columns_; ++c) width += columnWidth(c);
        // The bounds span all columns: widths of 120 and 80 give 200, though the rectangle started
        // as column 0's cell.
        r.setWidth(std::max(width, r.width()));
    } else if (code == LVIR_ICON) {
        QRect s = StateIconRect(row);
        r = s.isNull() ? QRect(r.topLeft(), QSize(0, r.height())) : QRect(s.topLeft(), QSize(iconSize().width(), r.height()));
    }
    return QRect(viewport()->mapTo(this, r.topLeft()), r.size());
}

void ListViewWidget::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    inDoubleClick_ = false;
    QTreeWidget::mousePressEvent(event);
}

void ListViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The base class emits signals whose handlers may destroy this widget, so members are touched
    // again only if the pointer still holds.
    QPointer<ListViewWidget> self(this);
    QTreeWidget::mouseReleaseEvent(event);
    if (!self) return;
    // A double click arrives as press, release, double click, release. The first release sends
    // NM_CLICK, the double click NM_DBLCLK, and inDoubleClick_ keeps the second release from
    // sending another click. A release without a press here sends nothing.
    bool click = pressed_ && !inDoubleClick_;
    pressed_ = false;
    // Both flags are reset before Notify, which comes last because the parent's handler runs
    // inside it and may destroy this widget.
    inDoubleClick_ = false;
    if (click && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
        Notify(event->button() == Qt::LeftButton ? NM_CLICK : NM_RCLICK,
               viewport()->mapTo(this, event->position().toPoint()));
}

void ListViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    QPointer<ListViewWidget> self(this);
    QTreeWidget::mouseDoubleClickEvent(event);
    if (!self) return;
    pressed_ = true;
    inDoubleClick_ = true;
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        Notify(event->button() == Qt::LeftButton ? NM_DBLCLK : NM_RDBLCLK,
               viewport()->mapTo(this, event->position().toPoint()));
}

void ListViewWidget::Notify(UINT code, QPoint clientPoint) {
    CWnd* parent = nullptr;
    // Containers without a CWnd of their own are skipped, so the message reaches the closest
    // window object above the list.
    for (QWidget* p = parentWidget(); p && !parent; p = p->parentWidget()) parent = CWnd::FromWidget(p);
    if (!parent) return;
    CWnd* self = CWnd::FromWidget(this);
    NMITEMACTIVATE nm{};
    nm.hdr.hwndFrom = self ? self->GetSafeHwnd() : nullptr;
    nm.hdr.idFrom = static_cast<UINT_PTR>(ControlIdOf(this));
    nm.hdr.code = code;
    // The row is the one under the pointer at this event. A click on empty space is still
    // reported, with iItem -1.
    nm.iItem = HitTest(clientPoint, nullptr, &nm.iSubItem);
    nm.ptAction = POINT{clientPoint.x(), clientPoint.y()};
    // nm lives on this stack frame, so a handler must copy what it wants to keep beyond the call.
    parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

}  // namespace velt::ui
