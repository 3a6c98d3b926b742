#include "refusals.h"

#include "kit/nav/navigator.h"

namespace kit_test {
namespace {

// The kit tells every refusal in every build (a release build logs none), so counting them
// does not depend on the build's logging.
QStringList refusalLines;
int refusalCatchers = 0;

}  // namespace

Refusals::Refusals() {
    if (refusalCatchers++ == 0) {
        refusalLines.clear();
        kit::setRefusalObserver([](const char*, const QString& line) { refusalLines << line; });
    }
}

Refusals::~Refusals() {
    if (--refusalCatchers == 0) {
        kit::setRefusalObserver({});
        refusalLines.clear();
    }
}

QStringList Refusals::lines() const { return refusalLines; }

int Refusals::count(const QString& call) const {
    const QString start = QStringLiteral("kit: ") + call + QStringLiteral(" for ");
    int n = 0;
    for (const QString& line : refusalLines)
        if (line.startsWith(start)) ++n;
    return n;
}

}  // namespace kit_test
