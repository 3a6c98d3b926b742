#include "host_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QLayout>
#include <QTimer>
#include <cstdio>

#if defined(_WIN32)
#include "desktop_host/win32/main_window.h"
#include "desktop_host/win32/system_theme.h"

#include <windows.h>
#endif

namespace {

// A paint device whose painting is dropped: widgets lay out, polish and paint into it, and nothing is
// rasterised or kept.
class UnseenFrame final : public QPaintDevice {
public:
    UnseenFrame(QSize size, qreal ratio) : size_(size), ratio_(ratio) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return qRound(size_.width() * 25.4 / 96);
        case PdmHeightMM: return qRound(size_.height() * 25.4 / 96);
        case PdmNumColors: return 0;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return qRound(ratio_);
        case PdmDevicePixelRatioScaled: return qRound(ratio_ * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine final : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawRects(const QRect*, int) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawEllipse(const QRect&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawPoints(const QPoint*, int) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem&) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        Type type() const override { return User; }
    };

    QSize size_;
    qreal ratio_;
    mutable Engine engine_;
};

}  // namespace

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

void HostWindow::closeEvent(QCloseEvent* event) {
    // Closing ends the event loop: the application sends what waits first, while it still runs.
    if (root_ && closeRequested_ && closeRequested_(this) == MOXA_CLOSE_LATER) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // The window's close ends the program, also for a window never shown (a signal during the
    // start), whose close Qt does not count as the last window's.
    if (event->isAccepted()) QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void HostWindow::drawFirstFrame() {
    if (!root_) return;
    // The first frame is drawn while the window is still hidden, so the user never sees an empty
    // window: lay the root out at the window's size and paint it once off screen. The painting goes
    // nowhere: filling a throwaway picture of the whole window took longer than everything else
    // about showing it (and recording one compresses every image into it).
    if (layout()) layout()->activate();
    UnseenFrame frame(root_->size(), devicePixelRatioF());
    root_->render(&frame);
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
