/*
 * Reads the till tests' data files and builds the shared fixtures from them: JSON objects parsed
 * from text, a Catalog made from the sample catalogue after an optional edit, and numbered outbox
 * versions. The size and content of each outbox version follow from its number, so two versions
 * written to disk can be told apart.
 */
#include "pos_fixture.h"

#include <QFile>

namespace pos_test {

QByteArray readData(const QString& name) {
    QFile file(QStringLiteral(POS_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing test data %s", qPrintable(name));
    QByteArray bytes = file.readAll();
    while (bytes.endsWith('\n')) bytes.chop(1);
    return bytes;
}

boost::json::object object(const char* json) { return kit::json::parse(json).as_object(); }

boost::json::object catalogJson() { return kit::json::parse(readData(QStringLiteral("till_catalog.json"))).as_object(); }

std::shared_ptr<Catalog> catalog(const std::function<void(boost::json::object&)>& edit) {
    auto json = catalogJson();
    // The edit works on this fresh parse, so changes made by one test never reach another test's
    // catalogue.
    if (edit) edit(json);
    return std::make_shared<Catalog>(Catalog::fromJson(json));
}

std::vector<OutboxEntry> outboxVersion(int n) {
    std::vector<OutboxEntry> entries;
    // The entry count cycles from 1 to 40. For example, n = 39 gives 40 entries and n = 40 gives 1
    // again.
    const int count = 1 + n % 40;
    for (int k = 0; k < count; ++k) {
        OutboxEntry e;
        e.uuid = QStringLiteral("sale-%1-%2").arg(n).arg(k);
        e.payload["uuid"] = kit::json::fromQString(e.uuid);
        e.payload["version"] = n;
        e.payload["notes"] = std::string(200, char('a' + k % 26));
        e.queuedAt = QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0, k), Qt::LocalTime);
        e.attempts = k % 4;
        entries.push_back(std::move(e));
    }
    return entries;
}

QByteArray outboxBytes(int n) {
    boost::json::array list;
    for (const OutboxEntry& e : outboxVersion(n)) list.push_back(e.toJson());
    return kit::json::write(list);
}

}  // namespace pos_test
