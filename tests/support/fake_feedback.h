// Feedback that records what was asked for: "selection", "click", "haptic light|medium|heavy".
#pragma once

#include "platform/feedback.h"

#include <QStringList>

namespace kit_test {

class FakeFeedback final : public platform::Feedback {
public:
    // One entry per call, in call order.
    QStringList events;

    void selection() override { events << QStringLiteral("selection"); }
    void click() override { events << QStringLiteral("click"); }
    // Each strength adds one entry; a value outside these three cases adds nothing.
    void haptic(platform::Haptic strength) override {
        switch (strength) {
        case platform::Haptic::Light: events << QStringLiteral("haptic light"); break;
        case platform::Haptic::Medium: events << QStringLiteral("haptic medium"); break;
        case platform::Haptic::Heavy: events << QStringLiteral("haptic heavy"); break;
        }
    }
};

}  // namespace kit_test
