/*
 * Checks how Session::fromJson turns a sign-in answer into records: which keys are required, which
 * wrong types throw kit::RecordError for the whole read, which flags count only a JSON true, and
 * what defaults fill absent objects. Most cases start from minimal(), the smallest answer that
 * reads, and with() swaps in one key of one sub-object, so each data row tests a single rule.
 * Other cases check the brand colour parser, user initials, the choice of active branch, and that
 * an answer written to text and read back as cached equals the fresh read apart from its cache
 * flag.
 */
#include "app/models/session.h"
#include "kit/json/read.h"
#include "test_registry.h"

#include <QTest>

// Each slot ending in _data feeds rows to the slot of the same name; QFETCH in that slot reads one
// row per run.
class SessionRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void readsAFullAnswer();
    void emptyObjectsTakeDefaults();
    void typeRulesFailTheWholeRead_data();
    void typeRulesFailTheWholeRead();
    void lenientAndTrueOnlyKeys_data();
    void lenientAndTrueOnlyKeys();
    void brandColour_data();
    void brandColour();
    void initials_data();
    void initials();
    void activeBranch_data();
    void activeBranch();
    void cachedAnswerReadsBack();
};

namespace {

// Parses JSON text and takes its top level as an object; every caller here passes text whose top
// level is an object.
boost::json::object obj(const char* text) { return kit::json::parse(text).as_object(); }

// The smallest answer that reads: only the required keys.
boost::json::object minimal() {
    return obj(R"({"user":{"id":1,"name":"Ada"},"business":{"id":9,"name":"Corner Shop"}})");
}

// minimal() with one key of one sub-object replaced (sub empty: the top level).
boost::json::object with(const char* sub, const char* key, const char* valueJson) {
    auto json = minimal();
    auto value = kit::json::parse(valueJson);
    // An empty sub means the top level, where the key is set straight on the answer. For example,
    // "user" with null replaces the whole user object.
    if (*sub == 0) {
        json[key] = value;
    } else if (std::string_view(sub) == "branch") {
        // A branch key goes into a one-item branches list whose item already has the required id
        // and name, so only the key under test can fail the read.
        json["branches"] = boost::json::array{boost::json::object{{"id", 1}, {"name", "Main"}, {key, value}}};
    } else if (std::string_view(sub) == "platform") {
        // minimal() has no platform or lock_screen, so each is built holding only this key and its
        // other keys fall back to their defaults.
        json["platform"] = boost::json::object{{key, value}};
    } else if (std::string_view(sub) == "lock_screen") {
        json["business"].as_object()["lock_screen"] = boost::json::object{{key, value}};
    } else {
        // The remaining subs are user and business, the two objects minimal() already has.
        json[sub].as_object()[key] = value;
    }
    return json;
}

}  // namespace

void SessionRecordsTest::readsAFullAnswer() {
    // One answer that touches every record: nulls for optional text, a max discount given as text,
    // a permissions list with a number in it, and a branch_id naming the second branch.
    const auto json = obj(R"({
        "user": {"id": 4, "name": "Ada Obi", "email": "ada@example.com", "phone": null, "role": "manager",
                 "is_owner": true, "max_discount_percent": "12.5"},
        "business": {"id": 9, "name": "Corner Shop", "type": "hotel", "currency_code": "GHS", "currency_symbol": "GH₵",
                     "timezone": "Africa/Accra", "receipt_size": null, "prices_include_tax": "yes",
                     "receipt_logo": "custom", "lock_screen": {"headline": "Closed", "show_clock": false}},
        "branches": [{"id": 1, "name": "Main", "is_main": true}, {"id": 2, "name": "Depot", "type": "warehouse"}],
        "branch_id": 2,
        "permissions": ["pos.access", 5, "stock.view"],
        "platform": {"name": "Shopwise", "brand_color": "#0A7A3B", "support_chat": true},
        "unread_notifications": 3
    })");
    const Session s = Session::fromJson(json);
    QCOMPARE(s.user.id, 4);
    QCOMPARE(s.user.name, QStringLiteral("Ada Obi"));
    QCOMPARE(s.user.email.value(), QStringLiteral("ada@example.com"));
    QVERIFY(!s.user.phone);
    QVERIFY(s.user.isOwner);
    QCOMPARE(s.business.type.value(), QStringLiteral("hotel"));
    QCOMPARE(s.business.currencySymbol, QStringLiteral("GH₵"));
    QCOMPARE(s.business.receiptLogo, QStringLiteral("custom"));
    QCOMPARE(s.business.lockScreen.headline.value(), QStringLiteral("Closed"));
    QVERIFY(!s.business.lockScreen.showClock);
    // show_clock was given as false but show_user was absent, so show_user keeps its default of
    // on.
    QVERIFY(s.business.lockScreen.showUser);
    QCOMPARE(s.branches.size(), size_t(2));
    QCOMPARE(s.branches[1].type, QStringLiteral("warehouse"));
    QVERIFY(s.branches[0].isMain);
    // branch() follows branch_id 2 to the second branch, not the first one listed.
    QCOMPARE(s.branch()->name, QStringLiteral("Depot"));
    QVERIFY(s.can(QStringLiteral("pos.access")));
    QVERIFY(s.can(QStringLiteral("5")));  // numbers in their text form
    // can() compares permission names exactly, so case matters.
    QVERIFY(!s.can(QStringLiteral("POS.ACCESS")));
    QCOMPARE(s.platform.name, QStringLiteral("Shopwise"));
    QCOMPARE(s.platform.brandColor, QColor(0x0A, 0x7A, 0x3B));
    QVERIFY(s.platform.supportChat);
    QCOMPARE(s.unreadNotifications, 3);
    QVERIFY(!s.fromCache);
    // The second argument only sets the fromCache flag on the result.
    QVERIFY(Session::fromJson(json, true).fromCache);
}

void SessionRecordsTest::emptyObjectsTakeDefaults() {
    // minimal() has no branches, permissions, platform or lock screen, so each of these comes from
    // its default.
    const Session s = Session::fromJson(minimal());
    QVERIFY(s.branches.empty());
    QVERIFY(!s.branchId);
    QVERIFY(s.permissions.isEmpty());
    QCOMPARE(s.unreadNotifications, 0);
    QCOMPARE(s.user.role, QString());
    QVERIFY(!s.user.isOwner);
    QCOMPARE(s.business.currencyCode, QStringLiteral("NGN"));
    QCOMPARE(s.business.currencySymbol, QStringLiteral("₦"));
    QCOMPARE(s.business.receiptLogo, QStringLiteral("auto"));
    // An absent lock_screen gives a default-built LockScreenSettings.
    QCOMPARE(s.business.lockScreen, LockScreenSettings());
    // An absent platform gives Platform::defaults(), which carries a tagline, unlike a platform
    // read from an empty object.
    QCOMPARE(s.platform, Platform::defaults());
    QCOMPARE(s.platform.tagline.value(), QStringLiteral("Inventory \u2022 POS \u2022 Business Management"));
    QCOMPARE(s.platform.brandColor, QColor(0x14, 0x63, 0xE6));
    // With no branches there is no active branch, so branch() gives null.
    QVERIFY(!s.branch());

    const Platform p = Platform::fromJson(boost::json::object());
    QCOMPARE(p.name, QStringLiteral("Moxalune"));
    QVERIFY(!p.tagline);  // no default tagline when read from JSON
    // A branch without a type reads as a store.
    QCOMPARE(Branch::fromJson(obj(R"({"id":3,"name":"B"})")).type, QStringLiteral("store"));
}

void SessionRecordsTest::typeRulesFailTheWholeRead_data() {
    QTest::addColumn<QByteArray>("sub");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    // When reads is true, the answer must be read without throwing. When it is false, the read
    // must throw kit::RecordError.
    QTest::addColumn<bool>("reads");
    // top level
    QTest::newRow("user missing") << QByteArray("") << QByteArray("user") << QByteArray("null") << false;
    QTest::newRow("branches not a list") << QByteArray("") << QByteArray("branches") << QByteArray("{}") << false;
    // A null branches list reads, but an object in its place does not.
    QTest::newRow("branches null") << QByteArray("") << QByteArray("branches") << QByteArray("null") << true;
    QTest::newRow("branch item not an object") << QByteArray("") << QByteArray("branches") << QByteArray("[1]") << false;
    // branch_id must be a JSON integer: neither its text form nor 2.0 is taken.
    QTest::newRow("branch_id text") << QByteArray("") << QByteArray("branch_id") << QByteArray(R"("2")") << false;
    QTest::newRow("branch_id double") << QByteArray("") << QByteArray("branch_id") << QByteArray("2.0") << false;
    QTest::newRow("permissions text") << QByteArray("") << QByteArray("permissions") << QByteArray(R"("a")") << false;
    QTest::newRow("unread text") << QByteArray("") << QByteArray("unread_notifications") << QByteArray(R"("3")") << false;
    // A platform that is not an object does not fail the read; the platform falls back to its
    // defaults instead.
    QTest::newRow("platform text gives default") << QByteArray("") << QByteArray("platform") << QByteArray(R"("x")") << true;
    // user
    QTest::newRow("user id text") << QByteArray("user") << QByteArray("id") << QByteArray(R"("1")") << false;
    QTest::newRow("user name null") << QByteArray("user") << QByteArray("name") << QByteArray("null") << false;
    QTest::newRow("user email number") << QByteArray("user") << QByteArray("email") << QByteArray("5") << false;
    QTest::newRow("user role number") << QByteArray("user") << QByteArray("role") << QByteArray("5") << false;
    // A list for max_discount_percent still reads, while the other user keys here fail on a wrong
    // type.
    QTest::newRow("max discount garbage is fine") << QByteArray("user") << QByteArray("max_discount_percent")
                                                  << QByteArray("[1]") << true;
    // business
    QTest::newRow("business id text") << QByteArray("business") << QByteArray("id") << QByteArray(R"("9")") << false;
    QTest::newRow("business id missing") << QByteArray("business") << QByteArray("id") << QByteArray("null") << false;
    // A timezone of the wrong type fails the read, even though no timezone value is checked.
    QTest::newRow("timezone number, not kept") << QByteArray("business") << QByteArray("timezone") << QByteArray("1")
                                               << false;
    QTest::newRow("receipt_footer list") << QByteArray("business") << QByteArray("receipt_footer") << QByteArray("[]")
                                         << false;
    // loyalty_enabled takes any value, even an object, without failing the read.
    QTest::newRow("loyalty_enabled anything") << QByteArray("business") << QByteArray("loyalty_enabled")
                                              << QByteArray("{}") << true;
    QTest::newRow("lock_screen text") << QByteArray("business") << QByteArray("lock_screen") << QByteArray(R"("x")")
                                      << false;
    // The lock_screen sub puts the key inside business.lock_screen, so a bad headline fails the
    // whole session.
    QTest::newRow("lock headline number") << QByteArray("lock_screen") << QByteArray("headline") << QByteArray("1")
                                          << false;
    // branch
    QTest::newRow("branch phone number") << QByteArray("branch") << QByteArray("phone") << QByteArray("803") << false;
    QTest::newRow("branch address object") << QByteArray("branch") << QByteArray("address") << QByteArray("{}")
                                           << false;
    QTest::newRow("branch type number") << QByteArray("branch") << QByteArray("type") << QByteArray("1") << false;
    // platform
    QTest::newRow("platform name number") << QByteArray("platform") << QByteArray("name") << QByteArray("1") << false;
    // brand_color must be text. A number fails the read, while unreadable text falls back to the
    // default colour (see brandColour).
    QTest::newRow("platform brand colour number") << QByteArray("platform") << QByteArray("brand_color")
                                                  << QByteArray("1463") << false;
}

void SessionRecordsTest::typeRulesFailTheWholeRead() {
    QFETCH(QByteArray, sub);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(bool, reads);
    auto json = with(sub.constData(), key.constData(), value.constData());
    // with() can only set a key to null, so for the two missing-key rows the key is then erased to
    // leave it absent.
    if (key == "user" && value == "null") json.erase("user");
    if (sub == "business" && key == "id" && value == "null") json["business"].as_object().erase("id");
    if (reads) {
        // Nothing is compared here: an exception escaping this call fails the row.
        Session::fromJson(json);
    } else {
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, Session::fromJson(json));
    }
}

void SessionRecordsTest::lenientAndTrueOnlyKeys_data() {
    QTest::addColumn<QByteArray>("sub");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("flag");
    // flag is the value expected after the read. Only a JSON true turns these flags on; the text
    // "true", the number 1 and the text "yes" all leave them off.
    QTest::newRow("support_chat text true") << QByteArray("platform") << QByteArray("support_chat") << QByteArray(R"("true")") << false;
    QTest::newRow("support_chat 1") << QByteArray("platform") << QByteArray("support_chat") << QByteArray("1") << false;
    QTest::newRow("support_chat true") << QByteArray("platform") << QByteArray("support_chat") << QByteArray("true") << true;
    QTest::newRow("is_owner 1") << QByteArray("user") << QByteArray("is_owner") << QByteArray("1") << false;
    QTest::newRow("is_main text") << QByteArray("branch") << QByteArray("is_main") << QByteArray(R"("yes")") << false;
    // show_clock works the other way round: only a JSON false turns the clock off, so 0 and null
    // keep it on.
    QTest::newRow("show_clock 0 keeps the clock") << QByteArray("lock_screen") << QByteArray("show_clock") << QByteArray("0") << true;
    QTest::newRow("show_clock null keeps the clock") << QByteArray("lock_screen") << QByteArray("show_clock") << QByteArray("null") << true;
    QTest::newRow("show_clock false hides it") << QByteArray("lock_screen") << QByteArray("show_clock") << QByteArray("false") << false;
}

void SessionRecordsTest::lenientAndTrueOnlyKeys() {
    QFETCH(QByteArray, sub);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(bool, flag);
    const Session s = Session::fromJson(with(sub.constData(), key.constData(), value.constData()));
    // Each row checks only the record its sub names.
    if (sub == "platform") QCOMPARE(s.platform.supportChat, flag);
    if (sub == "user") QCOMPARE(s.user.isOwner, flag);
    if (sub == "branch") QCOMPARE(s.branches.at(0).isMain, flag);
    if (sub == "lock_screen") QCOMPARE(s.business.lockScreen.showClock, flag);
}

void SessionRecordsTest::brandColour_data() {
    QTest::addColumn<QVariant>("text");  // invalid QVariant: null
    QTest::addColumn<QColor>("colour");
    // The colour given for any text that cannot be read.
    const QColor fallback(0x14, 0x63, 0xE6);
    QTest::newRow("with sign") << QVariant(QStringLiteral("#0A7A3B")) << QColor(0x0A, 0x7A, 0x3B);
    QTest::newRow("without sign") << QVariant(QStringLiteral("0a7a3b")) << QColor(0x0A, 0x7A, 0x3B);
    // Any # is dropped wherever it stands, which leaves six hex digits in this row.
    QTest::newRow("sign inside is removed") << QVariant(QStringLiteral("0A#7A3B")) << QColor(0x0A, 0x7A, 0x3B);
    // Only six hex digits read. Three digits fall back, and so do eight digits carrying alpha.
    QTest::newRow("three digits") << QVariant(QStringLiteral("#FFF")) << fallback;
    QTest::newRow("eight digits with alpha") << QVariant(QStringLiteral("#FF0A7A3B")) << fallback;
    QTest::newRow("not hex") << QVariant(QStringLiteral("#GGGGGG")) << fallback;
    // x and the minus sign are not hex digits, so these rows fall back even though the rest of
    // their characters are hex.
    QTest::newRow("hex prefix is not hex") << QVariant(QStringLiteral("0x1234")) << fallback;
    QTest::newRow("sign is not hex") << QVariant(QStringLiteral("-12345")) << fallback;
    QTest::newRow("empty") << QVariant(QString()) << fallback;
    QTest::newRow("null") << QVariant() << fallback;
}

void SessionRecordsTest::brandColour() {
    QFETCH(QVariant, text);
    QFETCH(QColor, colour);
    // An invalid QVariant row stands for a missing value and is passed as nullopt.
    const auto input = text.isValid() ? std::optional<QString>(text.toString()) : std::nullopt;
    const QColor got = Platform::brandColorFrom(input);
    QCOMPARE(got, colour);
    // Every row, fallback included, must come out fully opaque.
    QCOMPARE(got.alpha(), 255);
}

void SessionRecordsTest::initials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    // Initials are the upper-cased first letters of the first two words. Words are split on any
    // run of whitespace, and a blank name gives an empty string.
    QTest::newRow("two words") << QStringLiteral("ada obi") << QStringLiteral("AO");
    QTest::newRow("three words take two") << QStringLiteral("Ada Lovelace King") << QStringLiteral("AL");
    QTest::newRow("one word") << QStringLiteral("  ada ") << QStringLiteral("A");
    QTest::newRow("runs of blanks") << QStringLiteral("ada \t\n  obi") << QStringLiteral("AO");
    QTest::newRow("empty") << QStringLiteral("   ") << QString();
}

void SessionRecordsTest::initials() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    AppUser user;
    user.name = name;
    QCOMPARE(user.initials(), initials);
}

void SessionRecordsTest::activeBranch_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    // Each row holds the tail of an answer, from the branches array through branch_id.
    // activeBranch() wraps it in an answer that has the required user and business.
    QTest::newRow("matching id") << QByteArray(R"([{"id":1,"name":"A"},{"id":2,"name":"B"}],"branch_id":2)") << QStringLiteral("B");
    // branch_id 7 names no branch, so branch() falls back to the first one, A.
    QTest::newRow("unknown id gives first") << QByteArray(R"([{"id":1,"name":"A"},{"id":2,"name":"B"}],"branch_id":7)") << QStringLiteral("A");
    QTest::newRow("no id gives first") << QByteArray(R"([{"id":1,"name":"A"}],"branch_id":null)") << QStringLiteral("A");
    // An empty list leaves nothing to fall back to, so branch() is null and the row expects an
    // empty name.
    QTest::newRow("no branches") << QByteArray(R"([],"branch_id":1)") << QString();
}

void SessionRecordsTest::activeBranch() {
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    // The row's text follows "branches": directly, and the closing brace completes the object.
    const QByteArray text = R"({"user":{"id":1,"name":"A"},"business":{"id":1,"name":"B"},"branches":)" + json + "}";
    const Session s = Session::fromJson(kit::json::parse(text).as_object());
    QCOMPARE(s.branch() ? s.branch()->name : QString(), name);
}

void SessionRecordsTest::cachedAnswerReadsBack() {
    // The nulls for lock_screen, the branch phone and permissions must read the same after a round
    // trip through text.
    const auto json = obj(R"({"user":{"id":1,"name":"A"},"business":{"id":1,"name":"B","lock_screen":null},
                              "branches":[{"id":5,"name":"X","phone":null}],"branch_id":5,"permissions":null,
                              "platform":{"name":"P","brand_color":"#000000"}})");
    const Session fresh = Session::fromJson(json);
    // Writing the answer to text and parsing it again is how a cached answer comes back; it is
    // read here with the cache flag set.
    const Session cached = Session::fromJson(kit::json::parse(kit::json::write(json)).as_object(), true);
    // The two reads should differ only in fromCache, so the fresh read with the flag set must
    // equal the cached one.
    auto expected = fresh;
    expected.fromCache = true;
    QCOMPARE(cached, expected);
}

MOXA_TEST(SessionRecordsTest);
#include "tst_session.moc"
