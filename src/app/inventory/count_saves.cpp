#include "app/inventory/count_saves.h"

#include "app/core/api_client.h"
#include "app/inventory/pending_counts.h"
#include "kit/async/spawn.h"
#include "platform/atomic_file.h"

#include <QtGlobal>
#include <cstdio>

namespace {

QCoro::Task<bool> finishCountSaves(std::shared_ptr<CountSaves> saves) {
    if (!saves) co_return true;
    auto saving = saves->save();
    const CountSaves::Outcome outcome = co_await std::move(saving);
    co_return outcome.saved && !saves->waiting();
}

QCoro::Task<> keepCountSaves(std::shared_ptr<CountSaves> saves) {
    if (!saves) co_return;
    co_await saves->keep();
}

// A save failed while the page may have gone: nobody can be told that keeping failed too but the
// log.
QCoro::Task<> keepAfterFailure(std::shared_ptr<CountSaves> saves) {
    try {
        co_await saves->keep();
    } catch (const platform::FileWriteError& e) {
        std::fprintf(stderr, "moxalune: the unsaved counts of stock take %lld could not be kept: %s\n", qlonglong(saves->takeId()), e.what());
    }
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
    });
    return saves;
}

CountSaves::CountSaves(std::shared_ptr<ApiClient> api, std::shared_ptr<PendingCounts> store, qint64 takeId)
    : api_(std::move(api)), store_(std::move(store)), takeId_(takeId), server_(api_->serverUrl()) {}

CountSaves::~CountSaves() {
    // The last holder let go with counts unsaved and unkept: only at the program's very end, when
    // nothing can be awaited any more.
    if (waiting() && keptRevision_ != count_->revision()) keepNow();
}

QString CountSaves::countsPath() const { return QStringLiteral("inventory/stock-takes/%1/counts").arg(takeId_); }

void CountSaves::setTake(StockTake take) {
    count_.emplace(std::move(take));
    ++generation_;
    keptRevision_.reset();
}

bool CountSaves::waiting() const { return count_ && count_->take().counting() && !count_->dirty().isEmpty(); }

void CountSaves::setRunning(bool running) {
    running_ = running;
    if (onRunningChanged_) onRunningChanged_();
}

QCoro::Task<CountSaves::Outcome> CountSaves::save() {
    auto self = shared_from_this();  // lives as long as its save
    if (!waiting()) co_return Outcome{};
    const quint64 wanted = count_->revision();
    const int generation = generation_;
    const quint64 startedBefore = started_;
    auto turn = co_await turns_.take();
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
        co_await api_->put(countsPath(), body);
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (...) {
        other = std::current_exception();
    }
    setRunning(false);
    if (other) std::rethrow_exception(other);
    if (generation != generation_) co_return Outcome{};
    const Outcome outcome{!failure, failure};
    if (!failure) count_->markSaved(ids, revision);
    last_ = Last{serial, generation, revision, outcome};
    // What is unsaved is kept on this computer; once nothing is, the kept counts go. The file's
    // writes keep the order they are asked in, so neither waits here.
    if (failure) {
        kit::spawn(keepAfterFailure(self));
    } else if (keptFile_ && count_->dirty().isEmpty()) {
        keptFile_ = false;
        keptRevision_.reset();
        kit::spawn(store_->remove(server_, takeId_));
    }
    co_return outcome;
}


QCoro::Task<> CountSaves::keep() {
    auto self = shared_from_this();
    if (!waiting()) co_return;
    const quint64 revision = count_->revision();
    auto counts = count_->payload().at("counts").as_object();
    co_await store_->write(server_, takeId_, std::move(counts));
    keptFile_ = true;
    keptRevision_ = revision;
}

bool CountSaves::keepNow() {
    if (!waiting()) return true;
    try {
        store_->writeNow(server_, takeId_, count_->payload().at("counts").as_object());
        keptFile_ = true;
        keptRevision_ = count_->revision();
        return true;
    } catch (const platform::FileWriteError& e) {
        std::fprintf(stderr, "moxalune: the unsaved counts of stock take %lld could not be kept: %s\n", qlonglong(takeId_), e.what());
        return false;
    }
}

QCoro::Task<CountSaves::Kept> CountSaves::readKept() {
    auto self = shared_from_this();
    Kept kept;
    try {
        auto reading = store_->read(server_, takeId_);
        std::optional<PendingCounts::Kept> found = co_await std::move(reading);
        if (found) kept.counts = std::move(found->counts);
    } catch (const KeptCountsUnreadable& e) {
        kept.problem = e.message();
    }
    co_return kept;
}

StockCount::Restored CountSaves::takeKept(const boost::json::object& counts) {
    keptFile_ = true;
    if (!count_ || !count_->take().counting()) {
        keptFile_ = false;
        kit::spawn(store_->remove(server_, takeId_));
        return {};
    }
    return count_->restore(counts);
}
