/*
 * Keeps a registry of saves that may still be waiting and drives them to completion in two timed
 * rounds: first each waiting save's finish runs; then, for any save that did not end with success
 * within the first limit, its keep runs within the second. Each round spawns one coroutine per
 * save and waits on a shared Countdown, which opens when the last one ends or when the limit
 * fires, whichever comes first. A work that ends after the limit counts as not done, because the
 * tally is taken when the countdown opens. keepAllNow is the synchronous path, through keepNow.
 */
#include "kit/async/pending_saves.h"

#include "kit/async/clock.h"
#include "kit/async/spawn.h"

#include <coroutine>
#include <memory>
#include <vector>

namespace kit {

namespace {

// Resumes the one coroutine that waits on it when opened, at most once: by the last of the works
// it counts down, or by its time limit, whichever comes first.
struct Countdown {
    int remaining = 0;
    bool open = false;
    // Empty until await_suspend stores it; an openNow before then only sets open, which
    // await_ready then sees.
    std::coroutine_handle<> waiter;
    Timer limit;

    void openNow() {
        if (open) return;
        open = true;
        // Stopping the limit keeps it from firing after every work has already ended.
        limit.stop();
        if (auto handle = std::exchange(waiter, nullptr)) handle.resume();
    }
    void done() {
        // With no works, the count starts at one, so allWithin's own done opens the countdown at
        // once.
        if (--remaining <= 0) openNow();
    }
};

struct CountdownAwaiter {
    std::shared_ptr<Countdown> countdown;
    // When the countdown is already open, the awaiting coroutine does not suspend at all.
    bool await_ready() const noexcept { return countdown->open; }
    void await_suspend(std::coroutine_handle<> handle) { countdown->waiter = handle; }
    void await_resume() const noexcept {}
};

struct Progress {
    bool ended = false;
    bool ok = false;
};

QCoro::Task<> finishOne(std::function<QCoro::Task<bool>()> finish, std::shared_ptr<Progress> progress,
                        std::shared_ptr<Countdown> countdown) {
    try {
        // A throw leaves ok false, so the save goes on to the keep round.
        progress->ok = co_await finish();
    } catch (...) {
        reportUnhandled(std::current_exception(), "pending save");
    }
    progress->ended = true;
    countdown->done();
}

QCoro::Task<> keepOne(std::function<QCoro::Task<>()> keep, std::shared_ptr<Progress> progress,
                      std::shared_ptr<Countdown> countdown) {
    try {
        co_await keep();
        progress->ok = true;
    } catch (...) {
        reportUnhandled(std::current_exception(), "keeping a save");
    }
    progress->ended = true;
    countdown->done();
}

// Runs every work at once and waits for all of them, at most withinMs.
template <typename Start>
QCoro::Task<> allWithin(int count, int withinMs, Start start) {
    auto countdown = std::make_shared<Countdown>();
    countdown->remaining = count + 1;  // the last one is this coroutine's own, below
    // The timer holds only a weak pointer, since the countdown owns the timer and a strong pointer
    // would make it own itself.
    std::weak_ptr<Countdown> weak = countdown;
    countdown->limit = singleShot(withinMs, [weak] {
        if (auto open = weak.lock()) open->openNow();
    });
    // A work that ends while this loop still runs cannot open the countdown early, because of the
    // extra count taken above.
    for (int i = 0; i < count; ++i) start(i, countdown);
    countdown->done();
    CountdownAwaiter awaiter{countdown};
    co_await awaiter;
}

}  // namespace

// The current entry is removed before taking over the other's, and the other is emptied so that
// its reset does nothing.
PendingSaves::Registration& PendingSaves::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        reset();
        owner_ = std::exchange(other.owner_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

void PendingSaves::Registration::reset() {
    if (auto* owner = std::exchange(owner_, nullptr)) owner->remove(id_);
}

PendingSaves::Registration PendingSaves::add(Save save) {
    // Ids start at 1 and rise, so a registration that is reset late never removes a newer entry.
    const std::uint64_t id = ++next_;
    entries_.push_back({id, std::move(save)});
    return Registration(this, id);
}

void PendingSaves::remove(std::uint64_t id) {
    // An id that is not present, for example one already removed, leaves the list unchanged.
    entries_.remove_if([id](const Entry& entry) { return entry.id == id; });
}

bool PendingSaves::anyWaiting() const {
    for (const Entry& entry : entries_)
        if (entry.save.waiting && entry.save.waiting()) return true;
    return false;
}

QCoro::Task<PendingSaves::Outcome> PendingSaves::finishAll(int withinMs, int keepMs) {
    // Copies: a save may go (its registration with it) while this runs.
    std::vector<Save> saves;
    for (const Entry& entry : entries_)
        if (entry.save.waiting && entry.save.waiting()) saves.push_back(entry.save);
    std::vector<std::shared_ptr<Progress>> sent(saves.size());
    for (auto& p : sent) p = std::make_shared<Progress>();
    // The captures point into this coroutine's frame, which lives while allWithin is awaited just
    // below; each spawned work gets its own copies of the function and shared pointers.
    const auto startFinish = [&](int i, const std::shared_ptr<Countdown>& countdown) {
        spawn(finishOne(saves[std::size_t(i)].finish, sent[std::size_t(i)], countdown));
    };
    auto finishing = allWithin(int(saves.size()), withinMs, startFinish);
    co_await std::move(finishing);

    Outcome outcome;
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < saves.size(); ++i) {
        // A finish still running when the limit fires has not ended, so it goes on to be kept:
        // three saves with one late give finished 2, and the late one is kept or lost.
        if (sent[i]->ended && sent[i]->ok) {
            ++outcome.finished;
        } else {
            left.push_back(i);
        }
    }
    std::vector<std::shared_ptr<Progress>> kept(left.size());
    for (auto& p : kept) p = std::make_shared<Progress>();
    const auto startKeep = [&](int i, const std::shared_ptr<Countdown>& countdown) {
        // i indexes left, which maps back to the position in saves.
        spawn(keepOne(saves[left[std::size_t(i)]].keep, kept[std::size_t(i)], countdown));
    };
    auto keeping = allWithin(int(left.size()), keepMs, startKeep);
    co_await std::move(keeping);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]->ended && kept[i]->ok) {
            ++outcome.kept;
            continue;
        }
        ++outcome.lost;
        const Save& save = saves[left[i]];
        // A lost save without a what, or with an empty one, is counted but not named.
        if (const QString what = save.what ? save.what() : QString(); !what.isEmpty()) outcome.lostWhat << what;
    }
    co_return outcome;
}

int PendingSaves::keepAllNow(QStringList* unkeptWhat) {
    std::vector<Save> keepers;
    for (const Entry& entry : entries_)
        if (entry.save.keepNow && entry.save.waiting && entry.save.waiting()) keepers.push_back(entry.save);
    int failed = 0;
    for (const Save& save : keepers) {
        bool kept = false;
        try {
            // A throw counts as a failure, just like a false answer.
            kept = save.keepNow();
        } catch (...) {
            reportUnhandled(std::current_exception(), "keeping a save at once");
        }
        if (kept) continue;
        ++failed;
        if (unkeptWhat && save.what)
            if (const QString what = save.what(); !what.isEmpty()) *unkeptWhat << what;
    }
    return failed;
}

PendingSaves& pendingSaves() {
    // One registry for the process, created on first use.
    static PendingSaves registry;
    return registry;
}

}  // namespace kit
