// Whom something kept on this computer belongs to: the service, business, branch and user it was
// made under. A kept file is listed, opened and sent only under its own owner; another owner's
// file waits for them.
#pragma once

#include "kit/json/json.h"

#include <QString>
#include <optional>

struct Session;

namespace kept_owner {
// One written form of a service address, so that "HTTPS://Shop.Example.com/" and
// "https://shop.example.com:443" name one service: scheme and host in lower case, the port always
// written, the path without trailing "/", no query, fragment or user. A text that is no address
// comes back trimmed, without trailing "/".
QString normalServer(const QString& url);
}  // namespace kept_owner

struct KeptOwner {
    QString server;  // always in kept_owner::normalServer's form
    std::optional<qint64> businessId;
    std::optional<qint64> branchId;
    std::optional<qint64> userId;

    // The session's business, active branch and user on that service.
    static KeptOwner of(const QString& serverUrl, const Session& session);
    // Only the service known (no session yet): matches nothing that names a business.
    static KeptOwner onServer(const QString& serverUrl);

    // Same service and the same business, both known. An owner without a business is nobody's
    // business: it never matches one that names a business, nor another without one.
    bool sameBusiness(const KeptOwner& other) const;
    // sameBusiness and the same branch (both known, or both unknown).
    bool sameBranch(const KeptOwner& other) const;
    // sameBranch and the same user (both known).
    bool sameUser(const KeptOwner& other) const;
    bool operator==(const KeptOwner&) const = default;

    // "server", "business_id", "branch_id", "user_id"; an unknown id is written as null.
    void writeInto(boost::json::object& json) const;
    // Reads those keys; one missing or of another type reads as unknown. The server is put in
    // normal form, so files written before it was are read as the same owner.
    static KeptOwner readFrom(const boost::json::object& json);
};
