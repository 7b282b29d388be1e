// Runs an action once a dialog's window is active: inside its modal loop,
// which the caller then enters. The event, not a poll, says when.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>

#include "platform/user/wnd.h"

namespace velt::test {

class OnActivation : public QObject {
public:
    OnActivation(CWnd& window, std::function<void()> act) : window_(window), act_(std::move(act)) {
        qApp->installEventFilter(this);
    }
    ~OnActivation() override { qApp->removeEventFilter(this); }
    OnActivation(const OnActivation&) = delete;
    OnActivation& operator=(const OnActivation&) = delete;

    bool eventFilter(QObject* object, QEvent* e) override {
        if (e->type() == QEvent::WindowActivate && act_ && window_.GetWidget() && object == window_.GetWidget()) {
            // After the activation's own handling, from the loop.
            QTimer::singleShot(0, this, act_);
            act_ = nullptr;
        }
        return false;
    }

private:
    CWnd& window_;
    std::function<void()> act_;
};

}  // namespace velt::test
