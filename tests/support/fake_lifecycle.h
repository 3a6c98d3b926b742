// The application's lifecycle, moved by the test: minimise(), hide() and restore() send the events
// the main window's backend would.
#pragma once

#include "platform/app_lifecycle.h"

namespace kit_test {

class FakeLifecycle final : public platform::AppLifecycle {
public:
    void minimise() { fire(platform::LifecycleEvent::Paused); }
    void hide() { fire(platform::LifecycleEvent::Hidden); }
    void restore() { fire(platform::LifecycleEvent::Resumed); }
};

}  // namespace kit_test
