// Turns a dialog template into widgets: the dialog's font, dialog units to
// pixels, and one widget per control.
#pragma once

#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <functional>
#include <vector>

#include "platform/controls/control_style.h"
#include "platform/dialogs/dialog_template.h"

namespace velt::ui {

// The dialog base units of a font, as Windows computes them: the average
// width of the 52 letters (rounded) and the font's height.
struct DialogUnits {
    int baseX = 6;
    int baseY = 13;
    // A rectangle given in dialog units, in pixels.
    QRect Map(int x, int y, int cx, int cy) const;
    int MapX(int x) const;
    int MapY(int y) const;
};

DialogUnits DialogUnitsOf(const QFont& font);
// The template's font; the old bitmap sans-serif faces stand for the
// desktop's sans-serif face.
QFont DialogFont(const DialogTemplate& dialogTemplate);

// What a control reports to its dialog: a notification code (BN_CLICKED,
// EN_CHANGE) from the control.
using ControlNotify = std::function<void(QWidget* control, WORD code)>;

// Builds one control as a child of dialog, at its place; style bits go to
// the widget's properties for the dialog's keyboard handling.
QWidget* BuildControl(const ControlTemplate& control, QWidget* dialog, const DialogUnits& units,
                      const ControlNotify& notify);

// True for a push button that BuildControl made.
bool IsPushButton(const QWidget* widget);

// The top-level window of a dialog: its close box goes to the handler
// rather than closing the window, as WM_CLOSE does on Windows, and Qt's own
// way out (Escape that no control took) goes to onReject, so that a dialog
// ends only through EndDialog and with its IDCANCEL.
class DialogWindow : public QDialog {
public:
    DialogWindow(QWidget* owner, Qt::WindowFlags flags) : QDialog(owner, flags) {}
    std::function<void()> onClose;
    std::function<void()> onReject;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The window flags of a top-level dialog of this style.
Qt::WindowFlags DialogWindowFlags(DWORD style);

}  // namespace velt::ui
