#include "till_case.h"

#include "kit/json/read.h"

namespace pos_test {

Answer saleAnswer(const kit_test::Request& request) {
    const JsonObject sale{{"uuid", request.jsonObject().at("uuid")},
                          {"receipt_number", "R-1"},
                          {"loyalty", {{"earned", 1}, {"balance", 501}}}};
    return Answer::json(201, JsonObject{{"sale", sale}, {"needs_review", true}});
}

QString text(const JsonObject& json, const char* key) {
    const auto* v = kit::json::find(json, key);
    return v && v->is_string() ? kit::json::toQString(v->get_string()) : QString();
}

QByteArray storedBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

OutboxEntry queuedSale(const QString& uuid, double quantity, bool phone) {
    OutboxEntry e;
    e.uuid = uuid;
    boost::json::array items{JsonObject{{"product_variant_id", 101}, {"quantity", quantity}, {"unit_factor", 1.0}}};
    if (phone)
        items.push_back(JsonObject{{"product_variant_id", 103}, {"quantity", 1.0}, {"serials", boost::json::array{"S1"}}});
    e.payload = JsonObject{{"uuid", kit::json::fromQString(uuid)}, {"offline", true}, {"items", items}};
    e.queuedAt = QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::LocalTime);
    return e;
}

}  // namespace pos_test
