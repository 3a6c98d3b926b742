/*
 * Tests the keychain SecureStore against the real Secret Service. initTestCase creates one store
 * for a service named after this process and probes it with a write and a remove. The cases that
 * follow share that store and remove what they wrote.
 */
#include "platform/secure_store_keychain.h"
#include "await.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QTest>

// The real system keychain. scripts/test.sh runs the tests in a private D-Bus session with an
// unlocked keyring; where no Secret Service answers, or it has no collection it can store in, the
// class is skipped.
class KeychainStoreTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        store_ = platform::makeKeychainStore(service_);
        const QString probe = QStringLiteral("probe");
        // 20000 is the wait given to awaitError for each probe call.
        auto error = kit_test::awaitError(store_->write(probe, QStringLiteral("x")), 20000);
        if (!error) error = kit_test::awaitError(store_->remove(probe), 20000);
        if (error)
            QSKIP(qPrintable(QStringLiteral("No Secret Service that can store a secret answers on the session bus "
                                            "(%1); this test needs an unlocked login keyring in a private D-Bus "
                                            "session, as the test command starts one.")
                                 .arg(kit::errorText(error))));
    }

    void writeReadOverwriteDelete() {
        const QString key = QStringLiteral("auth_token");
        // A '|', letters outside ASCII and spaces must all come back unchanged.
        const QString token = QStringLiteral("12|tøkén with spaces");
        kit_test::await(store_->write(key, token));
        QCOMPARE(kit_test::await(store_->read(key)), token);
        kit_test::await(store_->write(key, QStringLiteral("second")));
        QCOMPARE(kit_test::await(store_->read(key)), QStringLiteral("second"));
        kit_test::await(store_->remove(key));
        // After a remove, reading the key gives no value rather than an error.
        QCOMPARE(kit_test::await(store_->read(key)), std::nullopt);
    }

    void missingKeyIsNothingNotAFailure() {
        const QString key = QStringLiteral("never_written");
        QCOMPARE(kit_test::await(store_->read(key)), std::nullopt);
        // Removing a key that was never written also succeeds.
        QVERIFY(!kit_test::awaitError(store_->remove(key)));
    }

    void servicesDoNotSeeEachOther() {
        // A second store whose service name differs only by a suffix must not see the first
        // store's keys.
        auto other = platform::makeKeychainStore(service_ + QStringLiteral("-other"));
        const QString key = QStringLiteral("pin_hash");
        kit_test::await(store_->write(key, QStringLiteral("salt:hash")));
        QCOMPARE(kit_test::await(other->read(key)), std::nullopt);
        kit_test::await(store_->remove(key));
    }

private:
    // The process id keeps runs that happen at the same time from sharing keychain entries.
    const QString service_ = QStringLiteral("moxalune-test-%1").arg(QCoreApplication::applicationPid());
    std::shared_ptr<platform::SecureStore> store_;
};

MOXA_TEST(KeychainStoreTest);
#include "tst_secure_store.moc"
