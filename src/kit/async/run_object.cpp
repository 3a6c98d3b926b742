#include "kit/async/run_object.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <utility>

namespace kit {

namespace {

QList<QPointer<QObject>>& runObjects() {
    static QList<QPointer<QObject>> objects;
    return objects;
}

// The latest first, as children go.
void deleteRunObjects() {
    const auto objects = std::exchange(runObjects(), {});
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) delete it->data();
}

}  // namespace

void keepForTheRun(QObject* object) {
    object->setParent(QCoreApplication::instance());
    // The application calls its post routines once, as it starts to close down.
    if (runObjects().isEmpty()) qAddPostRoutine(deleteRunObjects);
    runObjects().append(object);
}

}  // namespace kit
