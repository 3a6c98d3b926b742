// Pieces the back-office pages share: the floating button over a list, the bottom bar's buttons,
// a field with its label and error line, the toast of an action's answer, and facts joined on one
// line.
#pragma once

#include "app/core/api_client.h"
#include "app/widgets/ui.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <initializer_list>

namespace account_parts {

inline const QColor kOwedColor{0xDC, 0x26, 0x26};
inline const QColor kCreditColor{0x16, 0xA3, 0x4A};

// An extended button that floats at the bottom right of page, above whatever page shows there.
QPushButton* floatingButton(QWidget* page, const QString& text, ui::Glyph icon);

// A button of a page's bottom bar in a style-sheet role ("filled", "outlined"), named by its
// text and as wide as the bar lets it be.
QPushButton* barButton(const QString& text, const char* role, QWidget* parent);

// A filled button (no text yet) in a bar added at the end of page's column layout.
QPushButton* saveBar(QWidget* page, const QString& objectName);

// The facts that are present and not empty, joined with " · ".
QString joinFacts(std::initializer_list<std::optional<QString>> facts);

// The answer's "message" when it is a text that is not blank, else fallback, as a toast.
void toastAnswer(const QWidget* context, const boost::json::object& answer, const QString& fallback);

// A field under its label with an error line below it (hidden while it holds no text). The
// label names the field for assistive technology; the error line is named key + "Error".
struct LabelledField {
    QWidget* box = nullptr;
    QLabel* error = nullptr;
};
LabelledField labelled(const QString& label, QWidget* field, const QString& key, QWidget* parent = nullptr);

// Shows the first sentence of the key's errors on the line, or hides it.
void showFieldError(QLabel* line, QWidget* field, const ApiException::FieldErrors& errors, const QString& key);

// A form's error line, its field (or none) and the key of the service's errors it shows.
struct ErrorLine {
    QString key;
    QWidget* field = nullptr;
    QLabel* line = nullptr;
};
// showFieldError for each of the lines.
void showFieldErrors(const QList<ErrorLine>& lines, const ApiException::FieldErrors& errors);

// A text field whose typed and pasted text keeps only digits and ".".
void keepDecimalDigits(QLineEdit* field);
// The trimmed text read as a number; none when it does not read as one.
std::optional<double> readNumber(const QString& text);

}  // namespace account_parts
