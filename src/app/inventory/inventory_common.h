// What the inventory pages share with the rest of the client (the part without widgets).
#pragma once

struct Session;

namespace inventory_common {

// Whether the session may use any inventory page: it holds one of the stock or product
// permissions. False without a session.
bool canUseInventory(const Session* session);

}  // namespace inventory_common
