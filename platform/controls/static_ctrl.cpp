/*
 * Shows bitmaps and icons on the QLabel behind the window. The label only gets pixels, so each
 * setter also stores the handle as an integer in a dynamic property, where the getter finds it
 * again.
 */
#include "platform/controls/static_ctrl.h"

#include <QLabel>

#include "platform/controls/control_style.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/resource/icon_handle.h"

namespace {

constexpr const char* kBitmapProperty = "veltBitmap";
constexpr const char* kIconProperty = "veltIcon";

QLabel* Label(const CWnd* w) { return qobject_cast<QLabel*>(w->GetWidget()); }

}  // namespace

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
    QLabel* l = Label(this);
    if (!l) return nullptr;
    // Read before the property is overwritten below, or the new handle would be returned as the
    // previous one.
    HBITMAP previous = GetBitmap();
    QImage* image = velt::ui::BitmapImage(bitmap);
    // Without an image the label gets an empty pixmap, yet the handle is still recorded.
    velt::ui::ShowPicture(l, image ? QPixmap::fromImage(*image) : QPixmap());
    l->setProperty(kBitmapProperty, QVariant::fromValue<qulonglong>(reinterpret_cast<std::uintptr_t>(bitmap)));
    return previous;
}

HBITMAP CStatic::GetBitmap() const {
    QLabel* l = Label(this);
    // A property that was never set converts to 0, hence a null handle.
    return l ? reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(l->property(kBitmapProperty).toULongLong()))
             : nullptr;
}

HICON CStatic::SetIcon(HICON icon) {
    QLabel* l = Label(this);
    if (!l) return nullptr;
    HICON previous = GetIcon();
    l->setPixmap(velt::ui::IconPixmap(icon, 32));
    l->setProperty(kIconProperty, QVariant::fromValue<qulonglong>(reinterpret_cast<std::uintptr_t>(icon)));
    return previous;
}

HICON CStatic::GetIcon() const {
    QLabel* l = Label(this);
    return l ? reinterpret_cast<HICON>(static_cast<std::uintptr_t>(l->property(kIconProperty).toULongLong()))
             : nullptr;
}
