// The root providers: the one AppStorage, the one business ApiClient and the platform settings.
#pragma once

#include "app/core/api_client.h"
#include "app/core/app_storage.h"
#include "app/core/platform_controller.h"
#include "kit/container/container.h"

#include <memory>

namespace providers {

// Bound by the entry to the AppStorage it opened; there is no usable default.
inline const kit::Provider<std::shared_ptr<AppStorage>> storageProvider{
    "providers.storageProvider", [](kit::Ref) -> std::shared_ptr<AppStorage> {
        throw kit::UnimplementedError("storageProvider must be overridden");
    }};

// The business client, built once on the saved address (or the default); later address, token and
// branch changes are made in place.
std::shared_ptr<ApiClient> makeApiClient(const AppStorage& storage);

inline const kit::Provider<std::shared_ptr<ApiClient>> apiClientProvider{
    "providers.apiClientProvider", [](kit::Ref ref) { return makeApiClient(*ref.watch(storageProvider)); }};

inline const kit::NotifierProvider<PlatformController> platformProvider{"providers.platformProvider"};

}  // namespace providers
