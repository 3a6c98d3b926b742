/*
 * Reads the signed-in session from the service's JSON: the user, the business with its lock-screen
 * settings, the branches, the permissions and the platform branding. Session::fromJson requires
 * the user and business objects and passes each to its own reader. Ids and names are required, and
 * most other texts are optional with fixed fallbacks. A wrong kind throws from the kit::json
 * readers, and a few keys are read only to check their type, so a malformed value still fails the
 * session even though nothing is kept.
 */
#include "app/models/session.h"

#include "kit/json/read.h"

#include <QRegularExpression>

using namespace kit::json;

namespace {

// A key that must hold text or null, read only to check its type.
void checkText(const boost::json::object& json, std::string_view key) { (void)optString(json, key); }

}  // namespace

AppUser AppUser::fromJson(const boost::json::object& json) {
    AppUser user;
    user.id = requireInt(json, "id");
    user.name = requireString(json, "name");
    user.email = optString(json, "email");
    user.phone = optString(json, "phone");
    user.role = optString(json, "role").value_or(QString());
    user.isOwner = isTrue(json, "is_owner");
    (void)lenientNumber(json, "max_discount_percent");  // sent by the service; read leniently, not kept
    return user;
}

QString AppUser::initials() const {
    // Splitting on runs of whitespace and skipping empty parts means that leading, trailing or
    // doubled spaces add no words, so " ada  lovelace " gives "AL". A blank name gives an empty
    // text.
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString out;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) out += QString(words[i].at(0)).toUpper();
    return out;
}

LockScreenSettings LockScreenSettings::fromJson(const boost::json::object* json) {
    LockScreenSettings settings;
    if (!json) return settings;
    settings.headline = optString(*json, "headline");
    settings.message = optString(*json, "message");
    settings.showAddress = isNotFalse(*json, "show_address");
    settings.showPhone = isNotFalse(*json, "show_phone");
    settings.showEmail = isNotFalse(*json, "show_email");
    settings.showClock = isNotFalse(*json, "show_clock");
    settings.showUser = isNotFalse(*json, "show_user");
    return settings;
}

Business Business::fromJson(const boost::json::object& json) {
    Business business;
    business.id = requireInt(json, "id");
    business.name = requireString(json, "name");
    business.type = optString(json, "type");
    business.logoUrl = optString(json, "logo_url");
    business.phone = optString(json, "phone");
    business.address = optString(json, "address");
    business.taxNumber = optString(json, "tax_number");
    business.currencyCode = optString(json, "currency_code").value_or(QStringLiteral("NGN"));
    business.currencySymbol = optString(json, "currency_symbol").value_or(QStringLiteral("₦"));
    // These three keys are checked for type but not kept; a non-text value in any of them still
    // throws.
    for (auto key : {"timezone", "receipt_size", "receipt_footer"}) checkText(json, key);
    business.email = optString(json, "email");
    business.receiptLogo = optString(json, "receipt_logo").value_or(QStringLiteral("auto"));
    business.receiptLogoUrl = optString(json, "receipt_logo_url");
    business.lockImageUrl = optString(json, "lock_image_url");
    // When optObject yields no object, the lock-screen settings keep their defaults.
    business.lockScreen = LockScreenSettings::fromJson(optObject(json, "lock_screen"));
    return business;
}

Branch Branch::fromJson(const boost::json::object& json) {
    Branch branch;
    branch.id = requireInt(json, "id");
    branch.name = requireString(json, "name");
    // A branch without a type counts as a store. Phone and address are checked for type only.
    branch.type = optString(json, "type").value_or(QStringLiteral("store"));
    branch.isMain = isTrue(json, "is_main");
    checkText(json, "phone");
    checkText(json, "address");
    return branch;
}

QColor Platform::brandColorFrom(const std::optional<QString>& text) {
    // Only the first '#' is dropped, wherever it stands. What remains must be exactly six hex
    // digits; absent text or anything else falls through to the default colour.
    QString hex = text.value_or(QString());
    const qsizetype sign = hex.indexOf(u'#');
    if (sign >= 0) hex.remove(sign, 1);
    if (hex.size() == 6) {
        bool allHex = true;
        for (QChar c : hex) {
            const char16_t u = c.unicode();
            allHex = allHex && ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'));
        }
        // The parsed digits fill the low 24 bits, and the top byte is set to FF so that the colour
        // is fully opaque.
        if (allHex) return QColor::fromRgb(QRgb(0xFF000000u | hex.toUInt(nullptr, 16)));
    }
    return QColor::fromRgb(0x14, 0x63, 0xE6);
}

Platform Platform::defaults() {
    Platform platform;
    platform.name = QStringLiteral("Moxalune");
    platform.tagline = QStringLiteral("Inventory \u2022 POS \u2022 Business Management");
    platform.brandColor = QColor::fromRgb(0x14, 0x63, 0xE6);
    return platform;
}

Platform Platform::fromJson(const boost::json::object& json) {
    Platform platform;
    // Unlike defaults(), an absent tagline stays empty here instead of taking the built-in one.
    platform.name = optString(json, "name").value_or(QStringLiteral("Moxalune"));
    platform.tagline = optString(json, "tagline");
    platform.brandColor = brandColorFrom(optString(json, "brand_color"));
    platform.logoUrl = optString(json, "logo_url");
    platform.logoDarkUrl = optString(json, "logo_dark_url");
    platform.iconUrl = optString(json, "icon_url");
    platform.supportPhone = optString(json, "support_phone");
    platform.whatsappUrl = optString(json, "whatsapp_url");
    platform.supportChat = isTrue(json, "support_chat");
    return platform;
}

Session Session::fromJson(const boost::json::object& json, bool fromCache) {
    Session session;
    session.user = AppUser::fromJson(requireObject(json, "user"));
    session.business = Business::fromJson(requireObject(json, "business"));
    if (const auto* branches = optArray(json, "branches")) {
        for (const auto& item : *branches) {
            // A branches item that is not an object fails the whole session with a RecordError
            // that names the key and the item's kind.
            if (!item.is_object()) throw kit::RecordError("branches", "a list of objects", kindName(item));
            session.branches.push_back(Branch::fromJson(item.get_object()));
        }
    }
    session.branchId = optInt(json, "branch_id");
    if (const auto* permissions = optArray(json, "permissions"))
        for (const auto& item : *permissions) session.permissions.insert(textForm(item));
    const auto* platform = find(json, "platform");
    // A platform value that is missing or is not an object gives the built-in defaults instead of
    // failing.
    session.platform = platform && platform->is_object() ? Platform::fromJson(platform->get_object()) : Platform::defaults();
    session.unreadNotifications = optInt(json, "unread_notifications").value_or(0);
    session.fromCache = fromCache;
    return session;
}

const Branch* Session::branch() const {
    // An id that matches no branch falls back to the first branch, as a missing id does. The
    // pointer points into branches, so it is valid only while that vector is unchanged.
    if (branches.empty()) return nullptr;
    if (branchId)
        for (const auto& b : branches)
            if (b.id == *branchId) return &b;
    return &branches.front();
}
