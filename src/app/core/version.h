// The service's minimum version (GET "config" → "min_app_version").
#pragma once

#include "kit/container/container.h"

#include <QString>
#include <optional>

// Holds the minimum version text; none until the configuration has been read.
class MinVersionController : public kit::Notifier<std::optional<QString>> {
public:
    std::optional<QString> build() override { return std::nullopt; }
    void set(std::optional<QString> minimum) { setState(std::move(minimum)); }
};

namespace version {
inline const kit::NotifierProvider<MinVersionController> minAppVersionProvider{"version.minAppVersionProvider"};
}
