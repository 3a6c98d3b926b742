// The till's dialogs and the client-wide transient message.
#pragma once

#include <QString>

class QWidget;

namespace pos_dialogs {

// Cuts short the message showing and shows this one for 2 s, or for 4 s in the error colour.
// Nothing happens when the page has no place for messages.
void showToast(const QWidget* context, const QString& text, bool error = false);

}  // namespace pos_dialogs
