#include "app/pos/pos_controller.h"
#include "app_fixture.h"
#include "await.h"
#include "file_size_limit.h"
#include "kit/async/pending_saves.h"
#include "kit/json/read.h"
#include "platform/atomic_file.h"
#include "pos_fixture.h"
#include "test_registry.h"
#include "till_case.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <unistd.h>
#include <utility>

using kit_test::Answer;
using kit_test::Compression;
using kit_test::await;
using kit_test::awaitError;
using JsonObject = boost::json::object;  // not "object": other files of this test use pos_test::object

class PosControllerTest : public QObject {
    Q_OBJECT
private slots:
    void stateCopies();
    void loadPaths_data();
    void loadPaths();
    void completeStatuses_data();
    void completeStatuses();
    void secondCompleteWhileBusyIsRefused();
    void uploadStatuses_data();
    void uploadStatuses();
    void refusedThreeTimesThenRetried();
    void passStopsAtAFailureInTheMiddle();
    void saleQueuedDuringAPassSurvives();
    void aPassThatUploadsNothingShowsTheOutboxAsStored();
    void discardGivesTheStockBack();
    void oneUploaderPerTillFolder();
    void staleUploaderLockIsTaken();
    void outboxChangesWaitForAnotherProgram();
    void locksNobodyHoldsDoNotStopTheTill_data();
    void locksNobodyHoldsDoNotStopTheTill();
    void aLiveProgramsLocksAreNeverTaken();
    void anUploaderThatCannotLockSaysSo();
    void aReadThatFailsLosesNothing_data();
    void aReadThatFailsLosesNothing();
    void aDamagedOutboxIsKeptAndSaid_data();
    void aDamagedOutboxIsKeptAndSaid();
    void aBadCatalogueAnswerKeepsTheStoredCopy_data();
    void aBadCatalogueAnswerKeepsTheStoredCopy();
    void aPackedCatalogueIsStoredPlain_data();
    void aPackedCatalogueIsStoredPlain();
    void aPackedAnswerThatCannotBeReadKeepsTheStoredCopy_data();
    void aPackedAnswerThatCannotBeReadKeepsTheStoredCopy();
    void aSendFreezesTheCart_data();
    void aSendFreezesTheCart();
    void aRequestOutWhenTheProgramEnds_data();
    void aRequestOutWhenTheProgramEnds();
    void oneRefusedSaleLetsTheOthersGo_data();
    void oneRefusedSaleLetsTheOthersGo();
    void salesGoToTheServiceTheyWereSoldFor();
    void aReloadKeepsWhatWasSold_data();
    void aReloadKeepsWhatWasSold();
    void rebuildDuringAnAwaitedCallChangesNothing();
    void sameUserAndBranchKeepTheTill();
    void carryOverOnReload();
    void connectivityAndTimerAskForPasses();
    void changeAnswersTheProblem();
    void heldSalesRoundTrip();
    void scan_data();
    void scan();
    void addCustomerSortsByName();
    void approveDiscountSendsTheCartsPercent();
};

namespace {

const QString kSales = QStringLiteral("pos/sales");
const QString kCatalog = QStringLiteral("pos/catalog");

// The catalogue as a service may lay it out, over lines: text the till's writer never makes.
QByteArray laidOutCatalogue() {
    QByteArray text = kit::json::write(pos_test::catalogJson());
    text.replace(",\"", ",\n  \"");  // a quote after a comma is never inside a text: those are escaped
    return text.replace("}", "\n}") + "\n";
}

using pos_test::queuedSale;
using pos_test::saleAnswer;
using pos_test::storedBytes;
using pos_test::text;
using pos_test::Till;
using pos_test::writeFile;

const QRegularExpression& offlineNumber() {
    static const QRegularExpression re(QStringLiteral("^OFF-[A-HJ-NP-Z2-9]{4}-\\d{4,}$"));
    return re;
}

}  // namespace

void PosControllerTest::stateCopies() {
    PosState s;
    QVERIFY(s.loading);
    QVERIFY(s.online);
    QCOMPARE(s.revision, 0);
    auto catalog = pos_test::catalog();
    PosState next = s.copyWith({.catalog = catalog, .loading = false, .error = u"Broken."_qs});
    QCOMPARE(next.revision, 1);
    QCOMPARE(next.catalog, catalog);
    QCOMPARE(next.error, std::optional(u"Broken."_qs));
    next = next.copyWith({.error = u"Other."_qs, .clearError = true});
    QVERIFY(!next.error);
    QCOMPARE(next.copyWith().catalog, catalog);  // a copy never sets the catalogue back to none
    QCOMPARE(next.copyWith().revision, 3);

    std::vector<OutboxEntry> entries{queuedSale(u"a"_qs, 1), queuedSale(u"b"_qs, 1), queuedSale(u"c"_qs, 1)};
    entries[1].error = u"Refused."_qs;
    entries[1].attempts = 3;
    entries[2].error = u"Refused."_qs;
    entries[2].attempts = 2;
    next = next.copyWith({.outbox = std::make_shared<const std::vector<OutboxEntry>>(entries)});
    QCOMPARE(next.waiting(), 2);
    QCOMPARE(next.refused().size(), size_t(1));
    QCOMPARE(next.refused().front().uuid, u"b"_qs);
}

void PosControllerTest::loadPaths_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("hasCatalog");
    QTest::addColumn<QString>("error");  // a leading "~" means: contains
    QTest::addColumn<double>("riceStock");
    const QString firstTime = u"Make Sales needs internet the first time it is opened on this computer."_qs;
    QTest::newRow("online") << u"online"_qs << true << true << QString() << 3.0;
    QTest::newRow("online, laid out by the service") << u"online, laid out"_qs << true << true << QString() << 3.0;
    QTest::newRow("no answer: stored copy, stock lowered by queued sales")
        << u"no answer, stored"_qs << false << true << QString() << 3.0;
    QTest::newRow("500: stored copy") << u"500, stored"_qs << false << true << QString() << 3.0;
    QTest::newRow("answer that is no JSON: stored copy") << u"garbage, stored"_qs << false << true << QString() << 3.0;
    QTest::newRow("no answer and nothing stored") << u"no answer"_qs << false << false << firstTime << -1.0;
    QTest::newRow("403 is shown, the stored copy is not used")
        << u"403, stored"_qs << true << false << u"Your plan does not include the till."_qs << -1.0;
    QTest::newRow("no branch") << u"no branch"_qs << true << false
                               << u"You are not assigned to a branch. Ask your manager."_qs << -1.0;
    QTest::newRow("malformed answer") << u"malformed"_qs << true << false << u"~products"_qs << -1.0;
    QTest::newRow("stored copy of the wrong kind") << u"no answer, stored list"_qs << true << false
                                                   << u"~catalog-2.json"_qs << -1.0;
    QTest::newRow("catalogue write fails") << u"write fails"_qs << true << false << u"~catalog-2.json"_qs << -1.0;
}

void PosControllerTest::loadPaths() {
    QFETCH(QString, how);
    QFETCH(bool, online);
    QFETCH(bool, hasCatalog);
    QFETCH(QString, error);
    QFETCH(double, riceStock);
    Till t;
    // Two bags of rice and phone S1 wait in the outbox.
    await(t.store->writeOutbox({queuedSale(u"q-1"_qs, 2, true)}));
    if (how.contains(u"stored list"_qs)) writeFile(t.path("catalog-2.json"), "[1,2]");
    else if (how.contains(u"stored"_qs)) await(t.store->writeCatalog(2, pos_test::catalogJson()));

    if (how.startsWith(u"no answer"_qs)) t.service.on("GET", kCatalog, Answer::drop());
    else if (how.startsWith(u"500"_qs)) t.service.on("GET", kCatalog, Answer::json(500, JsonObject{}));
    else if (how.startsWith(u"garbage"_qs))
        t.service.on("GET", kCatalog, Answer::raw(200, "<html>" + QByteArray(200 * 1024, 'x'), "text/html"));
    else if (how.startsWith(u"403"_qs))
        t.service.on("GET", kCatalog, Answer::json(403, JsonObject{{"message", "Your plan does not include the till."}}));
    else if (how == u"malformed"_qs) t.service.on("GET", kCatalog, Answer::json(200, JsonObject{{"products", 5}}));
    else if (how == u"online, laid out"_qs) t.service.on("GET", kCatalog, Answer::raw(200, laidOutCatalogue(), "application/json"));
    else t.answerCatalogue();
    // A full disk while the catalogue is stored: the outbox and the session are in already.
    std::optional<kit_test::FileSizeLimit> full;
    if (how == u"write fails"_qs) full.emplace(1024);
    if (how == u"no branch"_qs) {
        JsonObject me = kit_test::meAnswer("Ada", 2);
        me["branch_id"] = nullptr;
        t.service.clear("GET", u"me"_qs);
        t.service.on("GET", u"me"_qs, Answer::json(200, me));
        t.prefs->values.remove(u"session_json"_qs);
    }
    t.service.on("POST", kSales, Answer::json(500, JsonObject{}));  // the pass after an online load

    QVERIFY(t.open());
    if (!error.isEmpty() || hasCatalog) QVERIFY(t.waitFor([&] { return t.state().error || t.state().catalog; }));
    full.reset();
    const PosState& s = t.state();
    QVERIFY(!s.loading);
    QCOMPARE(bool(s.catalog), hasCatalog);
    QCOMPARE(bool(s.cart), hasCatalog);
    if (error.isEmpty()) QVERIFY2(!s.error, qPrintable(s.error.value_or(QString())));
    else if (error.startsWith(u'~')) QVERIFY2(s.error && s.error->contains(error.mid(1)), qPrintable(s.error.value_or(u"none"_qs)));
    else QCOMPARE(s.error, std::optional(error));
    if (hasCatalog) {
        QCOMPARE(s.online, online);
        QCOMPARE(t.product(101)->stock, std::optional(riceStock));
        QCOMPARE(t.product(103)->serials, (QStringList{u"S2"_qs, u"S3"_qs}));
        QCOMPARE(s.outbox->size(), size_t(1));
    }
    if (how == u"no answer"_qs) QVERIFY(!s.online);
    if (how.startsWith(u"403"_qs)) QCOMPARE(s.outbox->size(), size_t(1));
    // The catalogue from the service is stored as received (its very bytes); one that does not read is not.
    if (how.startsWith(u"online"_qs) || how == u"malformed"_qs) {
        const QByteArray expected = how == u"online"_qs      ? kit::json::write(pos_test::catalogJson())
                                    : how == u"malformed"_qs ? QByteArray("<missing>")
                                                             : laidOutCatalogue();
        QThreadPool::globalInstance()->waitForDone();  // a draft let go is removed on a worker
        QCOMPARE(storedBytes(t.path("catalog-2.json")), expected);
    }
    // What came before the load failed is never stored: the stored copy stays, with nothing beside it.
    if (how.contains(u"stored"_qs) && !how.contains(u"list"_qs)) {
        QThreadPool::globalInstance()->waitForDone();  // a draft let go is removed on a worker
        QCOMPARE(storedBytes(t.path("catalog-2.json")), kit::json::write(pos_test::catalogJson()));
        QCOMPARE(QDir(t.path("")).entryList({u"*.tmp"_qs}, QDir::Files | QDir::Hidden), QStringList());
    }
    // Only a load that reached the service with sales waiting starts a pass.
    const int passes = how.startsWith(u"online"_qs) && hasCatalog ? 1 : 0;
    t.waitFor([&] { return t.service.count("POST", kSales) > passes; }, passes ? 5000 : 200);
    QCOMPARE(t.service.count("POST", kSales), passes);
}

void PosControllerTest::completeStatuses_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("queued");
    QTest::newRow("201") << u"201"_qs << false;
    QTest::newRow("401 queues and signs out") << u"401"_qs << true;
    QTest::newRow("422 is a refusal of the sale") << u"422"_qs << false;
    QTest::newRow("500") << u"500"_qs << true;
    QTest::newRow("503") << u"503"_qs << true;
    QTest::newRow("no answer") << u"no answer"_qs << true;
    QTest::newRow("time-out after the service took the sale") << u"time-out"_qs << true;
    QTest::newRow("a success whose answer cannot be read") << u"unread"_qs << true;
}

void PosControllerTest::completeStatuses() {
    QFETCH(QString, how);
    QFETCH(bool, queued);
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.fillCart(1, 7);  // Ada: 300 store credit pays the half that cash does not
    const auto cart = t.state().cart;
    const QString uuid = cart->uuid;
    const auto ada = t.state().catalog->customerById(7);

    if (how == u"201"_qs) t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
    else if (how == u"422"_qs) t.service.on("POST", kSales, Answer::json(422, JsonObject{{"message", "The price has changed."}}));
    else if (how == u"no answer"_qs) t.service.on("POST", kSales, Answer::drop());
    else if (how == u"time-out"_qs) t.service.on("POST", kSales, Answer::hang());
    else if (how == u"unread"_qs) t.service.on("POST", kSales, Answer::raw(201, "<html>Saved</html>", "text/html"));
    else t.service.on("POST", kSales, Answer::json(how.toInt(), JsonObject{{"message", "No."}}));

    // The answer's time-out starts when the client hears the request went out (a signal queued
    // from the network thread), which can come after the service has it: wait for that timer. Other
    // timers may be due at the same moment (the sync pass, an earlier request's), so only one
    // started from here on counts.
    const auto startedBefore = t.clock.timersStarted();
    auto task = t.pos().complete();
    QVERIFY(t.state().busy);
    if (how == u"time-out"_qs) {
        QVERIFY(t.waitFor([&] {
            return t.service.count("POST", kSales) == 1 &&
                   t.clock.timersDueIn(ApiClient::kReceiveTimeoutMs, startedBefore) > 0;
        }));
        t.clock.advance(ApiClient::kReceiveTimeoutMs);
    }
    std::optional<SaleResult> result;
    std::exception_ptr error;
    try {
        result = await(std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    const QString firstUuid = text(t.service.requests("POST", kSales).first().jsonObject(), "uuid");
    QCOMPARE(firstUuid, uuid);

    if (how == u"422"_qs) {
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(CartProblem, std::rethrow_exception(error));
        QCOMPARE(kit::errorText(error), u"The price has changed."_qs);
        QCOMPARE(t.state().cart, cart);  // kept for correction
        QCOMPARE(cart->lines.size(), size_t(1));
        QVERIFY(t.outbox().empty());
        QVERIFY(!t.state().busy);
        QCOMPARE(t.product(101)->stock, std::optional(5.0));
        QCOMPARE(ada->storeCredit, 300.0);
        return;
    }
    QVERIFY2(!error, qPrintable(kit::errorText(error)));
    QCOMPARE(result->offline, queued);
    QCOMPARE(result->answerUnread, how == u"unread"_qs);
    const bool signedOut = how == u"401"_qs;
    if (!signedOut) {
        QVERIFY(!t.state().busy);
        QCOMPARE(t.state().online, !queued || how == u"unread"_qs);  // the service did answer
        QVERIFY(t.state().cart != cart);
        QVERIFY(t.state().cart->uuid != uuid);
        QVERIFY(t.state().cart->isEmpty());
        QCOMPARE(t.product(101)->stock, std::optional(4.0));
        QCOMPARE(ada->storeCredit, 250.0);
    }
    if (!queued) {
        QCOMPARE(result->sale.number(), u"R-1"_qs);
        QVERIFY(result->needsReview);
        QCOMPARE(ada->loyaltyPoints, qint64(501));
        QVERIFY(t.outbox().empty());
        return;
    }

    // Queued with the cart's UUID and a local receipt: an offline number, or, after a success
    // whose answer could not be read, the body as sent and the sale's own reference (the service
    // has the sale and would never learn a number given now).
    QVERIFY(result->sale.isLocal);
    QVERIFY(!result->needsReview);
    const auto entries = t.outbox();
    QCOMPARE(entries.size(), size_t(1));
    const OutboxEntry& entry = entries.front();
    QCOMPARE(entry.uuid, uuid);
    QCOMPARE(text(entry.payload, "uuid"), uuid);
    QVERIFY(!entry.sender);
    const bool unread = how == u"unread"_qs;
    QCOMPARE(kit::json::isTrue(entry.payload, "offline"), !unread);
    const QString number = text(entry.payload, "client_reference");
    if (unread) {
        QVERIFY(number.isEmpty());
        QCOMPARE(result->sale.clientReference, std::optional(uuid.left(8)));
        QCOMPARE(entry.reference(), uuid.left(8));
    } else {
        QVERIFY2(offlineNumber().match(number).hasMatch(), qPrintable(number));
        QVERIFY(number.endsWith(u"-0001"_qs));
        QCOMPARE(result->sale.clientReference, std::optional(number));
    }
    QCOMPARE(entry.attempts, qint64(0));
    QVERIFY(!entry.error);
    if (!signedOut) {
        QCOMPARE(t.state().outbox->size(), size_t(1));
        QCOMPARE(ada->loyaltyPoints, qint64(500));
    }

    // Its upload sends the payload as queued: the same UUID the service may already have. Signed
    // out, it waits for the next sign-in.
    t.service.clear("POST", kSales);
    t.service.clearRequests();
    t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
    if (signedOut) {
        QVERIFY(t.waitFor([&] { return t.session() == nullptr; }));
        QCOMPARE(await(t.pos().sync()), 0);
        QCOMPARE(t.service.count("POST", kSales), 0);
        t.service.on("POST", u"auth/login"_qs, Answer::json(200, JsonObject{{"token", "tok-2"}}));
        await(t.auth().login(u"ada"_qs, u"pw"_qs));
        QVERIFY(t.waitFor([&] { return t.session() != nullptr && !t.state().loading; }));
        t.waitFor([&] { return t.service.count("POST", kSales) > 0 && !t.state().syncing; }, 2000);
    }
    if (t.service.count("POST", kSales) == 0) QCOMPARE(await(t.pos().sync()), 1);
    const auto uploads = t.service.requests("POST", kSales);
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.first().body, kit::json::write(entry.payload));
    QCOMPARE(text(uploads.first().jsonObject(), "uuid"), firstUuid);
    QVERIFY(t.outbox().empty());
}

void PosControllerTest::secondCompleteWhileBusyIsRefused() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.fillCart();
    auto hold = kit_test::Hold::make();
    t.service.on("POST", kSales, Answer::json(503, JsonObject{}).heldBy(hold));
    auto first = t.pos().complete();
    QVERIFY(hold->waitForRequest());
    auto second = awaitError(t.pos().complete());
    QVERIFY_THROWS_EXCEPTION(CartProblem, std::rethrow_exception(second));
    hold->release();
    QVERIFY(await(std::move(first)).offline);
    QCOMPARE(t.outbox().size(), size_t(1));  // one sale, queued once
    QCOMPARE(t.service.count("POST", kSales), 1);
    QCOMPARE(t.product(101)->stock, std::optional(4.0));
}

void PosControllerTest::uploadStatuses_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("uploaded");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("online");
    QTest::newRow("201 removes it") << u"201"_qs << 1 << -1 << true;
    QTest::newRow("422 keeps the message and counts") << u"422"_qs << 0 << 1 << true;
    QTest::newRow("500 leaves it for the next pass") << u"500"_qs << 0 << 0 << true;
    QTest::newRow("no answer marks the till offline") << u"no answer"_qs << 0 << 0 << false;
}

void PosControllerTest::uploadStatuses() {
    QFETCH(QString, how);
    QFETCH(int, uploaded);
    QFETCH(int, attempts);
    QFETCH(bool, online);
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.queueOffline(1);
    const OutboxEntry queued = t.outbox().front();
    // Back online: a reload reaches the service; its pass meets a failure and leaves the entry.
    t.service.on("POST", kSales, Answer::json(500, JsonObject{}));
    await(t.pos().load());
    QVERIFY(t.waitFor([&] { return t.service.count("POST", kSales) == 1 && !t.state().syncing; }));
    QVERIFY(t.state().online);
    t.service.clear("POST", kSales);
    t.service.clearRequests();

    if (how == u"201"_qs) t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
    else if (how == u"422"_qs) t.service.on("POST", kSales, Answer::json(422, JsonObject{{"message", "Sold out meanwhile."}}));
    else if (how == u"500"_qs) t.service.on("POST", kSales, Answer::json(500, JsonObject{}));
    else t.service.on("POST", kSales, Answer::drop());

    QCOMPARE(await(t.pos().sync()), uploaded);
    QVERIFY(!t.state().syncing);
    QCOMPARE(t.state().online, online);
    QVERIFY(t.service.count("POST", kSales) >= 1);  // a dropped connection may be tried again by Qt
    QCOMPARE(t.service.requests("POST", kSales).first().body, kit::json::write(queued.payload));
    const auto entries = t.outbox();
    QCOMPARE(t.state().outbox->size(), entries.size());
    if (attempts < 0) {
        QVERIFY(entries.empty());
        QCOMPARE(t.service.count("GET", kCatalog), 1);  // reloaded: the cart was empty
        return;
    }
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries.front().attempts, qint64(attempts));
    QCOMPARE(entries.front().error, attempts ? std::optional(u"Sold out meanwhile."_qs) : std::nullopt);
    QCOMPARE(kit::json::write(entries.front().payload), kit::json::write(queued.payload));
}

void PosControllerTest::refusedThreeTimesThenRetried() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.queueOffline(1);
    t.service.on("POST", kSales, Answer::json(422, JsonObject{{"message", "Customer is blocked."}}));
    for (int pass = 0; pass < 3; ++pass) QCOMPARE(await(t.pos().sync()), 0);
    QCOMPARE(t.service.count("POST", kSales), 3);
    QCOMPARE(t.state().refused().size(), size_t(1));
    QCOMPARE(t.state().waiting(), 0);
    QCOMPARE(await(t.pos().sync()), 0);
    QCOMPARE(t.service.count("POST", kSales), 3);  // skipped while refused

    t.service.clear("POST", kSales);
    t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
    await(t.pos().retry(t.state().refused().front()));
    QCOMPARE(t.service.count("POST", kSales), 4);
    QVERIFY(t.outbox().empty());
    QVERIFY(t.state().outbox->empty());
}

void PosControllerTest::passStopsAtAFailureInTheMiddle() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.queueOffline(3);
    const auto before = t.outbox();
    QCOMPARE(before.size(), size_t(3));
    t.service.on("POST", kSales, kit_test::Answer::json(201, JsonObject{{"sale", {{"uuid", "x"}}}}));
    t.service.on("POST", kSales, Answer::json(500, JsonObject{}));
    QCOMPARE(await(t.pos().sync()), 1);
    // Qt's HTTP layer may send a request a second time on its own when a reused connection seems
    // closed; the service sees the same sale (same UUID) twice then. What counts is which sales went.
    QStringList sent;
    for (const auto& r : t.service.requests("POST", kSales)) {
        const QString uuid = text(r.jsonObject(), "uuid");
        if (sent.isEmpty() || sent.last() != uuid) sent << uuid;
    }
    QCOMPARE(sent, (QStringList{before[0].uuid, before[1].uuid}));  // the third waits for the next pass
    const auto after = t.outbox();
    QCOMPARE(after.size(), size_t(2));
    QCOMPARE(after[0].uuid, before[1].uuid);
    QCOMPARE(after[1].uuid, before[2].uuid);
    QCOMPARE(after[0].attempts, qint64(0));
}

void PosControllerTest::saleQueuedDuringAPassSurvives() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.queueOffline(2);
    // An upload is held; a sale made meanwhile cannot reach the service.
    auto uploads = kit_test::Hold::make();
    t.service.on("POST", kSales, [&](const kit_test::Request& r) {
        if (kit::json::isTrue(r.jsonObject(), "offline")) return saleAnswer(r).heldBy(uploads);
        return Answer::json(503, JsonObject{});
    });
    auto pass = t.pos().sync();
    QVERIFY(uploads->waitForRequest());
    t.fillCart();
    const QString during = t.state().cart->uuid;
    QVERIFY(await(t.pos().complete()).offline);
    uploads->release();
    t.fillCart();  // a cart in progress: no reload after the pass
    QCOMPARE(await(std::move(pass)), 2);
    const auto left = t.outbox();
    QCOMPARE(left.size(), size_t(1));
    QCOMPARE(left.front().uuid, during);
    QCOMPARE(t.state().outbox->size(), size_t(1));
    QCOMPARE(t.state().outbox->front().uuid, during);
    QCOMPARE(await(t.pos().sync()), 1);
    QVERIFY(t.outbox().empty());
}

// A pass that ends without an upload shows the outbox as the file holds it at its end, so a sale
// queued while the pass waited shows in the chip and on the outbox page.
void PosControllerTest::aPassThatUploadsNothingShowsTheOutboxAsStored() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.queueOffline(1);
    auto hold = kit_test::Hold::make();
    t.service.on("POST", kSales, [hold](const kit_test::Request& r) {
        if (kit::json::isTrue(r.jsonObject(), "offline")) return Answer::json(500, JsonObject{}).heldBy(hold);
        return Answer::json(503, JsonObject{});
    });
    auto pass = t.pos().sync();
    QVERIFY(hold->waitForRequest());
    t.fillCart();
    const QString during = t.state().cart->uuid;
    QVERIFY(await(t.pos().complete()).offline);
    hold->release();
    QCOMPARE(await(std::move(pass)), 0);
    QCOMPARE(t.outbox().size(), size_t(2));
    QCOMPARE(t.state().outbox->size(), size_t(2));
    QCOMPARE(t.state().outbox->back().uuid, during);
    QCOMPARE(t.state().waiting(), 2);
    QVERIFY(!t.state().syncing);
}

void PosControllerTest::discardGivesTheStockBack() {
    Till t;
    t.answerCatalogue();
    await(t.store->writeOutbox({queuedSale(u"q-1"_qs, 2), queuedSale(u"q-2"_qs, 1)}));
    t.service.on("POST", kSales, Answer::json(500, JsonObject{}));
    QVERIFY(t.open());
    QCOMPARE(t.product(101)->stock, std::optional(2.0));
    await(t.pos().discard(t.state().outbox->front()));
    QCOMPARE(t.outbox().size(), size_t(1));
    QCOMPARE(t.outbox().front().uuid, u"q-2"_qs);
    QCOMPARE(t.product(101)->stock, std::optional(4.0));
}

void PosControllerTest::oneUploaderPerTillFolder() {
    Till t;
    // Another copy of the program got the folder first.
    QLockFile other(t.path("uploader.lock"));
    QVERIFY(other.tryLock(0));
    t.answerCatalogue();
    QVERIFY(t.open());
    t.queueOffline(1);  // this copy still sells and queues
    t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
    QCOMPARE(await(t.pos().sync()), 0);
    t.clock.advance(PosController::kSyncMs);
    kit_test::settle();
    QCOMPARE(t.service.count("POST", kSales), 0);
    QCOMPARE(t.outbox().size(), size_t(1));

    other.unlock();  // the other copy ended: a later pass takes over
    QCOMPARE(await(t.pos().sync()), 1);
    QVERIFY(t.outbox().empty());
    QLockFile after(t.path("uploader.lock"));
    QVERIFY(!after.tryLock(0));  // held for the rest of the run
}

void PosControllerTest::staleUploaderLockIsTaken() {
    Till t;
    QByteArray content;
    {
        QLockFile probe(t.path("uploader.lock"));
        QVERIFY(probe.tryLock(0));
        QFile f(t.path("uploader.lock"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        content = f.readAll();
    }
    // A copy of the program that died while it held the folder: its process is gone.
    const qsizetype firstBreak = content.indexOf('\n');
    writeFile(t.path("uploader.lock"), QByteArray("999999999") + content.mid(firstBreak));
    await(t.store->writeOutbox({queuedSale(u"q-1"_qs, 1)}));
    t.answerCatalogue();
    t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
    QVERIFY(t.open());
    QVERIFY(t.waitFor([&] { return t.state().outbox->empty(); }));  // the pass after the load uploaded it
    QCOMPARE(t.service.count("POST", kSales), 1);
}

void PosControllerTest::outboxChangesWaitForAnotherProgram() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    QLockFile other(t.path("outbox.lock"));
    QVERIFY(other.tryLock(0));  // another copy is changing the outbox
    t.service.on("POST", kSales, Answer::json(503, JsonObject{}));
    // Completes the current cart; the outcome lands in finished and failure.
    bool finished = false;
    std::exception_ptr failure;
    auto attempt = [](PosController* pos, bool* finished, std::exception_ptr* failure) -> QCoro::Task<> {
        try {
            co_await pos->complete();
        } catch (...) {
            *failure = std::current_exception();
        }
        *finished = true;
    };
    // Lets fake time pass, a little at a time, while the event loop runs: for ms, or until finished.
    auto passTime = [&](qint64 ms) {
        const qint64 until = t.clock.elapsedMs() + ms;
        return t.waitFor([&] {
            t.clock.advance(25);
            return finished || (ms && t.clock.elapsedMs() >= until);
        });
    };

    t.fillCart();
    auto first = attempt(&t.pos(), &finished, &failure);
    QVERIFY(passTime(1000));
    QVERIFY(!finished);
    QVERIFY(t.outbox().empty());
    other.unlock();
    QVERIFY(passTime(0));
    QVERIFY(!failure);
    QCOMPARE(t.outbox().size(), size_t(1));

    // A copy that never lets go: the sale is not queued and the cart stays for another try.
    QVERIFY(other.tryLock(0));
    t.fillCart();
    const auto cart = t.state().cart;
    finished = false;
    auto second = attempt(&t.pos(), &finished, &failure);
    QVERIFY(passTime(0));
    QVERIFY(failure);
    QVERIFY(kit::errorText(failure).contains(u"another copy"_qs));
    QCOMPARE(t.state().cart, cart);
    QVERIFY(!t.state().busy);
    QCOMPARE(t.outbox().size(), size_t(1));
}

namespace {

// Another copy of the program, as a real process: it takes a lock file of the till folder the
// way the till does and holds it until it is killed (SIGKILL: no clean-up of any kind).
struct OtherProgram {
    QProcess process;

    bool takes(const QString& folder, const char* lock) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TILL_OUTBOX_WRITER), {u"lock"_qs, folder, QLatin1String(lock)});
        if (!process.waitForStarted()) return false;
        QByteArray out;
        while (!out.contains("locked\n") && process.state() == QProcess::Running) {
            process.waitForReadyRead(20000);
            out += process.readAllStandardOutput();
        }
        return out.contains("locked\n");
    }
    void killed() {
        process.kill();
        process.waitForFinished(30000);
    }
    ~OtherProgram() {
        if (process.state() != QProcess::NotRunning) killed();
    }
};

// The fields of a lock file as QLockFile writes them in this program (process id, program, computer
// and boot), with the process id and program given instead.
QByteArray lockNaming(const QString& path, qint64 pid, const QByteArray& program) {
    QByteArray content;
    {
        QLockFile probe(path);
        if (!probe.tryLock(0)) return {};
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) content = f.readAll();
    }
    QList<QByteArray> lines = content.split('\n');
    lines[0] = QByteArray::number(pid);
    if (!program.isEmpty()) lines[1] = program;
    return lines.join('\n');
}

}  // namespace

// What a kill leaves: a lock file created but not yet written, a lock naming a process that is
// gone, and Qt's helper lock of a removal that was cut short. And a lock naming a live process
// whose kernel lock nobody holds: the id came back (after a reboot, in a container; often the
// till's own id), not its holder. Each is taken at once.
void PosControllerTest::locksNobodyHoldsDoNotStopTheTill_data() {
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("left");      // "empty", "killed", "own id" or "live id"
    QTest::addColumn<bool>("emptyHelper");  // "<lock>.rmlock", left empty beside it
    for (const char* lock : {"outbox.lock", "uploader.lock"}) {
        const QString name = QString::fromLatin1(lock);
        QTest::addRow("%s empty", lock) << name << u"empty"_qs << false;
        QTest::addRow("%s of a killed program", lock) << name << u"killed"_qs << false;
        QTest::addRow("%s of a killed program, helper left", lock) << name << u"killed"_qs << true;
        QTest::addRow("%s empty, helper left", lock) << name << u"empty"_qs << true;
        QTest::addRow("%s naming this program", lock) << name << u"own id"_qs << false;
        QTest::addRow("%s naming another live program", lock) << name << u"live id"_qs << false;
    }
}

void PosControllerTest::locksNobodyHoldsDoNotStopTheTill() {
    QFETCH(QString, lock);
    QFETCH(QString, left);
    QFETCH(bool, emptyHelper);
    Till t;
    const QString path = t.dir.filePath(lock);
    if (left == u"empty"_qs) {
        writeFile(path, {});
    } else if (left == u"killed"_qs) {
        OtherProgram other;
        QVERIFY(other.takes(t.dir.path(), qPrintable(lock)));
        other.killed();
        QVERIFY(QFileInfo(path).size() > 0);
    } else {
        const qint64 parent = ::getppid();
        const QByteArray parentProgram = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(parent)));
        const QByteArray content = left == u"own id"_qs ? lockNaming(path, QCoreApplication::applicationPid(), {})
                                                        : lockNaming(path, parent, parentProgram);
        QVERIFY(!content.isEmpty() && !parentProgram.isEmpty());
        writeFile(path, content);
        QVERIFY(!QLockFile(path).tryLock(0));  // Qt's own judgement keeps it
    }
    if (emptyHelper) writeFile(path + u".rmlock"_qs, {});

    t.answerCatalogue();
    QVERIFY(t.open());
    // Queued at once: no time passes on the till's clock.
    t.queueOffline(1);
    QCOMPARE(t.outbox().size(), size_t(1));
    t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
    QCOMPARE(await(t.pos().sync()), 1);
    QVERIFY(t.outbox().empty());
    QCOMPARE(t.service.count("POST", kSales), 1);
    QVERIFY(!QFile::exists(path + u".rmlock"_qs));
}

// A copy of the program that runs holds its locks, whatever they say: its sale changes wait, and
// it stays the uploader; once it is killed, this copy goes on.
void PosControllerTest::aLiveProgramsLocksAreNeverTaken() {
    Till t;
    OtherProgram uploader;
    QVERIFY(uploader.takes(t.dir.path(), "uploader.lock"));
    t.answerCatalogue();
    QVERIFY(t.open());
    t.queueOffline(1);
    t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
    QCOMPARE(await(t.pos().sync()), 0);
    QCOMPARE(t.service.count("POST", kSales), 0);

    OtherProgram changer;
    QVERIFY(changer.takes(t.dir.path(), "outbox.lock"));
    t.service.clear("POST", kSales);
    t.service.on("POST", kSales, Answer::json(503, JsonObject{}));
    t.fillCart();
    const auto cart = t.state().cart;
    std::optional<QString> said;
    bool finished = false;
    auto attempt = [](PosController* pos, bool* finished, std::optional<QString>* said) -> QCoro::Task<> {
        try {
            co_await pos->complete();
        } catch (...) {
            *said = kit::errorText(std::current_exception());
        }
        *finished = true;
    };
    auto completing = attempt(&t.pos(), &finished, &said);
    QVERIFY(t.waitFor([&] {
        t.clock.advance(25);
        return finished;
    }, 20000));
    QVERIFY(said && said->contains(u"another copy"_qs));
    QCOMPARE(t.state().cart, cart);
    QCOMPARE(t.outbox().size(), size_t(1));

    changer.killed();
    uploader.killed();
    QVERIFY(await(t.pos().complete()).offline);
    QCOMPARE(t.outbox().size(), size_t(2));
    t.service.clear("POST", kSales);
    t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
    QCOMPARE(await(t.pos().sync()), 2);
    QVERIFY(t.outbox().empty());
}

// Not the other copy of the program, but a folder the lock cannot be written in: said, not silent.
void PosControllerTest::anUploaderThatCannotLockSaysSo() {
    Till t;
    QLockFile other(t.path("uploader.lock"));
    QVERIFY(other.tryLock(0));  // another copy uploads at first
    t.answerCatalogue();
    QVERIFY(t.open());
    t.queueOffline(1);
    other.unlock();
    t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
    {
        kit_test::FileSizeLimit full(0);  // no file of the folder can be written
        QCOMPARE(await(t.pos().sync()), 0);
    }
    const auto said = t.state().outboxProblem;
    QVERIFY2(said && said->startsWith(u"Sales waiting on this computer cannot be uploaded"_qs), qPrintable(said.value_or(u"none"_qs)));
    QCOMPARE(pos_controller::outboxNotice(t.state()), said);
    QCOMPARE(t.service.count("POST", kSales), 0);

    QCOMPARE(await(t.pos().sync()), 1);
    QVERIFY(!t.state().outboxProblem);
    QVERIFY(!pos_controller::outboxNotice(t.state()));
}

namespace {

// While it lasts, reading the file fails: a folder stands in its place (a read of it fails), and
// the file waits beside it. It can end from a worker (a hook of the write).
struct UnreadableFile {
    QString path;
    std::atomic<bool> on = false;
    explicit UnreadableFile(QString file) : path(std::move(file)) {}
    ~UnreadableFile() { end(); }
    bool start() {
        on = QFile::rename(path, path + u".away"_qs) && QDir().mkdir(path);
        return on;
    }
    void end() {
        if (!on.exchange(false)) return;
        QDir().rmdir(path);
        QFile::rename(path + u".away"_qs, path);
    }
};

}  // namespace

// Exactly one read fails (the file is back for the write that follows it): nothing that was in the
// file is lost, and the next try works. The outbox unread before the press: the sale goes to the
// service only, and, not taken, is not recorded (its cart kept). The settings unread: the sale the
// service did not take still waits on this computer, under its own reference.
void PosControllerTest::aReadThatFailsLosesNothing_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("the outbox, before a sale is queued") << u"queue"_qs;
    QTest::newRow("the outbox, before an uploaded sale is taken out") << u"remove"_qs;
    QTest::newRow("the settings, before an offline number is given") << u"number"_qs;
}

void PosControllerTest::aReadThatFailsLosesNothing() {
    QFETCH(QString, step);
    Till t;
    await(t.store->writeOutbox({queuedSale(u"q-1"_qs, 1), queuedSale(u"q-2"_qs, 1), queuedSale(u"q-3"_qs, 1)}));
    const QByteArray settings = R"({"printer_paper":"58mm","device_code":"ZZ99","offline_counter":41})";
    writeFile(t.path("settings.json"), settings);
    t.answerCatalogue();
    t.service.on("POST", kSales, Answer::json(503, JsonObject{}));  // the pass after the load
    QVERIFY(t.open());
    QVERIFY(t.waitFor([&] { return !t.state().syncing && t.service.count("POST", kSales) == 1; }));
    QThreadPool::globalInstance()->waitForDone();
    t.service.clear("POST", kSales);
    t.service.clearRequests();

    UnreadableFile unreadable(t.path(step == u"number"_qs ? "settings.json" : "outbox.json"));
    // A write of that file that follows the failed read finds it back, as after a passing I/O error.
    platform::setBeforeRenameHook([&unreadable](const QString& path) {
        if (path == unreadable.path) unreadable.end();
    });
    QString sold;
    if (step == u"remove"_qs) {
        t.service.on("POST", kSales, kit_test::Handler([&unreadable](const kit_test::Request& request) {
                         unreadable.start();  // once q-1 is in, the read before it is taken out fails
                         return saleAnswer(request);
                     }));
        await(t.pos().sync());
        QCOMPARE(t.service.count("POST", kSales), 1);
        QVERIFY2(t.state().outboxProblem && t.state().outboxProblem->contains(u"could not read"_qs),
                 qPrintable(t.state().outboxProblem.value_or(u"none"_qs)));
    } else if (step == u"queue"_qs) {
        t.service.on("POST", kSales, Answer::json(503, JsonObject{}));
        t.fillCart();
        const auto cart = t.state().cart;
        QVERIFY(unreadable.start());
        const auto error = awaitError(t.pos().complete());
        QVERIFY(error);
        QVERIFY2(kit::errorText(error).startsWith(u"This sale may not have been recorded"_qs) &&
                     kit::errorText(error).contains(u"could not read"_qs),
                 qPrintable(kit::errorText(error)));
        QCOMPARE(t.service.count("POST", kSales), 1);  // sent all the same
        QCOMPARE(t.state().cart, cart);
        QVERIFY(!cart->isEmpty());
    } else {
        t.service.on("POST", kSales, Answer::json(503, JsonObject{}));
        t.fillCart();
        sold = t.state().cart->uuid;
        QVERIFY(unreadable.start());
        const SaleResult result = await(t.pos().complete());
        QVERIFY(result.offline);
        QCOMPARE(result.sale.clientReference, std::optional(sold.left(8)));
        QVERIFY(t.state().cart->isEmpty());
    }
    platform::setBeforeRenameHook({});
    unreadable.end();
    QThreadPool::globalInstance()->waitForDone();
    const auto entries = t.outbox();
    QCOMPARE(entries.size(), size_t(step == u"number"_qs ? 4 : 3));
    QCOMPARE(storedBytes(t.path("settings.json")), settings);

    if (step == u"remove"_qs) {
        t.service.clear("POST", kSales);
        t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
        QCOMPARE(await(t.pos().sync()), 3);  // q-1 again: the service keeps one sale per UUID
        QVERIFY(t.outbox().empty());
        QVERIFY(!t.state().outboxProblem);
        return;
    }
    if (step == u"number"_qs) {
        // Waiting as it was sent, for this run's passes and the next run's.
        QCOMPARE(entries.back().uuid, sold);
        QVERIFY(!entries.back().sender);
        QVERIFY(!kit::json::isTrue(entries.back().payload, "offline"));
        t.fillCart();
    }
    const SaleResult result = await(t.pos().complete());
    QVERIFY(result.offline);
    QCOMPARE(result.sale.clientReference, std::optional(u"OFF-ZZ99-0042"_qs));
    QCOMPARE(t.outbox().size(), size_t(step == u"number"_qs ? 5 : 4));
    const auto now = kit::json::parse(storedBytes(t.path("settings.json"))).as_object();
    QCOMPARE(now.at("printer_paper"), boost::json::value("58mm"));
}

namespace {

QByteArray entryText(const char* uuid) {
    return kit::json::write(queuedSale(QString::fromLatin1(uuid), 1).toJson());
}

}  // namespace

// What a damaged outbox held is never dropped in silence: the entries that read stay queued, its
// bytes are kept in a file of the folder that the till names, and selling goes on.
void PosControllerTest::aDamagedOutboxIsKeptAndSaid_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("readable");
    const QByteArray q1 = entryText("q-1"), q3 = entryText("q-3");
    QTest::newRow("cut inside an entry") << "[" + q1 + "," + q3 + R"(,{"uuid":"q-4","payload":{"items":[{"prod)"
                                         << QStringList{u"q-1"_qs, u"q-3"_qs};
    QTest::newRow("an entry without uuid") << "[" + q1 + R"(,{"payload":{"uuid":"q-2"}},)" + q3 + "]"
                                           << QStringList{u"q-1"_qs, u"q-3"_qs};
    QTest::newRow("an entry without payload") << "[" + q1 + R"(,{"uuid":"q-2"}])" << QStringList{u"q-1"_qs};
    QTest::newRow("broken between entries") << "[" + q1 + R"(,{"uuid":"q-2",payload},)" + q3 + "]"
                                            << QStringList{u"q-1"_qs, u"q-3"_qs};
    QTest::newRow("not a list") << q1 << QStringList{};
}

void PosControllerTest::aDamagedOutboxIsKeptAndSaid() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, readable);
    Till t;
    writeFile(t.path("outbox.json"), content);
    t.answerCatalogue();
    t.service.on("POST", kSales, Answer::json(503, JsonObject{}));
    QVERIFY(t.open());
    QVERIFY(t.waitFor([&] { return !t.state().syncing; }));
    QVERIFY2(t.state().catalog && !t.state().error, qPrintable(t.state().error.value_or(QString())));
    const auto uuids = [&t] {
        QStringList out;
        for (const OutboxEntry& e : *t.state().outbox) out << e.uuid;
        return out;
    };
    QCOMPARE(uuids(), readable);
    const QStringList kept = t.state().unreadSales;
    QCOMPARE(kept.size(), qsizetype(1));
    QVERIFY(QFileInfo(kept.front()).fileName().startsWith(u"outbox-unreadable-"_qs));
    QCOMPARE(storedBytes(kept.front()), content);
    const auto notice = pos_controller::outboxNotice(t.state());
    QVERIFY(notice && notice->contains(QDir::toNativeSeparators(kept.front())));

    // Selling goes on: the sale is queued after the entries that read; the bytes stay kept, once.
    t.fillCart();
    QVERIFY(await(t.pos().complete()).offline);
    QCOMPARE(t.outbox().size(), size_t(readable.size() + 1));
    QCOMPARE(t.state().unreadSales, kept);
    QCOMPARE(QDir(t.dir.path()).entryList({u"outbox-unreadable-*"_qs}).size(), qsizetype(1));
    QCOMPARE(storedBytes(kept.front()), content);
}

// A 2xx answer that does not read as a catalogue is said and never stored: the stored copy stays
// for the next start without the service.
void PosControllerTest::aBadCatalogueAnswerKeepsTheStoredCopy_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("a list") << QByteArray(R"([{"id":101}])");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("only blanks") << QByteArray("  \n ");
    QTest::newRow("products that are no list") << QByteArray(R"({"products":5})");
    QTest::newRow("a product field of the wrong type") << QByteArray(R"({"products":[{"id":"one hundred"}]})");
    QTest::newRow("an object without products") << QByteArray(R"({"branch":{"id":2}})");
}

void PosControllerTest::aBadCatalogueAnswerKeepsTheStoredCopy() {
    QFETCH(QByteArray, body);
    Till t;
    await(t.store->writeCatalog(2, pos_test::catalogJson()));
    const QByteArray stored = storedBytes(t.path("catalog-2.json"));
    t.service.on("GET", kCatalog, Answer::raw(200, body, "application/json"));
    QVERIFY(t.open());
    QVERIFY(t.waitFor([&] { return t.state().error.has_value(); }));
    QVERIFY2(t.state().error->startsWith(u"The product list from the server could not be read"_qs), qPrintable(*t.state().error));
    QVERIFY(!t.state().catalog);
    QThreadPool::globalInstance()->waitForDone();  // a draft let go is removed on a worker
    QCOMPARE(storedBytes(t.path("catalog-2.json")), stored);
    QCOMPARE(QDir(t.path("")).entryList({u"*.tmp"_qs}, QDir::Files | QDir::Hidden), QStringList());

    // Without the service, the till opens on the copy it kept.
    t.loadOffline();
    QVERIFY(t.state().catalog && !t.state().online && !t.state().error);
    QVERIFY(t.product(101));
}

// A catalogue behind a web server that packs it: read as it arrives, stored as the plain JSON, and
// read back from there without the service. One that packs more than 100 to 1 (long repeated
// texts) loads too.
void PosControllerTest::aPackedCatalogueIsStoredPlain_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("tight");
    QTest::newRow("gzip") << int(Compression::Gzip) << false;
    QTest::newRow("deflate") << int(Compression::Deflate) << false;
    QTest::newRow("more than 100 to 1") << int(Compression::Gzip) << true;
}

void PosControllerTest::aPackedCatalogueIsStoredPlain() {
    QFETCH(int, how);
    QFETCH(bool, tight);
    Till t;
    QByteArray body = kit::json::write(pos_test::catalogJson());
    if (tight) body.insert(1, "\"notes\":\"" + QByteArray("a note the service repeats on every line. ").repeated(250000) + "\",");
    const Answer answer = Answer::raw(200, body, "application/json").compressed(Compression(how));
    if (tight) QVERIFY(body.size() > 10'000'000 && answer.packed->size() * 100 < body.size());
    t.service.on("GET", kCatalog, answer);
    QVERIFY(t.open());
    QVERIFY2(!t.state().error, qPrintable(t.state().error.value_or(QString())));
    QVERIFY(t.state().catalog && t.state().online);
    QVERIFY(t.product(101));
    QThreadPool::globalInstance()->waitForDone();  // a draft let go is removed on a worker
    QVERIFY(storedBytes(t.path("catalog-2.json")) == body);
    QCOMPARE(QDir(t.path("")).entryList({u"*.tmp"_qs}, QDir::Files | QDir::Hidden), QStringList());

    t.loadOffline();
    QVERIFY(t.state().catalog && !t.state().online && !t.state().error);
    QVERIFY(t.product(101));
}

// A packed answer that cannot be unpacked whole fails the load as a cut plain answer does: the
// till opens offline on the copy it kept, which stays as it was.
void PosControllerTest::aPackedAnswerThatCannotBeReadKeepsTheStoredCopy_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("ends before its end") << u"short"_qs;
    QTest::newRow("cut with its connection") << u"cut"_qs;
    QTest::newRow("damaged") << u"damaged"_qs;
}

void PosControllerTest::aPackedAnswerThatCannotBeReadKeepsTheStoredCopy() {
    QFETCH(QString, how);
    Till t;
    await(t.store->writeCatalog(2, pos_test::catalogJson()));
    const QByteArray stored = storedBytes(t.path("catalog-2.json"));
    // Newer than the stored copy, and long enough to come in several pieces.
    QByteArray numbers;
    for (int n = 0; n < 100000; ++n) numbers += QByteArray::number(n * 7919 % 100003) + ' ';
    QByteArray body = kit::json::write(pos_test::catalogJson());
    body.insert(1, "\"notes\":\"" + numbers + "\",");
    const QByteArray packed = kit_test::compress(body, Compression::Gzip);
    const auto gzip = [](const QByteArray& bytes) {
        return Answer::raw(200, bytes, "application/json").header("Content-Encoding", "gzip");
    };
    if (how == u"short") t.service.on("GET", kCatalog, gzip(packed.left(packed.size() * 2 / 3)));
    if (how == u"cut")
        t.service.on("GET", kCatalog, Answer::raw(200, body, "application/json").compressed(Compression::Gzip).cut(packed.size() / 2));
    if (how == u"damaged") {
        QByteArray damaged = packed;
        for (qsizetype i = damaged.size() / 2; i < damaged.size() / 2 + 8; ++i) damaged[i] = char(damaged[i] ^ 0x5a);
        t.service.on("GET", kCatalog, gzip(damaged));
    }
    QVERIFY(t.open());
    QVERIFY2(!t.state().error, qPrintable(t.state().error.value_or(QString())));
    QVERIFY(t.state().catalog && !t.state().online);
    QVERIFY(t.product(101));
    QThreadPool::globalInstance()->waitForDone();  // a draft let go is removed on a worker
    QCOMPARE(storedBytes(t.path("catalog-2.json")), stored);
    QCOMPARE(QDir(t.path("")).entryList({u"*.tmp"_qs}, QDir::Files | QDir::Hidden), QStringList());
}

// While the held copy is being saved the cart is frozen as while a sale is saved: nothing is
// added that neither copy would keep, and the sale cannot be charged as well.
namespace {

// Runs a task to its end, whatever it answers (a failure is printed by kit_test::whenDone).
template <typename T>
QCoro::Task<> toTheEnd(QCoro::Task<T> task) {
    co_await std::move(task);
}

// Held sale "held-1": two bags of rice for Ada.
HeldSale heldRice() {
    HeldSale held;
    held.uuid = u"held-1"_qs;
    held.cart = pos_test::object(R"({"customer_id": 7, "lines": [{"variant_id": 101, "unit": "base", "quantity": 2}]})");
    return held;
}

}  // namespace

// While the service holds a hold or a resume, the cart is frozen: it takes no line, it is not sold
// and no customer is set on it, and the next cart does not start; once answered, the next cart
// (after a hold) or the resumed one shows.
void PosControllerTest::aSendFreezesTheCart_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("frozen");
    QTest::newRow("hold") << u"hold"_qs << u"This sale is being held. Wait for it to finish."_qs;
    QTest::newRow("resume") << u"resume"_qs << u"A held sale is being resumed. Wait for it to finish."_qs;
}

void PosControllerTest::aSendFreezesTheCart() {
    QFETCH(QString, request);
    QFETCH(QString, frozen);
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.fillCart();
    const auto cart = t.state().cart;
    auto hold = kit_test::Hold::make();
    t.service.on("POST", u"pos/held"_qs, Answer::json(201, JsonObject{}).heldBy(hold));
    t.service.on("DELETE", u"pos/held/held-1"_qs, Answer::empty(204).heldBy(hold));
    t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
    t.service.on("POST", u"pos/customers"_qs, Answer::json(201, JsonObject{{"customer", {{"id", 99}, {"name", "Zed"}}}}));
    const auto done = kit_test::whenDone(request == u"hold"_qs ? t.pos().hold(u"Table 4"_qs) : t.pos().resume(heldRice()));
    QVERIFY(hold->waitForRequest());
    QVERIFY(t.state().busy);
    QCOMPARE(t.state().holding, request == u"hold"_qs);
    QCOMPARE(t.state().resuming, request == u"resume"_qs);

    QCOMPARE(t.pos().change([](Cart& c) { c.add(*c.catalog->product(101), u"base"_qs); }), std::optional(frozen));
    QCOMPARE(cart->lines.size(), size_t(1));
    QCOMPARE(cart->lines.front()->quantity, 1.0);
    QCOMPARE(kit::errorText(awaitError(t.pos().complete())), frozen);
    QCOMPARE(kit::errorText(awaitError(t.pos().addCustomer(u"Zed"_qs, QString()))), frozen);
    QCOMPARE(kit::errorText(awaitError(t.pos().hold(u"Again"_qs))), frozen);
    t.pos().newSale();
    QCOMPARE(t.state().cart, cart);

    hold->release();
    QVERIFY(t.waitFor([&] { return *done; }));
    QVERIFY(!t.state().busy && !t.state().holding && !t.state().resuming);
    QCOMPARE(t.service.count("POST", kSales), 0);
    QCOMPARE(t.service.count("POST", u"pos/customers"_qs), 0);
    if (request == u"resume"_qs) {
        QCOMPARE(t.state().cart->uuid, u"held-1"_qs);
        QCOMPARE(t.state().cart->lines.front()->quantity, 2.0);
        return;
    }
    QVERIFY(t.state().cart != cart && t.state().cart->isEmpty());
    const auto body = t.service.requests("POST", u"pos/held"_qs).front().jsonObject();
    const auto& lines = body.at("cart").as_object().at("lines").as_array();
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines.front().as_object().at("quantity").to_number<double>(), 1.0);
}

// A sale, a hold or a resume whose request the service holds when the program ends: what the
// cashier made is in the till folder before the request went out. The window's close waits for the
// answer; when none comes in time, or the program is killed, the folder as it is is the keep, and
// the next run goes on from it: the sale goes up with its UUID, the held or the resumed cart opens.
void PosControllerTest::aRequestOutWhenTheProgramEnds_data() {
    QTest::addColumn<QString>("request");  // "sale", "hold", "resume"
    QTest::addColumn<QString>("end");      // "close", "close, no answer in time", "kill"
    for (const char* request : {"sale", "hold", "resume"})
        for (const char* end : {"close", "close, no answer in time", "kill"})
            QTest::addRow("%s, %s", request, end) << QString::fromLatin1(request) << QString::fromLatin1(end);
}

void PosControllerTest::aRequestOutWhenTheProgramEnds() {
    QFETCH(QString, request);
    QFETCH(QString, end);
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    // The first request of the route is held; a later one (the next run's) is answered at once.
    auto hold = kit_test::Hold::make();
    auto first = std::make_shared<bool>(true);
    const auto heldOnce = [hold, first](Answer answer) { return std::exchange(*first, false) ? answer.heldBy(hold) : answer; };
    t.fillCart(2);
    QString uuid = t.state().cart->uuid;
    std::shared_ptr<bool> done;
    if (request == u"sale"_qs) {
        t.service.on("POST", kSales, [heldOnce](const kit_test::Request& r) { return heldOnce(saleAnswer(r)); });
        done = kit_test::whenDone(toTheEnd(t.pos().complete()));
    } else if (request == u"hold"_qs) {
        t.service.on("POST", u"pos/held"_qs, [heldOnce](const kit_test::Request&) { return heldOnce(Answer::json(201, JsonObject{})); });
        done = kit_test::whenDone(t.pos().hold(u"Table 4"_qs));
    } else {
        t.pos().newSale();
        uuid = u"held-1"_qs;
        t.service.on("DELETE", u"pos/held/held-1"_qs, [heldOnce](const kit_test::Request&) { return heldOnce(Answer::empty(204)); });
        done = kit_test::whenDone(t.pos().resume(heldRice()));
    }
    QVERIFY(hold->waitForRequest());
    // On disk already: the sale in the outbox, marked as being sent (not shown as waiting), or the cart.
    if (request == u"sale"_qs) {
        const auto entries = t.outbox();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries.front().uuid, uuid);
        QVERIFY(entries.front().sender);
        QVERIFY(!kit::json::isTrue(entries.front().payload, "offline"));
        QVERIFY(t.state().outbox->empty());
    } else {
        QVERIFY(t.keptCart(uuid));
    }
    QVERIFY(kit::pendingSaves().anyWaiting());

    if (end != u"kill"_qs) {
        auto outcome = std::make_shared<std::optional<kit::PendingSaves::Outcome>>();
        auto closing = [](std::shared_ptr<std::optional<kit::PendingSaves::Outcome>> out) -> QCoro::Task<> {
            *out = co_await kit::pendingSaves().finishAll(5000, 3000);
        };
        auto finishing = closing(outcome);
        kit_test::settle();
        QVERIFY(!*outcome);  // waits for the answer
        if (end == u"close"_qs) {
            hold->release();
            QVERIFY(t.waitFor([&] { return outcome->has_value() && *done; }));
            QCOMPARE((*outcome)->finished, 1);
            QVERIFY(!kit::pendingSaves().anyWaiting());
            if (request == u"sale"_qs) {
                QVERIFY(t.outbox().empty());
                QCOMPARE(t.service.count("POST", kSales), 1);
            } else if (request == u"hold"_qs) {
                QVERIFY(t.keptCarts().empty());  // held on the service: the file's work is done
            } else {
                QVERIFY(t.keptCart(uuid));  // kept until sold, held again or cleared
                QCOMPARE(t.state().cart->uuid, uuid);
            }
            return;
        }
        t.clock.advance(5000);
        QVERIFY(t.waitFor([&] { return outcome->has_value(); }));
        QCOMPARE((*outcome)->kept, 1);
        QCOMPARE((*outcome)->lost, 0);
    }

    QTemporaryDir next;
    QVERIFY(t.reopenAsTheNextRun(next));
    if (request == u"sale"_qs) {
        // Uploaded by the next run's pass, exactly as it was sent: the service keeps one sale per UUID.
        QVERIFY(t.waitFor([&] { return t.outbox().empty() && !t.state().syncing; }));
        const auto posts = t.service.requests("POST", kSales);
        QCOMPARE(posts.size(), 2);
        QCOMPARE(text(posts[1].jsonObject(), "uuid"), uuid);
        QCOMPARE(posts[1].body, posts[0].body);
        QVERIFY(t.state().outbox->empty());
    } else {
        QCOMPARE(t.state().cart->uuid, uuid);
        QCOMPARE(t.state().cart->lines.size(), size_t(1));
        QCOMPARE(t.state().cart->lines.front()->quantity, 2.0);
    }
    hold->release();
    QVERIFY(t.waitFor([&] { return *done; }));
}

// A refusal of one sale (a 4xx other than 401, 408 and 429) is that sale's: its message is kept and
// counted, and the sales after it go up in the same pass. The others are not the sale's fault: the
// pass ends there and the rest waits for the next one.
void PosControllerTest::oneRefusedSaleLetsTheOthersGo_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("refusesTheSale");
    for (int status : {403, 404, 409, 413, 422}) QTest::addRow("%d", status) << status << true;
    for (int status : {401, 408, 429, 500}) QTest::addRow("%d", status) << status << false;
}

void PosControllerTest::oneRefusedSaleLetsTheOthersGo() {
    QFETCH(int, status);
    QFETCH(bool, refusesTheSale);
    Till t;
    await(t.store->writeOutbox({queuedSale(u"q-1"_qs, 1), queuedSale(u"q-2"_qs, 1), queuedSale(u"q-3"_qs, 1)}));
    t.answerCatalogue();
    t.service.on("POST", kSales, Answer::json(503, JsonObject{}));  // the pass after the load stops at once
    QVERIFY(t.open());
    QVERIFY(t.waitFor([&] { return t.service.count("POST", kSales) >= 1 && !t.state().syncing; }));
    t.service.clear("POST", kSales);
    t.service.clearRequests();
    // The reload after an upload finds the service failing and opens the stored copy, so no pass
    // follows it while the requests are read.
    t.service.clear("GET", kCatalog);
    t.service.on("GET", kCatalog, Answer::json(503, JsonObject{}));
    t.service.on("POST", kSales, [status](const kit_test::Request& r) {
        if (text(r.jsonObject(), "uuid") == u"q-2"_qs) return Answer::json(status, JsonObject{{"message", "Not for this branch."}});
        return saleAnswer(r);
    });
    const int uploaded = await(t.pos().sync());
    QStringList sent;
    for (const auto& r : t.service.requests("POST", kSales)) {
        const QString uuid = text(r.jsonObject(), "uuid");
        if (sent.isEmpty() || sent.last() != uuid) sent << uuid;
    }
    const auto left = t.outbox();
    if (refusesTheSale) {
        QCOMPARE(uploaded, 2);
        QCOMPARE(sent, (QStringList{u"q-1"_qs, u"q-2"_qs, u"q-3"_qs}));
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left.front().uuid, u"q-2"_qs);
        QCOMPARE(left.front().error, std::optional(u"Not for this branch."_qs));
        QCOMPARE(left.front().attempts, qint64(1));
        return;
    }
    QCOMPARE(uploaded, 1);
    QCOMPARE(sent, (QStringList{u"q-1"_qs, u"q-2"_qs}));
    QCOMPARE(left.size(), size_t(2));
    QCOMPARE(left[0].uuid, u"q-2"_qs);
    QCOMPARE(left[0].attempts, qint64(0));
    QVERIFY(!left[0].error);
    QCOMPARE(left[1].uuid, u"q-3"_qs);
}

// One till folder serves every service and business this computer signs in to: a sale goes up to
// the service and business it was sold for; the others wait for theirs and take no stock off this
// catalogue. A sale queued before entries said whom for goes to whoever takes it, as it always did.
void PosControllerTest::salesGoToTheServiceTheyWereSoldFor() {
    Till t;
    const QString here = t.service.url();
    const auto soldFor = [](OutboxEntry entry, const QString& server, qint64 business) {
        entry.owner = KeptOwner{kept_owner::normalServer(server), business, 2, 7};
        return entry;
    };
    await(t.store->writeOutbox({soldFor(queuedSale(u"q-here"_qs, 1), here, 3),
                                soldFor(queuedSale(u"q-away"_qs, 1), u"https://elsewhere.example"_qs, 3),
                                soldFor(queuedSale(u"q-other"_qs, 1), here, 9), queuedSale(u"q-old"_qs, 1)}));
    t.answerCatalogue();
    t.service.on("POST", kSales, Answer::json(503, JsonObject{}));
    QVERIFY(t.open());
    QVERIFY(t.waitFor([&] { return t.service.count("POST", kSales) >= 1 && !t.state().syncing; }));
    QCOMPARE(t.product(101)->stock, std::optional(3.0));  // only this service's and the old one
    QCOMPARE(t.state().waiting(), 2);
    t.service.clear("POST", kSales);
    t.service.clearRequests();
    t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
    QCOMPARE(await(t.pos().sync()), 2);
    QStringList sent;
    for (const auto& r : t.service.requests("POST", kSales)) sent << text(r.jsonObject(), "uuid");
    sent.removeDuplicates();
    QCOMPARE(sent, (QStringList{u"q-here"_qs, u"q-old"_qs}));
    QStringList waiting;
    for (const OutboxEntry& e : t.outbox()) waiting << e.uuid;
    QCOMPARE(waiting, (QStringList{u"q-away"_qs, u"q-other"_qs}));
    QCOMPARE(t.state().waiting(), 0);
    QCOMPARE(t.product(101)->stock, std::optional(5.0));  // reloaded after the upload

    // A sale queued now says whom it was sold for.
    t.service.clear("POST", kSales);
    t.service.on("POST", kSales, Answer::json(503, JsonObject{}));
    t.fillCart();
    QVERIFY(await(t.pos().complete()).offline);
    const OutboxEntry queued = t.outbox().back();
    QVERIFY(queued.owner);
    QCOMPARE(queued.owner->server, kept_owner::normalServer(here));
    QCOMPARE(queued.owner->businessId, std::optional(qint64(3)));
    QCOMPARE(queued.owner->branchId, std::optional(qint64(2)));
    QCOMPARE(queued.owner->userId, std::optional(qint64(7)));
    QVERIFY(!queued.sender);
}

// A reload never brings back what was sold: a reload that lands after a newer one is dropped; a
// catalogue asked before a sale was answered has that sale taken off (stock, serial number, store
// credit), as it has the queued sales'; and the outbox it shows is the one on disk when it lands.
void PosControllerTest::aReloadKeepsWhatWasSold_data() {
    QTest::addColumn<QString>("meanwhile");  // while the reload's answer is held
    QTest::addColumn<QString>("cashier");    // of the catalogue shown at the end
    QTest::addColumn<double>("rice");        // stock of product 101
    QTest::addColumn<bool>("s1");            // phone serial S1 still offered
    QTest::addColumn<int>("queued");         // sales in PosState.outbox
    QTest::newRow("a newer reload answered first") << u"newer reload"_qs << u"Newer"_qs << 5.0 << true << 0;
    QTest::newRow("a sale the service took") << u"sale online"_qs << u"Late"_qs << 4.0 << false << 0;
    QTest::newRow("a sale queued offline") << u"sale queued"_qs << u"Late"_qs << 4.0 << false << 1;
    QTest::newRow("nothing, with a sale queued before") << u"nothing"_qs << u"Late"_qs << 4.0 << false << 1;
}

void PosControllerTest::aReloadKeepsWhatWasSold() {
    QFETCH(QString, meanwhile);
    QFETCH(QString, cashier);
    QFETCH(double, rice);
    QFETCH(bool, s1);
    QFETCH(int, queued);
    Till t;
    // Ada buys a bag of rice and phone S1, and pays 50 of it with her store credit of 300.
    auto sell = [&t] {
        QVERIFY(!t.pos().change([](Cart& cart) {
            const Catalog& c = *cart.catalog;
            cart.setCustomer(c.customerById(7));
            cart.add(*c.product(101), u"base"_qs);
            cart.addSerials(*c.product(103), {u"S1"_qs});
            cart.startPayment();
            cart.payments.front()->amount = cart.totals().total - 50;
        }));
    };
    t.answerCatalogue();
    t.service.on("POST", kSales, Answer::json(503, JsonObject{}));
    QVERIFY(t.open());
    if (meanwhile == u"nothing"_qs) {
        sell();
        QVERIFY(await(t.pos().complete()).offline);
    }
    auto late = kit_test::Hold::make();
    auto asked = std::make_shared<int>(0);
    t.service.clear("GET", kCatalog);
    t.service.on("GET", kCatalog, [late, asked](const kit_test::Request&) {
        JsonObject c = pos_test::catalogJson();
        const bool first = (*asked)++ == 0;
        c["cashier"].as_object()["name"] = first ? "Late" : "Newer";
        return first ? Answer::json(200, c).heldBy(late) : Answer::json(200, c);
    });
    const auto reloaded = kit_test::whenDone(t.pos().load());
    QVERIFY(late->waitForRequest());
    if (meanwhile == u"newer reload"_qs) {
        await(t.pos().load());
        QCOMPARE(t.state().catalog->cashier.name, u"Newer"_qs);
    } else if (meanwhile != u"nothing"_qs) {
        t.service.clear("POST", kSales);
        if (meanwhile == u"sale online"_qs) t.service.on("POST", kSales, kit_test::Handler(saleAnswer));
        else t.service.on("POST", kSales, Answer::json(503, JsonObject{}));
        sell();
        QCOMPARE(await(t.pos().complete()).offline, meanwhile == u"sale queued"_qs);
    }
    late->release();
    QVERIFY(t.waitFor([&] { return *reloaded; }));
    const auto& catalog = *t.state().catalog;
    QCOMPARE(catalog.cashier.name, cashier);
    QCOMPARE(catalog.product(101)->stock, std::optional(rice));
    QCOMPARE(catalog.product(103)->serials.contains(u"S1"_qs), s1);
    QCOMPARE(catalog.customerById(7)->storeCredit, meanwhile == u"newer reload"_qs ? 300.0 : 250.0);
    QCOMPARE(int(t.state().outbox->size()), queued);
    QCOMPARE(int(t.outbox().size()), queued);
}

void PosControllerTest::rebuildDuringAnAwaitedCallChangesNothing() {
    Till t;
    t.answerCatalogue([](JsonObject& c) { c["cashier"].as_object()["name"] = "First"; });
    QVERIFY(t.open());
    auto cashier = [&] { return t.state().catalog ? t.state().catalog->cashier.name : QString(); };
    QCOMPARE(cashier(), u"First"_qs);

    // A load, a sale and an upload are held when the branch changes.
    auto oldBranch = kit_test::Hold::make();
    t.service.clear("GET", kCatalog);
    t.service.on("GET", kCatalog, [&](const kit_test::Request& r) {
        JsonObject c = pos_test::catalogJson();
        const bool old = r.header("X-Branch-Id") == "2";
        c["cashier"].as_object()["name"] = old ? "Late" : "Rebuilt";
        auto answer = Answer::json(200, c);
        if (old) answer.heldBy(oldBranch);
        return answer;
    });
    await(t.store->writeOutbox({queuedSale(u"q-1"_qs, 1)}));
    auto sales = kit_test::Hold::make();
    t.service.on("POST", kSales, [&](const kit_test::Request& r) {
        if (kit::json::isTrue(r.jsonObject(), "offline")) return saleAnswer(r).heldBy(sales);
        return Answer::json(503, JsonObject{}).heldBy(sales);
    });
    t.fillCart();
    const QString sold = t.state().cart->uuid;
    t.service.clearRequests();
    auto load = t.pos().load();
    auto pass = t.pos().sync();
    auto sale = t.pos().complete();
    QVERIFY(t.waitFor([&] { return t.service.count("POST", kSales) == 2 && t.service.count("GET", kCatalog) == 1; }));

    t.service.clear("GET", u"me"_qs);
    t.service.on("GET", u"me"_qs, Answer::json(200, kit_test::meAnswer("Ada", 1)));
    await(t.auth().switchBranch(1));
    QVERIFY(t.waitFor([&] { return cashier() == u"Rebuilt"_qs; }));
    const qint64 revision = t.state().revision;

    oldBranch->release();
    sales->release();
    await(std::move(load));
    const SaleResult result = await(std::move(sale));
    QCOMPARE(await(std::move(pass)), 1);  // ended after its upload: not live any more
    kit_test::settle();
    QCOMPARE(cashier(), u"Rebuilt"_qs);
    QCOMPARE(t.state().revision, revision);
    QVERIFY(!t.state().busy);
    QVERIFY(!t.state().syncing);
    QVERIFY(t.state().cart->isEmpty());
    // What the old calls did outside the state still holds: the sale waits, the upload is gone.
    QVERIFY(result.offline);
    const auto entries = t.outbox();
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries.front().uuid, sold);
}

void PosControllerTest::sameUserAndBranchKeepTheTill() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.fillCart(2);
    const auto cart = t.state().cart;
    await(t.auth().refresh());  // the same user and branch: nothing to rebuild
    kit_test::settle();
    QCOMPARE(t.state().cart, cart);
    QCOMPARE(t.service.count("GET", kCatalog), 1);

    t.service.clear("GET", u"me"_qs);
    JsonObject other = kit_test::meAnswer("Bea", 2);
    other["user"].as_object()["id"] = 8;
    t.service.on("GET", u"me"_qs, Answer::json(200, other));
    await(t.auth().refresh());
    QVERIFY(t.waitFor([&] { return t.service.count("GET", kCatalog) == 2 && !t.state().loading; }));
    QVERIFY(t.state().cart != cart);
    QVERIFY(t.state().cart->isEmpty());
}

void PosControllerTest::carryOverOnReload() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    std::shared_ptr<Payment> cash;
    QVERIFY(!t.pos().change([&](Cart& cart) {
        const Catalog& c = *cart.catalog;
        cart.setCustomer(c.customerById(7));
        cart.add(*c.product(101), u"base"_qs);                     // re-priced
        cart.setPrice(cart.add(*c.product(104), u"base"_qs), 45);  // edited: kept
        cart.add(*c.product(102), u"base"_qs);                     // gone from the new catalogue
        cart.addSerials(*c.product(103), {u"S2"_qs});
        cart.setSaleDiscount(u"amount"_qs, 5);
        cart.discountApproval = u"tok-approve"_qs;
        cart.notes = u" by the door "_qs;
        cart.dueDate = QDate(2026, 4, 1);
        cart.soldAt = QDateTime(QDate(2026, 3, 13), QTime(18, 0));
        cart.startPayment();
        cash = cart.payments.front();
    }));
    const auto old = t.state().cart;
    t.service.clear("GET", kCatalog);
    t.answerCatalogue([](JsonObject& c) {
        auto& products = c["products"].as_array();
        products[0].as_object()["price"] = 120;
        products.erase(products.begin() + 1);
        c["customers"].as_array()[0].as_object()["store_credit"] = 10;
    });
    await(t.pos().load());
    const auto cart = t.state().cart;
    QVERIFY(cart != old);
    QCOMPARE(cart->catalog, t.state().catalog);
    QCOMPARE(cart->uuid, old->uuid);
    QCOMPARE(cart->lines.size(), size_t(3));
    QCOMPARE(cart->lines[0]->productId, qint64(101));
    QCOMPARE(cart->lines[0]->price, 120.0);
    QCOMPARE(cart->lines[1]->productId, qint64(104));
    QCOMPARE(cart->lines[1]->price, 45.0);
    QCOMPARE(cart->lines[2]->serials, QStringList{u"S2"_qs});
    QCOMPARE(cart->customer, t.state().catalog->customerById(7));
    QCOMPARE(cart->customer->storeCredit, 10.0);
    QCOMPARE(cart->saleDiscountType, std::optional(u"amount"_qs));
    QCOMPARE(cart->saleDiscountValue, 5.0);
    QCOMPARE(cart->discountApproval, std::optional(u"tok-approve"_qs));
    QCOMPARE(cart->notes, u" by the door "_qs);
    QCOMPARE(cart->dueDate, std::optional(QDate(2026, 4, 1)));
    QVERIFY(!cart->soldAt);
    QCOMPARE(cart->payments.size(), size_t(1));
    QCOMPARE(cart->payments.front(), cash);
}

void PosControllerTest::connectivityAndTimerAskForPasses() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.queueOffline(1);
    t.service.on("POST", kSales, Answer::json(500, JsonObject{}));  // the entry stays: every pass shows
    // Exactly n passes so far: the n-th has ended and no other starts within quietMs.
    auto passes = [&](int n, int quietMs = 100) {
        if (!t.waitFor([&] { return t.service.count("POST", kSales) >= n && !t.state().syncing; })) return false;
        t.waitFor([&] { return t.service.count("POST", kSales) > n; }, quietMs);
        return t.service.count("POST", kSales) == n;
    };
    t.connectivity->fire({u"wifi"_qs});
    QVERIFY(passes(1));
    t.connectivity->fire({u"wifi"_qs});  // the same kinds again
    t.connectivity->fire({u"none"_qs});
    QVERIFY(passes(1, 300));
    t.connectivity->fire({u"wifi"_qs, u"ethernet"_qs});
    QVERIFY(passes(2));
    t.clock.advance(PosController::kSyncMs - 1);
    QVERIFY(passes(2, 300));
    t.clock.advance(1);
    QVERIFY(passes(3));
}

void PosControllerTest::changeAnswersTheProblem() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    const qint64 before = t.state().revision;
    const auto problem = t.pos().change([](Cart& cart) {
        const auto& rice = *cart.catalog->product(101);
        cart.add(rice, u"base"_qs);
        cart.add(rice, u"ctn"_qs);  // 6 more do not fit in a stock of 5
    });
    QCOMPARE(problem, std::optional(u"Only 5 pcs of Rice 5kg in stock."_qs));
    QCOMPARE(t.state().revision, before + 1);  // the part that worked shows
    QCOMPARE(t.state().cart->lines.size(), size_t(1));
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             t.pos().change([](Cart&) { throw std::logic_error("broken"); }));
    QCOMPARE(t.state().revision, before + 2);
}

void PosControllerTest::heldSalesRoundTrip() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.fillCart(2, 7);
    const auto cart = t.state().cart;
    const JsonObject held = cart->toHeldJson();

    // A failed hold keeps the cart.
    t.service.on("POST", u"pos/held"_qs, Answer::json(500, JsonObject{{"message", "Try later."}}));
    t.service.on("POST", u"pos/held"_qs, Answer::json(201, JsonObject{}));
    QVERIFY(awaitError(t.pos().hold(u" x "_qs)));
    QCOMPARE(t.state().cart, cart);
    await(t.pos().hold(u"  Table 4 "_qs));
    const JsonObject sent = t.service.last().jsonObject();
    QCOMPARE(kit::json::write(sent),
             kit::json::write(JsonObject{{"uuid", kit::json::fromQString(cart->uuid)}, {"label", "Table 4"},
                                     {"customer_id", 7}, {"total", 200.0}, {"cart", held}}));
    QVERIFY(t.state().cart != cart);
    QVERIFY(t.state().cart->isEmpty());
    await(t.pos().hold(u"   "_qs));
    QVERIFY(t.service.last().jsonObject().at("label").is_null());

    boost::json::array list{JsonObject{{"uuid", kit::json::fromQString(cart->uuid)}, {"label", "Table 4"}, {"total", 200},
                                   {"cart", held}, {"by", "Tola"}, {"at", "2026-03-14T09:00:00Z"}},
                            5, JsonObject{{"uuid", "other"}, {"cart", JsonObject{}}}};
    t.service.on("GET", u"pos/held"_qs, Answer::json(200, JsonObject{{"held", list}}));
    const auto sales = await(t.pos().heldSales());
    QCOMPARE(sales.size(), size_t(2));
    QCOMPARE(sales[0].uuid, cart->uuid);
    QCOMPARE(sales[0].label, std::optional(u"Table 4"_qs));
    QCOMPARE(sales[0].total, 200.0);
    QCOMPARE(sales[0].by, std::optional(u"Tola"_qs));
    QCOMPARE(sales[1].uuid, u"other"_qs);
    QVERIFY(!sales[1].label);

    // Resuming deletes it on the service first; a failed delete leaves the cart shown.
    const QString deletePath = u"pos/held/"_qs + cart->uuid;
    t.service.on("DELETE", deletePath, Answer::json(500, JsonObject{}));
    auto hold = kit_test::Hold::make();
    t.service.on("DELETE", deletePath, Answer::empty(204).heldBy(hold));
    const auto shown = t.state().cart;
    QVERIFY(awaitError(t.pos().resume(sales[0])));
    QCOMPARE(t.state().cart, shown);
    auto resuming = t.pos().resume(sales[0]);
    QVERIFY(hold->waitForRequest());
    QCOMPARE(t.state().cart, shown);  // not before the service let go of it
    hold->release();
    await(std::move(resuming));
    QCOMPARE(t.state().cart->uuid, cart->uuid);
    QCOMPARE(t.state().cart->lines.size(), size_t(1));
    QCOMPARE(t.state().cart->lines.front()->quantity, 2.0);
    QCOMPARE(t.state().cart->customer->id, qint64(7));
}

void PosControllerTest::scan_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("product");  // 0: not found
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("unit");  // of the line added; empty: no line
    QTest::newRow("barcode") << u"6001"_qs << qint64(101) << QString() << u"base"_qs;
    QTest::newRow("sku, any case, spaces") << u"  rice5 "_qs << qint64(101) << QString() << u"base"_qs;
    QTest::newRow("unit barcode that does not fit the stock")
        << u"CTN-6001"_qs << qint64(0) << u"Only 5 pcs of Rice 5kg in stock."_qs << QString();
    QTest::newRow("serial product is returned unchanged") << u"PHX"_qs << qint64(103) << QString() << QString();
    QTest::newRow("unknown") << u" nope  "_qs << qint64(0) << u"No product with code nope."_qs << QString();
}

void PosControllerTest::scan() {
    QFETCH(QString, code);
    QFETCH(qint64, product);
    QFETCH(QString, problem);
    QFETCH(QString, unit);
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    std::shared_ptr<PosProduct> found;
    try {
        found = t.pos().scan(code);
    } catch (const CartProblem& e) {
        QCOMPARE(e.message(), problem);
    }
    QCOMPARE(found ? found->id : 0, product);
    if (!problem.isEmpty()) QVERIFY(!found);
    QCOMPARE(t.state().cart->lines.size(), size_t(unit.isEmpty() ? 0 : 1));
    if (!unit.isEmpty()) QCOMPARE(t.state().cart->lines.front()->unit.key, unit);
}

void PosControllerTest::addCustomerSortsByName() {
    Till t;
    t.answerCatalogue([](JsonObject& c) {
        c["customers"].as_array().push_back(JsonObject{{"id", 9}, {"name", "chidi"}, {"phone", "0802"}});
    });
    QVERIFY(t.open());
    t.service.on("POST", u"pos/customers"_qs,
                 Answer::json(201, JsonObject{{"customer", {{"id", 9}, {"name", "Chioma"}, {"phone", "0803"}}}}));
    t.service.on("POST", u"pos/customers"_qs, Answer::json(201, JsonObject{{"customer", {{"id", 10}, {"name", "azu"}}}}));
    const auto chioma = await(t.pos().addCustomer(u"  Chioma "_qs, u" 0803 "_qs));
    QCOMPARE(t.service.last().body, QByteArray(R"({"name":"Chioma","phone":"0803"})"));
    QCOMPARE(t.state().cart->customer, chioma);
    const auto azu = await(t.pos().addCustomer(u"azu"_qs, u"   "_qs));
    QCOMPARE(t.service.last().body, QByteArray(R"({"name":"azu"})"));
    QStringList names;
    for (const auto& c : t.state().catalog->customers) names << c->name;
    QCOMPARE(names, (QStringList{u"Ada Obi"_qs, u"azu"_qs, u"Bola"_qs, u"Chioma"_qs}));  // the old 9 replaced
    QCOMPARE(t.state().catalog->customerById(9), chioma);
    QCOMPARE(t.state().cart->customer, azu);
}

void PosControllerTest::approveDiscountSendsTheCartsPercent() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.fillCart(3);
    QVERIFY(!t.pos().change([](Cart& cart) {
        cart.setSaleDiscount(u"amount"_qs, 40);  // 40 of 300: 13.33 %, above the cashier's 10
        cart.startPayment();
    }));
    const auto cart = t.state().cart;
    QCOMPARE(cart->problem(true), std::optional(u"This discount needs a manager to approve it."_qs));

    t.service.on("POST", u"pos/discount-approval"_qs, Answer::json(200, JsonObject{{"message", "No token."}}));
    t.service.on("POST", u"pos/discount-approval"_qs, Answer::json(200, JsonObject{{"token", "appr-1"}}));
    QVERIFY(awaitError(t.pos().approveDiscount(u"boss"_qs, u"pw"_qs)));  // a token is required
    QVERIFY(!cart->discountApproval);
    const qint64 revision = t.state().revision;
    await(t.pos().approveDiscount(u"  boss@shop "_qs, u" pass word "_qs));
    const QByteArray expected = "{\"uuid\":\"" + cart->uuid.toUtf8() +
                                "\",\"login\":\"boss@shop\",\"password\":\" pass word \",\"percent\":13.33}";
    QCOMPARE(t.service.last().body, expected);
    QCOMPARE(cart->discountApproval, std::optional(u"appr-1"_qs));
    QCOMPARE(t.state().revision, revision + 1);
    QVERIFY(!cart->problem(true));

    // A discount changed while the manager answered is not what the manager approved.
    auto hold = kit_test::Hold::make();
    t.service.on("POST", u"pos/discount-approval"_qs, Answer::json(200, JsonObject{{"token", "appr-2"}}).heldBy(hold));
    QVERIFY(!t.pos().change([](Cart& c) { c.setSaleDiscount(u"amount"_qs, 45); }));
    auto asking = t.pos().approveDiscount(u"boss"_qs, u"pw"_qs);
    QVERIFY(hold->waitForRequest());
    QCOMPARE(t.service.count("POST", u"pos/discount-approval"_qs), 3);
    QVERIFY(!t.pos().change([](Cart& c) { c.setSaleDiscount(u"amount"_qs, 60); }));
    hold->release();
    await(std::move(asking));
    QVERIFY(!cart->discountApproval);
    QCOMPARE(cart->problem(true), std::optional(u"This discount needs a manager to approve it."_qs));
}

MOXA_TEST(PosControllerTest);
#include "tst_pos_controller.moc"
