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

void sayNotKept(qint64 takeId, const char* why) {
    std::fprintf(stderr, "moxalune: the unsaved counts of stock take %lld could not be kept: %s\n", qlonglong(takeId), why);
}

// A save failed while the page may have gone: nobody can be told that keeping failed too but the
// log.
QCoro::Task<> keepAfterFailure(std::shared_ptr<CountSaves> saves) {
    try {
        co_await saves->keep();
    } catch (const platform::FileWriteError& e) {
        sayNotKept(saves->takeId(), e.what());
    }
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

}  // namespace

std::shared_ptr<CountSaves> CountSaves::make(std::shared_ptr<ApiClient> api, std::shared_ptr<PendingCounts> store, qint64 takeId) {
    std::shared_ptr<CountSaves> saves(new CountSaves(std::move(api), std::move(store), takeId));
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
    });
    return saves;
}

CountSaves::CountSaves(std::shared_ptr<ApiClient> api, std::shared_ptr<PendingCounts> store, qint64 takeId)
    : api_(std::move(api)), store_(std::move(store)), takeId_(takeId), server_(api_->serverUrl()) {}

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
    keepTimer_.stop();
    // Completed or cancelled: the service takes no counts of it any more, whoever kept them.
    if (!counting && keptAsked_) {
        keptAsked_ = false;
        kit::spawn(store_->remove(server_, takeId_));
    }
}

bool CountSaves::waiting() const {
    if (!count_ || !count_->take().counting() || count_->dirty().isEmpty()) return false;
    // Left, and opened again since: that opening took in what this kept.
    return !(leftAt_ && store_->handedOver(server_, takeId_) > *leftAt_);
}

void CountSaves::leave() {
    if (!leftAt_) leftAt_ = store_->handedOver(server_, takeId_);
}

void CountSaves::watchRunning(QObject* owner, std::function<void()> fn) {
    std::erase_if(runningWatchers_, [](const auto& watcher) { return !watcher.first; });
    runningWatchers_.emplace_back(owner, std::move(fn));
}

void CountSaves::setRunning(bool running) {
    running_ = running;
    const auto watchers = runningWatchers_;
    for (const auto& [owner, fn] : watchers)
        if (owner) fn();
}

void CountSaves::noteChanged(qint64 lineId) {
    marks_.insert(lineId, {kit::now(), counter_});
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
    } catch (const platform::FileWriteError& e) {
        sayNotKept(takeId_, e.what());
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

PendingCounts::Change CountSaves::keptChange() const {
    PendingCounts::Change change;
    if (!count_) return change;
    const StockTake& take = count_->take();
    change.reference = take.reference;
    const boost::json::object body = count_->payload();
    const boost::json::object& counts = body.at("counts").as_object();
    for (const auto& [key, value] : counts) {
        PendingCounts::Line line;
        line.id = QString::fromUtf8(key.data(), qsizetype(key.size())).toLongLong();
        line.count = value.as_object();
        const Mark mark = marks_.value(line.id, Mark{kit::now(), counter_});
        line.countedAt = mark.at;
        line.countedBy = mark.by;
        if (const std::optional<qsizetype> place = count_->placeOf(line.id)) line.serviceHad = serviceOf(take.lines[*place]);
        change.keep.append(std::move(line));
    }
    for (auto mark = marks_.constBegin(); mark != marks_.constEnd(); ++mark)
        if (!count_->dirty().contains(mark.key())) change.saved.insert(mark.key(), mark->at);
    return change;
}

QCoro::Task<CountSaves::Opened> CountSaves::open() {
    auto self = shared_from_this();
    Opened opened;
    // A save of this stock take still on its way (from a page left before) ends first: its counts
    // are then on the service, or kept, and this opening finds them either way.
    auto turn = co_await store_->savesOf(server_, takeId_).take();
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
        auto reading = store_->read(server_, takeId_);
        kept = co_await std::move(reading);
    } catch (const KeptCountsUnreadable& e) {
        opened.keptProblem = e.message();
    }
    // What openings left before this one hold unsent is this one's from here on.
    store_->handOver(server_, takeId_);
    setTake(std::move(*take));
    if (kept) opened.restored = takeKept(*kept);
    co_return opened;
}

CountSaves::Restored CountSaves::takeKept(const PendingCounts::Kept& kept) {
    Restored restored;
    keptAsked_ = true;
    if (!count_->take().counting()) {
        restored.notCounting = true;
        keptAsked_ = false;
        kit::spawn(store_->remove(server_, takeId_));
        return restored;
    }
    const StockTake& take = count_->take();
    boost::json::object usable;
    PendingCounts::Change drop;
    for (const PendingCounts::Line& line : kept.lines) {
        const std::string key = std::to_string(line.id);
        const std::optional<qsizetype> place = count_->placeOf(line.id);
        if (place) {
            const StockTakeLine& now = take.lines[*place];
            // Counted again on the service since this was counted: the service's count stays.
            if (line.serviceHad && !serviceHolds(now, *line.serviceHad) && !serviceHolds(now, line.count)) {
                restored.newer.append({now.name, now.unit.value_or(QString()), now.trackSerials ? std::nullopt : countIn(line.count),
                                       int(serialsIn(line.count).size()), line.countedAt, line.countedBy});
                drop.saved.insert(line.id, line.countedAt);
                continue;
            }
        }
        usable[key] = line.count;
    }
    const StockCount::Restored taken = count_->restore(usable);
    restored.applied = taken.applied;
    restored.skipped = taken.skipped;
    for (const PendingCounts::Line& line : kept.lines) {
        if (!usable.contains(std::to_string(line.id))) continue;
        if (count_->dirty().contains(line.id)) {
            marks_.insert(line.id, {line.countedAt.isValid() ? line.countedAt : kit::now(), line.countedBy});
        } else {
            drop.saved.insert(line.id, line.countedAt);  // it cannot be used: it goes
        }
    }
    // Kept counts that will not be sent leave the file now; the others once they are saved.
    if (!drop.saved.isEmpty()) {
        auto self = shared_from_this();
        kit::spawn([](std::shared_ptr<CountSaves> saves, PendingCounts::Change change) -> QCoro::Task<> {
            try {
                co_await saves->store_->update(saves->server_, saves->takeId_, std::move(change));
            } catch (const platform::FileWriteError& e) {
                std::fprintf(stderr, "moxalune: kept counts of stock take %lld that are not used stay kept: %s\n",
                             qlonglong(saves->takeId_), e.what());
            }
        }(self, std::move(drop)));
    }
    return restored;
}

QCoro::Task<CountSaves::Outcome> CountSaves::save() {
    auto self = shared_from_this();  // lives as long as its save
    if (!waiting()) co_return Outcome{};
    const quint64 wanted = count_->revision();
    const int generation = generation_;
    const quint64 startedBefore = started_;
    auto turn = co_await store_->savesOf(server_, takeId_).take();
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
    setRunning(true);
    try {
        co_await stock_takes_client::putCounts(api_, takeId_, body);
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (...) {
        other = std::current_exception();
    }
    setRunning(false);
    if (other) std::rethrow_exception(other);
    if (generation != generation_) co_return Outcome{};
    const Outcome outcome{!failure, failure};
    if (!failure) {
        count_->markSaved(ids, revision);
        // What the service has of these lines now, for telling a later count of theirs apart.
        for (const auto& [key, value] : body.at("counts").as_object()) {
            const qint64 id = QString::fromUtf8(key.data(), qsizetype(key.size())).toLongLong();
            boost::json::object had = value.as_object();
            if (const auto serials = had.if_contains("serials")) had["counted"] = double(serials->as_array().size());
            known_.insert(id, std::move(had));
        }
    }
    last_ = Last{serial, generation, revision, outcome};
    // What is unsaved is kept on this computer; what was saved leaves the kept file. The file's
    // changes keep the order they are asked in, so neither waits here, and a keep still on its way
    // is followed by the change that takes its saved lines out again.
    if (failure) {
        kit::spawn(keepAfterFailure(self));
    } else if (keptAsked_) {
        kit::spawn(tidyKept());
    }
    co_return outcome;
}

QCoro::Task<> CountSaves::tidyKept() {
    auto self = shared_from_this();
    PendingCounts::Change change = keptChange();
    const bool holdsOurs = !change.keep.isEmpty();
    const quint64 revision = count_ ? count_->revision() : 0;
    keptAsked_ = holdsOurs;
    try {
        co_await store_->update(server_, takeId_, std::move(change));
        if (holdsOurs) keptRevision_ = revision;
    } catch (const platform::FileWriteError& e) {
        keptAsked_ = true;
        std::fprintf(stderr, "moxalune: saved counts of stock take %lld stay kept on this computer: %s\n", qlonglong(takeId_), e.what());
    }
}

QCoro::Task<> CountSaves::keep() {
    auto self = shared_from_this();
    if (!waiting()) co_return;
    const quint64 revision = count_->revision();
    PendingCounts::Change change = keptChange();
    // Asked before it lands: a save that succeeds meanwhile takes its lines out again after it.
    keptAsked_ = true;
    co_await store_->update(server_, takeId_, std::move(change));
    keptRevision_ = revision;
}

QCoro::Task<> CountSaves::settled() {
    auto self = shared_from_this();
    co_await store_->settled(server_, takeId_);
}

bool CountSaves::keepNow() {
    if (!waiting()) return true;
    // Also while a change of the file is on its way: that one holds what was unsaved when it was
    // asked, maybe less than now, and may not land before the program ends.
    const quint64 revision = count_->revision();
    if (!store_->updateNow(server_, takeId_, keptChange())) return false;
    keptAsked_ = true;
    keptRevision_ = revision;
    return true;
}
