/*
 * Folds repeated requests into one queued call on owner's thread until that call runs.
 */
#include "kit/async/soon.h"

namespace kit {

void Soon::request() {
    if (requested_) return;
    requested_ = true;
    QMetaObject::invokeMethod(
        owner_,
        [this] {
            // Cleared before the call, so call_ may request again for a later turn.
            requested_ = false;
            call_();
        },
        Qt::QueuedConnection);
}

}  // namespace kit
