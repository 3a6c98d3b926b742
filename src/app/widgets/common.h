// Small helpers every screen shares: dialogs that own helper objects, pushing a page and waiting
// for it, picture addresses of a service on a developer's machine, and the built-in assets.
#pragma once

#include "kit/container/container.h"
#include "kit/overlay/modal.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <source_location>

class QWidget;

namespace common {

// Deletes the objects one after another, in list order, once content has been destroyed (the
// kit's dialogs delete their content after the closing transition has ended). Objects already gone
// by then (children of content, say) are skipped.
void disposeAfter(QWidget* content, QList<QObject*> owned);

// Shows content in a modal dialog above the whole window; a tap outside dismisses it. Answers the
// value it was closed with, or none when dismissed. The objects in `owned` (the models, validators
// and helpers that the dialog's fields use) are released only after the dialog has fully gone, in
// list order, so nothing is deleted while still drawn; the answer comes before that.
template <typename R>
QCoro::Task<std::optional<R>> showDialogDisposing(const QWidget* anchor, QWidget* content, QList<QObject*> owned,
                                                  std::source_location where = std::source_location::current()) {
    disposeAfter(content, std::move(owned));
    return kit::showDialog<R>(anchor, content, where);
}

// Pushes page on the navigator of from and completes once page has closed: true then. False at
// once, with page deleted, when from is in no navigator or its page has left.
QCoro::Task<bool> pushAndWait(QWidget* from, QWidget* page);

// The address of a picture that the service names, made reachable from this device: a picture on
// "localhost" or "127.0.0.1" takes the scheme and host of the service address (and its port when
// it names one other than its scheme's default; otherwise the picture keeps its own port unless
// that is the new scheme's default). Nothing or the empty text gives nothing; a text that is no
// address, and an address on any other host, comes back unchanged.
std::optional<QString> deviceUrl(const QString& serverUrl, const std::optional<QString>& address);
// The same against the business client's service address at the time of the call.
std::optional<QString> deviceUrl(kit::Container& container, const std::optional<QString>& address);

}  // namespace common
