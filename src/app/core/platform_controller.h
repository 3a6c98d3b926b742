// The platform's branding and support settings: the cached copy at once, refreshed from GET "config".
#pragma once

#include "app/models/session.h"
#include "kit/container/container.h"

#include <QCoroTask>

class PlatformController : public kit::Notifier<Platform> {
public:
    Platform build() override;
    // GET "config": the minimum and latest versions, then the platform object (cached first).
    // A service failure ends it quietly; anything else reaches the caller.
    QCoro::Task<> refresh();
    // The session controller's copy from a fresh GET "me".
    void replace(Platform platform) { setState(std::move(platform)); }
};
