// A yes-or-no question in a dialog: the title, the message, "Cancel" and the action. Stands in for
// inventory_common::confirm (same arguments and answer) until the inventory pages' helpers are merged.
#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace confirm_question {

// True only when the action button was pressed; false for "Cancel" and for a dismissed dialog.
// danger: the action button in the error colour.
QCoro::Task<bool> confirm(const QWidget* context, QString action, QString message, QString title, bool danger = false);

}  // namespace confirm_question
