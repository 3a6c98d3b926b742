// Keys as a keyboard-wedge barcode scanner or a person types them: each key carries its own time
// stamp, as the window system gives it, and goes through the window to whatever holds the focus
// (shortcuts first, as on a real keyboard). The stamps are what tells a scan from typing; they
// are independent of the fake clock, so a test can make the till busy (move the clock between
// keys) while the keys themselves came fast.
#pragma once

#include <QChar>
#include <QString>
#include <functional>

class QWidget;

namespace kit_test {

class ScannerKeys {
public:
    // How far apart a scanner's keys come, and a person's.
    static constexpr int kScannerGapMs = 25;
    static constexpr int kTypingGapMs = 200;

    // window: any widget of the window that takes the keys.
    explicit ScannerKeys(QWidget* window) : window_(window) {}

    // One key press and release, stamped afterMs after the key before (a negative afterMs: the
    // stamps step back, as a keyboard's clock may).
    void key(int key, const QString& text, int afterMs);
    // One character's key, stamped afterMs after the key before.
    void character(QChar c, int afterMs);
    // The code and Enter, gapMs apart; between runs after each key (to make the till busy).
    void scan(const QString& code, int gapMs = kScannerGapMs, const std::function<void()>& between = {});
    // The text without Enter, gapMs apart.
    void type(const QString& text, int gapMs = kTypingGapMs);
    void enter(int afterMs) { key(0x01000004 /* Qt::Key_Return */, QStringLiteral("\r"), afterMs); }
    void tab(int afterMs) { key(0x01000001 /* Qt::Key_Tab */, QStringLiteral("\t"), afterMs); }

    unsigned long stamp() const { return stamp_; }

private:
    QWidget* window_;
    unsigned long stamp_ = 5'000'000;  // a keyboard's clock starts anywhere
};

}  // namespace kit_test
