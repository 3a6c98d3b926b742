// The installed version, the service's minimum version and the gate between them.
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

// Whether version a is older than b, on their first three dot-separated numbers: the text before
// "+", non-digits in a part dropped, a missing, empty or oversized part 0.
bool isOlderVersion(const QString& a, const QString& b);

inline const kit::NotifierProvider<MinVersionController> minAppVersionProvider{"version.minAppVersionProvider"};

// The installed version (the program's product version before "+"), read once per run.
QCoro::Task<QString> readInstalledVersion(kit::Ref ref);
inline const kit::FutureProvider<QString> installedVersionProvider{"version.installedVersionProvider",
                                                                   readInstalledVersion};

// False while the installed version is unknown or no minimum is known.
bool computeUpdateRequired(kit::Ref ref);
inline const kit::Provider<bool> updateRequiredProvider{"version.updateRequiredProvider", computeUpdateRequired};

}  // namespace version
