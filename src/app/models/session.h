// Who is signed in and for what: the user, the business, its branches, the permissions and the
// platform's branding, read strictly from the service's JSON (GET "me", GET "config").
#pragma once

#include "kit/json/json.h"

#include <QColor>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

struct AppUser {
    qint64 id = 0;
    QString name;
    std::optional<QString> email;
    std::optional<QString> phone;
    QString role;
    bool isOwner = false;

    static AppUser fromJson(const boost::json::object& json);
    // The first letters of the first two words, upper-cased ("Ada Lovelace King" → "AL").
    QString initials() const;
    bool operator==(const AppUser&) const = default;
};

struct LockScreenSettings {
    std::optional<QString> headline;
    std::optional<QString> message;
    bool showAddress = true;
    bool showPhone = true;
    bool showEmail = true;
    bool showClock = true;
    bool showUser = true;

    // Null gives the settings with every flag on.
    static LockScreenSettings fromJson(const boost::json::object* json);
    bool operator==(const LockScreenSettings&) const = default;
};

struct Business {
    qint64 id = 0;
    QString name;
    std::optional<QString> type;
    std::optional<QString> logoUrl;
    std::optional<QString> phone;
    std::optional<QString> address;
    std::optional<QString> taxNumber;
    QString currencyCode = QStringLiteral("NGN");
    QString currencySymbol = QStringLiteral("₦");
    std::optional<QString> email;
    QString receiptLogo = QStringLiteral("auto");
    std::optional<QString> receiptLogoUrl;
    std::optional<QString> lockImageUrl;
    LockScreenSettings lockScreen;

    static Business fromJson(const boost::json::object& json);
    bool operator==(const Business&) const = default;
};

struct Branch {
    qint64 id = 0;
    QString name;
    QString type = QStringLiteral("store");
    bool isMain = false;

    static Branch fromJson(const boost::json::object& json);
    bool operator==(const Branch&) const = default;
};

struct Platform {
    QString name = QStringLiteral("Moxalune");
    std::optional<QString> tagline;
    QColor brandColor;
    std::optional<QString> logoUrl;
    std::optional<QString> logoDarkUrl;
    std::optional<QString> iconUrl;
    std::optional<QString> supportPhone;
    std::optional<QString> whatsappUrl;
    bool supportChat = false;

    static Platform fromJson(const boost::json::object& json);
    // Used before anything is known, and for a session without a platform object.
    static Platform defaults();
    // "#1463E6" or "1463E6" → that colour; anything else the default brand colour.
    static QColor brandColorFrom(const std::optional<QString>& text);
    bool operator==(const Platform&) const = default;
};

struct Session {
    AppUser user;
    Business business;
    std::vector<Branch> branches;
    std::optional<qint64> branchId;
    QSet<QString> permissions;
    Platform platform;
    qint64 unreadNotifications = 0;
    bool fromCache = false;

    static Session fromJson(const boost::json::object& json, bool fromCache = false);
    bool can(const QString& permission) const { return permissions.contains(permission); }
    // The active branch, else the first one; null without branches.
    const Branch* branch() const;
    bool operator==(const Session&) const = default;
};
