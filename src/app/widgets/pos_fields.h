// The text fields of the till's questions: a field with texts inside it before and after the
// number (a currency symbol, a unit, "%"), the filter that keeps only digits (and the point), and
// a field with its label above it.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QValidator>
#include <optional>

class QLabel;

// A one-line field that shows a prefix before its text and a suffix at its end, inside its frame.
class AffixField : public QLineEdit {
    Q_OBJECT
public:
    explicit AffixField(QWidget* parent = nullptr);

    void setPrefix(const QString& prefix);
    void setSuffix(const QString& suffix);
    QString prefix() const;
    QString suffix() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeAffixes();

    QLabel* prefix_;
    QLabel* suffix_;
};

// Keeps the digits 0 to 9, and the point when decimals are allowed; every other typed or pasted
// character is dropped (the rest of a paste stays).
class NumberFilter : public QValidator {
    Q_OBJECT
public:
    explicit NumberFilter(bool decimals, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

private:
    bool decimals_;
};

namespace pos_fields {

// Asks the system for a numeric keyboard (with a point when decimals are allowed, never a sign).
void setNumericKeyboard(QLineEdit* field, bool decimals);
// The text read as a non-negative decimal number; none for the empty text, a lone point, two
// points or a number too large to hold.
std::optional<double> parseNumber(const QString& text);
// The field under its label; the label also names the field for assistive technology.
QWidget* labelled(const QString& label, QWidget* field);

}  // namespace pos_fields
