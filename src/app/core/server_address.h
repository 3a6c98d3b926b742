// Which service the client talks to: whether a text names one at all, the address in use, and the
// change to another address (or back to the build's own).
#pragma once

#include "kit/container/container.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace server_address {

// A service address: http or https with a host. "shop.example.com" (no scheme), "http://" (no
// host), "file:///etc/passwd" and "javascript:alert(1)" are not.
bool isServiceAddress(const QString& text);

// The address the business client talks to now.
QString current(kit::Container& container);

// Puts an answer of the server address dialog in force (an empty one means the build's default),
// in this order: the business client's address changes in place, so every later request goes
// there; the address is stored with this build's default beside it (the empty answer forgets it);
// the platform settings are loaded from the new address. An answer that is no service address
// changes nothing. Answers the sentence of a store that could not keep the address (it is in force
// for this run all the same), else none.
QCoro::Task<std::optional<QString>> use(kit::Container& container, QString answer);

}  // namespace server_address
