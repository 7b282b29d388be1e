/*
 * Answers a message box call by the first means that applies: an installed responder, the log file
 * with an answer from the environment, a box queued to the GUI thread for a call from another
 * thread, or a modal box shown at once. Apart from the responder, these take their button ids from
 * MessageBoxButtons, so the order of that list also decides default and fallback answers. The
 * responder is the only state kept here, and a mutex guards it.
 */
#include "platform/dialogs/message_box.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/core/text.h"
#include "platform/user/application.h"
#include "platform/gdi/screen_text.h"

namespace velt::ui {

namespace {

std::mutex g_mutex;
MessageBoxResponder g_responder;

// Keeps a record on one line with exactly two separating tabs; other bytes pass unchanged, in the
// caller's encoding.
std::string LogField(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

void AppendLog(const char* path, const MessageBoxCall& call) {
    std::string line = LogField(call.caption) + "\t" + LogField(call.text) + "\t" + std::to_string(call.type) + "\n";
    // If the file cannot be opened the record is dropped, but the caller still gets its answer.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write, so that lines of several processes do not interleave.
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

int AnswerByName(UINT type) {
    auto buttons = MessageBoxButtons(type);
    const char* wanted = std::getenv("VELTPAT_MESSAGEBOX_ANSWER");
    if (wanted) {
        std::string name = ToUpperAscii(wanted);
        // The prefix is optional: "idno" becomes "IDNO", then "NO". A name that the box has no
        // button for falls through to the first button.
        if (name.rfind("ID", 0) == 0) name = name.substr(2);
        static const std::pair<const char*, int> kNames[] = {
            {"OK", IDOK},         {"CANCEL", IDCANCEL}, {"ABORT", IDABORT},       {"RETRY", IDRETRY},
            {"IGNORE", IDIGNORE}, {"YES", IDYES},       {"NO", IDNO},             {"TRYAGAIN", IDTRYAGAIN},
            {"CONTINUE", IDCONTINUE}};
        for (const auto& [n, id] : kNames) {
            if (name != n) continue;
            for (const auto& b : buttons)
                if (b.id == id) return id;
        }
    }
    return buttons.front().id;
}

// The icon is a number in its field, not a set of flags: warning is 0x30, which contains the bits
// of error (0x10) and question (0x20).
QMessageBox::Icon IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int EscapeAnswer(UINT type) {
    for (const auto& b : MessageBoxButtons(type))
        if (b.id == IDCANCEL) return IDCANCEL;
    // 0 means that Escape has no answer, as for MB_YESNO; no button has that id.
    return (type & MB_TYPEMASK) == MB_OK ? IDOK : 0;
}

int ShowDialog(HWND owner, const MessageBoxCall& call) {
    if (!EnsureApplication()) return 0;
    QWidget* parent = owner ? QWidget::find(reinterpret_cast<WId>(owner)) : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(ToScreen(call.caption));
    box.setTextFormat(Qt::PlainText);  // a title like "<Spiel>" is text, not markup
    box.setText(ToScreen(call.text));
    box.setIcon(IconOf(call.type));
    if (call.type & (MB_SYSTEMMODAL | MB_TOPMOST)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowModality(Qt::ApplicationModal);

    auto buttons = MessageBoxButtons(call.type);
    std::vector<QPushButton*> pushButtons;
    // Action role for all: Qt keeps them in the order added, the order
    // Windows shows them in, and guesses no escape button of its own.
    for (const auto& b : buttons) pushButtons.push_back(box.addButton(ToScreen(b.text), QMessageBox::ActionRole));
    // The field holds an index: MB_DEFBUTTON2 is 0x100, giving 1. An index past the last button,
    // such as 2 in a Yes/No box, falls back to the first.
    size_t def = (call.type & MB_DEFMASK) >> 8;
    box.setDefaultButton(pushButtons[def < pushButtons.size() ? def : 0]);
    int escape = EscapeAnswer(call.type);
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].id == escape) box.setEscapeButton(pushButtons[i]);

    if (call.type & MB_SETFOREGROUND) box.activateWindow();
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == pushButtons[i]) return buttons[i].id;
    return escape ? escape : buttons.front().id;
}

int DefaultAnswer(UINT type) {
    auto buttons = MessageBoxButtons(type);
    // Must pick the same button as ShowDialog: MB_YESNO with MB_DEFBUTTON2 gives index 1, IDNO.
    size_t def = (type & MB_DEFMASK) >> 8;
    return buttons[def < buttons.size() ? def : 0].id;
}

// Widgets live on the GUI thread only. A worker must not wait there for the
// user either: the GUI thread may be waiting for that worker (a join), so the
// box is queued to it and the worker goes on with the default button.
bool OffGuiThread(HWND owner, const MessageBoxCall& call) {
    QCoreApplication* app = QCoreApplication::instance();
    // Before an application object exists, the main thread is recognized by its thread id being
    // equal to the process id, as on Linux.
    if (app ? QThread::currentThread() == app->thread() : gettid() == getpid()) return false;
    if (app)
        QMetaObject::invokeMethod(app, [owner, call] { ShowDialog(owner, call); }, Qt::QueuedConnection);
    else  // no GUI thread to show it on: not lost without a trace
        std::fprintf(stderr, "%s: %s\n", call.caption.c_str(), call.text.c_str());
    return true;
}

}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) {
    std::lock_guard lock(g_mutex);
    g_responder = std::move(responder);
}

// Never empty, since an unknown type gives OK alone; callers rely on this when they use front() or
// index 0.
std::vector<MessageBoxButton> MessageBoxButtons(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Abbrechen"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "Abbrechen"}, {IDRETRY, "Wiederholen"}, {IDIGNORE, "Ignorieren"}};
    case MB_YESNOCANCEL: return {{IDYES, "Ja"}, {IDNO, "Nein"}, {IDCANCEL, "Abbrechen"}};
    case MB_YESNO: return {{IDYES, "Ja"}, {IDNO, "Nein"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Wiederholen"}, {IDCANCEL, "Abbrechen"}};
    case MB_CANCELTRYCONTINUE:
        return {{IDCANCEL, "Abbrechen"}, {IDTRYAGAIN, "Wiederholen"}, {IDCONTINUE, "Weiter"}};
    default: return {{IDOK, "OK"}};
    }
}

}  // namespace velt::ui

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    using namespace velt::ui;
    // The strings are copied, so a queued box can outlive the caller's buffers.
    MessageBoxCall call{text ? text : "", caption ? caption : "Fehler", type};
    MessageBoxResponder responder;
    {
        // Copied out and called without the lock, so that a responder may itself call MessageBoxA
        // or SetMessageBoxResponder without deadlock.
        std::lock_guard lock(g_mutex);
        responder = g_responder;
    }
    if (responder) return responder(call);
    if (const char* log = std::getenv("VELTPAT_MESSAGEBOX_LOG"); log && *log) {
        AppendLog(log, call);
        return AnswerByName(type);
    }
    if (OffGuiThread(owner, call)) return DefaultAnswer(type);
    return ShowDialog(owner, call);
}
