// A call made on the next turn of the event loop, once however often it is asked for in this one
// (a redraw when several providers change together, a list's placing after many row changes).
#pragma once

#include <QObject>
#include <functional>

namespace kit {

class Soon {
public:
    // The call runs in owner's thread, and never once owner is gone.
    Soon(QObject* owner, std::function<void()> call) : owner_(owner), call_(std::move(call)) {}
    Soon(const Soon&) = delete;
    Soon& operator=(const Soon&) = delete;

    void request();
    bool requested() const { return requested_; }

private:
    QObject* owner_;
    std::function<void()> call_;
    bool requested_ = false;
};

}  // namespace kit
