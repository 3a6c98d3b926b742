// JSON for record tests: inline text, or a fixture file from the area's data folder.
#pragma once

#include "kit/json/json.h"
#include "kit/json/read.h"

#include <QFile>
#include <QString>
#include <QTest>
#include <optional>

namespace fixture {

inline boost::json::object object(const QByteArray& text) { return kit::json::parse(text).as_object(); }

// MOXA_TEST_DATA is the data folder of the test target that includes this.
inline boost::json::object load(const QString& name) {
    QFile file(QStringLiteral(MOXA_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(file.fileName()));
    return object(file.readAll());
}

// Optional fields as QVariant, so tables can hold "nothing" as an invalid QVariant.
template <typename T>
QVariant variant(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

}  // namespace fixture

namespace fixture {

// Tables of one reader rule: a record's JSON, whether the read fails, and the value read.
inline void ruleColumns() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QVariant>("expected");
}
inline void good(const char* name, const QByteArray& json, const QVariant& expected) {
    QTest::newRow(name) << json << false << expected;
}
inline void bad(const char* name, const QByteArray& json) { QTest::newRow(name) << json << true << QVariant(); }

// Runs one row: `read` turns the record's object into the value under test.
template <typename F>
void checkRule(F read) {
    QFETCH(QByteArray, json);
    QFETCH(bool, fails);
    QFETCH(QVariant, expected);
    const auto o = object(json);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, read(o));
        return;
    }
    QCOMPARE(read(o), expected);
}

}  // namespace fixture
