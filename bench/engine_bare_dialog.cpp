// The floor for the engine benchmark's memory: a bare Qt dialog program
// that shows a dialog with a list, a bar and a button, handles its events
// for a moment and ends.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QTreeWidget(&dialog);
    list->setHeaderLabels({"Produkt", "Status"});
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{"Produkt", "Ausstehend"}));
    layout->addWidget(list);
    layout->addWidget(new QLabel("Status", &dialog));
    auto* bar = new QProgressBar(&dialog);
    layout->addWidget(bar);
    layout->addWidget(new QPushButton("Starten", &dialog));
    dialog.show();
    for (int i = 0; i <= 100; ++i) {
        bar->setValue(i);
        app.processEvents();
    }
    return 0;
}
