/*
 * Catches the kit's refusal warnings through Qt's message handler while at least one Refusals
 * object lives. The first object clears the list and installs catchRefusal; the last one to go
 * puts back the handler installed before. A mutex guards the list, the count of catchers and the
 * saved handler, because messages may arrive from any thread.
 */
#include "refusals.h"

#include <QMutex>
#include <QMutexLocker>

namespace kit_test {
namespace {

QMutex refusalMutex;
QStringList refusalLines;
int refusalCatchers = 0;
QtMessageHandler handlerBeforeRefusals = nullptr;

void catchRefusal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only warnings that start with 'kit: ' and contain ' refused: ' are kept, and every message
    // is still passed on to the earlier handler.
    if (type == QtWarningMsg && message.startsWith(u"kit: ") && message.contains(u" refused: ")) {
        QMutexLocker lock(&refusalMutex);
        refusalLines << message;
    }
    if (handlerBeforeRefusals) handlerBeforeRefusals(type, context, message);
}

}  // namespace

Refusals::Refusals() {
    QMutexLocker lock(&refusalMutex);
    if (refusalCatchers++ == 0) {
        refusalLines.clear();
        handlerBeforeRefusals = qInstallMessageHandler(catchRefusal);
    }
}

Refusals::~Refusals() {
    QMutexLocker lock(&refusalMutex);
    if (--refusalCatchers == 0) {
        qInstallMessageHandler(handlerBeforeRefusals);
        handlerBeforeRefusals = nullptr;
        refusalLines.clear();
    }
}

QStringList Refusals::lines() const {
    QMutexLocker lock(&refusalMutex);
    return refusalLines;
}

int Refusals::count(const QString& call) const {
    const QString start = QStringLiteral("kit: ") + call + QStringLiteral(" for ");
    int n = 0;
    for (const QString& line : lines())
        if (line.startsWith(start)) ++n;
    return n;
}

}  // namespace kit_test
