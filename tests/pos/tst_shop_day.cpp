// A simulated shop day: seeded random schedules of what cashiers, the computer and the service do
// to one till folder (sales, holds and resumes, sign-ins of two businesses, branch changes, a second
// program, kills, closes, a disk that fails, answers of every kind), on the fake clock and a model
// of the service. After each schedule the service is made healthy and the till drains; then every
// sale the till said was done or queued must be stored once for whom it was sold, none it said was
// not recorded stored, no request gone without a token or with another business's sale, the outbox
// empty, no sale set aside but by its own refusals, no kept cart back after its sale was stored or
// for another owner, and each branch's stock counting each stored sale once.
//
// It runs a fixed list of seeds and then random ones: MOXA_SHOP_DAY_SEEDS of them (300 by default)
// within MOXA_SHOP_DAY_SECONDS (100 by default); MOXA_SHOP_DAY_SEED runs that one seed alone. A
// failure prints its seed and the steps as they went (MOXA_SHOP_DAY_VERBOSE prints every day's).
// scripts/shop-day.sh runs it for an hour.
#include "app/core/api_client.h"
#include "app/core/providers.h"
#include "app/pos/pos_controller.h"
#include "await.h"
#include "fake_clock.h"
#include "fake_connectivity.h"
#include "fake_platform.h"
#include "kit/async/pending_saves.h"
#include "platform/atomic_file.h"
#include "platform/platform_services.h"
#include "shop_service.h"
#include "test_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <array>
#include <random>
#include <set>

using kit_test::await;
using shop_day::kCashiers;
using shop_day::kModes;
using shop_day::Mode;
using shop_day::modeName;
using shop_day::Owner;
using shop_day::ShopService;
using TillUser = shop_day::Cashier;  // not Cashier: the catalogue has one

namespace {

enum class Act { Add, Complete, Hold, Resume, Clear, SignOut, SignIn, Branch, Second, Kill, Close, Disk, Sales, Holds, Release, Time };

struct Step {
    Act act;
    int a = 0;
    int b = 0;
};

// What the till said of a sale, last.
enum class Claim { Done, NotRecorded, Maybe };

// One program on the till folder, and what it keeps across its runs (its settings and keyring).
struct Program {
    int slot = 0;
    std::shared_ptr<kit_test::FakePreferences> prefs = std::make_shared<kit_test::FakePreferences>();
    std::shared_ptr<kit_test::FakeSecureStore> secure = std::make_shared<kit_test::FakeSecureStore>();
    std::shared_ptr<AppStorage> storage = std::make_shared<AppStorage>(prefs, secure);
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<OutboxJournal> journal;
    std::unique_ptr<kit::Container> container;
    kit::Subscription auth;
    kit::Subscription pos;
    bool following = false;  // pos listens
    int runs = 0;

    bool running() const { return bool(container); }
    // The session shown now (valid until the next call).
    const Session* session() {
        if (!container) return nullptr;
        shown = container->read(auth_controller::authProvider);
        const auto* v = shown.valueOrNull();
        return v && *v ? &**v : nullptr;
    }
    kit::AsyncValue<std::optional<Session>> shown;
    PosController* till() const { return following ? &container->notifier(pos_controller::posProvider) : nullptr; }
    AuthController& authController() const { return container->notifier(auth_controller::authProvider); }
};

class Day {
public:
    Day(quint64 seed, int steps);
    ~Day();
    // False when an invariant broke (violations() says which) or the day could not go on.
    bool run();
    QString report() const;

private:
    std::vector<Step> schedule(int steps);
    QString describe(const Step& step) const;
    void perform(const Step& step, int number);

    void start(Program& p);
    void kill(Program& p);
    void close(Program& p);
    void follow(Program& p);  // listens to the till while a session shows
    bool quiet();
    int underWay() const;
    void checkCarts(const QString& when);
    void claim(const QString& uuid, Claim claim, const QString& said);
    bool signInAs(Program& p, const TillUser& cashier);
    bool toBranch(Program& p, qint64 branch);
    void drain();
    void judge();
    Owner ownerOf(Program& p);

    QCoro::Task<> sell(PosController* pos, QString uuid, int number);
    QCoro::Task<> park(PosController* pos, QString uuid, int number);
    QCoro::Task<> unpark(PosController* pos, HeldSale held, int number);
    QCoro::Task<> act(QCoro::Task<> task, QString what, int number);
    void note(int number, const QString& what) { log_ << QStringLiteral("   %1 → %2").arg(number).arg(what); }

    const quint64 seed_;
    std::mt19937_64 rng_;
    std::vector<Step> steps_;
    kit_test::FakeClock clock_;
    kit_test::FakeService service_;
    ShopService shop_{service_};
    std::shared_ptr<kit_test::FakeConnectivity> connectivity_ = std::make_shared<kit_test::FakeConnectivity>();
    // In memory where the system has such a folder: a day syncs its files hundreds of times.
    QTemporaryDir folder_{(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
                          QStringLiteral("/shop-day-XXXXXX")};
    std::array<Program, 2> programs_;
    int focus_ = 0;
    std::vector<std::shared_ptr<ApiClient>> clients_;
    QStringList log_;
    QStringList violations_;
    std::map<QString, Claim> claims_;
    std::map<QString, Owner> cartOwners_;
    std::set<QString> resumedFromService_;  // held sales a cashier resumed from the service's list
    std::map<QString, std::set<int>> resumedIn_;  // and the programs that resumed each
    std::set<QString> resumedSold_;  // held sales resumed although the service had stored them
    std::set<QString> leftByAnEnd_;  // carts of stored sales whose removal waited when their program ended
    std::map<QString, int> selling_;  // sales whose completion is under way, by the program that sends them
    std::shared_ptr<std::atomic<int>> diskCountdown_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> diskFailures_ = std::make_shared<std::atomic<int>>(0);
    int pending_ = 0;
    bool stuck_ = false;
};

Day::Day(quint64 seed, int steps) : seed_(seed), rng_(seed) {
    platform::registry().set<platform::Connectivity>(connectivity_);
    programs_[1].slot = 1;
    steps_ = schedule(steps);
    auto countdown = diskCountdown_;
    auto failures = diskFailures_;
    till_store::setBeforeWriteHook([countdown, failures](const QString& path) {
        if (*countdown > 0 && --*countdown == 0) *failures = std::max(int(*failures), 1);
        if (*countdown == 0 && *failures > 0) {
            --*failures;
            throw platform::FileWriteError("No space left on the disk (the day's disk failure).");
        }
    });
}

Day::~Day() {
    shop_.release();
    *diskFailures_ = 0;
    *diskCountdown_ = 0;
    for (Program& p : programs_)
        if (p.running()) kill(p);
    // What is still under way ends before the day goes (its coroutines write into it): a request
    // the service never answers runs out on the client's clock.
    for (int round = 0; round < 6 && pending_ > 0; ++round) {
        shop_.release();
        quiet();
        if (pending_ > 0) clock_.advance(ApiClient::kReceiveTimeoutMs);
    }
    kit_test::pumpUntil([&] { return pending_ == 0; });
    quiet();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    till_store::setBeforeWriteHook(nullptr);
    platform::registry().reset<platform::Connectivity>();
}

std::vector<Step> Day::schedule(int steps) {
    // Weights of the acts, in the order of Act.
    static const std::array<int, 16> weights{18, 16, 6, 5, 4, 3, 4, 4, 3, 3, 2, 4, 10, 4, 5, 5};
    static const std::array<int, kModes> modes{30, 6, 3, 5, 3, 3, 5, 6, 5, 5, 8, 3};
    std::discrete_distribution<int> acts(weights.begin(), weights.end());
    std::discrete_distribution<int> answers(modes.begin(), modes.end());
    std::uniform_int_distribution<int> any(0, 1 << 20);
    std::vector<Step> out;
    // The day begins with Ada signed in on branch 2.
    out.push_back({Act::SignIn, 0, 0});
    out.push_back({Act::Branch, 1, 0});
    for (int i = 0; i < steps; ++i) {
        Step s{Act(acts(rng_)), any(rng_), any(rng_)};
        if (s.act == Act::Sales || s.act == Act::Holds) s.a = answers(rng_);
        out.push_back(s);
    }
    return out;
}

QString Day::describe(const Step& s) const {
    switch (s.act) {
    case Act::Add: return QStringLiteral("add %1 bag(s)").arg(1 + s.a % 3);
    case Act::Complete: return QStringLiteral("complete the sale");
    case Act::Hold: return QStringLiteral("hold the sale");
    case Act::Resume: return QStringLiteral("resume held sale #%1").arg(s.a % 4);
    case Act::Clear: return QStringLiteral("clear the cart");
    case Act::SignOut: return QStringLiteral("sign out");
    case Act::SignIn: return QStringLiteral("sign in as %1").arg(QLatin1String(kCashiers[std::size_t(s.a) % kCashiers.size()].login));
    case Act::Branch: return QStringLiteral("switch to branch %1").arg(1 + s.a % 2);
    case Act::Second: return QStringLiteral("second program (%1)").arg(s.a % 2 ? QStringLiteral("close it or start it") : QStringLiteral("switch to it"));
    case Act::Kill: return QStringLiteral("kill the program and start it again");
    case Act::Close: return QStringLiteral("close the program and start it again");
    case Act::Disk: return QStringLiteral("the disk fails at the %1. write or lock from now, %2 time(s)").arg(1 + s.a % 6).arg(1 + s.b % 4);
    case Act::Sales: return QStringLiteral("the service answers sales: %1").arg(modeName(Mode(s.a)));
    case Act::Holds: return QStringLiteral("the service answers holds and resumes: %1").arg(modeName(Mode(s.a)));
    case Act::Release: return QStringLiteral("held answers go");
    case Act::Time: return QStringLiteral("%1 s pass").arg(std::array{1, 15, 30}[std::size_t(s.a % 3)]);
    }
    return {};
}

// --- programs ------------------------------------------------------------------------------------

void Day::start(Program& p) {
    p.api = std::make_shared<ApiClient>(service_.url());
    clients_.push_back(p.api);
    auto store = std::make_shared<FileTillStore>(folder_.path());
    std::vector<kit::Override> bindings{providers::storageProvider.overrideWithValue(p.storage),
                                        providers::apiClientProvider.overrideWithValue(p.api),
                                        pos_controller::tillStoreProvider.overrideWithValue(std::shared_ptr<TillStore>(store))};
    if (p.slot == 1) {
        p.journal = OutboxJournal::asAnotherProgram(store);
        bindings.push_back(pos_controller::journalProvider.overrideWithValue(p.journal));
    }
    p.container = std::make_unique<kit::Container>(std::move(bindings));
    if (p.slot == 0) p.journal = p.container->read(pos_controller::journalProvider);
    p.auth = p.container->listen(auth_controller::authProvider, [](const auto&) {});
    ++p.runs;
    quiet();
}

// As the end of the process: the program's hold on the folder goes at once, and whatever it still
// had under way changes nothing there any more.
void Day::kill(Program& p) {
    if (p.journal) {
        // A kept cart whose sale the service took while the folder could not be written, and
        // whose removal still waits when the program ends, stays for the next run: nothing can
        // say otherwise on a disk that took no change. Its sale is stored once all the same.
        for (const KeptCart& cart : await(FileTillStore(folder_.path()).readKeptCarts()).carts)
            if (shop_.stored.count(cart.uuid) && p.journal->removing(cart.uuid) && leftByAnEnd_.insert(cart.uuid).second)
                log_ << QStringLiteral("   the cart of stored sale %1 stays: its removal waited when program %2 ended").arg(cart.uuid.left(8)).arg(p.slot + 1);
        // A kept cart whose sale went out while the outbox could not be written, and whose program
        // ends before the answer: nothing on the disk says it was sent. It opens again with its
        // UUID, and completing it sends the same sale, which the service keeps once.
        std::set<QString> queued;
        bool outboxRead = true;
        try {
            for (const OutboxEntry& e : await(FileTillStore(folder_.path()).readOutbox())) queued.insert(e.uuid);
        } catch (const till_store::FileUnreadable&) {
            outboxRead = false;
        }
        for (const KeptCart& cart : await(FileTillStore(folder_.path()).readKeptCarts()).carts) {
            if (!outboxRead) break;
            const auto out = selling_.find(cart.uuid);
            if (out != selling_.end() && out->second == p.slot && !queued.count(cart.uuid) && leftByAnEnd_.insert(cart.uuid).second)
                log_ << QStringLiteral("   the cart of sale %1 stays: its sale went out unkept when program %2 ended").arg(cart.uuid.left(8)).arg(p.slot + 1);
        }
        p.journal->release();
    }
    p.pos.cancel();
    p.following = false;
    p.auth.cancel();
    p.container.reset();
    p.journal.reset();
    p.api.reset();
}

void Day::close(Program& p) {
    auto outcome = std::make_shared<bool>(false);
    auto closing = [](std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await kit::pendingSaves().finishAll(5000, 3000);
        *done = true;
    };
    kit_test::whenDone(closing(outcome));
    quiet();
    for (int wait : {5000, 3000})
        if (!*outcome) {
            clock_.advance(wait);
            quiet();
        }
    kill(p);
}

void Day::follow(Program& p) {
    if (!p.running()) return;
    const bool signedIn = p.session() != nullptr;
    if (signedIn && !p.following) p.pos = p.container->listen(pos_controller::posProvider, [](const PosState&) {});
    else if (!signedIn && p.following) p.pos.cancel();
    p.following = signedIn;
}

int Day::underWay() const {
    int n = 0;
    for (const auto& c : clients_) n += c->underWay();
    return n;
}

// Until nothing moves but the answers the service holds: no worker runs, no other request is under
// way, and a few rounds change nothing. A lock another program held is tried again on the fake
// clock: that time is let pass.
bool Day::quiet() {
    auto* pool = QThreadPool::globalInstance();
    int still = 0;
    qsizetype seen = -1;
    qint64 revisions = -1;
    for (int round = 0; still < 3; ++round) {
        if (round > 5000 ||
            !kit_test::pumpUntil([&] { return pool->activeThreadCount() == 0 && underWay() <= shop_.waiting(); })) {
            stuck_ = true;
            return false;
        }
        kit_test::settle();
        for (Program& p : programs_) follow(p);
        if (clock_.timersDueIn(till_store::kLockPollMs) > 0) {
            clock_.advance(till_store::kLockPollMs);
            still = 0;
            continue;
        }
        qint64 now = 0;
        for (const Program& p : programs_)
            if (const PosController* till = p.till()) now += till->state().revision;
        const qsizetype requests = service_.requests().size();
        still = requests == seen && now == revisions && pool->activeThreadCount() == 0 ? still + 1 : 0;
        seen = requests;
        revisions = now;
    }
    return true;
}

Owner Day::ownerOf(Program& p) {
    const Session* s = p.session();
    return s ? Owner{s->business.id, s->branchId.value_or(0), s->user.id} : Owner{};
}

// --- what the till says -------------------------------------------------------------------------

void Day::claim(const QString& uuid, Claim c, const QString& said) {
    claims_[uuid] = c;
    if (c == Claim::NotRecorded && shop_.stored.count(uuid))
        violations_ << QStringLiteral("sale %1 was said not recorded (%2), but the service has it").arg(uuid.left(8), said);
}

void Day::checkCarts(const QString& when) {
    for (Program& p : programs_) {
        PosController* till = p.till();
        if (!till || !p.session()) continue;
        const PosState& state = till->state();
        if (state.loading || state.busy || !state.cart) continue;
        const QString uuid = state.cart->uuid;
        const Owner owner = ownerOf(p);
        const auto known = cartOwners_.find(uuid);
        // A held sale is the branch's: any of its cashiers may resume it, and while a resume went
        // without an answer the service still lists it, so two tills of the branch may show it
        // (completing it in both stores it once).
        const auto sameOwner = [&](const Owner& o) {
            return resumedFromService_.count(uuid) ? o.business == owner.business && o.branch == owner.branch : o == owner;
        };
        if (known == cartOwners_.end()) cartOwners_[uuid] = owner;
        else if (!sameOwner(known->second))
            violations_ << QStringLiteral("%1: the cart %2 of %3 shows for %4").arg(when, uuid.left(8), known->second.text(), owner.text());
        const auto said = claims_.find(uuid);
        // Resumed in two programs (the first resume went without an answer), it stays in one
        // when the other sells it: completing it there too stores nothing more.
        const auto resumed = resumedIn_.find(uuid);
        const bool inTwo = resumed != resumedIn_.end() && resumed->second.size() > 1;
        if (shop_.stored.count(uuid) && !resumedSold_.count(uuid) && !leftByAnEnd_.count(uuid) && !inTwo &&
            (said == claims_.end() || said->second != Claim::Maybe))
            violations_ << QStringLiteral("%1: the cart of sale %2, which the service stored, shows again").arg(when, uuid.left(8));
    }
}

QCoro::Task<> Day::sell(PosController* pos, QString uuid, int number) {
    ++pending_;
    const int before = shop_.posts[uuid];
    auto task = pos->complete();
    try {
        const SaleResult result = co_await std::move(task);
        claim(uuid, Claim::Done, {});
        note(number, QStringLiteral("sale %1 %2").arg(uuid.left(8), result.offline ? QStringLiteral("saved to upload") : QStringLiteral("done online")));
    } catch (const SaleNotSaved& e) {
        claim(uuid, e.mayBeRecorded() ? Claim::Maybe : Claim::NotRecorded, e.message());
        note(number, QStringLiteral("sale %1 not saved: %2").arg(uuid.left(8), e.message()));
    } catch (const CartProblem& e) {
        if (shop_.posts[uuid] > before) claim(uuid, Claim::NotRecorded, e.message());
        note(number, QStringLiteral("sale %1 refused: %2").arg(uuid.left(8), e.message()));
    } catch (const std::exception& e) {
        claim(uuid, Claim::Maybe, QString::fromUtf8(e.what()));
        note(number, QStringLiteral("sale %1 failed: %2").arg(uuid.left(8), QString::fromUtf8(e.what())));
    }
    selling_.erase(uuid);
    --pending_;
}

QCoro::Task<> Day::park(PosController* pos, QString uuid, int number) {
    ++pending_;
    auto task = pos->hold(QStringLiteral("Table ") + QString::number(number));
    try {
        co_await std::move(task);
        note(number, QStringLiteral("cart %1 held").arg(uuid.left(8)));
    } catch (const std::exception& e) {
        note(number, QStringLiteral("cart %1 not held: %2").arg(uuid.left(8), QString::fromUtf8(e.what())));
    }
    --pending_;
}

QCoro::Task<> Day::unpark(PosController* pos, HeldSale held, int number) {
    ++pending_;
    const QString uuid = held.uuid;
    auto task = pos->resume(std::move(held));
    try {
        co_await std::move(task);
        note(number, QStringLiteral("held sale %1 resumed").arg(uuid.left(8)));
    } catch (const std::exception& e) {
        note(number, QStringLiteral("held sale %1 not resumed: %2").arg(uuid.left(8), QString::fromUtf8(e.what())));
    }
    --pending_;
}

QCoro::Task<> Day::act(QCoro::Task<> task, QString what, int number) {
    ++pending_;
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        note(number, QStringLiteral("%1 failed: %2").arg(what, QString::fromUtf8(e.what())));
    }
    --pending_;
}

// --- the day ------------------------------------------------------------------------------------

void Day::perform(const Step& s, int number) {
    Program& p = programs_[std::size_t(focus_)];
    if (!p.running()) start(p);
    // A cashier signs in before selling, holding or resuming.
    const bool needsTill = s.act == Act::Add || s.act == Act::Complete || s.act == Act::Hold || s.act == Act::Resume;
    if (needsTill && !p.session()) {
        const TillUser& cashier = kCashiers[std::size_t(s.b) % kCashiers.size()];
        note(number, QStringLiteral("%1 signs in first").arg(QLatin1String(cashier.login)));
        if (!signInAs(p, cashier)) return note(number, QStringLiteral("the sign-in failed"));
    }
    PosController* till = p.till();
    const PosState* state = till ? &till->state() : nullptr;
    const bool ready = state && !state->loading && state->catalog && state->cart;
    switch (s.act) {
    case Act::Add: {
        if (!ready) return note(number, QStringLiteral("no till open"));
        const int bags = 1 + s.a % 3;
        const auto problem = till->change([bags](Cart& cart) {
            for (int i = 0; i < bags; ++i) cart.add(*cart.catalog->product(101), QStringLiteral("base"));
        });
        if (problem) note(number, *problem);
        return;
    }
    case Act::Complete: {
        if (!ready || state->busy || state->cart->isEmpty()) return note(number, QStringLiteral("nothing to complete"));
        till->change([](Cart& cart) { cart.startPayment(); });
        const QString uuid = state->cart->uuid;
        // Sold for whoever completes it, unless the service has it already (an earlier try that
        // may have been recorded): the service keeps that one.
        if (!shop_.stored.count(uuid)) shop_.soldFor[uuid] = ownerOf(p);
        selling_[uuid] = p.slot;
        kit_test::whenDone(sell(till, uuid, number));
        return;
    }
    case Act::Hold: {
        if (!ready || state->busy || state->cart->isEmpty()) return note(number, QStringLiteral("nothing to hold"));
        const QString uuid = state->cart->uuid;
        shop_.expectHeld(uuid);
        kit_test::whenDone(park(till, uuid, number));
        return;
    }
    case Act::Resume: {
        if (!ready || state->busy) return note(number, QStringLiteral("no till to resume on"));
        std::vector<HeldSale> held;
        try {
            held = await(till->heldSales());
        } catch (const std::exception& e) {
            return note(number, QStringLiteral("the held sales did not come: ") + QString::fromUtf8(e.what()));
        }
        if (held.empty()) return note(number, QStringLiteral("no held sales"));
        HeldSale chosen = held[std::size_t(s.a) % held.size()];
        if (p.till() != till) return note(number, QStringLiteral("the till changed meanwhile"));
        // The service may still hold a sale that was sold from a cart kept beside it while the
        // service could not be asked: that is the service's list, not a cart the till brought back.
        if (shop_.stored.count(chosen.uuid)) {
            resumedSold_.insert(chosen.uuid);
            note(number, QStringLiteral("the service still holds sale %1, which it stored").arg(chosen.uuid.left(8)));
        }
        shop_.expectHeld(chosen.uuid);
        cartOwners_[chosen.uuid] = ownerOf(p);  // kept for whoever resumes it
        resumedFromService_.insert(chosen.uuid);
        resumedIn_[chosen.uuid].insert(p.slot);
        kit_test::whenDone(unpark(till, std::move(chosen), number));
        return;
    }
    case Act::Clear:
        if (till) till->newSale();
        return;
    case Act::SignOut:
        if (p.session()) kit_test::whenDone(act(p.authController().logout(), QStringLiteral("sign-out"), number));
        return;
    case Act::SignIn:
        signInAs(p, kCashiers[std::size_t(s.a) % kCashiers.size()]);
        return;
    case Act::Branch:
        if (p.session()) toBranch(p, 1 + s.a % 2);
        return;
    case Act::Second: {
        Program& second = programs_[1];
        if (s.a % 2 == 0) {
            focus_ = 1 - focus_;
            Program& front = programs_[std::size_t(focus_)];
            if (!front.running()) start(front);
            if (!front.session()) signInAs(front, kCashiers[std::size_t(s.b) % kCashiers.size()]);
            return note(number, QStringLiteral("program %1 in front").arg(focus_ + 1));
        }
        if (second.running()) {
            close(second);
            focus_ = 0;
            return note(number, QStringLiteral("program 2 closed"));
        }
        start(second);
        if (!second.session()) signInAs(second, kCashiers[std::size_t(s.b) % kCashiers.size()]);
        focus_ = 1;
        return note(number, QStringLiteral("program 2 started"));
    }
    case Act::Kill:
        kill(p);
        start(p);
        return;
    case Act::Close:
        close(p);
        start(p);
        return;
    case Act::Disk:
        *diskFailures_ = 1 + s.b % 4;
        *diskCountdown_ = 1 + s.a % 6;
        return;
    case Act::Sales: shop_.sales = Mode(s.a); return;
    case Act::Holds: shop_.holds = Mode(s.a); return;
    case Act::Release: shop_.release(); return;
    case Act::Time:
        // Held answers go first: a request the client gave up on would leave its answer held.
        shop_.release();
        quiet();
        clock_.advance(std::array{1000, 15000, 30000}[std::size_t(s.a % 3)]);
        return;
    }
}

bool Day::signInAs(Program& p, const TillUser& cashier) {
    if (const Session* s = p.session(); s && s->user.id == cashier.user && s->business.id == cashier.business) return true;
    if (p.session()) {
        kit_test::whenDone(act(p.authController().logout(), QStringLiteral("sign-out"), 0));
        quiet();
    }
    kit_test::whenDone(act(p.authController().login(QLatin1String(cashier.login), QStringLiteral("secret")), QStringLiteral("sign-in"), 0));
    quiet();
    return p.session() != nullptr;
}

bool Day::toBranch(Program& p, qint64 branch) {
    const Session* s = p.session();
    if (!s) return false;
    if (s->branchId != branch) {
        kit_test::whenDone(act(p.authController().switchBranch(branch), QStringLiteral("branch change"), 0));
        quiet();
    }
    s = p.session();
    return s && s->branchId == branch;
}

bool Day::run() {
    for (std::size_t i = 0; i < steps_.size() && !stuck_ && violations_.isEmpty(); ++i) {
        const int number = int(i) + 1;
        Program& p = programs_[std::size_t(focus_)];
        const Owner who = ownerOf(p);
        log_ << QStringLiteral("%1. [program %2%3] %4")
                    .arg(number)
                    .arg(focus_ + 1)
                    .arg(who.user ? QStringLiteral(", ") + who.text() : QString(), describe(steps_[i]));
        perform(steps_[i], number);
        quiet();
        checkCarts(QStringLiteral("after step %1").arg(number));
        // What was let go with deleteLater goes now, as between two test functions: the day runs
        // inside one, and the list of posted events would grow all day long.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!stuck_ && violations_.isEmpty()) drain();
    if (!stuck_) judge();
    if (stuck_) violations_ << QStringLiteral("the till did not come to rest");
    return violations_.isEmpty();
}

// The service made healthy, every program closed, and each cashier signs in on each branch: what
// waits goes up (a sale set aside is judged, then tried again), and each branch's stock is compared.
void Day::drain() {
    log_ << QStringLiteral("drain: the service is healthy, the disk too; each cashier signs in on each branch");
    shop_.sales = shop_.holds = Mode::Taken;
    *diskFailures_ = 0;
    *diskCountdown_ = 0;
    shop_.release();
    quiet();
    for (Program& p : programs_)
        if (p.running()) close(p);
    focus_ = 0;
    Program& p = programs_[0];
    start(p);
    std::set<std::pair<qint64, qint64>> stockChecked;
    for (const TillUser& cashier : kCashiers) {
        if (!signInAs(p, cashier)) {
            violations_ << QStringLiteral("drain: %1 could not sign in").arg(QLatin1String(cashier.login));
            continue;
        }
        for (qint64 branch : {1, 2}) {
            if (!toBranch(p, branch)) {
                violations_ << QStringLiteral("drain: %1 could not open branch %2").arg(QLatin1String(cashier.login)).arg(branch);
                continue;
            }
            PosController* till = p.till();
            if (!till) continue;
            checkCarts(QStringLiteral("drain, %1 on branch %2").arg(QLatin1String(cashier.login)).arg(branch));
            for (const OutboxEntry& e : till->state().refused()) {
                if (shop_.refusals[e.uuid] < 3)
                    violations_ << QStringLiteral("sale %1 was set aside, but the service refused it %2 time(s)").arg(e.uuid.left(8)).arg(shop_.refusals[e.uuid]);
                kit_test::whenDone(act(till->retry(e), QStringLiteral("retry"), 0));
                quiet();
            }
            for (int pass = 0; pass < 4 && till->state().waiting() > 0; ++pass) {
                auto upload = [](PosController* t) -> QCoro::Task<> { co_await t->sync(); };
                kit_test::whenDone(act(upload(till), QStringLiteral("upload"), 0));
                quiet();
            }
            if (stockChecked.insert({cashier.business, branch}).second) {
                kit_test::whenDone(act(till->load(), QStringLiteral("load"), 0));
                quiet();
                const auto product = till->state().catalog ? till->state().catalog->product(101) : nullptr;
                const double shown = product && product->stock ? *product->stock : -1;
                const double left = shop_.stock(cashier.business, branch);
                if (shown != left)
                    violations_ << QStringLiteral("business %1, branch %2: the till shows %3 bags of rice, the service has %4 left")
                                       .arg(cashier.business)
                                       .arg(branch)
                                       .arg(shown)
                                       .arg(left);
            }
        }
    }
    const auto left = await(FileTillStore(folder_.path()).readOutbox());
    for (const OutboxEntry& e : left)
        violations_ << QStringLiteral("the outbox did not drain: sale %1 (%2) waits").arg(e.uuid.left(8), e.error.value_or(QStringLiteral("no refusal")));
    const auto kept = await(FileTillStore(folder_.path()).readKeptCarts());
    for (const KeptCart& cart : kept.carts) {
        const auto said = claims_.find(cart.uuid);
        const auto resumed = resumedIn_.find(cart.uuid);
        const bool inTwo = resumed != resumedIn_.end() && resumed->second.size() > 1;
        if (shop_.stored.count(cart.uuid) && !resumedSold_.count(cart.uuid) && !leftByAnEnd_.count(cart.uuid) && !inTwo &&
            (said == claims_.end() || said->second != Claim::Maybe))
            violations_ << QStringLiteral("the cart of stored sale %1 is still kept").arg(cart.uuid.left(8));
    }
    close(p);
}

void Day::judge() {
    for (const auto& [uuid, said] : claims_) {
        const auto stored = shop_.stored.find(uuid);
        const auto sold = shop_.soldFor.find(uuid);
        switch (said) {
        case Claim::Done:
            if (stored == shop_.stored.end()) violations_ << QStringLiteral("sale %1 was said done or queued, but the service never got it").arg(uuid.left(8));
            break;
        case Claim::NotRecorded:
            if (stored != shop_.stored.end()) violations_ << QStringLiteral("sale %1 was said not recorded, but the service has it").arg(uuid.left(8));
            break;
        case Claim::Maybe: break;
        }
        if (stored != shop_.stored.end() && sold != shop_.soldFor.end() && !(stored->second.owner == sold->second))
            violations_ << QStringLiteral("sale %1 was sold for %2 and stored for %3").arg(uuid.left(8), sold->second.text(), stored->second.owner.text());
    }
    violations_ << shop_.violations;
}

QString Day::report() const {
    QStringList lines{QStringLiteral("shop day, seed %1 (MOXA_SHOP_DAY_SEED=%1 runs it again):").arg(seed_)};
    lines << violations_;
    lines << QStringLiteral("the steps:") << log_;
    return lines.join(u'\n');
}

// Days that once broke an invariant (each mended since), and a few more: run every time.
const std::array<quint64, 20> kFixedSeeds{12723112926411403200ull, 12137210937117257196ull, 12347175525253345466ull,
                                          8009215308690657630ull,  942872433055003757ull,   3326639756329781917ull,
                                          14136910000317702320ull, 17287728447079354748ull,
                                          17314977840340156316ull, 8508674489419480212ull,
                                          16675647499991202563ull, 1883891727002378408ull, 1, 2, 3, 4, 5, 6, 7, 8};

int envOr(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

}  // namespace

class ShopDayTest : public QObject {
    Q_OBJECT
private slots:
    void shopDays();
};

void ShopDayTest::shopDays() {
    constexpr int kSteps = 60;
    const bool one = qEnvironmentVariableIsSet("MOXA_SHOP_DAY_SEED");
    const int random = one ? 0 : envOr("MOXA_SHOP_DAY_SEEDS", 300);
    const int seconds = envOr("MOXA_SHOP_DAY_SECONDS", 100);
    std::random_device device;
    QElapsedTimer elapsed;
    elapsed.start();
    int days = 0;
    const auto live = [&](quint64 seed) {
        Day day(seed, kSteps);
        const bool good = day.run();
        ++days;
        if (qEnvironmentVariableIsSet("MOXA_SHOP_DAY_VERBOSE") || !good) qInfo("%s", qPrintable(day.report()));
        return good;
    };
    if (one) {
        QVERIFY(live(qEnvironmentVariable("MOXA_SHOP_DAY_SEED").toULongLong()));
        return;
    }
    // The fixed seeds always run; random ones while the time lasts.
    for (quint64 seed : kFixedSeeds) QVERIFY2(live(seed), qPrintable(QStringLiteral("shop day %1 broke (above)").arg(seed)));
    for (int i = 0; i < random && elapsed.elapsed() < qint64(seconds) * 1000; ++i) {
        const quint64 seed = (quint64(device()) << 32) | device();
        QVERIFY2(live(seed), qPrintable(QStringLiteral("shop day %1 broke (above)").arg(seed)));
    }
    qInfo("%d shop days of %d steps in %.1f s", days, kSteps, double(elapsed.elapsed()) / 1000);
}

MOXA_TEST(ShopDayTest);
#include "tst_shop_day.moc"
