// Placeholder of the till's scanner page until the till's screens land: a field that takes codes
// from the keyboard or a keyboard-wedge scanner (each ended by Enter) and hands each to the
// caller's callback, showing the callback's message or failure. "Done" leaves the page.
#pragma once

#include "kit/container/container.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;

class ScannerScreen : public QWidget {
    Q_OBJECT
public:
    // Answers the text to show for one code, or throws (its text shows as an error).
    using OnCode = std::function<QCoro::Task<QString>(QString code)>;

    ScannerScreen(kit::Container& container, OnCode onCode, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QLabel* resultLine() const { return result_; }

private:
    void submit();
    QCoro::Task<> handle(QString code);
    void showResult(const QString& text, bool error);

    OnCode onCode_;
    QLineEdit* field_;
    QLabel* result_;
    bool busy_ = false;
};
