#include "platform/help/help_viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/gdi/screen_text.h"

namespace velt::ui {

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    // Links inside the help move within it; nothing goes to other programs.
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);
    setWindowTitle(ToScreen("Hilfe"));
    resize(640, 520);
}

bool HelpViewer::Open(const std::string& hostPath, long context) {
    const QString path = QFile::decodeName(hostPath.c_str());
    QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) return false;
    QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    // The ".hlp" name says nothing of the content, which is HTML.
    browser_->setSource(url, QTextDocument::HtmlResource);
    anchor_ = context >= 0 ? QStringLiteral("context-%1").arg(context) : QString();
    const QString title = browser_->documentTitle();
    if (!title.isEmpty()) setWindowTitle(title);
    return true;
}

void HelpViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The anchor's place is known only once the text is laid out at the
    // window's size, after this event.
    if (!anchor_.isEmpty()) QTimer::singleShot(0, this, [this] { browser_->scrollToAnchor(anchor_); });
}

}  // namespace velt::ui
