/*
 * Checks MessageBoxA along three routes: a responder that answers in place of a dialog, a log file
 * named by an environment variable with the answer taken from a second variable, and a real modal
 * QMessageBox. A call on the modal route blocks, so a test arms a polling timer first, and the
 * timer's callback reads the box and presses a button from inside the call. The last test calls
 * from a worker thread, which gets its answer before the box has been shown.
 */
#include "platform/dialogs/message_box.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "platform/gdi/screen_text.h"
#include "tests/support/ui_test.h"
#include "platform/core/root.h"
#include "tests/support/temp_root.h"

namespace {

using velt::ui::MessageBoxCall;

// The responder and both environment variables outlast a test because they belong to the process,
// so the fixture clears them. Left set, they would decide how the next test's boxes are answered.
class MessageBoxTest : public velt::test::UiTest {
protected:
    void TearDown() override {
        velt::ui::SetMessageBoxResponder({});
        unsetenv("VELTPAT_MESSAGEBOX_LOG");
        unsetenv("VELTPAT_MESSAGEBOX_ANSWER");
        UiTest::TearDown();
    }

    // Runs act on the box as soon as it is shown (it runs modally).
    static void WhenShown(std::function<void(QMessageBox*)> act) {
        // Lives on the heap because it must outlast this function: the box appears later, inside
        // the MessageBoxA call that follows. It deletes itself once it has found the box.
        auto* timer = new QTimer;
        // act is copied into the slot, but what act captures by reference is not. That works
        // because the caller's locals stay alive while MessageBoxA blocks.
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Without a visible modal message box the timer keeps running and looks again at the
            // next tick.
            if (!box || !box->isVisible()) return;
            // Stopped before act runs, since act can process events and a further tick would call
            // it a second time.
            timer->stop();
            // A plain delete here would destroy the timer and this running lambda with it;
            // deleteLater waits until control is back in an event loop.
            timer->deleteLater();
            act(box);
        });
        timer->start(10);
    }

    // Button texts from left to right.
    static std::vector<std::string> Texts(QMessageBox* box) {
        auto buttons = box->findChildren<QPushButton*>();
        // findChildren gives the order of the object tree, not of the screen, so the buttons are
        // sorted by the x of their top left corner. Global coordinates compare correctly whichever
        // widget is the parent.
        std::sort(buttons.begin(), buttons.end(),
                  [](QPushButton* a, QPushButton* b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
        std::vector<std::string> out;
        for (auto* b : buttons)
            if (b->isVisible()) out.push_back(velt::ui::FromScreen(b->text()));
        return out;
    }

    // Finds a button by its whole visible label, and gives nullptr when the box has none with that
    // text.
    static QPushButton* Button(QMessageBox* box, const char* text) {
        for (auto* b : box->findChildren<QPushButton*>())
            if (velt::ui::FromScreen(b->text()) == text) return b;
        return nullptr;
    }
};

TEST_F(MessageBoxTest, ResponderAnswersWithoutADialog) {
    std::vector<MessageBoxCall> calls;
    velt::ui::SetMessageBoxResponder([&](const MessageBoxCall& call) {
        calls.push_back(call);
        // No top-level widget may exist while the responder runs, which shows that no box was
        // built before asking it.
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
        return IDNO;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Spiel läuft noch.", "VELTPat", MB_YESNO | MB_ICONQUESTION), IDNO);
    // IDNO comes back although a box with OK alone has no such button: the responder's answer is
    // passed on as it is.
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDNO);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "Spiel läuft noch.");
    EXPECT_EQ(calls[0].caption, "VELTPat");
    EXPECT_EQ(calls[0].type, MB_YESNO | MB_ICONQUESTION);
    // A null text reaches the responder as an empty string, while a null caption becomes the
    // default title "Fehler".
    EXPECT_EQ(calls[1].text, "");
    EXPECT_EQ(calls[1].caption, "Fehler");
}

TEST_F(MessageBoxTest, LogRecordsEachCallAsOneLine) {
    std::string log = velt::RootDir() + "/boxes.log";
    setenv("VELTPAT_MESSAGEBOX_LOG", log.c_str(), 1);
    EXPECT_EQ(MessageBoxA(nullptr, "Die Änderungen\nwerden\twirksam.", "Systemneustart", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Weiter?", nullptr, MB_YESNO | MB_ICONWARNING), IDYES);
    // The fields are caption, text and type, separated by tabs. Line breaks and tabs inside the
    // text are written as a backslash and a letter, so a record stays on one line with three
    // fields. The type is decimal: MB_YESNO is 4 and MB_ICONWARNING 48, which gives 52.
    EXPECT_EQ(velt::test::ReadHostFile(log),
              "Systemneustart\tDie \xC4nderungen\\nwerden\\twirksam.\t0\n"
              "Fehler\tWeiter?\t52\n");
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(MessageBoxTest, LoggedBoxAnswersTheNamedButtonWhenItHasIt) {
    // With the log on, the calls below return without a dialog, so nothing has to press a button.
    setenv("VELTPAT_MESSAGEBOX_LOG", (velt::RootDir() + "/boxes.log").c_str(), 1);
    struct Case {
        // The name counts in either case and with or without the ID prefix, as "no" and "IDCANCEL"
        // show. A null, an unknown name or a button the box lacks falls back to the first button:
        // "NO" on MB_OK gives IDOK.
        const char* answer;
        UINT type;
        int expected;
    } cases[] = {
        {nullptr, MB_YESNO, IDYES},       {nullptr, MB_OKCANCEL, IDOK},        {"NO", MB_YESNO, IDNO},
        {"no", MB_YESNOCANCEL, IDNO},     {"IDCANCEL", MB_YESNOCANCEL, IDCANCEL}, {"CANCEL", MB_OKCANCEL, IDCANCEL},
        {"NO", MB_OK, IDOK},              {"YES", MB_OKCANCEL, IDOK},           {"RETRY", MB_RETRYCANCEL, IDRETRY},
        {"bogus", MB_YESNO, IDYES},
    };
    for (const auto& c : cases) {
        // A row without an answer needs the variable gone, not just empty, whatever the row before
        // it had set.
        if (c.answer)
            setenv("VELTPAT_MESSAGEBOX_ANSWER", c.answer, 1);
        else
            unsetenv("VELTPAT_MESSAGEBOX_ANSWER");
        EXPECT_EQ(MessageBoxA(nullptr, "x", "y", c.type), c.expected) << (c.answer ? c.answer : "(none)") << " " << c.type;
    }
}

TEST_F(MessageBoxTest, DialogShowsGermanButtonsInWindowsOrder) {
    struct Case {
        UINT type;
        // Labels from left to right, as Texts returns them. "Abbrechen" stands for cancel in some
        // rows and for abort in the last one.
        std::vector<std::string> buttons;
        const char* press;
        int expected;
    } cases[] = {
        {MB_OK, {"OK"}, "OK", IDOK},
        {MB_OKCANCEL, {"OK", "Abbrechen"}, "Abbrechen", IDCANCEL},
        {MB_YESNO, {"Ja", "Nein"}, "Nein", IDNO},
        {MB_YESNOCANCEL, {"Ja", "Nein", "Abbrechen"}, "Ja", IDYES},
        {MB_RETRYCANCEL, {"Wiederholen", "Abbrechen"}, "Wiederholen", IDRETRY},
        {MB_ABORTRETRYIGNORE, {"Abbrechen", "Wiederholen", "Ignorieren"}, "Ignorieren", IDIGNORE},
    };
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        // Armed anew for each row, because a timer serves one box and then deletes itself.
        WhenShown([&](QMessageBox* box) {
            seen = Texts(box);
            QPushButton* b = Button(box, c.press);
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(b, Qt::LeftButton);
        });
        EXPECT_EQ(MessageBoxA(nullptr, "Text", "Titel", c.type), c.expected) << c.type;
        // Filled by the callback before the click ended the box, so it is complete once
        // MessageBoxA has returned.
        EXPECT_EQ(seen, c.buttons) << c.type;
    }
}

TEST_F(MessageBoxTest, DialogShowsCaptionTextAndIcon) {
    QString title, text;
    // Icon and format start with values other than those expected below, so a match must come from
    // the box.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::RichText;
    WhenShown([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        format = box->textFormat();
        box->findChildren<QPushButton*>().front()->click();
    });
    // The tags have to appear as typed, hence the check for plain text: as rich text they would
    // vanish and turn "Spiel" bold.
    MessageBoxA(nullptr, "<b>Spiel</b> läuft noch.\nBitte schließen", nullptr, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(title, QString::fromUtf16(u"Fehler"));
    EXPECT_EQ(text, QString::fromUtf16(u"<b>Spiel</b> l\u00e4uft noch.\nBitte schlie\u00dfen"));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icon, QMessageBox::Warning);

    struct Case {
        UINT type;
        QMessageBox::Icon icon;
    } icons[] = {{MB_ICONERROR, QMessageBox::Critical},
                 {MB_ICONSTOP, QMessageBox::Critical},
                 {MB_ICONQUESTION, QMessageBox::Question},
                 {MB_ICONEXCLAMATION, QMessageBox::Warning},
                 {MB_ICONINFORMATION, QMessageBox::Information},
                 {0, QMessageBox::NoIcon}};
    for (const auto& c : icons) {
        WhenShown([&](QMessageBox* box) {
            icon = box->icon();
            box->findChildren<QPushButton*>().front()->click();
        });
        // MB_SYSTEMMODAL lies outside the icon bits and must not change which icon is chosen.
        MessageBoxA(nullptr, "x", "y", c.type | MB_SYSTEMMODAL);
        EXPECT_EQ(icon, c.icon) << c.type;
    }
}

TEST_F(MessageBoxTest, EscapeCancelsOnlyWhereWindowsLetsIt) {
    // A box with a cancel button answers IDCANCEL, one with OK alone IDOK.
    struct Case {
        UINT type;
        int expected;
    } cases[] = {{MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}, {MB_OK, IDOK}};
    for (const auto& c : cases) {
        // The key goes to the box itself, not to a button, so the box has to find the answer for
        // Escape.
        WhenShown([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        EXPECT_EQ(MessageBoxA(nullptr, "x", "y", c.type), c.expected) << c.type;
    }
    // Yes/No cannot be escaped or closed: the box stays until a button is pressed.
    bool stillOpen = false;
    WhenShown([&](QMessageBox* box) {
        QTest::keyClick(box, Qt::Key_Escape);
        box->close();
        // Read before the click below, which closes the box and would make this false in any case.
        stillOpen = box->isVisible();
        QTest::mouseClick(Button(box, "Nein"), Qt::LeftButton);
    });
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_YESNO), IDNO);
    EXPECT_TRUE(stillOpen);
}

TEST_F(MessageBoxTest, DefaultButtonAnswersEnter) {
    std::string def;
    WhenShown([&](QMessageBox* box) {
        // Read before Return is pressed, while the box is still open.
        def = velt::ui::FromScreen(box->defaultButton()->text());
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(def, "Nein");
    // Without a default button flag the first button takes Return, here "Ja" out of three.
    WhenShown([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_YESNOCANCEL), IDYES);
}

TEST_F(MessageBoxTest, WorkerThreadQueuesTheBoxToTheGuiThread) {
    // Detached: a worker stuck in a dialog of its own must fail the test, not hang it in a join.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    // The thread holds its own share of the promise, so set_value stays valid even if the test has
    // failed and returned by then.
    std::thread([answer] {
        answer->set_value(MessageBoxA(nullptr, "Unable to locate ICMP.DLL!", "Ping Failure",
                                      MB_YESNO | MB_DEFBUTTON2 | MB_ICONSTOP));
    }).detach();
    // This wait runs no events on the GUI thread. The answer can arrive only if the worker does
    // not depend on that thread to show the box.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(result.get(), IDNO);  // the default button, without waiting for the user

    std::string shown;
    // Still in time, because the queued box cannot appear until the GUI thread processes events
    // again in qWaitFor below.
    WhenShown([&](QMessageBox* box) {
        shown = velt::ui::FromScreen(box->windowTitle()) + ": " + velt::ui::FromScreen(box->text());
        // The worker already has its IDNO, so this press merely closes the box.
        Button(box, "Ja")->click();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, 60000));
    EXPECT_EQ(shown, "Ping Failure: Unable to locate ICMP.DLL!");
}

}  // namespace
