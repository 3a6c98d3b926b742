/*
 * Models the sales service for the simulated shop day on top of a FakeService. The constructor
 * registers a handler for each route. Handlers that need a session map the bearer token through
 * tokens_, which auth/login fills, to a cashier's business and user. Sales, holds and resumes go
 * through sale(), hold() and unhold(). These record posts, refusals and stored or parked state.
 * Then answer() turns the current Mode into a status, a dropped reply, or a reply kept behind a
 * gate that release() opens. The catalogue's rice stock is recomputed from the stored sales on
 * every GET.
 */
#include "shop_service.h"

#include "app_fixture.h"
#include "kit/json/read.h"
#include "pos_fixture.h"

namespace shop_day {

namespace kj = kit::json;
using boost::json::array;
using boost::json::object;
using kit_test::Answer;
using kit_test::Request;

const std::vector<Cashier> kCashiers{{"ada", "Ada", 3, 7}, {"bayo", "Bayo", 3, 8}, {"chi", "Chi", 9, 20}};

QString Owner::text() const { return QStringLiteral("business %1, branch %2, user %3").arg(business).arg(branch).arg(user); }

// The label is the status code for modes that answer, and a phrase for modes that drop the reply
// or hold it.
QString modeName(Mode mode) {
    switch (mode) {
    case Mode::Taken: return QStringLiteral("201");
    case Mode::Unreadable: return QStringLiteral("201 unreadable");
    case Mode::Unauthorized: return QStringLiteral("401");
    case Mode::Forbidden: return QStringLiteral("403");
    case Mode::NotFound: return QStringLiteral("404");
    case Mode::Conflict: return QStringLiteral("409");
    case Mode::Unprocessable: return QStringLiteral("422");
    case Mode::Failed: return QStringLiteral("503");
    case Mode::Lost: return QStringLiteral("no answer");
    case Mode::LostAfter: return QStringLiteral("stored, no answer");
    case Mode::Held: return QStringLiteral("stored, answer held");
    case Mode::HeldLost: return QStringLiteral("held, then no answer");
    }
    // This is reached only for a value outside the enumerators, and it gives an empty label.
    return {};
}

namespace {

// A missing key and a non-string value both give an empty QString.
QString textOf(const object& json, const char* key) {
    const auto* v = kj::find(json, key);
    return v && v->is_string() ? kj::toQString(v->get_string()) : QString();
}

// Only int64 values count, so a key sent as a double or as a string reads as 0.
qint64 integerOf(const object& json, const char* key) {
    const auto* v = kj::find(json, key);
    return v && v->is_int64() ? v->get_int64() : 0;
}

// Both 2 and 2.0 count as 2; any other kind of value counts as 0.
double numberOf(const boost::json::value& v) {
    if (v.is_double()) return v.get_double();
    if (v.is_int64()) return double(v.get_int64());
    return 0;
}

// The bags of rice a sale's lines take.
double riceIn(const object& body) {
    // Only lines of variant 101 count. Each one adds quantity × unit_factor, with a missing factor
    // taken as 1 and a missing quantity as 0. For example, quantity 3 with factor 0.5 adds 1.5
    // bags.
    double bags = 0;
    const auto* items = kj::find(body, "items");
    if (!items || !items->is_array()) return 0;
    for (const auto& item : items->get_array()) {
        if (!item.is_object() || integerOf(item.get_object(), "product_variant_id") != 101) continue;
        const auto* quantity = kj::find(item.get_object(), "quantity");
        const auto* factor = kj::find(item.get_object(), "unit_factor");
        bags += (quantity ? numberOf(*quantity) : 0) * (factor ? numberOf(*factor) : 1);
    }
    return bags;
}

const object& catalogue() {
    // The catalogue is parsed once, on first use, and shared by every ShopService; handlers take a
    // copy before they edit it.
    static const object json = pos_test::catalogJson();
    return json;
}

Answer refusal(int status, const char* message) { return Answer::json(status, object{{"message", message}}); }

// These are the modes whose sale or hold changes the service's state; every other mode leaves
// stored and held as they were.
bool stores(Mode mode) { return mode == Mode::Taken || mode == Mode::Unreadable || mode == Mode::LostAfter || mode == Mode::Held; }

}  // namespace

ShopService::ShopService(kit_test::FakeService& service) : service_(service) {
    // GET config always answers 503.
    service.on("GET", QStringLiteral("config"), Answer::json(503, object{}));
    // Any listed login succeeds, whatever the password. Each success issues a new tok-N from a
    // running counter, so a cashier who signs in twice holds two working tokens.
    service.on("POST", QStringLiteral("auth/login"), [this](const Request& r) {
        const QString login = textOf(r.jsonObject(), "login");
        for (const Cashier& c : kCashiers) {
            if (login != QLatin1String(c.login)) continue;
            const QString token = QStringLiteral("tok-%1").arg(++issued_);
            tokens_[token] = Who{c.business, c.user, c.name};
            return Answer::json(200, object{{"token", kj::fromQString(token)}});
        }
        return refusal(422, "These credentials do not match our records.");
    });
    service.on("POST", QStringLiteral("auth/logout"), [this](const Request& r) {
        // The token is erased only when whoIs recognised it; the reply is 204 either way.
        if (whoIs(r, true)) tokens_.erase(QString::fromLatin1(r.header("Authorization").mid(7)));
        return Answer::empty(204);
    });
    service.on("GET", QStringLiteral("me"), [this](const Request& r) {
        const auto who = whoIs(r);
        if (!who) return refusal(401, "Unauthenticated.");
        // Without an X-Branch-Id header the answer is for branch 1.
        const qint64 branch = r.header("X-Branch-Id").isEmpty() ? 1 : r.header("X-Branch-Id").toLongLong();
        object me = kit_test::meAnswer(who->name, branch);
        me["business"].as_object()["id"] = who->business;
        me["user"].as_object()["id"] = who->user;
        return Answer::json(200, me);
    });
    service.on("GET", QStringLiteral("pos/catalog"), [this](const Request& r) {
        const auto who = whoIs(r);
        if (!who) return refusal(401, "Unauthenticated.");
        // An absent X-Branch-Id reads as branch 0 here, unlike GET me.
        const qint64 branch = r.header("X-Branch-Id").toLongLong();
        object json = catalogue();
        json["branch"].as_object()["id"] = branch;
        // Only product 101 gets live stock from stock(); every other product keeps the catalogue's
        // value.
        for (auto& product : json["products"].as_array())
            if (integerOf(product.as_object(), "id") == 101) product.as_object()["stock"] = stock(who->business, branch);
        return Answer::json(200, json);
    });
    service.on("POST", QStringLiteral("pos/sales"), [this](const Request& r) { return sale(r); });
    service.on("POST", QStringLiteral("pos/held"), [this](const Request& r) { return hold(r); });
    service.on("GET", QStringLiteral("pos/held"), [this](const Request& r) {
        const auto who = whoIs(r);
        if (!who) return refusal(401, "Unauthenticated.");
        const qint64 branch = r.header("X-Branch-Id").toLongLong();
        array list;
        // The list holds the parked carts of the caller's business on the requested branch, from
        // any of its users, each with a total of 0.
        for (const auto& [uuid, h] : held)
            if (h.owner.business == who->business && h.owner.branch == branch)
                list.push_back(object{{"uuid", kj::fromQString(uuid)}, {"label", kj::fromQString(h.label)}, {"total", 0}, {"cart", h.cart}});
        return Answer::json(200, object{{"held", list}});
    });
}

// A missing or non-Bearer Authorization header is written down as a violation and treated as
// unauthenticated. An unknown token, such as one already signed out, is also unauthenticated, but
// is not written down.
std::optional<ShopService::Who> ShopService::whoIs(const Request& r, bool signingOut) {
    const QByteArray header = r.header("Authorization");
    const QString token = header.startsWith("Bearer ") ? QString::fromLatin1(header.mid(7)).trimmed() : QString();
    if (token.isEmpty()) {
        violations << QStringLiteral("%1 %2 went without a token").arg(QString::fromLatin1(r.method), r.route);
        return std::nullopt;
    }
    const auto found = tokens_.find(token);
    if (found == tokens_.end()) return std::nullopt;
    return found->second;
}

// Sums the answers still held at every gate created since the last release().
int ShopService::waiting() const {
    int n = 0;
    for (const auto& gate : gates_) n += gate->waiting();
    return n;
}

void ShopService::release() {
    for (const auto& gate : gates_) gate->release();
    // The gates are dropped, so waiting() stays 0 until answer() holds another reply.
    gates_.clear();
}

void ShopService::expectHeld(const QString& uuid) {
    // The DELETE route is registered only the first time a UUID is expected; later calls for the
    // same UUID do nothing.
    if (!expected_.insert(uuid).second) return;
    service_.on("DELETE", QStringLiteral("pos/held/") + uuid, [this](const Request& r) { return unhold(r); });
}

double ShopService::stock(qint64 business, qint64 branch) const {
    // Every branch starts with 1000 bags. For example, a stored sale of 4 bags for business 3,
    // branch 2 leaves 996 there and 1000 at every other branch.
    double left = 1000;
    for (const auto& [uuid, sale] : stored)
        if (sale.owner.business == business && sale.owner.branch == branch) left -= sale.quantity;
    return left;
}

Answer ShopService::answer(Mode mode, Answer taken) {
    switch (mode) {
    case Mode::Taken: return taken;
    case Mode::Unreadable: return Answer::raw(201, "<html><body>Created</body></html>", "text/html");
    case Mode::Unauthorized: return refusal(401, "Unauthenticated.");
    case Mode::Forbidden: return refusal(403, "This user may not use the till.");
    case Mode::NotFound: return refusal(404, "Not found.");
    case Mode::Conflict: return refusal(409, "The register is closed.");
    case Mode::Unprocessable: return refusal(422, "Rice 5kg is out of stock.");
    case Mode::Failed: return refusal(503, "Down for maintenance.");
    // These two modes answer the same way; they differ only in whether the caller stored the sale
    // first.
    case Mode::Lost:
    case Mode::LostAfter: return Answer::drop();
    case Mode::Held:
    case Mode::HeldLost: {
        // Each held reply gets its own gate, kept until release(). Held then lets the taken answer
        // out, while HeldLost drops the reply.
        auto gate = kit_test::Hold::make();
        gates_.push_back(gate);
        Answer later = mode == Mode::Held ? taken : Answer::drop();
        return later.heldBy(gate);
    }
    }
    return taken;
}

void ShopService::store(const QString& uuid, const Owner& owner, const object& body) {
    // posts starts at 1 for the request that stored the sale; sale() raises it for each repeat.
    stored[uuid] = Stored{owner, riceIn(body), 1};
}

Answer ShopService::sale(const Request& r) {
    const object body = r.jsonObject();
    const QString uuid = textOf(body, "uuid");
    // The count is taken before authentication, so even a request refused with 401 shows in posts.
    ++posts[uuid];
    const auto who = whoIs(r);
    if (!who) return refusal(401, "Unauthenticated.");
    // The branch comes from the body's branch_id, whereas hold() takes it from the X-Branch-Id
    // header.
    const Owner owner{who->business, integerOf(body, "branch_id"), who->user};
    // Another business's sale: never sent with this token. (Whose it is within the business is
    // judged once the day is over, against where it was stored.)
    if (const auto sold = soldFor.find(uuid); sold != soldFor.end() && sold->second.business != owner.business)
        violations << QStringLiteral("sale %1, sold for %2, was sent for %3").arg(uuid.left(8), sold->second.text(), owner.text());
    // The receipt number is "R-" followed by the first four characters of the UUID.
    const object sale{{"uuid", kj::fromQString(uuid)}, {"receipt_number", kj::fromQString(QStringLiteral("R-") + uuid.left(4))}};
    const Answer taken = Answer::json(201, object{{"sale", sale}});
    if (const auto same = stored.find(uuid); same != stored.end()) {
        // Kept once: a sale sent again is answered as taken, unless the service cannot answer.
        if (same->second.owner.business != owner.business)
            violations << QStringLiteral("sale %1, stored for %2, was sent again for %3").arg(uuid.left(8), same->second.owner.text(), owner.text());
        ++same->second.posts;
        // For a sale already stored, a mode that gives no answer keeps its own reply, while every
        // refusal mode becomes Taken. For example, a repeat under Conflict gets 201, under Held it
        // is held again, and under Failed it gets 503.
        const bool answers = sales != Mode::Failed && sales != Mode::Lost && sales != Mode::LostAfter &&
                             sales != Mode::HeldLost && sales != Mode::Unauthorized;
        return answer(answers ? (sales == Mode::Held || sales == Mode::Unreadable ? sales : Mode::Taken) : sales, taken);
    }
    switch (sales) {
    case Mode::Forbidden:
    case Mode::NotFound:
    case Mode::Conflict:
    // Only these four refusals are counted per UUID; 401 is left out.
    case Mode::Unprocessable: ++refusals[uuid]; break;
    default: break;
    }
    // The sale is stored before the reply is built, so under LostAfter and Held it is kept even
    // though the till hears nothing yet.
    if (stores(sales)) store(uuid, owner, body);
    return answer(sales, taken);
}

Answer ShopService::hold(const Request& r) {
    const object body = r.jsonObject();
    const auto who = whoIs(r);
    if (!who) return refusal(401, "Unauthenticated.");
    const QString uuid = textOf(body, "uuid");
    // An absent X-Branch-Id gives branch 0.
    const Owner owner{who->business, r.header("X-Branch-Id").toLongLong(), who->user};
    if (stores(holds)) {
        const auto* cart = kj::find(body, "cart");
        // A missing or non-object cart is kept as an empty object; a hold with a UUID already
        // parked replaces the earlier one.
        held[uuid] = Held{owner, cart && cart->is_object() ? cart->get_object() : object{}, textOf(body, "label")};
    }
    return answer(holds, Answer::json(201, object{}));
}

Answer ShopService::unhold(const Request& r) {
    const auto who = whoIs(r);
    if (!who) return refusal(401, "Unauthenticated.");
    // The UUID is the rest of the route after the prefix.
    const QString uuid = r.route.mid(QStringLiteral("pos/held/").size());
    const auto found = held.find(uuid);
    // An unknown UUID, or one parked by another business, gets 404 whatever the mode; another
    // branch of the same business may resume it.
    if (found == held.end() || found->second.owner.business != who->business) return refusal(404, "No such held sale.");
    // Under a mode that does not store, the cart stays parked, so a later resume can still find
    // it.
    if (stores(holds)) held.erase(found);
    return answer(holds, Answer::empty(204));
}

}  // namespace shop_day
