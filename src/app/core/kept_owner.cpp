/*
 * Builds, compares and stores the owners of kept data. Every server address passes through
 * normalServer, both when an owner is built from a session and when one is read back from JSON, so
 * two spellings of one service compare equal.
 */
#include "app/core/kept_owner.h"

#include "app/models/session.h"
#include "kit/json/read.h"

#include <QUrl>

namespace kj = kit::json;

namespace kept_owner {

QString normalServer(const QString& url) {
    QString text = url.trimmed();
    const QUrl parsed(text, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // A text that is not a valid http or https address with a host, such as one without a scheme,
    // is only trimmed and loses its trailing slashes.
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        while (text.endsWith(u'/')) text.chop(1);
        return text;
    }
    const int port = parsed.port(scheme == u"https" ? 443 : 80);
    QString path = parsed.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/')) path.chop(1);
    return QStringLiteral("%1://%2:%3%4").arg(scheme, parsed.host(QUrl::FullyEncoded).toLower()).arg(port).arg(path);
}

}  // namespace kept_owner

namespace {

// An id that is absent or not an integer reads as unknown.
std::optional<qint64> ownerIdIn(const boost::json::object& json, std::string_view key) {
    const boost::json::value* v = kj::find(json, key);
    return v && kj::isInteger(*v) ? std::optional(kj::integerOf(*v)) : std::nullopt;
}

// An unknown id is written as JSON null, which ownerIdIn reads back as unknown.
boost::json::value ownerIdValue(const std::optional<qint64>& id) {
    return id ? boost::json::value(*id) : boost::json::value(nullptr);
}

}  // namespace

// A session without an active branch leaves branchId unknown.
KeptOwner KeptOwner::of(const QString& serverUrl, const Session& session) {
    KeptOwner owner = onServer(serverUrl);
    owner.businessId = session.business.id;
    if (const Branch* branch = session.branch()) owner.branchId = branch->id;
    owner.userId = session.user.id;
    return owner;
}

KeptOwner KeptOwner::onServer(const QString& serverUrl) { return {kept_owner::normalServer(serverUrl), {}, {}, {}}; }

// Both ids must be present, so two owners without a business never match each other.
bool KeptOwner::sameBusiness(const KeptOwner& other) const {
    return businessId && other.businessId && *businessId == *other.businessId && server == other.server;
}

// The optionals compare equal when both are empty, so two owners without a branch count as the
// same branch.
bool KeptOwner::sameBranch(const KeptOwner& other) const { return sameBusiness(other) && branchId == other.branchId; }

bool KeptOwner::sameUser(const KeptOwner& other) const {
    return sameBranch(other) && userId && other.userId && *userId == *other.userId;
}

void KeptOwner::writeInto(boost::json::object& json) const {
    json["server"] = kj::fromQString(server);
    json["business_id"] = ownerIdValue(businessId);
    json["branch_id"] = ownerIdValue(branchId);
    json["user_id"] = ownerIdValue(userId);
}

// A server key that is missing or not a string leaves server empty.
KeptOwner KeptOwner::readFrom(const boost::json::object& json) {
    KeptOwner owner;
    if (const boost::json::value* server = kj::find(json, "server"); server && server->is_string())
        owner.server = kept_owner::normalServer(kj::toQString(server->get_string()));
    owner.businessId = ownerIdIn(json, "business_id");
    owner.branchId = ownerIdIn(json, "branch_id");
    owner.userId = ownerIdIn(json, "user_id");
    return owner;
}
