// A keyboard-wedge barcode scanner types a code's characters in one quick burst and ends it with
// Enter, into whatever holds the keyboard focus. WedgeScanner tells such a burst from typing and
// hands the code to its page's scan path, so a scan never lands in a quantity, price or search
// field, and is never lost to a question that is open over the page.
//
// The rule:
// - Keys are timed by their own time stamp (QKeyEvent::timestamp(), when the key was pressed), not
//   by when a busy page gets to them. A key without a time stamp was made by a program and counts
//   as typing.
// - A printable character at most gapMs after the burst's last one belongs to the burst; a later
//   one starts a new burst. A key that types nothing (Backspace, arrows, Tab; not Shift and the
//   other modifiers) ends it.
// - Enter (or the keypad's) at most gapMs after the burst's last key, with 3 characters or more,
//   is a scan: the code goes to the scan path and the Enter is consumed. Otherwise the Enter is
//   the focused control's.
// - While a text field has the focus, the keys of a burst are held back from it, the first one
//   too when it is a digit, until the burst proves to be typing (a gap, a key that types nothing,
//   an Enter that makes no scan): then they reach the field in order. A scan's keys never reach
//   it; when some did (a letter first, or a till so busy that the gap passed before the next key
//   was handled), the field gets back the text it had before the burst. Typed letters are never
//   held; a typed digit waits at most gapMs.
// - It listens while its page is shown and nothing covers it but the questions opened from it
//   (dialogs and sheets, nested ones too), and while accepts() says yes.
// - A field that asks for a code of its own (takeScansIn: the serial numbers' search) takes a scan
//   made while the focus is in it, or in the part around it that was named with it, as its input:
//   its text becomes the code (nothing of an earlier text stays) and it gets the Enter; the page's
//   scan path gets nothing.
#pragma once

#include "kit/async/clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QWidget;

class WedgeScanner : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultGapMs = 80;
    static constexpr int kShortestCode = 3;

    // Listens to the whole application's keys while page lives; onCode is the scan path.
    WedgeScanner(QWidget* page, std::function<void(const QString&)> onCode, int gapMs = kDefaultGapMs);
    ~WedgeScanner() override;

    // A further condition for taking scans (the counting screen: only while counting).
    void setAccepts(std::function<bool()> accepts) { accepts_ = std::move(accepts); }
    // Makes field take the scans made while the focus is in it or in area (a picker holding it).
    static void takeScansIn(QLineEdit* field, QWidget* area = nullptr);
    int gapMs() const { return gapMs_; }
    // The characters of the burst being gathered.
    const QString& gathered() const { return burst_; }
    // Keys held back from a field while their burst may still be a scan.
    int held() const { return int(held_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldKey {
        QPointer<QWidget> target;
        int key;
        int modifiers;
        QString text;
        quint32 scanCode;
        quint32 virtualKey;
        quint32 nativeModifiers;
        ulong stamp;
    };

    bool listensFor(const QWidget* focus) const;
    bool closeToBurst(ulong stamp) const;
    bool onKeyPress(QWidget* focus, QKeyEvent* key);
    void startBurst(QWidget* focus);
    void hold(QWidget* focus, const QKeyEvent* key);
    // The held keys reach their fields, in order.
    void release();
    // Typing after all: what was held goes on, and the next key starts afresh.
    void endBurst();
    // A scan: nothing of it stays in the field.
    void takeBack();
    // A scan into a field that asks for a code: its text and its Enter.
    void giveTo(QLineEdit* field, const QString& code);

    QPointer<QWidget> page_;
    std::function<void(const QString&)> onCode_;
    std::function<bool()> accepts_;
    int gapMs_;
    QString burst_;
    ulong lastStamp_ = 0;
    // The field the burst began in, with its text and cursor from before, and whether any of the
    // burst's keys reached it.
    QPointer<QLineEdit> field_;
    QString fieldText_;
    int fieldCursor_ = 0;
    bool reached_ = false;
    std::vector<HeldKey> held_;
    kit::Timer releaseTimer_;
    bool replaying_ = false;
};
