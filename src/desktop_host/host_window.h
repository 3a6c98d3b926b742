// The main window: it holds the application's root view, stays hidden until the root has drawn its
// first frame and then shows itself maximized. A close is the application's to allow: it may keep
// the window (and the event loop) a few seconds longer while its saves finish. On Windows it also keeps its title bar in the
// system's light or dark mode and tells the application when that mode changes.
#pragma once

#include "app/app_entry.h"

#include <QMainWindow>

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    // themeChanged: the application's entry for a change of the system's mode (Windows only).
    explicit HostWindow(MoxaSystemThemeChangedFn themeChanged = nullptr);

    // The window's restored place: (10, 10), 1366 x 800 logical pixels, scaled to the monitor.
    void place();

    // Takes the root view; the window shows itself maximized once the root has drawn a frame.
    void setRoot(QWidget* root);
    // Gives the root view back (for deleting it while its library is still loaded).
    QWidget* takeRoot();

    // Asked before the window closes: the application may finish its saves first and close the
    // window itself afterwards.
    void setCloseRequested(MoxaCloseRequestedFn closeRequested) { closeRequested_ = closeRequested; }

    // Whether the root painted before the window was first shown.
    bool drewBeforeShow() const { return drewBeforeShow_; }

signals:
    // The window has been shown maximized.
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
#if defined(_WIN32)
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void drawFirstFrame();

    MoxaSystemThemeChangedFn themeChanged_;
    MoxaCloseRequestedFn closeRequested_ = nullptr;
    QWidget* root_ = nullptr;
    bool rootPainted_ = false;
    bool drewBeforeShow_ = false;
};
