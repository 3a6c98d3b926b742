// Going to a home route ("/pos", "/stock") from a page, until the route table is merged: the
// route table sets the hook to its router's go (a test sets it to see where a page goes).
#pragma once

#include <QString>
#include <functional>

namespace router_go_stub {

inline std::function<void(const QString&)>& hook() {
    static std::function<void(const QString&)> go;
    return go;
}

inline void go(const QString& location) {
    if (hook()) hook()(location);
}

}  // namespace router_go_stub
