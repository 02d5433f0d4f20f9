#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orsan"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Orsan"));
    window.resize(1100, 700);
    window.show();
    return app.exec();
}
