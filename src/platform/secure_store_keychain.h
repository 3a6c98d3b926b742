// The secure store on the system keychain (the Secret Service on Linux, the Credential Manager on
// Windows) through QtKeychain, never with its plain-text fallback.
#pragma once

#include "platform/secure_store.h"

#include <memory>

namespace platform {

// Entries are kept under serviceName (the product name).
std::shared_ptr<SecureStore> makeKeychainStore(const QString& serviceName);

}  // namespace platform
