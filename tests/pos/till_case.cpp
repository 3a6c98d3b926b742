/*
 * Implements the shared helpers and the waiting steps of the Till fixture. quiet() runs the event
 * loop until the worker threads, the request log and the till's revision all stop changing.
 * signIn() and switchBranch() first replace the fake service's auth/login or me answer, then drive
 * auth and wait for the resulting session to finish loading.
 */
#include "till_case.h"

#include "kit/json/read.h"

#include <QThreadPool>

namespace pos_test {

Answer saleAnswer(const kit_test::Request& request) {
    // The UUID is echoed from the request body; at() throws if the body has no uuid.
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
    // An absent or unreadable file gives the marker bytes, so a comparison against expected bytes
    // fails instead of aborting.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // qFatal ends the whole test binary.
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

JsonObject meOf(qint64 business, qint64 user, qint64 branch, const char* userName) {
    JsonObject me = kit_test::meAnswer(userName, branch);
    me["business"].as_object()["id"] = business;
    me["user"].as_object()["id"] = user;
    return me;
}

bool Till::quiet(int held) {
    auto* pool = QThreadPool::globalInstance();
    int still = 0;
    qsizetype seen = -1;
    qint64 revision = -1;
    while (still < 5) {
        // Each round first waits for an idle pool and at most `held` requests under way; a timeout
        // makes quiet() return false.
        if (!waitFor([&] { return pool->activeThreadCount() == 0 && api->underWay() <= held; })) return false;
        kit_test::settle();
        const qsizetype requests = service.requests().size();
        const qint64 now = container && session() ? state().revision : -1;
        // Five rounds in a row with the same request count, the same revision (−1 while there is
        // no container or session) and an idle pool end the loop; any change resets the count to
        // 0.
        still = requests == seen && now == revision && pool->activeThreadCount() == 0 ? still + 1 : 0;
        seen = requests;
        revision = now;
    }
    return true;
}

bool Till::signIn(const QString& token) {
    // The earlier login route is cleared so that the answer carrying this token is the one served.
    service.clear("POST", QStringLiteral("auth/login"));
    service.on("POST", QStringLiteral("auth/login"), Answer::json(200, JsonObject{{"token", kit::json::fromQString(token)}}));
    await(auth().login(QStringLiteral("cashier"), QStringLiteral("secret")));
    if (!waitFor([&] { return session() != nullptr; })) return false;
    return waitFor([&] { return !state().loading; });
}

bool Till::switchBranch(qint64 branch) {
    const Session* now = session();
    if (!now) return false;
    const qint64 business = now->business.id;
    const qint64 user = now->user.id;
    // The handler keeps the session's business and user, and answers for whichever branch the
    // request names.
    service.on("GET", QStringLiteral("me"), [business, user](const kit_test::Request& r) {
        return Answer::json(200, meOf(business, user, r.header("X-Branch-Id").toLongLong()));
    });
    await(auth().switchBranch(branch));
    return waitFor([&] { return session() && session()->branchId == branch && !state().loading; });
}

}  // namespace pos_test
