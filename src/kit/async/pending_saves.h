// Saves that must be done before the program ends. A page (or what saves for it) that holds
// changes the service has not taken yet registers them here for as long as it lives; when the
// window is closed, the program asks them all to finish, waits a few seconds at most, and has
// whatever is left kept on this computer, where the next run finds it.
//
//   registration_ = kit::pendingSaves().add({
//       .waiting = [this] { return !dirty_.isEmpty(); },
//       .finish = [weak] { return finishNow(weak.lock()); },    // true once nothing is left
//       .keep = [weak] { return keepOnDisk(weak.lock()); },
//       .keepNow = [weak] { return keepOnDiskNow(weak.lock()); },   // optional
//       .what = [weak] { return describe(weak.lock()); },          // optional: named when lost
//   });
//
// Once the program's end has begun (ending()), nothing starts new work of its own: what a page
// would send as it goes is kept at once instead.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <list>

namespace kit {

class PendingSaves {
public:
    struct Save {
        std::function<bool()> waiting;              // something has not reached the service yet
        std::function<QCoro::Task<bool>()> finish;  // send it now; true once nothing is left
        std::function<QCoro::Task<>()> keep;        // keep what is left where the next run finds it
        // The same at once on this thread, for an end that may not leave time to wait (the desktop
        // session's); true once nothing is left unkept. None: what waits is on disk already.
        std::function<bool()> keepNow;
        // What waits, for the user ("the counts of ST-0005 (Cola 50cl)"), named when it is lost.
        std::function<QString()> what;
    };

    // Removes its save when it goes.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept : owner_(other.owner_), id_(other.id_) { other.owner_ = nullptr; }
        Registration& operator=(Registration&& other) noexcept;
        ~Registration() { reset(); }
        void reset();

    private:
        friend class PendingSaves;
        Registration(PendingSaves* owner, std::uint64_t id) : owner_(owner), id_(id) {}
        PendingSaves* owner_ = nullptr;
        std::uint64_t id_ = 0;
    };

    struct Outcome {
        int finished = 0;  // saves that went
        int kept = 0;      // saves kept on this computer
        int lost = 0;      // saves whose keeping failed or did not end in time
        QStringList lostWhat;  // what those saves held, as they name it
    };

    Registration add(Save save);
    bool anyWaiting() const;

    // Finishes every waiting save at once and waits for them at most withinMs (on kit::clock());
    // those that did not finish by then, or failed, are kept, and the keeping is waited for at most
    // keepMs.
    QCoro::Task<Outcome> finishAll(int withinMs, int keepMs);
    // Keeps every waiting save at once, on this thread; answers how many could not be kept (and
    // names them in unkeptWhat, when given).
    int keepAllNow(QStringList* unkeptWhat = nullptr);

    // The program's end has begun: set before its last finishAll.
    bool ending() const { return ending_; }
    void setEnding(bool ending) { ending_ = ending; }

private:
    struct Entry {
        std::uint64_t id;
        Save save;
    };
    void remove(std::uint64_t id);

    std::list<Entry> entries_;
    std::uint64_t next_ = 0;
    bool ending_ = false;
};

// The run's one registry.
PendingSaves& pendingSaves();

}  // namespace kit
