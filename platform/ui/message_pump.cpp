#include "platform/ui/message_pump.h"

#include <QCoreApplication>

namespace velt::ui {

void ProcessPendingEvents() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace velt::ui
