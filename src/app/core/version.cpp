/*
 * Compares version strings on their first three numbers and decides whether the installed version
 * is below the service's minimum. readInstalledVersion fills installedVersionProvider from the
 * installed app record. computeUpdateRequired watches that provider and minAppVersionProvider, so
 * it is worked out again when either changes.
 */
#include "app/core/version.h"

#include "app/core/app_update.h"
#include "platform/platform_services.h"
#include "platform/version_info.h"

#include <array>

namespace version {

namespace {

// Fewer than three parts leave the rest 0. Example: "2.10-beta.3+45" keeps "2.10-beta.3", splits
// into "2", "10-beta" and "3", keeps only the digits, and gives {2, 10, 3}.
std::array<qint64, 3> firstThreeParts(const QString& text) {
    const QString numbers = text.section(u'+', 0, 0);
    const QStringList parts = numbers.split(u'.');
    std::array<qint64, 3> out{0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        QString digits;
        for (QChar c : parts[i])
            if (c >= u'0' && c <= u'9') digits += c;
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        out[size_t(i)] = ok ? value : 0;  // empty or too long for 64 bits: 0
    }
    return out;
}

}  // namespace

// The first differing part decides. Equal triples are not older, so "1.2" and "1.2.0" are equal.
// Example: for "1.9.9" against "1.10", 9 < 10 at the second part gives true.
bool isOlderVersion(const QString& a, const QString& b) {
    const auto x = firstThreeParts(a);
    const auto y = firstThreeParts(b);
    for (size_t i = 0; i < 3; ++i)
        if (x[i] != y[i]) return x[i] < y[i];
    return false;
}

QCoro::Task<QString> readInstalledVersion(kit::Ref ref) {
    const InstalledApp app = co_await app_update::readInstalledApp(ref);
    co_return app.version;
}

bool computeUpdateRequired(kit::Ref ref) {
    const auto installed = ref.watch(installedVersionProvider);
    const auto minimum = ref.watch(minAppVersionProvider);
    // A version still loading or failed, or a minimum not yet set, never asks for an update.
    if (!installed.hasValue() || installed.hasError() || !minimum) return false;
    return isOlderVersion(installed.requireValue(), *minimum);
}

}  // namespace version
