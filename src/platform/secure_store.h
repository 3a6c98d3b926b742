// The secure key-value store for secrets (tokens, the PIN hash). Values never go to a log.
#pragma once

#include "kit/container/errors.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace platform {

// The secure store refused or could not be reached. The sentence never holds the secret.
class SecureStoreError : public kit::UserError {
public:
    using kit::UserError::UserError;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The value under key, or nothing when no value is stored; other failures throw SecureStoreError.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that holds nothing is no failure.
    virtual QCoro::Task<> remove(QString key) = 0;
};

}  // namespace platform
