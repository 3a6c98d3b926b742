// The till's sales from the press of "Complete sale" to the service: each goes to the business it
// was sold for, once, under a session the service confirmed, and no cart of a sale comes back.
#include "app/pos/pos_controller.h"
#include "file_size_limit.h"
#include "kit/async/pending_saves.h"
#include "kit/json/read.h"
#include "platform/atomic_file.h"
#include "test_registry.h"
#include "till_case.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <utility>

using kit_test::Answer;
using kit_test::await;
using kit_test::awaitError;
using pos_test::JsonObject;
using pos_test::kTillSales;
using pos_test::Till;

class OutboxJournalTest : public QObject {
    Q_OBJECT
private slots:
    void salesGoUpOnlyUnderTheirOwnConfirmedSession();
    void aSaleSentIsFinishedWhenItCannotBeQueued();
    void aSoldCartNeverComesBack();
    void aServiceWideRefusalSetsNoSaleAside();
    void anUnreadableSuccessLetsTheQueueGo();
    void anUnreadableSuccessAtThePressKeepsTheSalesOwnReference();
    void aFolderThatCannotBeWrittenStillSellsOnline();
    void keptCartsStayWithTheirBranch_data();
    void keptCartsStayWithTheirBranch();
    void salesLeftInDoubtAreNamedAtTheNextStart();
    void aRefusalThatCannotBeWrittenDownLeavesTheSaleQueued();
    void aKeptCartTheServiceHoldsIsNotOpenedAgain();
    void aSoldCartWhoseFileStaysNeverOpens();
    void aCartOnItsWayOpensInNoOtherTill();
    void aKeptCartOpensInOneProgramAtATime();
    void aSoldCartThatMayBeHeldLeavesNoHeldCopy();
    void aSaleAnsweredAfterASignOutAsksNothingMore();
    void aResumedCartWhoseSaleIsOutOpensInNoOtherTill();
    void theProgramsEndRemovesTheCartsThatWait();
    void aSaleSentWithoutAnAnswerIsNeverSaidNotRecorded_data();
    void aSaleSentWithoutAnAnswerIsNeverSaidNotRecorded();
    void anUnkeptSaleOutAtTheEndIsNamed();
    void aRequestTriedAgainByTheNetworkIsNeverSaidNotRecorded();
};

namespace {

// The till folder's files of kept carts.
QStringList cartFiles(const Till& t) {
    return QDir(t.store->_root()).entryList({QStringLiteral("cart*.json")}, QDir::Files, QDir::Name);
}

// Resumes held sale "held-1" of that many bags of rice (the service lets go of it); answers it.
HeldSale resumeRice(Till& t, int bags = 1) {
    HeldSale held;
    held.uuid = u"held-1"_qs;
    held.cart = pos_test::object(R"({"lines": [{"variant_id": 101, "unit": "base", "quantity": 1}]})");
    held.cart["lines"].as_array()[0].as_object()["quantity"] = bags;
    t.service.on("DELETE", u"pos/held/held-1"_qs, Answer::empty(204));
    await(t.pos().resume(held));
    return held;
}

// Whether a sale that failed may have been recorded all the same; false for any other failure.
bool mayBeRecorded(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SaleNotSaved& e) {
        return e.mayBeRecorded();
    } catch (...) {
        return false;
    }
}

QStringList uuidsOf(const QList<kit_test::Request>& requests) {
    QStringList uuids;
    for (const auto& r : requests) uuids << pos_test::text(r.jsonObject(), "uuid");
    return uuids;
}

// The service takes sales, and holds each answer until the hold answered is released.
std::shared_ptr<kit_test::Hold> holdSaleAnswers(Till& t) {
    auto answer = kit_test::Hold::make();
    t.service.on("POST", kTillSales, [answer](const kit_test::Request& r) { return pos_test::saleAnswer(r).heldBy(answer); });
    return answer;
}

// Completes the cart without waiting: true once the completion has ended.
std::shared_ptr<bool> completeLater(Till& t) {
    auto selling = [](QCoro::Task<SaleResult> task) -> QCoro::Task<> { co_await std::move(task); };
    return kit_test::whenDone(selling(t.pos().complete()));
}

}  // namespace

// Signed out, the till sends nothing; while the next cashier's sign-in waits for GET "me", and
// once another business is signed in, the queued sale of business 3 stays where it is. It goes up
// when its own business signs in again, with that session's token.
void OutboxJournalTest::salesGoUpOnlyUnderTheirOwnConfirmedSession() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.queueOffline(1);
    const QString uuid = t.outbox().front().uuid;
    t.service.on("POST", kTillSales, kit_test::Handler(pos_test::saleAnswer));

    await(t.auth().logout());
    QVERIFY(!t.session());
    t.clock.advance(PosController::kSyncMs);
    QVERIFY(t.quiet());
    QCOMPARE(t.service.count("POST", kTillSales), 0);

    // Business 9 signs in: its token is set before the service says whose it is.
    auto me = kit_test::Hold::make();
    t.service.clear("GET", u"me"_qs);
    t.service.on("GET", u"me"_qs, Answer::json(200, pos_test::meOf(9, 8, 1, "Bo")).heldBy(me));
    t.service.on("POST", u"auth/login"_qs, Answer::json(200, JsonObject{{"token", "tok-9"}}));
    const auto signedIn = kit_test::whenDone(t.auth().login(u"bo"_qs, u"secret"_qs));
    QVERIFY(me->waitForRequest());
    QCOMPARE(await(t.pos().sync()), 0);
    QVERIFY(t.quiet(1));
    QCOMPARE(t.service.count("POST", kTillSales), 0);
    me->release();
    QVERIFY(t.waitFor([&] { return *signedIn && t.session() && !t.state().loading; }));
    QCOMPARE(t.session()->business.id, qint64(9));
    t.clock.advance(PosController::kSyncMs);
    QVERIFY(t.quiet());
    QCOMPARE(await(t.pos().sync()), 0);
    QCOMPARE(t.service.count("POST", kTillSales), 0);
    QCOMPARE(t.outbox().size(), size_t(1));

    // Ada of business 3 again: her sale goes up with her token.
    t.service.clear("GET", u"me"_qs);
    t.service.on("GET", u"me"_qs, Answer::json(200, kit_test::meAnswer("Ada", 2)));
    QVERIFY(t.signIn(u"tok-3"_qs));
    QVERIFY(t.waitFor([&] { return t.outbox().empty() && !t.state().syncing; }));
    const auto posts = t.service.requests("POST", kTillSales);
    QCOMPARE(uuidsOf(posts), QStringList{uuid});
    QCOMPARE(posts.front().header("Authorization"), QByteArray("Bearer tok-3"));
}

// The request went out and no answer came, and then the sale could not be queued as usual (no
// offline number can be had): the sale is finished as saved on this computer, with its own
// reference, and goes up once. It is never "not finished" while it is in the outbox.
void OutboxJournalTest::aSaleSentIsFinishedWhenItCannotBeQueued() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    QVERIFY(QDir(t.dir.path()).mkdir(u"settings.json"_qs));  // the offline counter cannot be read
    t.service.on("POST", kTillSales, Answer::drop());
    t.fillCart();
    const QString uuid = t.state().cart->uuid;
    const SaleResult result = await(t.pos().complete());
    QVERIFY(result.offline);
    QCOMPARE(result.sale.clientReference, std::optional(uuid.left(8)));
    QVERIFY(t.state().cart->uuid != uuid);  // the next sale starts
    QCOMPARE(t.outbox().size(), size_t(1));

    t.service.clear("POST", kTillSales);
    t.service.on("POST", kTillSales, kit_test::Handler(pos_test::saleAnswer));
    QCOMPARE(await(t.pos().sync()), 1);
    QVERIFY(t.outbox().empty());
    // The sale as it was sent, each time (the client sends a request again when a connection it
    // reused closes unanswered): the service keeps one sale per UUID.
    const auto posts = t.service.requests("POST", kTillSales);
    QVERIFY(posts.size() >= 2);
    for (const auto& post : posts) QCOMPARE(post.body, posts.front().body);
    QCOMPARE(pos_test::text(posts.front().jsonObject(), "uuid"), uuid);
}

// A cart kept by an older run ("cart.json") whose sale is in the outbox is not a cart any more: it
// goes at the first load, and once the sale is uploaded it does not open at the next start. The
// removal of a kept cart is on the disk with the folder's sync.
void OutboxJournalTest::aSoldCartNeverComesBack() {
    Till t;
    const QString uuid = u"sold-1"_qs;
    OutboxEntry sold = pos_test::queuedSale(uuid, 1);
    sold.owner = KeptOwner{kept_owner::normalServer(t.service.url()), 3, 2, 7};
    await(t.store->writeOutbox({sold}));
    JsonObject kept{{"uuid", kit::json::fromQString(uuid)},
                    {"cart", pos_test::object(R"({"lines": [{"variant_id": 101, "unit": "base", "quantity": 2}]})")},
                    {"server", kit::json::fromQString(t.service.url())},
                    {"business_id", 3},
                    {"branch_id", 2}};
    pos_test::writeFile(t.path("cart.json"), kit::json::write(kept));
    t.answerCatalogue();
    t.service.on("POST", kTillSales, Answer::json(503, JsonObject{}));
    QVERIFY(t.open());
    QVERIFY(t.quiet());
    QVERIFY(t.state().cart->uuid != uuid);
    QCOMPARE(cartFiles(t), QStringList());

    t.service.clear("POST", kTillSales);
    t.service.on("POST", kTillSales, kit_test::Handler(pos_test::saleAnswer));
    QCOMPARE(await(t.pos().sync()), 1);
    QTemporaryDir next;
    QVERIFY(t.reopenAsTheNextRun(next));
    QVERIFY(t.state().cart->uuid != uuid);
    QVERIFY(t.state().cart->lines.empty());

    // A resumed cart let go: its file is gone, and the folder is synced after the removal.
    const HeldSale held = resumeRice(t);
    QCOMPARE(t.state().cart->uuid, held.uuid);
    QCOMPARE(cartFiles(t).size(), qsizetype(1));
    const QString folder = t.store->_root();
    auto syncedAfterTheRemoval = std::make_shared<bool>(false);
    platform::setSyncHook([folder, syncedAfterTheRemoval](platform::SyncStep step) {
        const bool gone = QDir(folder).entryList({QStringLiteral("cart*.json")}, QDir::Files).isEmpty();
        if (step == platform::SyncStep::FolderSync && gone) *syncedAfterTheRemoval = true;
        return 0;
    });
    t.pos().newSale();
    QVERIFY(t.quiet());
    platform::setSyncHook(nullptr);
    QCOMPARE(cartFiles(t), QStringList());
    QVERIFY(*syncedAfterTheRemoval);
}

// A refusal that is the service's and not the sale's (a user without the till's right: 403 on every
// sale) counts against no sale, however many passes meet it: the offline page says why the sales
// wait, and they go up by themselves once the service takes sales again.
void OutboxJournalTest::aServiceWideRefusalSetsNoSaleAside() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.queueOffline(2);
    t.service.on("POST", kTillSales, Answer::json(403, JsonObject{{"message", "This user may not use the till."}}));
    for (int pass = 0; pass < 3; ++pass) QCOMPARE(await(t.pos().sync()), 0);
    QCOMPARE(t.service.count("POST", kTillSales), 6);
    for (const OutboxEntry& e : t.outbox()) {
        QCOMPARE(e.attempts, qint64(0));
        QVERIFY(!e.refused());
    }
    QVERIFY(t.state().refused().empty());
    QCOMPARE(t.state().waiting(), 2);
    const auto notice = pos_controller::outboxNotice(t.state());
    QVERIFY(notice);
    QVERIFY2(notice->contains(u"The service did not take the sales: This user may not use the till."_qs), qPrintable(*notice));

    t.service.clear("POST", kTillSales);
    t.service.on("POST", kTillSales, kit_test::Handler(pos_test::saleAnswer));
    t.clock.advance(PosController::kSyncMs);
    QVERIFY(t.waitFor([&] { return t.outbox().empty() && !t.state().syncing; }));
    QCOMPARE(t.state().waiting(), 0);
    QVERIFY(!pos_controller::outboxNotice(t.state()));
}

// A success whose body does not read (a proxy's page) took the sale: its entry goes, and the sales
// behind it go up in the same pass.
void OutboxJournalTest::anUnreadableSuccessLetsTheQueueGo() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.queueOffline(2);
    const QStringList queued{t.outbox()[0].uuid, t.outbox()[1].uuid};
    auto first = std::make_shared<bool>(true);
    t.service.on("POST", kTillSales, [first](const kit_test::Request& r) {
        if (!std::exchange(*first, false)) return pos_test::saleAnswer(r);
        return Answer::raw(201, "<html>Created</html>", "text/html");
    });
    QCOMPARE(await(t.pos().sync()), 2);
    QVERIFY(t.outbox().empty());
    QCOMPARE(uuidsOf(t.service.requests("POST", kTillSales)), queued);
}

// The service took the sale but its answer does not read: the receipt shows the sale's own
// reference, not an offline number the service would never learn, and the sale goes up again as it
// was sent (the service keeps it once).
void OutboxJournalTest::anUnreadableSuccessAtThePressKeepsTheSalesOwnReference() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.service.on("POST", kTillSales, Answer::raw(201, "<html>Created</html>", "text/html"));
    t.fillCart();
    const QString uuid = t.state().cart->uuid;
    const SaleResult result = await(t.pos().complete());
    QVERIFY(result.offline);
    QCOMPARE(result.sale.clientReference, std::optional(uuid.left(8)));
    QCOMPARE(t.outbox().size(), size_t(1));
    QCOMPARE(pos_test::text(t.outbox().front().payload, "client_reference"), QString());

    t.service.clear("POST", kTillSales);
    t.service.on("POST", kTillSales, kit_test::Handler(pos_test::saleAnswer));
    QCOMPARE(await(t.pos().sync()), 1);
    const auto posts = t.service.requests("POST", kTillSales);
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts[1].body, posts[0].body);
}

// A folder that cannot be written (a full disk) does not stop a sale the service takes: it is sent,
// and its receipt is the service's.
void OutboxJournalTest::aFolderThatCannotBeWrittenStillSellsOnline() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.service.on("POST", kTillSales, kit_test::Handler(pos_test::saleAnswer));
    t.fillCart();
    const QString uuid = t.state().cart->uuid;
    SaleResult result;
    {
        const kit_test::FileSizeLimit full(16);
        result = await(t.pos().complete());
    }
    QVERIFY(!result.offline);
    QCOMPARE(result.sale.receiptNumber, std::optional(u"R-1"_qs));
    QVERIFY(t.state().online);
    QCOMPARE(uuidsOf(t.service.requests("POST", kTillSales)), QStringList{uuid});
    QVERIFY(t.outbox().empty());
    QVERIFY(t.state().outboxProblem);  // said until a change of the outbox works again
}

// A kept cart opens only on its own branch, whatever the till did on another one meanwhile: a
// resumed sale stays kept while a sale is held on another branch, and a hold that got no answer
// (the service may not have it) keeps its cart for its branch.
void OutboxJournalTest::keptCartsStayWithTheirBranch_data() {
    QTest::addColumn<QString>("onBranch2");
    QTest::newRow("resumed, then a sale held on branch 1") << u"resume"_qs;
    QTest::newRow("held without an answer while branch 1 is picked") << u"hold"_qs;
}

void OutboxJournalTest::keptCartsStayWithTheirBranch() {
    QFETCH(QString, onBranch2);
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    QString uuid;
    if (onBranch2 == u"resume"_qs) {
        uuid = resumeRice(t, 2).uuid;
        QCOMPARE(t.state().cart->uuid, uuid);
        QVERIFY(t.switchBranch(1));
        t.service.on("POST", u"pos/held"_qs, Answer::json(201, JsonObject{}));
        t.fillCart();
        await(t.pos().hold(u"Table 1"_qs));
    } else {
        auto answer = kit_test::Hold::make();
        t.service.on("POST", u"pos/held"_qs, Answer::drop().heldBy(answer));
        t.fillCart(2);
        uuid = t.state().cart->uuid;
        const auto holding = kit_test::whenDone(t.pos().hold(u"Table 2"_qs));
        QVERIFY(answer->waitForRequest());
        QVERIFY(t.switchBranch(1));
        answer->release();
        QVERIFY(t.waitFor([&] { return *holding; }));
        QVERIFY(t.quiet());
    }
    QVERIFY(t.state().cart->uuid != uuid);
    QVERIFY(t.switchBranch(2));
    QCOMPARE(t.state().cart->uuid, uuid);
    QCOMPARE(t.state().cart->lines.size(), size_t(1));
    QCOMPARE(t.state().cart->lines.front()->quantity, 2.0);
}

// A run that ended while "Saving…" showed leaves a sale nobody saw a receipt of: the next run names
// it until it is uploaded.
void OutboxJournalTest::salesLeftInDoubtAreNamedAtTheNextStart() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    auto answer = kit_test::Hold::make();
    t.service.on("POST", kTillSales, Answer::drop().heldBy(answer));
    t.service.on("POST", kTillSales, Answer::json(503, JsonObject{}));
    t.fillCart();
    const QString uuid = t.state().cart->uuid;
    const auto saving = kit_test::whenDone([](Till& till) -> QCoro::Task<> { co_await till.pos().complete(); }(t));
    QVERIFY(answer->waitForRequest());

    QTemporaryDir next;
    QVERIFY(t.reopenAsTheNextRun(next));  // killed: the folder as it is now
    QVERIFY(t.quiet(1));
    QCOMPARE(t.state().inDoubt, 1);
    QCOMPARE(t.state().waiting(), 1);
    QCOMPARE(pos_controller::outboxNotice(t.state()), std::optional(u"1 sale from before the restart is being uploaded."_qs));

    t.service.clear("POST", kTillSales);
    t.service.on("POST", kTillSales, kit_test::Handler(pos_test::saleAnswer));
    QCOMPARE(await(t.pos().sync()), 1);
    QCOMPARE(t.state().inDoubt, 0);
    QVERIFY(!pos_controller::outboxNotice(t.state()));
    // Sent by the run that ended, by the next run's first pass (503), and by this pass.
    QCOMPARE(uuidsOf(t.service.requests("POST", kTillSales)), (QStringList{uuid, uuid, uuid}));
    answer->release();
    QVERIFY(t.waitFor([&] { return *saving; }));
}

// The service refused the sale at the press, but the outbox cannot be changed just then: the entry
// stays where a later run finds it, so it is the sale. The till finishes it as saved on this
// computer (it is not "refused" while a run after this one would upload it) and it goes up once.
void OutboxJournalTest::aRefusalThatCannotBeWrittenDownLeavesTheSaleQueued() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.service.on("POST", kTillSales, Answer::json(409, JsonObject{{"message", "The register is closed."}}));
    t.fillCart();
    const QString uuid = t.state().cart->uuid;
    int outboxWrites = 0;
    till_store::setBeforeWriteHook([&outboxWrites](const QString& path) {
        if (path.endsWith(u"/outbox.json"_qs) && ++outboxWrites > 1) throw platform::FileWriteError("No space left on the disk.");
    });
    std::optional<SaleResult> result;
    QVERIFY_THROWS_NO_EXCEPTION(result = await(t.pos().complete()));
    till_store::setBeforeWriteHook(nullptr);
    QVERIFY(result->offline);
    QCOMPARE(result->sale.clientReference, std::optional(uuid.left(8)));
    QVERIFY(t.state().cart->uuid != uuid);

    t.service.clear("POST", kTillSales);
    t.service.on("POST", kTillSales, kit_test::Handler(pos_test::saleAnswer));
    QTemporaryDir next;
    QVERIFY(t.reopenAsTheNextRun(next));
    QVERIFY(t.waitFor([&] { return t.outbox().empty() && !t.state().syncing; }));
    QCOMPARE(uuidsOf(t.service.requests("POST", kTillSales)), (QStringList{uuid, uuid}));
}

// A cart held on the service whose file could not be removed is not opened at the next start: the
// service holds it, and it is resumed from there (opened as well, it could be sold twice).
void OutboxJournalTest::aKeptCartTheServiceHoldsIsNotOpenedAgain() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.service.on("POST", u"pos/held"_qs, Answer::json(201, JsonObject{}));
    t.fillCart(2);
    const QString uuid = t.state().cart->uuid;
    const JsonObject cart = t.state().cart->toHeldJson();
    int cartSteps = 0;
    till_store::setBeforeWriteHook([&cartSteps](const QString& path) {
        // The cart's file is written, and then cannot be removed.
        if (QFileInfo(path).fileName().startsWith(u"cart-"_qs) && ++cartSteps > 1)
            throw platform::FileWriteError("No space left on the disk.");
    });
    await(t.pos().hold(u"Table 2"_qs));
    till_store::setBeforeWriteHook(nullptr);
    QCOMPARE(cartFiles(t).size(), qsizetype(1));

    const JsonObject held{{"uuid", kit::json::fromQString(uuid)}, {"label", "Table 2"}, {"total", 200}, {"cart", cart}};
    t.service.on("GET", u"pos/held"_qs, Answer::json(200, JsonObject{{"held", boost::json::array{held}}}));
    QTemporaryDir next;
    QVERIFY(t.reopenAsTheNextRun(next));
    QVERIFY(t.quiet());
    QVERIFY(t.state().cart->uuid != uuid);
    QVERIFY(t.state().cart->lines.empty());
    QCOMPARE(cartFiles(t), QStringList());
}

// A resumed sale sold online while the folder cannot be written: its kept cart cannot be removed
// then, but it never opens again (its sale is stored), and it goes once the folder takes changes.
void OutboxJournalTest::aSoldCartWhoseFileStaysNeverOpens() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    const HeldSale held = resumeRice(t);
    QCOMPARE(cartFiles(t).size(), qsizetype(1));
    t.service.on("POST", kTillSales, kit_test::Handler(pos_test::saleAnswer));
    QVERIFY(!t.pos().change([](Cart& cart) { cart.startPayment(); }));
    bool cartsOnly = false;
    till_store::setBeforeWriteHook([&cartsOnly](const QString& path) {
        if (!cartsOnly || QFileInfo(path).fileName().startsWith(u"cart-"_qs)) throw platform::FileWriteError("No space left on the disk.");
    });
    QVERIFY(!await(t.pos().complete()).offline);
    QCOMPARE(t.service.count("POST", kTillSales), 1);
    QCOMPARE(cartFiles(t).size(), qsizetype(1));

    // Another till of this program (another branch, and back) does not open it.
    cartsOnly = true;
    QVERIFY(t.switchBranch(1));
    QVERIFY(t.switchBranch(2));
    QVERIFY(t.state().cart->uuid != held.uuid);
    till_store::setBeforeWriteHook(nullptr);
    t.pos().newSale();  // any change of the folder takes it away now
    QVERIFY(t.quiet());
    QCOMPARE(cartFiles(t), QStringList());
}

// While a hold waits for its answer, the next till of this program (the cashier signed out and in
// again) does not open the cart being held: it could be sold there while it is held on the service.
// The hold got no answer and its till has gone: the file is there for the next start.
void OutboxJournalTest::aCartOnItsWayOpensInNoOtherTill() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    auto answer = kit_test::Hold::make();
    t.service.on("POST", u"pos/held"_qs, Answer::drop().heldBy(answer));
    t.fillCart(2);
    const QString uuid = t.state().cart->uuid;
    const auto holding = kit_test::whenDone(t.pos().hold(u"Table 2"_qs));
    QVERIFY(answer->waitForRequest());
    await(t.auth().logout());
    QVERIFY(t.signIn(u"tok-2"_qs));
    QVERIFY(t.quiet(1));
    QVERIFY(t.state().cart->uuid != uuid);

    answer->release();
    QVERIFY(t.waitFor([&] { return *holding; }));
    QVERIFY(t.quiet());
    QCOMPARE(cartFiles(t).size(), qsizetype(1));
    QTemporaryDir next;
    QVERIFY(t.reopenAsTheNextRun(next));
    QCOMPARE(t.state().cart->uuid, uuid);
}

// A resumed cart that this program shows does not open in another program on the folder (it could
// be sold in both); once this program has ended, the next one to open it makes it its own.
void OutboxJournalTest::aKeptCartOpensInOneProgramAtATime() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    const HeldSale held = resumeRice(t);
    const KeptOwner owner = t.state().owner;

    const auto other = OutboxJournal::asAnotherProgram(t.store);
    QVERIFY(!await(other->keptFor(owner)));
    t.container->read(pos_controller::journalProvider)->release();  // this program ends
    const auto opened = await(other->keptFor(owner));
    QVERIFY(opened);
    QCOMPARE(opened->uuid, held.uuid);
    const auto third = OutboxJournal::asAnotherProgram(t.store);
    QVERIFY(!await(third->keptFor(owner)));  // the other program's now
    other->release();
    third->release();
}

// A hold that got no answer may have been held: the cart stays, and once it is sold its held copy
// is deleted on the service, so that it is not resumed and sold again. A sale of a cart that was
// never held asks nothing more.
void OutboxJournalTest::aSoldCartThatMayBeHeldLeavesNoHeldCopy() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.service.on("POST", kTillSales, kit_test::Handler(pos_test::saleAnswer));
    t.fillCart();
    QVERIFY(!await(t.pos().complete()).offline);
    QVERIFY(t.quiet());
    t.service.on("POST", u"pos/held"_qs, Answer::drop());
    t.fillCart(2);
    const QString uuid = t.state().cart->uuid;
    QVERIFY(awaitError(t.pos().hold(u"Table 2"_qs)));
    QCOMPARE(t.state().cart->uuid, uuid);
    const QString copy = u"pos/held/"_qs + uuid;
    t.service.on("DELETE", copy, Answer::empty(204));
    QVERIFY(!t.pos().change([](Cart& cart) { cart.startPayment(); }));
    QVERIFY(!await(t.pos().complete()).offline);
    QVERIFY(t.quiet());
    QCOMPARE(t.service.count("DELETE", copy), 1);
    int deletes = 0;
    for (const auto& r : t.service.requests())
        if (r.method == "DELETE") ++deletes;
    QCOMPARE(deletes, 1);
}

// The answer of a sale outlives a sign-out; what would follow it (deleting a held copy of the
// cart) is no business of the next session, and never goes without the sale's own token.
void OutboxJournalTest::aSaleAnsweredAfterASignOutAsksNothingMore() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.service.on("POST", u"pos/held"_qs, Answer::drop());
    t.fillCart(2);
    const QString uuid = t.state().cart->uuid;
    QVERIFY(awaitError(t.pos().hold(u"Table 2"_qs)));  // so it may be held on the service
    const auto answer = holdSaleAnswers(t);
    t.service.on("DELETE", u"pos/held/"_qs + uuid, Answer::empty(204));
    QVERIFY(!t.pos().change([](Cart& cart) { cart.startPayment(); }));
    const auto sale = completeLater(t);
    QVERIFY(answer->waitForRequest());
    await(t.auth().logout());
    answer->release();
    QVERIFY(t.waitFor([&] { return *sale; }));
    QVERIFY(t.quiet());
    QCOMPARE(t.service.count("DELETE", u"pos/held/"_qs + uuid), 0);  // it stays among the held sales
}

// A resumed cart sold while the outbox takes no change has no entry to say that it is out: the next
// till of the program (the cashier signed out and in again) does not open it while its answer is
// awaited, and it goes once the service took it.
void OutboxJournalTest::aResumedCartWhoseSaleIsOutOpensInNoOtherTill() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    const HeldSale held = resumeRice(t);
    const auto answer = holdSaleAnswers(t);
    QVERIFY(!t.pos().change([](Cart& cart) { cart.startPayment(); }));
    till_store::setBeforeWriteHook([](const QString&) { throw platform::FileWriteError("No space left on the disk."); });
    const auto sale = completeLater(t);
    QVERIFY(answer->waitForRequest());
    till_store::setBeforeWriteHook(nullptr);
    QVERIFY(t.outbox().empty());
    await(t.auth().logout());
    QVERIFY(t.signIn(u"tok-2"_qs));
    QVERIFY(t.quiet(1));
    QVERIFY(t.state().cart->uuid != held.uuid);

    answer->release();
    QVERIFY(t.waitFor([&] { return *sale; }));
    QVERIFY(t.quiet());
    QCOMPARE(cartFiles(t), QStringList());
}

// A kept cart whose removal failed is one more thing the program's end waits for: it goes then, as
// soon as the folder takes the change, so the next start does not open the cart of a sale taken.
void OutboxJournalTest::theProgramsEndRemovesTheCartsThatWait() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    resumeRice(t);
    t.service.on("POST", kTillSales, kit_test::Handler(pos_test::saleAnswer));
    QVERIFY(!t.pos().change([](Cart& cart) { cart.startPayment(); }));
    till_store::setBeforeWriteHook([](const QString&) { throw platform::FileWriteError("No space left on the disk."); });
    QVERIFY(!await(t.pos().complete()).offline);
    till_store::setBeforeWriteHook(nullptr);
    QCOMPARE(cartFiles(t).size(), qsizetype(1));
    QVERIFY(kit::pendingSaves().anyWaiting());

    const kit::PendingSaves::Outcome end = await(kit::pendingSaves().finishAll(5000, 3000));
    QCOMPARE(end.finished, 1);
    QCOMPARE(cartFiles(t), QStringList());
    QVERIFY(!kit::pendingSaves().anyWaiting());
}

// A sale sent without an answer while the folder takes no change may have been taken: a later try
// of the same cart that the service does not take (it is down, or the session is gone) says so
// again, never that the sale was not recorded, and the cart stays for the next try.
void OutboxJournalTest::aSaleSentWithoutAnAnswerIsNeverSaidNotRecorded_data() {
    QTest::addColumn<int>("later");
    QTest::newRow("then the service is down") << 503;
    QTest::newRow("then the session is gone") << 401;
}

void OutboxJournalTest::aSaleSentWithoutAnAnswerIsNeverSaidNotRecorded() {
    QFETCH(int, later);
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.fillCart();
    const QString uuid = t.state().cart->uuid;
    till_store::setBeforeWriteHook([](const QString&) { throw platform::FileWriteError("No space left on the disk."); });
    t.service.on("POST", kTillSales, Answer::drop());
    auto error = awaitError(t.pos().complete());
    QVERIFY2(mayBeRecorded(error), qPrintable(kit::errorText(error)));
    QCOMPARE(t.state().cart->uuid, uuid);

    t.service.clear("POST", kTillSales);
    t.service.on("POST", kTillSales, Answer::json(later, JsonObject{{"message", "Not now."}}));
    error = awaitError(t.pos().complete());
    till_store::setBeforeWriteHook(nullptr);
    QVERIFY2(mayBeRecorded(error), qPrintable(kit::errorText(error)));
    QVERIFY2(kit::errorText(error).startsWith(u"This sale may not have been recorded"_qs), qPrintable(kit::errorText(error)));
    const QStringList sent = uuidsOf(t.service.requests("POST", kTillSales));
    QVERIFY(sent.size() >= 2);
    QCOMPARE(sent.count(uuid), sent.size());
    QVERIFY(t.outbox().empty());
}

// A sale sent while the folder takes no change is on this computer nowhere: an end that comes
// before its answer says so, and names it.
void OutboxJournalTest::anUnkeptSaleOutAtTheEndIsNamed() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.fillCart();
    const QString uuid = t.state().cart->uuid;
    const auto answer = holdSaleAnswers(t);
    till_store::setBeforeWriteHook([](const QString&) { throw platform::FileWriteError("No space left on the disk."); });
    const auto sale = completeLater(t);
    QVERIFY(answer->waitForRequest());
    till_store::setBeforeWriteHook(nullptr);
    QVERIFY(t.outbox().empty());

    auto outcome = std::make_shared<std::optional<kit::PendingSaves::Outcome>>();
    auto closing = [](std::shared_ptr<std::optional<kit::PendingSaves::Outcome>> out) -> QCoro::Task<> {
        *out = co_await kit::pendingSaves().finishAll(5000, 3000);
    };
    auto finishing = closing(outcome);
    kit_test::settle();
    QVERIFY(!*outcome);
    t.clock.advance(5000);
    QVERIFY(t.waitFor([&] { return outcome->has_value(); }));
    QCOMPARE((*outcome)->lost, 1);
    QCOMPARE((*outcome)->lostWhat, QStringList{u"the sale "_qs + uuid.left(8) + u" (sent, not answered yet: the service may have it)"_qs});
    answer->release();
    QVERIFY(t.waitFor([&] { return *sale; }));
}

// Qt sends a request again by itself when its connection drops before any answer: the service may
// have taken the first try, and the answer heard is the second's. With nothing kept on this
// computer, a failure heard so is no proof that the sale is nowhere.
void OutboxJournalTest::aRequestTriedAgainByTheNetworkIsNeverSaidNotRecorded() {
    Till t;
    t.answerCatalogue();
    QVERIFY(t.open());
    t.fillCart();
    auto tries = std::make_shared<int>(0);
    t.service.on("POST", kTillSales, [tries](const kit_test::Request&) {
        return ++*tries == 1 ? Answer::drop() : Answer::json(503, JsonObject{{"message", "Down for maintenance."}});
    });
    till_store::setBeforeWriteHook([](const QString&) { throw platform::FileWriteError("No space left on the disk."); });
    const auto error = awaitError(t.pos().complete());
    till_store::setBeforeWriteHook(nullptr);
    QCOMPARE(*tries, 2);  // the second try is the network layer's own
    QVERIFY2(mayBeRecorded(error), qPrintable(kit::errorText(error)));
    QVERIFY2(kit::errorText(error).contains(u"Down for maintenance."_qs), qPrintable(kit::errorText(error)));
}

MOXA_TEST(OutboxJournalTest);
#include "tst_outbox_journal.moc"
