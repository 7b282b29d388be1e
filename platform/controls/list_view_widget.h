// The widget behind a list view control: a tree widget in report view
// shape (no root decoration, no sorting), with state images, Windows'
// hit test and WM_NOTIFY notifications to the parent window.
#pragma once

#include <QPixmap>
#include <QTreeWidget>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/user/win_user.h"

namespace velt::ui {

class ListViewWidget : public QTreeWidget {
public:
    ListViewWidget(QWidget* parent, DWORD style);

    void SetImages(int type, std::vector<QPixmap> images);

    int InsertColumn(int column, const QString& heading, int format, int width);
    bool DeleteColumn(int column);
    int Columns() const { return columns_; }

    int InsertRow(int row, const QString& text);
    QTreeWidgetItem* Row(int row) const;
    bool SetText(int row, int column, const QString& text);
    // The 1-based state image of a row, 0 for none.
    int StateImage(int row) const;
    bool SetStateImage(int row, int image);
    bool SetImage(int row, int image);
    int Image(int row) const;

    int HitTest(QPoint clientPoint, UINT* flags, int* column) const;
    // Client coordinates are the widget's own here (the frame included).
    QRect RowRect(int row, UINT code) const;
    DWORD exStyle = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Notify(UINT code, QPoint clientPoint);
    void UpdateIcon(int row);
    QRect StateIconRect(int row) const;

    int columns_ = 0;
    std::vector<QPixmap> stateImages_;
    std::vector<QPixmap> smallImages_;
    // A click that belongs to a double click reports as NM_DBLCLK alone.
    bool pressed_ = false;
    bool inDoubleClick_ = false;
};

}  // namespace velt::ui
