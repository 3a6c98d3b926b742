#include "message_log.h"

#include "kit/overlay/messages.h"
#include "kit/overlay/overlay_host.h"

#include <QChildEvent>

namespace kit_test {

MessageLog::MessageLog(kit::OverlayHost* host) : host_(host) { host_->installEventFilter(this); }

MessageLog::~MessageLog() {
    if (host_) host_->removeEventFilter(this);
}

bool MessageLog::eventFilter(QObject* watched, QEvent* event) {
    // A message bar is polished as it is first shown, once.
    if (watched == host_ && event->type() == QEvent::ChildPolished)
        if (auto* bar = qobject_cast<kit::MessageBar*>(static_cast<QChildEvent*>(event)->child())) texts_ << bar->text();
    return QObject::eventFilter(watched, event);
}

}  // namespace kit_test
