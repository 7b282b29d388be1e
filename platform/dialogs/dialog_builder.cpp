/*
 * Turns a template's controls into live Qt widgets and supplies the font, pixel scale and window
 * that their dialog needs. BuildControl lets MakeWidget pick the widget class, then scales the
 * template rectangle with the given units. Those units should be measured from the font the dialog
 * shows, or text and boxes will not match in size. Each widget is a child of the dialog, which
 * deletes it, and user actions travel back through a ControlNotify copied into the callbacks.
 */
#include "platform/dialogs/dialog_builder.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "platform/controls/animation_widget.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/resource/icon_handle.h"
#include "platform/controls/list_view_widget.h"
#include "platform/resource/resource_icons.h"
#include "platform/gdi/screen_text.h"
#include "platform/user/win_user.h"
#include "platform/user/wnd_state.h"

namespace velt::ui {

namespace {

constexpr const char* kPushButtonProperty = "veltPushButton";
constexpr int kIconSize = 32;  // SS_ICON shows the icon at its own size

// MulDiv: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c) {
    long long p = static_cast<long long>(a) * b;
    // Half the divisor is added away from zero before the division truncates: 7 units at baseX 6
    // give 42, then (42 + 2) / 4 = 11, and -7 gives -11. This needs a positive c; the callers here
    // pass 4 and 8.
    long long r = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return static_cast<int>(r);
}

Qt::Alignment StaticAlignment(DWORD style) {
    switch (style & SS_TYPEMASK) {
    case SS_CENTER: return Qt::AlignHCenter | Qt::AlignTop;
    case SS_RIGHT: return Qt::AlignRight | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

QWidget* MakeWidget(const ControlTemplate& c, QWidget* dialog, const ControlNotify& notify) {
    switch (c.kind) {
    case ControlKind::StaticText: {
        auto* label = new QLabel(dialog);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);  // static text breaks its lines at words
        label->setAlignment(StaticAlignment(c.style));
        label->setProperty("veltNoPrefix", (c.style & SS_NOPREFIX) != 0);
        if (c.style & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return label;
    }
    case ControlKind::StaticIcon: {
        auto* label = new QLabel(dialog);
        HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(c.resource));
        label->setPixmap(IconPixmap(icon, kIconSize));
        return label;
    }
    case ControlKind::StaticImage: {
        auto* label = new QLabel(dialog);
        SetControlStyle(label, c.style);
        if (c.style & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return label;
    }
    case ControlKind::GroupBox: {
        auto* box = new QGroupBox(dialog);
        // The framed controls are siblings of the box, not its children, so a box stacked above
        // them would otherwise swallow their clicks.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        return box;
    }
    case ControlKind::EtchedLine: {
        auto* line = new QFrame(dialog);
        line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        return line;
    }
    case ControlKind::PushButton: {
        auto* button = new QPushButton(dialog);
        button->setAutoDefault(false);  // Enter is the dialog's to route
        // The button type is a number in the low bits, not a flag, so it is masked and compared
        // whole; type 3 also has the lowest bit set and must not count as default.
        button->setDefault((c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        button->setProperty(kPushButtonProperty, true);
        QObject::connect(button, &QPushButton::clicked, [button, notify] { notify(button, BN_CLICKED); });
        return button;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(dialog);
        QObject::connect(box, &QCheckBox::clicked, [box, notify] { notify(box, BN_CLICKED); });
        return box;
    }
    case ControlKind::Edit: {
        // One kind yields two different widget classes, so code that handles an Edit must know
        // which one it has before casting.
        if (c.style & ES_MULTILINE) {
            auto* edit = new QPlainTextEdit(dialog);
            edit->setReadOnly(c.style & ES_READONLY);
            // A horizontal scroll bar means long lines run on rather than wrap.
            if (c.style & (WS_HSCROLL | ES_AUTOHSCROLL)) edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            edit->setVerticalScrollBarPolicy((c.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            edit->setHorizontalScrollBarPolicy((c.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
            QObject::connect(edit, &QPlainTextEdit::textChanged, [edit, notify] { notify(edit, EN_CHANGE); });
            return edit;
        }
        auto* edit = new QLineEdit(dialog);
        edit->setReadOnly(c.style & ES_READONLY);
        // textChanged also fires when code sets the text, so a handler that writes a different
        // text to the field is entered again.
        QObject::connect(edit, &QLineEdit::textChanged, [edit, notify] { notify(edit, EN_CHANGE); });
        return edit;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(dialog);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    }
    case ControlKind::ListView:
        return new ListViewWidget(dialog, c.style);
    case ControlKind::Animation: {
        auto* animation = new AnimationWidget(dialog, c.style);
        // Set before BuildControl opens the clip, so that a code sent during opening already
        // reaches the dialog.
        animation->notify = [animation, notify](WORD code) { notify(animation, code); };
        return animation;
    }
    default: {
        auto* frame = new QFrame(dialog);
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        return frame;
    }
    }
}

Qt::FocusPolicy FocusPolicyOf(const ControlTemplate& c) {
    switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::Edit:
    case ControlKind::ListView:
    case ControlKind::Animation:
        // Without WS_TABSTOP the control is skipped by Tab but still takes the focus on a click.
        return (c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
    default:
        return Qt::NoFocus;
    }
}

}  // namespace

int DialogUnits::MapX(int x) const { return MulDiv(x, baseX, 4); }
int DialogUnits::MapY(int y) const { return MulDiv(y, baseY, 8); }

QRect DialogUnits::Map(int x, int y, int cx, int cy) const {
    // Both edges are mapped and the size is their difference, so neighbours share an edge despite
    // rounding. At baseX 6, x 1 and cx 1 run from pixel 2 to 3, a width of 1; scaling cx alone
    // would give 2 and overlap a control at x 2.
    int left = MapX(x), top = MapY(y);
    return QRect(left, top, MapX(x + cx) - left, MapY(y + cy) - top);
}

DialogUnits DialogUnitsOf(const QFont& font) {
    QFontMetrics fm(font);
    int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogUnits units;
    // Dividing by 26 gives twice the average letter width, and adding 1 before halving rounds it:
    // 338 pixels give 13, then 14 / 2 = 7. The lower bound of 1 keeps a font without usable
    // metrics from shrinking every rectangle to nothing.
    units.baseX = std::max(1, (width / 26 + 1) / 2);
    units.baseY = std::max(1, fm.height());
    return units;
}

QFont DialogFont(const DialogTemplate& t) {
    QFont font = QApplication::font();
    QString family = ToScreen(t.fontName);
    if (family.compare(u"MS Sans Serif", Qt::CaseInsensitive) != 0 &&
        family.compare(u"MS Shell Dlg", Qt::CaseInsensitive) != 0 && !family.isEmpty()) {
        font.setFamily(family);
    }
    font.setStyleHint(QFont::SansSerif);
    if (t.pointSize > 0) font.setPointSize(t.pointSize);
    return font;
}

QWidget* BuildControl(const ControlTemplate& c, QWidget* dialog, const DialogUnits& units,
                      const ControlNotify& notify) {
    QWidget* w = MakeWidget(c, dialog, notify);
    SetControlId(w, c.id);
    SetControlStyle(w, c.style);
    w->setFocusPolicy(FocusPolicyOf(c));
    QRect r = units.Map(c.x, c.y, c.cx, c.cy);
    if (c.kind == ControlKind::StaticIcon) r.setSize(QSize(kIconSize, kIconSize));
    w->setGeometry(r);
    if (c.kind == ControlKind::StaticImage && c.resource) {
        QImage image = BitmapResourceImage(c.resource);
        // The cast relies on MakeWidget returning a QLabel for this kind.
        ShowPicture(static_cast<QLabel*>(w), image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    }
    if (c.kind == ControlKind::Animation && c.resource) static_cast<AnimationWidget*>(w)->Open(c.resource);
    if (c.kind != ControlKind::StaticIcon && c.kind != ControlKind::EtchedLine) SetWidgetText(w, c.text);
    if (c.style & WS_DISABLED) w->setEnabled(false);
    // Hidden explicitly, so that showing the dialog leaves it hidden.
    if (!(c.style & WS_VISIBLE)) w->hide();
    return w;
}

// Null, and widgets without the marker property such as check boxes, give false.
bool IsPushButton(const QWidget* widget) { return widget && widget->property(kPushButtonProperty).toBool(); }

// With a handler set, the base class is not called, so the dialog stays open until the handler
// ends it.
void DialogWindow::reject() {
    if (onReject)
        onReject();
    else
        QDialog::reject();
}

// The event is refused even when no handler is set, so close() called from code does not close the
// window either.
void DialogWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (onClose) onClose();
}

Qt::WindowFlags DialogWindowFlags(DWORD style) {
    bool framed = (style & (WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME)) != 0;
    if (!framed) return Qt::Dialog | Qt::FramelessWindowHint;
    Qt::WindowFlags f = Qt::Dialog | Qt::CustomizeWindowHint;
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // caption bit on its own gives a frame but no title bar.
    if ((style & WS_CAPTION) == WS_CAPTION) f |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU) {
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX) f |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX) f |= Qt::WindowMaximizeButtonHint;
    }
    return f;
}

}  // namespace velt::ui
