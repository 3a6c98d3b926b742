// The yardstick of the start-up benchmark: a bare Qt window with one label, shown as the window
// program shows its own (placed, then maximized once the event loop runs). It says on stderr when
// it is shown and ends on the next turn.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setCentralWidget(new QLabel(QStringLiteral("Hello")));
    window.setGeometry(10, 10, 1366, 800);
    QTimer::singleShot(0, &window, [&window] {
        window.showMaximized();
        std::fprintf(stderr, "bare-window: shown\n");
        QTimer::singleShot(0, &window, &QWidget::close);
    });
    return app.exec();
}
