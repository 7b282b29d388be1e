// Fixture of the tests of windows: a QApplication (off screen), the check
// that a test leaves no top-level window behind, and a click on a button.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "platform/ui/application.h"
#include "platform/ui/message_pump.h"
#include "platform/ui/wnd.h"

namespace velt::test {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(velt::ui::EnsureApplication(), nullptr); }

    void TearDown() override {
        // Windows closed with delete-on-close go at the next turn of the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QString left;
        for (QWidget* w : QApplication::topLevelWidgets()) left += QString::fromLatin1(w->metaObject()->className()) + " ";
        EXPECT_TRUE(left.isEmpty()) << "top-level windows left over: " << left.toStdString();
    }

    // A mouse click on the control, and the messages it posts handled.
    static void Click(CWnd& dlg, int id) {
        CWnd* button = dlg.GetDlgItem(id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button->GetWidget(), Qt::LeftButton);
        velt::ui::ProcessPendingEvents();
    }
};

}  // namespace velt::test
