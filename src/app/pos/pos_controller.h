// The till's state holder and its providers.
#pragma once

#include "app/pos/till_store.h"
#include "kit/container/container.h"

#include <QString>
#include <memory>

namespace pos_controller {

// The till folder: "till" in the application-support folder.
QString tillFolder();

// One till folder store for the whole run.
inline const kit::Provider<std::shared_ptr<TillStore>> tillStoreProvider{
    "pos_controller.tillStoreProvider",
    [](kit::Ref) -> std::shared_ptr<TillStore> { return std::make_shared<FileTillStore>(tillFolder()); }};

}  // namespace pos_controller
