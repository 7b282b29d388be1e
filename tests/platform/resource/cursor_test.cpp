#include "platform/resource/cursor.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <set>

#include "platform/core/last_error.h"
#include "tests/support/ui_test.h"

namespace {

class CursorTest : public velt::test::UiTest {};

// Qt's override cursor, or -1 without one.
int OverrideShape() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c ? static_cast<int>(c->shape()) : -1;
}

TEST(CursorNoApplication, HarmlessBeforeTheApplicationExists) {
    if (QCoreApplication::instance()) GTEST_SKIP() << "an application exists in this process";
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_NE(wait, nullptr);
    SetCursor(wait);
    EXPECT_EQ(SetCursor(LoadCursorA(nullptr, IDC_ARROW)), wait);
}

TEST_F(CursorTest, SystemCursorsLoadAndUnknownOnesFail) {
    std::set<HCURSOR> handles;
    for (LPCSTR id : {IDC_ARROW, IDC_WAIT, IDC_APPSTARTING, IDC_IBEAM, IDC_HAND}) {
        HCURSOR h = LoadCursorA(nullptr, id);
        EXPECT_NE(h, nullptr);
        handles.insert(h);
        EXPECT_EQ(LoadCursorA(nullptr, id), h);  // the same shared cursor every time
    }
    EXPECT_EQ(handles.size(), 5u);
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(12345)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadCursorA(nullptr, "MYCURSOR"), nullptr);
}

TEST_F(CursorTest, BusyCursorsOverrideAndTheArrowGivesWindowsTheirOwn) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    HCURSOR starting = LoadCursorA(nullptr, IDC_APPSTARTING);
    SetCursor(starting);
    EXPECT_EQ(OverrideShape(), Qt::BusyCursor);
    EXPECT_EQ(SetCursor(wait), starting);
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_EQ(OverrideShape(), -1);  // nothing of ours left on Qt's stack
    SetCursor(arrow);
    EXPECT_EQ(OverrideShape(), -1);
    SetCursor(wait);
    SetCursor(nullptr);  // hides it, as on Windows
    EXPECT_EQ(OverrideShape(), Qt::BlankCursor);
    SetCursor(arrow);
    EXPECT_EQ(OverrideShape(), -1);
}

}  // namespace
