/*
 * Checks whether a text is a service address and puts an address in force. use() switches the
 * shared ApiClient at once. A coroutine then stores the answer and refreshes the platform settings
 * from the new address. A kit::UserError from the store becomes the returned sentence, and the
 * refresh runs either way.
 */
#include "app/core/server_address.h"

#include "app/core/api_client.h"
#include "app/core/app_storage.h"
#include "app/core/providers.h"
#include "kit/container/errors.h"

#include <QUrl>

namespace {

// The container is held by raw pointer, so it must outlive the task.
QCoro::Task<std::optional<QString>> useAddress(kit::Container* container, std::shared_ptr<ApiClient> api,
                                               std::shared_ptr<AppStorage> storage, QString answer) {
    std::optional<QString> notKept;
    const std::optional<QString> kept = answer.isEmpty() ? std::nullopt : std::optional(answer);
    try {
        auto save = storage->setServerUrl(kept);
        co_await std::move(save);
    } catch (const kit::UserError& e) {
        notKept = e.message();
    }
    // This runs whether or not storing failed, so the platform settings are always asked from the
    // new address.
    auto refresh = container->notifier(providers::platformProvider).refresh();
    co_await std::move(refresh);
    co_return notKept;
}

// An already finished task for a rejected answer: nothing changed and nothing to report.
QCoro::Task<std::optional<QString>> keepAddress() { co_return std::nullopt; }

}  // namespace

namespace server_address {

bool isServiceAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

QString current(kit::Container& container) { return container.read(providers::apiClientProvider)->serverUrl(); }

QCoro::Task<std::optional<QString>> use(kit::Container& container, QString answer) {
    // The check runs on the effective address, but the raw answer is what gets stored, so an empty
    // answer forgets the saved address.
    const QString address = answer.isEmpty() ? api_client::defaultServerUrl() : answer;
    if (!isServiceAddress(address)) return keepAddress();
    auto api = container.read(providers::apiClientProvider);
    // This runs synchronously inside use, before the storing task is created, so requests made
    // after the call already go to the new address.
    api->setServerUrl(address);
    return useAddress(&container, std::move(api), container.read(providers::storageProvider), std::move(answer));
}

}  // namespace server_address
