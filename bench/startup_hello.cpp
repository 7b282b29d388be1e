// The reference for the start-up benchmark: the smallest Qt Widgets program
// that shows a window, then waits for events until it is ended.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label("Hallo");
    label.show();
    return app.exec();
}
