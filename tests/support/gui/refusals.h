// Catches the kit's refusals while it lives: the kit tells every call that it refuses for a page
// that has left (kit::setRefusalObserver, in every build; a debug build also logs it as "kit: <call>
// for <page> refused: ..."), and a test can see them: one is the sign that a late continuation has
// run and done nothing, and which call it was. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace kit_test {

class Refusals {
public:
    Refusals();
    ~Refusals();
    Refusals(const Refusals&) = delete;
    Refusals& operator=(const Refusals&) = delete;

    // Every refusal logged so far, as logged.
    QStringList lines() const;
    // How many refusals of that call ("showDialog", "push", ...) were logged.
    int count(const QString& call) const;
};

}  // namespace kit_test
