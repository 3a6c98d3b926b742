#include "host_window.h"

#include <QEvent>
#include <QImage>
#include <QLayout>
#include <QTimer>
#include <cstdio>

#if defined(_WIN32)
#include "desktop_host/win32/main_window.h"
#include "desktop_host/win32/system_theme.h"

#include <windows.h>
#endif

HostWindow::HostWindow(MoxaSystemThemeChangedFn themeChanged) : themeChanged_(themeChanged) {
    setWindowTitle(QStringLiteral("Moxalune - Inventory & POS"));
}

void HostWindow::place() {
#if defined(_WIN32)
    // The native window exists (hidden) from here on: place it at the monitor's DPI, give it the
    // program's icon and the title bar of the user's mode.
    const HWND window = reinterpret_cast<HWND>(winId());
    if (!main_window::placeMainWindow(window)) setGeometry(10, 10, 1366, 800);
    main_window::setProgramIcon(window);
    system_theme::ApplySystemTheme(window);
#else
    setGeometry(10, 10, 1366, 800);
#endif
}

void HostWindow::setRoot(QWidget* root) {
    root_ = root;
    setCentralWidget(root);
    root->installEventFilter(this);
    // Once the event loop runs (the application's first posted work done), draw and show.
    QTimer::singleShot(0, this, &HostWindow::drawFirstFrame);
}

QWidget* HostWindow::takeRoot() {
    if (root_) root_->removeEventFilter(this);
    root_ = nullptr;
    return takeCentralWidget();
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root_ && event->type() == QEvent::Paint) rootPainted_ = true;
    return QMainWindow::eventFilter(watched, event);
}

void HostWindow::drawFirstFrame() {
    if (!root_) return;
    // The first frame is drawn while the window is still hidden, so the user never sees an empty
    // window: lay the root out at the window's size and paint it once off screen.
    if (layout()) layout()->activate();
    const qreal ratio = devicePixelRatioF();
    QImage frame(root_->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    if (!frame.isNull()) root_->render(&frame);
    drewBeforeShow_ = rootPainted_;
    if (!rootPainted_) std::fprintf(stderr, "moxalune: the root view drew nothing before the window was shown\n");
    showMaximized();
    emit shown();
}

#if defined(_WIN32)
bool HostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType == "windows_generic_MSG") {
        const MSG* msg = static_cast<const MSG*>(message);
        if (system_theme::followThemeChange(msg->hwnd, msg->message) && themeChanged_) {
            const auto light = system_theme::appsUseLightTheme();
            themeChanged_(light.value_or(true) ? MOXA_SYSTEM_LIGHT : MOXA_SYSTEM_DARK);
        }
    }
    return QMainWindow::nativeEvent(eventType, message, result);
}
#endif
