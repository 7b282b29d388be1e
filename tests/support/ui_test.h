// Fixture of the tests of windows: a QApplication (off screen) and the
// check that a test leaves no top-level window behind.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "platform/user/application.h"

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
};

}  // namespace velt::test
