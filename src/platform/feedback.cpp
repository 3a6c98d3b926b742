/*
 * Supplies feedback whose signals do nothing, both from the factory and as the fallback of
 * feedback(), which prefers whatever the registry holds.
 */
#include "platform/feedback.h"

#include "platform/platform_services.h"

namespace platform {

namespace {

class SilentFeedback final : public Feedback {
public:
    void selection() override {}
    void click() override {}
    void haptic(Haptic) override {}
};

}  // namespace

std::shared_ptr<Feedback> makeSystemFeedback() { return std::make_shared<SilentFeedback>(); }

Feedback& feedback() {
    // One static instance, so the reference returned stays valid for the program's life.
    static SilentFeedback silent;
    auto registered = registry().find<Feedback>();
    return registered ? *registered : silent;
}

}  // namespace platform
