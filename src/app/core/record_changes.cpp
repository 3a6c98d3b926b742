/*
 * Packs the three arguments into one RecordChange and emits it as changed.
 */
#include "app/core/record_changes.h"

void RecordChanges::stored(const QString& kind, std::optional<qint64> id, const QObject* shownBy) {
    emit changed(RecordChange{kind, id, shownBy});
}
