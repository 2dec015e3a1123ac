// The floor for start-up: the smallest Qt Widgets window of Vantrel's size, with one label.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Vantrel"));
    window.setFixedSize(574, 355);
    window.show();
    return QApplication::exec();
}
