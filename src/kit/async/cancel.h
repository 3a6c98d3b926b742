// Work started for someone who may stop wanting it (a page that leaves, a session that ends): once
// cancelled, whatever was started for it is told and stops. Copies share one state; GUI thread only.
//
//   kit::Cancel forPage;
//   QCoro::Task<Stock> request = [&] {
//       const kit::CancelScope scope(forPage);   // what starts now is for forPage
//       return StockClient(container_).page(1);  // its request goes out here, eagerly
//   }();
//   forPage.cancel();                            // the request ends now, its parse stops
//
// A scope tells only what starts while it stands: a request sent after the task's first await
// is not the scope's.
#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace kit {

class Cancel {
public:
    // Removes its hook when it goes.
    class Hook {
    public:
        Hook() = default;
        ~Hook();
        Hook(Hook&& other) noexcept;
        Hook& operator=(Hook&& other) noexcept;
        Hook(const Hook&) = delete;
        Hook& operator=(const Hook&) = delete;

    private:
        friend class Cancel;
        struct Link;
        std::unique_ptr<Link> link_;
    };

    Cancel();

    // Once; every hook runs, in the order added. Later calls do nothing.
    void cancel();
    bool cancelled() const;
    // Runs fn when cancelled (at once, before returning, when it already is). A hook may drop
    // itself or others while it runs.
    [[nodiscard]] Hook onCancel(std::function<void()> fn) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// What starts on this thread while a scope stands is for its Cancel (the innermost scope's).
class CancelScope {
public:
    explicit CancelScope(Cancel cancel);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

    // The Cancel of the innermost scope standing now, if any.
    static std::optional<Cancel> current();

private:
    Cancel cancel_;
    CancelScope* outer_;
};

}  // namespace kit
