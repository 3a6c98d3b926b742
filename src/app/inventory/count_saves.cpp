#include "app/inventory/count_saves.h"

#include "app/core/api_client.h"
#include "app/inventory/stock_takes_client.h"
#include "kit/async/spawn.h"
#include "kit/json/json.h"
#include "kit/json/read.h"
#include "platform/atomic_file.h"

#include <QSet>
#include <QtGlobal>
#include <cmath>
#include <cstdio>

namespace {

// Counts within this are one count, as a difference from the expected stock is.
constexpr double kSameCount = 0.0005;
// Names of lines said in one sentence before the rest are counted.
constexpr int kNamesSaid = 3;

const QString kOtherOwner = QStringLiteral("The signed-in user or branch has changed since this stock take was opened.");

QCoro::Task<bool> finishCountSaves(std::shared_ptr<CountSaves> saves) {
    if (!saves) co_return true;
    auto saving = saves->save();
    const CountSaves::Outcome outcome = co_await std::move(saving);
    // What was saved leaves the kept file before the program ends, or it would be sent again.
    co_await saves->settled();
    co_return outcome.saved && !saves->waiting();
}

QCoro::Task<> keepCountSaves(std::shared_ptr<CountSaves> saves) {
    if (!saves) co_return;
    co_await saves->keep();
}

void logNotKept(qint64 takeId, const QString& why) {
    std::fprintf(stderr, "moxalune: the unsaved counts of stock take %lld could not be kept: %s\n", qlonglong(takeId), qPrintable(why));
}

QSet<QString> serialsIn(const boost::json::object& json) {
    QSet<QString> serials;
    if (const boost::json::value* list = json.if_contains("serials"); list && list->is_array())
        for (const auto& serial : list->get_array())
            if (serial.is_string()) serials.insert(kit::json::toQString(serial.get_string()));
    return serials;
}

std::optional<double> countIn(const boost::json::object& json) {
    const boost::json::value* counted = json.if_contains("counted");
    if (!counted || !counted->is_number()) return std::nullopt;
    return counted->to_number<double>();
}

bool sameCount(std::optional<double> a, std::optional<double> b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return std::abs(*a - *b) <= kSameCount;
}

// Whether the service's line holds what `json` says of a line ({"counted"} or {"serials"}).
bool serviceHolds(const StockTakeLine& line, const boost::json::object& json) {
    if (line.trackSerials) {
        const QSet<QString> now(line.countedSerials.begin(), line.countedSerials.end());
        return now == serialsIn(json);
    }
    return sameCount(line.counted, countIn(json));
}

// "Cola 50cl, Rice 5kg and 3 more"
QString namesOf(const QStringList& names) {
    if (names.size() <= kNamesSaid) return names.join(QStringLiteral(", "));
    return names.mid(0, kNamesSaid).join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(names.size() - kNamesSaid);
}

}  // namespace

std::shared_ptr<CountSaves> CountSaves::make(std::shared_ptr<ApiClient> api, std::shared_ptr<PendingCounts> store, qint64 takeId,
                                             KeptOwner owner, std::function<bool()> sameOwner) {
    std::shared_ptr<CountSaves> saves(new CountSaves(std::move(api), std::move(store), takeId, std::move(owner), std::move(sameOwner)));
    std::weak_ptr<CountSaves> weak = saves;
    saves->registration_ = kit::pendingSaves().add({
        .waiting = [weak] {
            auto saves = weak.lock();
            return saves && saves->waiting();
        },
        .finish = [weak] { return finishCountSaves(weak.lock()); },
        .keep = [weak] { return keepCountSaves(weak.lock()); },
        .keepNow = [weak] {
            auto saves = weak.lock();
            return !saves || saves->keepNow();
        },
        .what = [weak] {
            auto saves = weak.lock();
            return saves ? saves->what() : QString();
        },
    });
    return saves;
}

CountSaves::CountSaves(std::shared_ptr<ApiClient> api, std::shared_ptr<PendingCounts> store, qint64 takeId, KeptOwner owner,
                       std::function<bool()> sameOwner)
    : api_(std::move(api)), store_(std::move(store)), takeId_(takeId), owner_(std::move(owner)), sameOwner_(std::move(sameOwner)) {}

CountSaves::~CountSaves() {
    // The last holder let go with counts unsaved and not kept as they stand: only at the program's
    // very end, when nothing can be awaited any more.
    if (waiting() && keptRevision_ != count_->revision()) keepNow();
}

void CountSaves::setTake(StockTake take) {
    const bool counting = take.counting();
    count_.emplace(std::move(take));
    ++generation_;
    keptRevision_.reset();
    marks_.clear();
    known_.clear();
    unsure_.clear();
    keepTimer_.stop();
    setKeepProblem(std::nullopt);
    // Completed or cancelled: the service takes no counts of it any more, whoever kept them.
    if (!counting && keptAsked_) {
        keptAsked_ = false;
        kit::spawn(store_->remove(owner_, takeId_));
    }
}

bool CountSaves::waiting() const {
    if (!count_ || !count_->take().counting() || count_->dirty().isEmpty()) return false;
    // Left, and opened again since: that opening took in what this kept.
    return !(leftAt_ && store_->handedOver(owner_, takeId_) > *leftAt_);
}

void CountSaves::leave() {
    if (!leftAt_) leftAt_ = store_->handedOver(owner_, takeId_);
}

void CountSaves::watchRunning(QObject* owner, std::function<void()> fn) {
    std::erase_if(runningWatchers_, [](const auto& watcher) { return !watcher.first; });
    runningWatchers_.emplace_back(owner, std::move(fn));
}

void CountSaves::watchKeeping(QObject* owner, std::function<void()> fn) {
    std::erase_if(keepingWatchers_, [](const auto& watcher) { return !watcher.first; });
    keepingWatchers_.emplace_back(owner, std::move(fn));
}

void CountSaves::unwatch(const QObject* owner) {
    std::erase_if(runningWatchers_, [owner](const auto& watcher) { return !watcher.first || watcher.first == owner; });
    std::erase_if(keepingWatchers_, [owner](const auto& watcher) { return !watcher.first || watcher.first == owner; });
}

void CountSaves::setRunning(bool running) {
    running_ = running;
    const auto watchers = runningWatchers_;
    for (const auto& [owner, fn] : watchers)
        if (owner) fn();
}

void CountSaves::setKeepProblem(std::optional<QString> problem) {
    if (problem == keepProblem_) return;
    keepProblem_ = std::move(problem);
    const auto watchers = keepingWatchers_;
    for (const auto& [owner, fn] : watchers)
        if (owner) fn();
}

void CountSaves::keepFailed(const QString& why) {
    logNotKept(takeId_, why);
    QStringList names;
    if (count_)
        for (const qint64 id : count_->dirty().values())
            if (const std::optional<qsizetype> place = count_->placeOf(id)) names << count_->take().lines[*place].name;
    setKeepProblem(QStringLiteral("The counts of ") + namesOf(names) + QStringLiteral(" could not be kept on this computer: ") + why +
                   QStringLiteral(" Keep the program open until they are saved."));
}

QString CountSaves::what() const {
    if (!count_) return {};
    QStringList names;
    for (const qint64 id : count_->dirty().values())
        if (const std::optional<qsizetype> place = count_->placeOf(id)) names << count_->take().lines[*place].name;
    return QStringLiteral("the counts of ") + count_->take().reference + QStringLiteral(" (") + namesOf(names) + u')';
}

void CountSaves::noteChanged(qint64 lineId) {
    marks_.insert(lineId, {kit::now(), counter_, store_->nextRevision(), std::nullopt, store_->seen(), false});
    if (keepTimer_.isActive()) return;
    std::weak_ptr<CountSaves> weak = weak_from_this();
    keepTimer_ = kit::singleShot(kKeepWithinMs, [weak] {
        if (auto saves = weak.lock()) kit::spawn(saves->keepSoon());
    });
}

QCoro::Task<> CountSaves::keepSoon() {
    auto self = shared_from_this();
    if (!waiting() || keptRevision_ == count_->revision()) co_return;
    try {
        co_await keep();
    } catch (const platform::FileWriteError&) {
        // keep() has said it.
    }
}

boost::json::object CountSaves::serviceOf(const StockTakeLine& line) const {
    if (auto known = known_.constFind(line.id); known != known_.constEnd()) return *known;
    boost::json::object had;
    had["counted"] = line.counted ? boost::json::value(*line.counted) : boost::json::value(nullptr);
    if (line.trackSerials) {
        boost::json::array serials;
        for (const QString& serial : line.countedSerials) serials.push_back(kit::json::fromQString(serial));
        had["serials"] = std::move(serials);
    }
    return had;
}

CountSaves::KeptChange CountSaves::keptChange() const {
    KeptChange kept;
    if (!count_) return kept;
    PendingCounts::Change& change = kept.change;
    const StockTake& take = count_->take();
    change.reference = take.reference;
    const boost::json::object body = count_->payload();
    const boost::json::object& counts = body.at("counts").as_object();
    for (const auto& [key, value] : counts) {
        PendingCounts::Line line;
        line.id = QString::fromUtf8(key.data(), qsizetype(key.size())).toLongLong();
        line.count = value.as_object();
        const Mark mark = marks_.value(line.id, Mark{kit::now(), counter_, 0, std::nullopt, store_->seen(), false});
        line.run = store_->run();
        line.revision = mark.revision;
        line.order = mark.order;
        if (!mark.order) kept.fresh.insert(line.id, mark.revision);
        line.countedAt = mark.at;
        line.countedBy = mark.by;
        line.serviceHadAfterCount = mark.baseAfterCount;
        if (const std::optional<qsizetype> place = count_->placeOf(line.id)) line.serviceHad = serviceOf(take.lines[*place]);
        change.keep.append(std::move(line));
    }
    for (auto mark = marks_.constBegin(); mark != marks_.constEnd(); ++mark)
        if (!count_->dirty().contains(mark.key())) change.saved.insert(mark.key(), {mark->revision, mark->order, mark->seen});
    return kept;
}

PendingCounts::Saved CountSaves::givenUp(const PendingCounts::Line& line) const {
    return {line.run == store_->run() ? line.revision : 0, line.order, store_->seen()};
}

void CountSaves::onDisk(const QHash<qint64, quint64>& fresh, quint64 order) {
    for (auto line = fresh.constBegin(); line != fresh.constEnd(); ++line) {
        auto mark = marks_.find(line.key());
        if (mark != marks_.end() && mark->revision == *line) mark->order = order;
    }
}

QCoro::Task<CountSaves::Opened> CountSaves::open() {
    auto self = shared_from_this();
    Opened opened;
    // A save of this stock take still on its way (from a page left before) ends first: its counts
    // are then on the service, or kept, and this opening finds them either way.
    auto turn = co_await store_->savesOf(owner_, takeId_).take();
    std::optional<StockTake> take;
    try {
        take = co_await stock_takes_client::fetchTake(api_, takeId_);
    } catch (...) {
        opened.failure = std::current_exception();
    }
    if (!take) co_return opened;
    // What is kept is read before the count shows, so nothing counted meanwhile is overwritten by it.
    std::optional<PendingCounts::Kept> kept;
    try {
        auto reading = store_->read(owner_, takeId_, counter_);
        kept = co_await std::move(reading);
    } catch (const KeptCountsUnreadable& e) {
        opened.keptProblem = e.message();
    }
    if (kept && kept->problem) opened.keptProblem = kept->problem;
    // What openings left before this one hold unsent is this one's from here on.
    store_->handOver(owner_, takeId_);
    setTake(std::move(*take));
    if (kept && !kept->lines.isEmpty()) opened.restored = takeKept(*kept);
    co_return opened;
}

CountSaves::Restored CountSaves::takeKept(const PendingCounts::Kept& kept) {
    Restored restored;
    keptAsked_ = true;
    if (!count_->take().counting()) {
        restored.notCounting = true;
        keptAsked_ = false;
        kit::spawn(store_->remove(owner_, takeId_));
        return restored;
    }
    const StockTake& take = count_->take();
    QList<PendingCounts::Line> usable;
    PendingCounts::Change drop;
    for (const PendingCounts::Line& line : kept.lines) {
        const std::optional<qsizetype> place = count_->placeOf(line.id);
        if (place) {
            const StockTakeLine& now = take.lines[*place];
            // The service has another count of the line than the one the kept count was based on.
            if (line.serviceHad && !serviceHolds(now, *line.serviceHad) && !serviceHolds(now, line.count)) {
                NotUsed said{now.name, now.unit.value_or(QString()), now.trackSerials ? std::nullopt : countIn(line.count),
                             int(serialsIn(line.count).size()), line.countedAt, line.countedBy,
                             now.trackSerials ? std::optional<double>(now.countedSerials.size()) : now.counted};
                if (line.serviceHadAfterCount) {
                    // Based after it was counted: the service's count came later. It stays.
                    restored.newer.append(std::move(said));
                    drop.saved.insert(line.id, givenUp(line));
                } else {
                    // It may have come before the kept one was counted: the user chooses.
                    restored.unsure.append(std::move(said));
                    unsure_.append(line);
                }
                continue;
            }
        }
        usable.append(line);
    }
    const StockCount::Restored taken = applyKept(usable);
    restored.applied = taken.applied;
    restored.skipped = taken.skipped;
    // Kept counts given way to leave the file now; those taken in once they are saved.
    dropKept(std::move(drop), "are not used");
    return restored;
}

StockCount::Restored CountSaves::applyKept(const QList<PendingCounts::Line>& lines) {
    boost::json::object counts;
    for (const PendingCounts::Line& line : lines) counts[std::to_string(line.id)] = line.count;
    const StockCount::Restored taken = count_->restore(counts);
    PendingCounts::Change drop;
    for (const PendingCounts::Line& line : lines) {
        if (count_->dirty().contains(line.id)) {
            // A change of this count now, made of what the opening read after it was counted.
            marks_.insert(line.id, {line.countedAt.isValid() ? line.countedAt : kit::now(), line.countedBy, store_->nextRevision(),
                                    std::nullopt, store_->seen(), true});
        } else {
            drop.saved.insert(line.id, givenUp(line));  // it cannot be used: it goes
        }
    }
    dropKept(std::move(drop), "cannot be used");
    return taken;
}

void CountSaves::dropKept(PendingCounts::Change drop, const char* why) {
    if (drop.saved.isEmpty()) return;
    kit::spawn([](std::shared_ptr<CountSaves> saves, PendingCounts::Change change, const char* why) -> QCoro::Task<> {
        try {
            co_await saves->store_->update(saves->owner_, saves->takeId_, std::move(change));
        } catch (const platform::FileWriteError& e) {
            std::fprintf(stderr, "moxalune: kept counts of stock take %lld that %s stay kept: %s\n", qlonglong(saves->takeId_), why,
                         e.what());
        }
    }(shared_from_this(), std::move(drop), why));
}

int CountSaves::takeUnsure() {
    if (!count_ || !count_->take().counting() || unsure_.isEmpty()) return 0;
    const QList<PendingCounts::Line> lines = std::exchange(unsure_, {});
    return applyKept(lines).applied;
}

QCoro::Task<CountSaves::Outcome> CountSaves::save() {
    auto self = shared_from_this();  // lives as long as its save
    if (!waiting()) co_return Outcome{};
    const quint64 wanted = count_->revision();
    const int generation = generation_;
    const quint64 startedBefore = started_;
    auto turn = co_await store_->savesOf(owner_, takeId_).take();
    if (!turn || generation != generation_) co_return Outcome{};
    // A save that began while this one waited sent everything changed before this one was asked
    // for: its outcome is this one's.
    if (last_ && last_->serial > startedBefore && last_->generation == generation && last_->revision >= wanted) {
        Outcome same = last_->outcome;
        co_return same;
    }
    if (!waiting()) co_return Outcome{};

    const QList<qint64> ids = count_->dirty().values();
    const quint64 revision = count_->revision();
    const boost::json::object body = count_->payload();
    std::optional<QString> failure;
    std::exception_ptr other;
    const quint64 serial = ++started_;
    if (sameOwner_ && !sameOwner_()) {
        // Sent now, they would go under whoever is signed in now: they wait for their own owner.
        failure = kOtherOwner;
    } else {
        setRunning(true);
        try {
            co_await stock_takes_client::putCounts(api_, takeId_, body);
        } catch (const ApiException& e) {
            failure = e.message();
        } catch (...) {
            other = std::current_exception();
        }
        setRunning(false);
    }
    if (other) std::rethrow_exception(other);
    if (generation != generation_) co_return Outcome{};
    Outcome outcome{!failure, failure, std::nullopt};
    if (!failure) {
        count_->markSaved(ids, revision);
        // What the service has of these lines now, for telling a later count of theirs apart.
        for (const auto& [key, value] : body.at("counts").as_object()) {
            const qint64 id = QString::fromUtf8(key.data(), qsizetype(key.size())).toLongLong();
            boost::json::object had = value.as_object();
            if (const auto serials = had.if_contains("serials")) had["counted"] = double(serials->as_array().size());
            known_.insert(id, std::move(had));
        }
        if (!waiting()) setKeepProblem(std::nullopt);  // nothing is left to keep
    }
    // What is unsaved is kept on this computer before the outcome is told, so it can say whether
    // that worked; what was saved leaves the kept file (a keep still on its way is followed by the
    // change that takes its saved lines out again).
    if (failure) {
        try {
            co_await keep();
        } catch (const platform::FileWriteError&) {
            outcome.notKept = keepProblem_;
        }
    } else if (keptAsked_) {
        kit::spawn(tidyKept());
    }
    last_ = Last{serial, generation, revision, outcome};
    co_return outcome;
}

QCoro::Task<> CountSaves::tidyKept() {
    auto self = shared_from_this();
    KeptChange kept = keptChange();
    const bool holdsOurs = !kept.change.keep.isEmpty();
    const quint64 revision = count_ ? count_->revision() : 0;
    const int generation = generation_;
    keptAsked_ = holdsOurs;
    try {
        auto updating = store_->update(owner_, takeId_, std::move(kept.change));
        const quint64 given = co_await std::move(updating);
        if (generation != generation_) co_return;
        onDisk(kept.fresh, given);
        if (holdsOurs) {
            keptRevision_ = revision;
            setKeepProblem(std::nullopt);
        }
    } catch (const platform::FileWriteError& e) {
        keptAsked_ = true;
        std::fprintf(stderr, "moxalune: saved counts of stock take %lld stay kept on this computer: %s\n", qlonglong(takeId_), e.what());
        if (holdsOurs && generation == generation_) keepFailed(QString::fromStdString(e.what()));
    }
}

QCoro::Task<> CountSaves::keep() {
    auto self = shared_from_this();
    if (!waiting()) co_return;
    const quint64 revision = count_->revision();
    const int generation = generation_;
    KeptChange kept = keptChange();
    // Asked before it lands: a save that succeeds meanwhile takes its lines out again after it.
    keptAsked_ = true;
    quint64 given = 0;
    try {
        auto updating = store_->update(owner_, takeId_, std::move(kept.change));
        given = co_await std::move(updating);
    } catch (const platform::FileWriteError& e) {
        if (generation == generation_) keepFailed(QString::fromStdString(e.what()));
        throw;
    }
    if (generation != generation_) co_return;
    onDisk(kept.fresh, given);
    keptRevision_ = revision;
    setKeepProblem(std::nullopt);
}

QCoro::Task<> CountSaves::settled() {
    auto self = shared_from_this();
    co_await store_->settled(owner_, takeId_);
}

bool CountSaves::keepNow() {
    if (!waiting()) return true;
    // Also while a change of the file is on its way: that one holds what was unsaved when it was
    // asked, maybe less than now, and may not land before the program ends.
    const quint64 revision = count_->revision();
    const KeptChange kept = keptChange();
    const PendingCounts::NowOutcome outcome = store_->updateNow(owner_, takeId_, kept.change);
    if (!outcome.order) {
        keepFailed(outcome.problem);
        return false;
    }
    onDisk(kept.fresh, *outcome.order);
    keptAsked_ = true;
    keptRevision_ = revision;
    setKeepProblem(std::nullopt);
    return true;
}
