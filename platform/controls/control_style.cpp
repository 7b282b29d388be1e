/*
 * Keeps a control's style bits in a dynamic property on its widget, where ShowPicture reads them
 * back to decide whether a label stretches, centres or takes the size of its picture.
 */
#include "platform/controls/control_style.h"

#include <QLabel>
#include <QPixmap>
#include <QVariant>

#include "platform/user/window_styles.h"

namespace velt::ui {

namespace {

constexpr const char* kStyleProperty = "veltStyle";

}  // namespace

void SetControlStyle(QWidget* widget, DWORD style) { widget->setProperty(kStyleProperty, static_cast<qulonglong>(style)); }

DWORD ControlStyleOf(const QWidget* widget) {
    // A null widget and a widget without the property both give an invalid variant, so both read
    // as style 0.
    QVariant v = widget ? widget->property(kStyleProperty) : QVariant();
    return v.isValid() ? static_cast<DWORD>(v.toULongLong()) : 0;
}

void ShowPicture(QLabel* label, const QPixmap& picture) {
    DWORD style = ControlStyleOf(label);
    label->setPixmap(picture);
    if (style & SS_REALSIZECONTROL) {
        label->setScaledContents(true);
    } else if (style & SS_CENTERIMAGE) {
        label->setAlignment(Qt::AlignCenter);
    } else if (!picture.isNull()) {
        // The control takes the picture's size, as a bitmap static does.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The frame is drawn on both sides: a 32 pixel wide picture with a frame width of 1 needs
        // a 34 pixel wide label.
        int frame = 2 * label->frameWidth();
        label->resize(picture.width() + frame, picture.height() + frame);
    }
}

}  // namespace velt::ui
