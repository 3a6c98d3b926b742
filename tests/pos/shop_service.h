// A model of the service for the simulated shop day: it signs cashiers of two businesses in, serves
// each branch its catalogue with the stock its stored sales left, stores sales once per UUID, parks
// held sales, and answers sales and holds as the day's schedule says (taken, taken but unreadable,
// refused, failed, no answer, or held until released). What no request may do (go without a token,
// carry another business's sale) it writes down as a violation.
#pragma once

#include "fake_service.h"

#include <QString>
#include <QStringList>
#include <boost/json.hpp>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace shop_day {

// Whom a sale or a cart belongs to.
struct Owner {
    qint64 business = 0;
    qint64 branch = 0;
    qint64 user = 0;
    bool operator==(const Owner&) const = default;
    QString text() const;
};

struct Cashier {
    const char* login;
    const char* name;
    qint64 business;
    qint64 user;
};
// Ada and Bayo of business 3, Chi of business 9; every business has branches 1 and 2.
extern const std::vector<Cashier> kCashiers;

// How the service answers a request of the till.
enum class Mode {
    Taken,         // 201 with the sale (a hold: 201)
    Unreadable,    // stored, and a 201 whose body is a web page
    Unauthorized,  // 401
    Forbidden,     // 403
    NotFound,      // 404
    Conflict,      // 409
    Unprocessable, // 422
    Failed,        // 503
    Lost,          // no answer, nothing stored
    LostAfter,     // stored, then no answer
    Held,          // stored, answered 201 once released
    HeldLost,      // nothing stored, no answer once released
};
QString modeName(Mode mode);
inline constexpr int kModes = 12;

class ShopService {
public:
    explicit ShopService(kit_test::FakeService& service);

    struct Stored {
        Owner owner;      // the token's business and user, the body's branch
        double quantity;  // bags of rice
        int posts = 0;    // requests that reached it once it was stored
    };
    struct Held {
        Owner owner;
        boost::json::object cart;
        QString label;
    };

    Mode sales = Mode::Taken;
    Mode holds = Mode::Taken;  // holds and resumes

    // The owner a sale was sold for, as the till knew it when the cart was completed.
    std::map<QString, Owner> soldFor;
    std::map<QString, Stored> stored;
    std::map<QString, Held> held;
    // Per sale, the 4xx (other than 401, 408, 429) the service answered it with.
    std::map<QString, int> refusals;
    // Requests of each sale that reached the service.
    std::map<QString, int> posts;
    QStringList violations;

    // The answers held now; release() lets them go.
    int waiting() const;
    void release();

    // Makes DELETE "pos/held/<uuid>" known before the till may send it.
    void expectHeld(const QString& uuid);
    // The stock of rice left at a branch: 1000 less what its stored sales took.
    double stock(qint64 business, qint64 branch) const;
    // The tokens the service issued and has not seen signed out.
    int tokens() const { return int(tokens_.size()); }

private:
    struct Who {
        qint64 business;
        qint64 user;
        const char* name;
    };
    std::optional<Who> whoIs(const kit_test::Request& r, bool signingOut = false);
    kit_test::Answer answer(Mode mode, kit_test::Answer taken);
    kit_test::Answer sale(const kit_test::Request& r);
    kit_test::Answer hold(const kit_test::Request& r);
    kit_test::Answer unhold(const kit_test::Request& r);
    void store(const QString& uuid, const Owner& owner, const boost::json::object& body);

    kit_test::FakeService& service_;
    std::map<QString, Who> tokens_;
    std::set<QString> expected_;
    std::vector<std::shared_ptr<kit_test::Hold>> gates_;
    int issued_ = 0;
};

}  // namespace shop_day
