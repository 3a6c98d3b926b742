// The two questions of the back office: yes or no, and a short text (kit/overlay dialogs that answer
// none when dismissed).
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace questions {

// A yes-or-no question: the title, the message, "Cancel" and the confirming button (in the error
// colour when danger is set). True only for the confirming button; false for "Cancel" and when
// dismissed.
QCoro::Task<bool> confirm(const QWidget* context, QString confirmText, QString message, QString title, bool danger = false);

// A text question: the title and one field (1 to 3 lines) labelled label, focused at once. The
// trimmed text, or none for "Cancel", a dismissal or a blank text.
QCoro::Task<std::optional<QString>> askText(const QWidget* context, QString confirmText, QString title,
                                            QString label = QStringLiteral("Reason"));

}  // namespace questions
