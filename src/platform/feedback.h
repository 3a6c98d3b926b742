// The device's small signals to the hand and ear: the selection tick, the click sound and haptic
// pulses. Each does nothing where the device has none.
//
// Qt has no haptics and no system click sound (QApplication::beep() is the alert bell, not a
// click), so the desktop backend is silent; a platform that has them registers its own.
#pragma once

#include <memory>

namespace platform {

enum class Haptic { Light, Medium, Heavy };

class Feedback {
public:
    virtual ~Feedback() = default;

    // The tick of a choice being made (a product tapped, a chip chosen).
    virtual void selection() = 0;
    // The system's click sound.
    virtual void click() = 0;
    virtual void haptic(Haptic strength) = 0;
};

// This system's feedback: silent on the desktop.
std::shared_ptr<Feedback> makeSystemFeedback();

// The registered feedback, or a silent one when none is registered.
Feedback& feedback();

}  // namespace platform
