/*
 * Builds the base that the area clients share, either from the container's providers or from parts
 * passed in. It also provides helpers that read an answer's message and write optional fields into
 * request bodies.
 */
#include "app/core/area_client.h"

#include "app/core/providers.h"
#include "kit/json/json.h"

AreaClient::AreaClient(kit::Container& container)
    : api_(container.read(providers::apiClientProvider)), changes_(container.read(record_changes::changesProvider)) {}

AreaClient::AreaClient(std::shared_ptr<ApiClient> api, std::shared_ptr<RecordChanges> changes)
    : api_(std::move(api)), changes_(std::move(changes)) {}

namespace area_client {

std::optional<QString> messageOf(const boost::json::object& answer) {
    const boost::json::value* message = kit::json::find(answer, "message");
    if (!message || !message->is_string()) return std::nullopt;
    const QString text = kit::json::toQString(message->as_string());
    // A message of only spaces counts as none here, unlike strictMessageOf, which keeps it.
    if (text.trimmed().isEmpty()) return std::nullopt;
    return text;
}

std::optional<QString> strictMessageOf(const boost::json::object& answer) { return kit::json::optString(answer, "message"); }

boost::json::value textOrNull(const QString& text) {
    const QString trimmed = text.trimmed();
    // "  " becomes null, and " milk " is sent as "milk".
    if (trimmed.isEmpty()) return nullptr;
    return kit::json::fromQString(trimmed);
}

boost::json::value numberOrNull(const std::optional<double>& number) {
    if (!number) return nullptr;
    return *number;
}

boost::json::value idOrNull(const std::optional<qint64>& id) {
    if (!id) return nullptr;
    return *id;
}

}  // namespace area_client
