// The server address dialog: points the client at another service address, or back at the build's
// default one.
#pragma once

#include "kit/container/container.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace server_dialog {

// Shown under the field when Save is pressed with text that is no http or https address with a
// host; the dialog stays open with the text as typed and nothing is saved.
inline const QString kNoSchemeSentence = QStringLiteral("Enter the full address, beginning with https:// or http://.");

// Asks for the address in a dialog over the window of context and applies the answer, in this
// order: the business client's address changes in place (every later request goes there), the
// address is stored with this build's default address beside it ("Use default" forgets it), and the
// platform settings are loaded from the new address. Completes once the dialog has closed and the new
// address, if any, is in force. A dismissed dialog changes nothing.
QCoro::Task<> showServerDialog(QWidget* context, kit::Container& container);

}  // namespace server_dialog
