// Whom a kept file belongs to: one written form of a service address, and which owners match.
#include "app/core/kept_owner.h"
#include "test_registry.h"

#include <QTest>

// Registers KeptOwner as a Qt meta-type so that QTest::addColumn and QFETCH can carry whole owners
// as data columns.
Q_DECLARE_METATYPE(KeptOwner)

class KeptOwnerTest : public QObject {
    Q_OBJECT
private slots:
    void oneFormOfAnAddress_data();
    void oneFormOfAnAddress();
    void ownersMatch_data();
    void ownersMatch();
    void readsWhatItWrites();
};

void KeptOwnerTest::oneFormOfAnAddress_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normal");
    QTest::newRow("plain https") << "https://shop.example.com" << "https://shop.example.com:443";
    QTest::newRow("letter case and slash") << "HTTPS://Shop.Example.COM/" << "https://shop.example.com:443";
    QTest::newRow("explicit default port") << "https://shop.example.com:443" << "https://shop.example.com:443";
    QTest::newRow("http default port") << "http://127.0.0.1" << "http://127.0.0.1:80";
    QTest::newRow("other port kept") << "http://127.0.0.1:8080/" << "http://127.0.0.1:8080";
    // Every trailing slash is removed, so "/pos//" becomes "/pos", and the port is still put
    // between the host and the path.
    QTest::newRow("path without trailing slashes") << "https://a.example/pos//" << "https://a.example:443/pos";
    QTest::newRow("path keeps its case") << "https://a.example/Shop" << "https://a.example:443/Shop";
    QTest::newRow("spaces around") << "  https://a.example  " << "https://a.example:443";
    // Text without a scheme is not read as an address, so only the trailing slash goes and no port
    // is added.
    QTest::newRow("no address stays as typed") << "shop.example.com/" << "shop.example.com";
}

void KeptOwnerTest::oneFormOfAnAddress() {
    QFETCH(QString, typed);
    QFETCH(QString, normal);
    QCOMPARE(kept_owner::normalServer(typed), normal);
    // Normalizing an already normal form must give it back unchanged, so a stored server never
    // changes on a second pass.
    QCOMPARE(kept_owner::normalServer(normal), normal);
}

void KeptOwnerTest::ownersMatch_data() {
    QTest::addColumn<KeptOwner>("a");
    QTest::addColumn<KeptOwner>("b");
    QTest::addColumn<bool>("business");
    QTest::addColumn<bool>("branch");
    QTest::addColumn<bool>("user");
    const QString s = kept_owner::normalServer(QStringLiteral("https://a.example"));
    // Judging by the row names, the rows vary the second value for business, the third for branch
    // and the fourth for user.
    const KeptOwner full{s, 3, 1, 7};
    QTest::newRow("the same") << full << full << true << true << true;
    QTest::newRow("another user") << full << KeptOwner{s, 3, 1, 8} << true << true << false;
    QTest::newRow("another branch") << full << KeptOwner{s, 3, 2, 7} << true << false << false;
    QTest::newRow("another business") << full << KeptOwner{s, 9, 1, 7} << false << false << false;
    QTest::newRow("another server") << full << KeptOwner{kept_owner::normalServer(QStringLiteral("https://b.example")), 3, 1, 7}
                                    << false << false << false;
    // An owner made from a server alone has no business id, and a missing id never equals
    // anything, so all three matches are false.
    QTest::newRow("no business never matches one") << full << KeptOwner::onServer(s) << false << false << false;
    QTest::newRow("nor another without one") << KeptOwner::onServer(s) << KeptOwner::onServer(s) << false << false << false;
    // An unknown user id still matches on business and branch, but never on user.
    QTest::newRow("no user known") << full << KeptOwner{s, 3, 1, {}} << true << true << false;
}

void KeptOwnerTest::ownersMatch() {
    QFETCH(KeptOwner, a);
    QFETCH(KeptOwner, b);
    QFETCH(bool, business);
    QFETCH(bool, branch);
    QFETCH(bool, user);
    QCOMPARE(a.sameBusiness(b), business);
    // Only sameBusiness is checked in both directions, to show that its order of arguments does
    // not matter.
    QCOMPARE(b.sameBusiness(a), business);
    QCOMPARE(a.sameBranch(b), branch);
    QCOMPARE(a.sameUser(b), user);
}

void KeptOwnerTest::readsWhatItWrites() {
    // The branch is left empty to check that an absent value survives writeInto and readFrom.
    const KeptOwner owner{kept_owner::normalServer(QStringLiteral("https://a.example")), 3, std::nullopt, 7};
    boost::json::object json;
    owner.writeInto(json);
    QCOMPARE(KeptOwner::readFrom(json), owner);
    // A file written before addresses had one form reads as the same owner.
    json["server"] = "HTTPS://A.example/";
    // readFrom normalizes the stored server, so the old written form compares equal to the owner.
    QCOMPARE(KeptOwner::readFrom(json), owner);
    // A key of another type reads as unknown.
    json["business_id"] = "3";
    QCOMPARE(KeptOwner::readFrom(json).businessId, std::nullopt);
}

MOXA_TEST(KeptOwnerTest);
#include "tst_kept_owner.moc"
