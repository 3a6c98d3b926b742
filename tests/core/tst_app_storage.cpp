/*
 * Checks AppStorage, which splits app state between a preferences store and a secure store. It
 * uses fakes that record every operation into one shared log. Each test builds a fresh Stores
 * bundle, seeds the fakes or makes them fail, and calls AppStorage. It then inspects the fakes'
 * raw values, the logged order of operations, or maxInFlight, which shows whether the steps of a
 * multi-step write overlapped. Data-driven cases cover how cached JSON objects and typed
 * preferences fall back to no value or a default when the stored data is bad.
 */
#include "app/core/app_storage.h"
#include "await.h"
#include "fake_platform.h"
#include "kit/json/json.h"
#include "test_registry.h"

#include <QTest>

using platform::PreferenceValue;

namespace {

// Both fakes share one log, so preference and secure operations can be compared in a single
// ordered list. Member order matters: each shared_ptr is built from members declared above it, and
// default member initializers run in declaration order.
struct Stores {
    std::shared_ptr<kit_test::OperationLog> log = std::make_shared<kit_test::OperationLog>();
    std::shared_ptr<kit_test::FakePreferences> prefs = std::make_shared<kit_test::FakePreferences>(log);
    std::shared_ptr<kit_test::FakeSecureStore> secure = std::make_shared<kit_test::FakeSecureStore>(log);
    std::shared_ptr<AppStorage> storage = std::make_shared<AppStorage>(prefs, secure);
};

// Everything a signed-in user with a PIN and device authentication has stored.
void signedIn(Stores& s) {
    // server_url_build holds this build's default, so serverUrlFor accepts the saved address.
    // branch_id and update_prompt_seen are qint64 and the flags are bool, because mistyped values
    // read as defaults. The secure keys hold what clearSession must partly remove and partly keep.
    s.prefs->values = {
        {QStringLiteral("server_url"), QStringLiteral("https://shop.example")},
        {QStringLiteral("server_url_build"), AppStorage::buildDefaultServerUrl()},
        {QStringLiteral("session_json"), QStringLiteral("{\"user\":{\"id\":1}}")},
        {QStringLiteral("platform_json"), QStringLiteral("{\"name\":\"Shop\"}")},
        {QStringLiteral("branch_id"), qint64(4)},
        {QStringLiteral("pin_lock"), true},
        {QStringLiteral("biometric_lock"), true},
        {QStringLiteral("pin_asked"), true},
        {QStringLiteral("biometric_asked"), true},
        {QStringLiteral("last_login"), QStringLiteral("ada")},
        {QStringLiteral("update_prompt_seen"), qint64(17)},
    };
    // The agent token is the one secret that clearSession leaves in place.
    s.secure->values = {
        {QStringLiteral("auth_token"), QStringLiteral("user-token")},
        {QStringLiteral("pin_hash"), QStringLiteral("salt:hash")},
        {QStringLiteral("support_agent_token"), QStringLiteral("agent-token")},
    };
}

}  // namespace

class AppStorageTest : public QObject {
    Q_OBJECT
private slots:
    // Each key gets six stored shapes, and only JSON text of an object decodes. An array,
    // truncated JSON, a bare number as text, empty text and a non-text integer all read as no
    // value. Row names are the key's UTF-8 bytes followed by a suffix.
    void cachedObjectsDecodeOrGiveNothing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<PreferenceValue>("stored");
        QTest::addColumn<bool>("isObject");
        for (const QString& key : {QStringLiteral("session_json"), QStringLiteral("platform_json")}) {
            const QByteArray k = key.toUtf8();
            QTest::newRow(k + " object") << key << PreferenceValue(QStringLiteral("{\"a\":{\"b\":[1]}}")) << true;
            QTest::newRow(k + " list") << key << PreferenceValue(QStringLiteral("[{\"a\":1}]")) << false;
            QTest::newRow(k + " broken text") << key << PreferenceValue(QStringLiteral("{\"a\":")) << false;
            QTest::newRow(k + " text of a number") << key << PreferenceValue(QStringLiteral("7")) << false;
            QTest::newRow(k + " empty text") << key << PreferenceValue(QString()) << false;
            QTest::newRow(k + " not text at all") << key << PreferenceValue(qint64(7)) << false;
        }
    }
    // One table serves both keys, and the getter is chosen by key. A decoded object is written
    // back so the exact JSON text can be compared.
    void cachedObjectsDecodeOrGiveNothing() {
        QFETCH(QString, key);
        QFETCH(PreferenceValue, stored);
        QFETCH(bool, isObject);
        Stores s;
        s.prefs->values.insert(key, stored);
        const auto object = key == QStringLiteral("session_json") ? s.storage->cachedSession() : s.storage->cachedPlatform();
        QCOMPARE(object.has_value(), isObject);
        if (isObject) QCOMPARE(kit::json::write(*object), QByteArray("{\"a\":{\"b\":[1]}}"));
    }

    // The exact string comparison shows that the stored text keeps key order and the 1500.0
    // spelling. Reading it back gives an equal object.
    void cachedObjectsAreStoredAsTheirJsonText() {
        Stores s;
        const auto session = kit::json::parse("{\"user\":{\"name\":\"Ada\"},\"total\":1500.0,\"id\":7}").as_object();
        kit_test::await(s.storage->setCachedSession(session));
        QCOMPARE(s.prefs->string(QStringLiteral("session_json")),
                 QStringLiteral("{\"user\":{\"name\":\"Ada\"},\"total\":1500.0,\"id\":7}"));
        QCOMPARE(s.storage->cachedSession(), session);
        kit_test::await(s.storage->setCachedPlatform(kit::json::parse("{\"name\":\"Shop\"}").as_object()));
        QCOMPARE(s.prefs->string(QStringLiteral("platform_json")), QStringLiteral("{\"name\":\"Shop\"}"));

        // Passing nullopt removes the key rather than storing an empty value.
        kit_test::await(s.storage->setCachedSession(std::nullopt));
        QVERIFY(!s.prefs->values.contains(QStringLiteral("session_json")));
        QCOMPARE(s.storage->cachedSession(), std::nullopt);
    }

    // The saved address is returned only when server_url_build equals the build default passed in.
    // A marker from a different build, or no marker at all, gives nothing.
    void serverUrlOnlyForTheBuildThatSavedIt_data() {
        QTest::addColumn<std::optional<QString>>("marker");
        QTest::addColumn<bool>("used");
        QTest::newRow("saved by this build") << std::optional(AppStorage::buildDefaultServerUrl()) << true;
        QTest::newRow("saved by another build") << std::optional(QStringLiteral("https://old.example")) << false;
        QTest::newRow("no build marker") << std::optional<QString>() << false;
    }
    void serverUrlOnlyForTheBuildThatSavedIt() {
        QFETCH(std::optional<QString>, marker);
        QFETCH(bool, used);
        Stores s;
        s.prefs->values.insert(QStringLiteral("server_url"), QStringLiteral("https://shop.example"));
        if (marker) s.prefs->values.insert(QStringLiteral("server_url_build"), *marker);
        const auto url = s.storage->serverUrlFor(AppStorage::buildDefaultServerUrl());
        QCOMPARE(url, used ? std::optional(QStringLiteral("https://shop.example")) : std::nullopt);
    }

    // The address is written before its marker and removed before its marker. A maxInFlight of 1
    // shows the two steps never overlapped. Afterwards no preference is left.
    void setServerUrlWritesTheAddressThenTheMarker() {
        Stores s;
        const QString build = AppStorage::buildDefaultServerUrl();
        kit_test::await(s.storage->setServerUrl(QStringLiteral("https://shop.example")));
        QCOMPARE(s.storage->serverUrlFor(build), QStringLiteral("https://shop.example"));
        kit_test::await(s.storage->setServerUrl(std::nullopt));
        QCOMPARE(s.storage->serverUrlFor(build), std::nullopt);
        QVERIFY(s.prefs->values.isEmpty());
        QCOMPARE(s.log->operations, QStringList({
                                        QStringLiteral("prefs.set server_url=https://shop.example"),
                                        QStringLiteral("prefs.set server_url_build=") + build,
                                        QStringLiteral("prefs.remove server_url"),
                                        QStringLiteral("prefs.remove server_url_build"),
                                    }));
        QCOMPARE(s.log->maxInFlight, 1);
    }

    // The branch is stored as an integer preference. The same value stored as text would make
    // branchId read nothing, as the mistyped-preference test shows.
    void branchIdNullRemovesTheKey() {
        Stores s;
        kit_test::await(s.storage->setBranchId(12));
        QCOMPARE(s.storage->branchId(), qint64(12));
        QCOMPARE(s.prefs->value(QStringLiteral("branch_id")), PreferenceValue(qint64(12)));  // an integer, not text
        kit_test::await(s.storage->setBranchId(std::nullopt));
        QVERIFY(!s.prefs->values.contains(QStringLiteral("branch_id")));
        QCOMPARE(s.storage->branchId(), std::nullopt);
    }

    // Each getter checks the stored type. Text "4" for branch_id, text "true" for pin_lock and a
    // bool for update_prompt_seen all fall back, as do the absent keys. Flags default to false,
    // the counter to 0 and the optionals to nullopt.
    void absentOrMistypedPreferencesGiveDefaults() {
        Stores s;
        s.prefs->values = {{QStringLiteral("branch_id"), QStringLiteral("4")},
                           {QStringLiteral("pin_lock"), QStringLiteral("true")},
                           {QStringLiteral("update_prompt_seen"), true}};
        QCOMPARE(s.storage->branchId(), std::nullopt);
        QCOMPARE(s.storage->pinLock(), false);
        QCOMPARE(s.storage->biometricLock(), false);
        QCOMPARE(s.storage->pinAsked(), false);
        QCOMPARE(s.storage->biometricAsked(), false);
        QCOMPARE(s.storage->lastLogin(), std::nullopt);
        QCOMPARE(s.storage->updatePromptSeen(), qint64(0));
    }

    // Reads turn a secure-store failure into nullopt, so a failed read looks the same as a missing
    // secret.
    void secureReadsGiveNothingOnFailure() {
        Stores s;
        signedIn(s);
        QCOMPARE(kit_test::await(s.storage->readToken()), QStringLiteral("user-token"));
        QCOMPARE(kit_test::await(s.storage->readPinHash()), QStringLiteral("salt:hash"));
        QCOMPARE(kit_test::await(s.storage->readAgentToken()), QStringLiteral("agent-token"));
        s.secure->failReads = true;
        QCOMPARE(kit_test::await(s.storage->readToken()), std::nullopt);
        QCOMPARE(kit_test::await(s.storage->readPinHash()), std::nullopt);
        QCOMPARE(kit_test::await(s.storage->readAgentToken()), std::nullopt);
    }

    // Unlike reads, writes and deletes pass SecureStoreError on. Writing nullopt deletes the key,
    // and a failed delete leaves the old value in place.
    void secureWritesAndDeletesPassFailuresOn() {
        Stores s;
        kit_test::await(s.storage->writeToken(QStringLiteral("t1")));
        kit_test::await(s.storage->writeAgentToken(QStringLiteral("a1")));
        QCOMPARE(s.secure->values.value(QStringLiteral("auth_token")), QStringLiteral("t1"));
        QCOMPARE(s.secure->values.value(QStringLiteral("support_agent_token")), QStringLiteral("a1"));

        s.secure->failWrites = true;
        QVERIFY_THROWS_EXCEPTION(platform::SecureStoreError,
                                 kit_test::await(s.storage->writeToken(QStringLiteral("t2"))));
        s.secure->failDeletes = true;
        QVERIFY_THROWS_EXCEPTION(platform::SecureStoreError, kit_test::await(s.storage->writeAgentToken(std::nullopt)));
        QCOMPARE(s.secure->values.value(QStringLiteral("support_agent_token")), QStringLiteral("a1"));

        s.secure->failDeletes = false;
        kit_test::await(s.storage->writeToken(std::nullopt));
        QVERIFY(!s.secure->values.contains(QStringLiteral("auth_token")));
    }

    // The hash is written before the pin_lock flag is set. When cleared, the hash is removed
    // before the flag becomes false. If the secure step fails, the flag is never touched.
    void setPinHashWritesTheHashThenTheFlag() {
        Stores s;
        kit_test::await(s.storage->setPinHash(QStringLiteral("salt:hash")));
        QVERIFY(s.storage->pinLock());
        QCOMPARE(kit_test::await(s.storage->readPinHash()), QStringLiteral("salt:hash"));
        kit_test::await(s.storage->setPinHash(std::nullopt));
        QVERIFY(!s.storage->pinLock());
        QCOMPARE(s.log->operations, QStringList({
                                        QStringLiteral("secure.write pin_hash"),
                                        QStringLiteral("prefs.set pin_lock=true"),
                                        QStringLiteral("secure.read pin_hash"),
                                        QStringLiteral("secure.remove pin_hash"),
                                        QStringLiteral("prefs.set pin_lock=false"),
                                    }));
        QCOMPARE(s.log->maxInFlight, 1);

        // The flag never claims a PIN that was not stored.
        s.secure->failWrites = true;
        // The previous clear left pin_lock false, and the failed write must not set it.
        QVERIFY_THROWS_EXCEPTION(platform::SecureStoreError,
                                 kit_test::await(s.storage->setPinHash(QStringLiteral("salt:other"))));
        QVERIFY(!s.storage->pinLock());
    }

    // clearSession removes, in this order, the token, the cached session, the branch and the PIN
    // hash, then resets pin_lock and pin_asked. The server address, cached platform, last login,
    // update counter, biometric settings and agent token all stay.
    void clearSessionInOrderKeepingTheRest() {
        Stores s;
        signedIn(s);
        kit_test::await(s.storage->clearSession());
        QCOMPARE(s.log->operations, QStringList({
                                        QStringLiteral("secure.remove auth_token"),
                                        QStringLiteral("prefs.remove session_json"),
                                        QStringLiteral("prefs.remove branch_id"),
                                        QStringLiteral("secure.remove pin_hash"),
                                        QStringLiteral("prefs.set pin_lock=false"),
                                        QStringLiteral("prefs.set pin_asked=false"),
                                    }));
        // maxInFlight stays 1 even though the steps alternate between two stores.
        QCOMPARE(s.log->maxInFlight, 1);  // each step finished before the next began

        QCOMPARE(s.storage->cachedSession(), std::nullopt);
        QCOMPARE(s.storage->branchId(), std::nullopt);
        QCOMPARE(s.storage->pinLock(), false);
        QCOMPARE(s.storage->pinAsked(), false);
        QCOMPARE(s.storage->biometricLock(), true);
        QCOMPARE(s.storage->biometricAsked(), true);
        QCOMPARE(s.storage->serverUrlFor(AppStorage::buildDefaultServerUrl()), QStringLiteral("https://shop.example"));
        QVERIFY(s.storage->cachedPlatform());
        QCOMPARE(s.storage->lastLogin(), QStringLiteral("ada"));
        QCOMPARE(s.storage->updatePromptSeen(), qint64(17));
        QCOMPARE(s.secure->values.keys(), QStringList({QStringLiteral("support_agent_token")}));
    }

    // There are two failure points. A failing secure delete stops at the first step. Failing
    // preference writes let the token removal through and stop at removing session_json.
    void clearSessionStopsAtTheFirstFailure_data() {
        QTest::addColumn<bool>("secureDeleteFails");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("token cannot be deleted")
            << true << QStringList({QStringLiteral("secure.remove auth_token")});
        QTest::newRow("preferences cannot be saved")
            << false
            << QStringList({QStringLiteral("secure.remove auth_token"), QStringLiteral("prefs.remove session_json")});
    }
    // Whichever step fails, no later step runs, so the branch, pin_lock and the PIN hash are all
    // still stored.
    void clearSessionStopsAtTheFirstFailure() {
        QFETCH(bool, secureDeleteFails);
        QFETCH(QStringList, steps);
        Stores s;
        signedIn(s);
        s.secure->failDeletes = secureDeleteFails;
        // In each row exactly one of the two fakes fails.
        s.prefs->failWrites = !secureDeleteFails;
        const auto error = kit_test::awaitError(s.storage->clearSession());
        QVERIFY(error);
        QVERIFY(kit::asUserError(error));  // a sentence the caller can show
        QCOMPARE(s.log->operations, steps);
        QVERIFY(s.storage->branchId());
        QVERIFY(s.storage->pinLock());
        QCOMPARE(s.secure->values.value(QStringLiteral("pin_hash")), QStringLiteral("salt:hash"));
    }
};

MOXA_TEST(AppStorageTest);
#include "tst_app_storage.moc"
