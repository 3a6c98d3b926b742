// A keyboard-wedge barcode scanner types a code's characters in one quick burst and ends it with
// Enter or Tab, into whatever holds the keyboard focus. WedgeScanner tells such a burst from a
// person typing and hands the code to its page's scan path, so a scan never lands in a quantity,
// price or search field, and is never lost to a question that is open over the page.
//
// The rule:
// - Keys are timed by their own time stamp (QKeyEvent::timestamp(), when the key was pressed), not
//   by when a busy page gets to them. A key without a time stamp was made by a program and counts
//   as typing.
// - A burst is a run of printable characters each at most kGapMs after the one before. A scanner
//   sends one every 1 to 20 ms; a fast typist's runs are 50 to 150 ms apart. A key that comes
//   later starts a new run. A key that types nothing (Backspace, arrows, Escape; not Shift and the
//   other modifiers) ends the run.
// - Enter (or the keypad's) or Tab at most kGapMs after a run of kShortestCode characters or more
//   is a scan: the code goes to the scan path and the Enter or Tab is consumed, also when a
//   shortcut (a question's default button) sits on it. Anything else is the focused control's.
// - A stamp earlier than the one before is a gap too, never a cut inside a code: the run it starts
//   cannot be a scan, so the tail of a code is never taken for a code. (A stamp that leaps forward
//   cannot be told from a pause.)
// - Every key reaches the focused control at once: a field shows what is typed as it is typed.
//   When a run turns out to be a scan, the input it began in (a line edit, a spin box, an editable
//   or a plain combo box, a plain or rich text edit) is put back as it was before the run: text,
//   cursor and selection.
// - It listens while its page is shown and nothing covers it but the questions opened from it
//   (dialogs and sheets, nested ones too), and while accepts() says yes.
// - A field that asks for a code of its own (takeScansIn: the serial numbers' search) takes a scan
//   made while the focus is in it, or in the part around it that was named with it, as its input:
//   its text becomes the code (nothing of an earlier text stays) and it gets the Enter; the page's
//   scan path gets nothing.
// No setting changes the gap or the shortest code: a wider gap would make quick typing a scan.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextDocumentFragment>
#include <functional>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QWidget;

class WedgeScanner : public QObject {
    Q_OBJECT
public:
    // The longest time from one key of a scan to the next, and the fewest characters of a code.
    static constexpr int kGapMs = 30;
    static constexpr int kShortestCode = 6;

    // Listens to the whole application's keys while page lives; onCode is the scan path.
    WedgeScanner(QWidget* page, std::function<void(const QString&)> onCode);

    // A further condition for taking scans (the counting screen: only while counting).
    void setAccepts(std::function<bool()> accepts) { accepts_ = std::move(accepts); }
    // Makes field take the scans made while the focus is in it or in area (a picker holding it).
    static void takeScansIn(QLineEdit* field, QWidget* area = nullptr);
    // The characters of the run being gathered.
    const QString& gathered() const { return run_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // An input as it was before a run's first key reached it.
    struct Before {
        QPointer<QLineEdit> line;
        QString text;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
        QPointer<QComboBox> list;
        int index = -1;
        QPointer<QWidget> document;  // a QTextEdit or QPlainTextEdit
        int anchor = 0;
        int position = 0;
        QTextDocumentFragment selected;
    };

    bool listensFor(const QWidget* focus) const;
    bool quick(ulong stamp) const;
    bool endsScan(ulong stamp) const;
    bool onKeyPress(QWidget* focus, QKeyEvent* key);
    // The run is over: the next key starts afresh.
    void reset();
    void remember(QWidget* focus);
    // A scan: nothing of it stays in the input.
    void takeBack();
    // A scan into a field that asks for a code: its text and its Enter.
    void giveTo(QLineEdit* field, const QString& code);

    QPointer<QWidget> page_;
    std::function<void(const QString&)> onCode_;
    std::function<bool()> accepts_;
    QString run_;
    // False for a run that began where the stamps went back: it may be the tail of a code.
    bool runMayScan_ = true;
    bool stamped_ = false;  // whether lastStamp_ holds the stamp of a key
    ulong lastStamp_ = 0;
    Before before_;
};
