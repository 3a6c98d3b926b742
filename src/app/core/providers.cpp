/*
 * Builds the business client on the address that storage returns for the build's default, or on
 * that default itself.
 */
#include "app/core/providers.h"

namespace providers {

std::shared_ptr<ApiClient> makeApiClient(const AppStorage& storage) {
    const QString fallback = api_client::defaultServerUrl();
    return std::make_shared<ApiClient>(storage.serverUrlFor(fallback).value_or(fallback));
}

}  // namespace providers
