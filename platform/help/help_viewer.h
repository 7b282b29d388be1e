// The help viewer window: the HTML of a help file in a text browser.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

class QTextBrowser;

namespace velt::ui {

class HelpViewer : public QWidget {
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Shows the file (host path) at its start, or at the anchor
    // "context-<context>" when context is not negative and the text has it.
    // False when the file cannot be read.
    bool Open(const std::string& hostPath, long context = -1);

    QTextBrowser* Browser() const { return browser_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTextBrowser* browser_;
    QString anchor_;
};

}  // namespace velt::ui
