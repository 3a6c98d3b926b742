// The page for entering barcodes one after the other, from a scanner that types like a keyboard
// (the code, then Enter) or by hand. It knows nothing about products: each code goes to the
// caller's callback, whose answer (or failure) shows in the result panel, and the field is ready
// for the next code at once. A code that arrives while the previous one is still being handled is
// dropped, not queued. "Done" closes the page; it answers nothing.
#pragma once

#include "kit/container/container.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
namespace kit::ui {
class Actions;
class IconLineEdit;
}  // namespace kit::ui
namespace ui {
class CardFrame;
}

class ScannerScreen : public QWidget {
    Q_OBJECT
public:
    // Called with one code (not empty, no surrounding white space); answers the sentence to show,
    // or fails with the failure to show. It may close the page itself; an answer that comes after
    // the page has closed is dropped. A callback that answers at once returns answered(text).
    using OnCode = std::function<QCoro::Task<QString>(QString code)>;

    ScannerScreen(kit::Container& container, OnCode onCode, QWidget* parent = nullptr);

    // A task that has its answer already.
    static QCoro::Task<QString> answered(QString text);

    bool isHandling() const;
    // The last result shown; empty before the first.
    QString resultText() const;
    bool resultIsError() const { return resultError_; }

    static inline const QColor kSuccess{0x16, 0xA3, 0x4A};

private:
    void onSubmitted();
    QCoro::Task<> handle(QString code);
    void showResult(const QString& text, bool error);
    void close();
    void restyle();

    OnCode onCode_;
    kit::ui::Actions* handling_;  // one code at a time: its running state is "a code is being handled"
    bool resultError_ = false;
    QLabel* icon_;
    QLabel* title_;
    QLabel* hint_;
    kit::ui::IconLineEdit* field_;
    ui::CardFrame* result_;
    QLabel* resultIcon_;
    QLabel* resultText_;
    QPushButton* done_;
};
