#include "app/features/pos/pos_dialogs.h"

#include "kit/overlay/messages.h"

namespace pos_dialogs {

void showToast(const QWidget* context, const QString& text, bool error) {
    kit::showToast(context, text, error ? 4000 : 2000, error ? kit::MessageKind::Error : kit::MessageKind::Plain);
}

}  // namespace pos_dialogs
