/*
 * Works the QProgressBar behind the window directly: range and position live in that widget and
 * the step in a dynamic property on it, so the CWnd object keeps no copy. Without such a widget
 * the setters do nothing and values read as 0.
 */
#include "platform/controls/progress_ctrl.h"

#include <QProgressBar>
#include <algorithm>

namespace {

constexpr const char* kStepProperty = "veltStep";

QProgressBar* Bar(const CWnd* w) { return qobject_cast<QProgressBar*>(w->GetWidget()); }

}  // namespace

void CProgressCtrl::SetRange(short lower, short upper) { SetRange32(lower, upper); }

void CProgressCtrl::SetRange32(int lower, int upper) {
    if (QProgressBar* b = Bar(this)) {
        // An upper bound below lower gives an empty range: 10 to 5 becomes 10 to 10.
        b->setRange(lower, std::max(lower, upper));
        // setRange resets a value outside the new range to below the minimum; the clamp brings it
        // back to the start.
        b->setValue(std::clamp(b->value(), b->minimum(), b->maximum()));
    }
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
    QProgressBar* b = Bar(this);
    lower = b ? b->minimum() : 0;
    upper = b ? b->maximum() : 0;
}

int CProgressCtrl::SetPos(int pos) {
    QProgressBar* b = Bar(this);
    if (!b) return 0;
    // A bar that was never set reports its start.
    int previous = std::max(b->value(), b->minimum());
    b->setValue(std::clamp(pos, b->minimum(), b->maximum()));
    return previous;
}

int CProgressCtrl::GetPos() const {
    QProgressBar* b = Bar(this);
    return b ? std::max(b->value(), b->minimum()) : 0;
}

int CProgressCtrl::OffsetPos(int delta) { return SetPos(GetPos() + delta); }

int CProgressCtrl::SetStep(int step) {
    QProgressBar* b = Bar(this);
    if (!b) return 0;
    QVariant v = b->property(kStepProperty);
    b->setProperty(kStepProperty, step);
    // 10 counts as the step until one is set, in StepIt too.
    return v.isValid() ? v.toInt() : 10;
}

int CProgressCtrl::StepIt() {
    QProgressBar* b = Bar(this);
    if (!b) return 0;
    QVariant v = b->property(kStepProperty);
    int step = v.isValid() ? v.toInt() : 10;
    int previous = GetPos();
    int next = previous + step;
    // The overshoot carries on from the start: in 0 to 100, 95 plus 10 gives 5, while exactly 100
    // stays.
    if (next > b->maximum()) next = b->minimum() + (next - b->maximum());
    b->setValue(std::clamp(next, b->minimum(), b->maximum()));
    return previous;
}
