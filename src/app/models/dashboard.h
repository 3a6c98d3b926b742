// Records of the dashboard answer (GET "dashboard").
//
// Amounts are read leniently (a number, else numeric text, else 0) and never fail. Counts (a
// number cut toward zero), changes (a number or null), texts, lists and record ids are strict: a
// wrong kind fails the whole dashboard with kit::RecordError. A record given by a list item or a
// nested key is read from an empty object when that value is no object.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <boost/json.hpp>
#include <optional>
#include <utility>

// Labels and sales that pair by position.
struct Series {
    QStringList labels;
    QList<double> sales;

    // True when every sales value is 0 (also when there are none); NaN counts as not 0.
    bool isEmpty() const;

    static Series fromJson(const boost::json::object& json);
};

// The period's figures of the management overview.
struct Headline {
    double netSales = 0;
    qint64 orders = 0;
    double average = 0;
    double discounts = 0;
    double returns = 0;
    std::optional<double> profit;  // nothing when the key is absent
    std::optional<double> expenses;
    std::optional<double> netProfit;
    std::optional<double> changeSales;  // in percent
    std::optional<double> changeProfit;
    std::optional<double> changeOrders;
    QString previousLabel;  // the period the changes compare against

    static Headline fromJson(const boost::json::object& json);
};

// One best-selling product or one member of staff.
struct RankedRow {
    QString name = QStringLiteral("\u2014");
    double count = 0;
    double sales = 0;

    // `countKey` names the key of the count: "qty" for products, "orders" for staff.
    static RankedRow fromJson(const boost::json::object& json, std::string_view countKey);
};

// One kind of request waiting for a manager.
struct Approval {
    QString label;
    qint64 count = 0;
    QString icon;  // the service's icon word

    static Approval fromJson(const boost::json::object& json);
};

// The management overview.
struct Overview {
    QString label;  // the name of the period
    Headline headline;
    QList<double> trend;
    std::optional<Series> branches;
    QList<RankedRow> topProducts;
    QList<RankedRow> staff;
    std::optional<double> stockCost;
    std::optional<double> stockSelling;
    double customersOwe = 0;
    qint64 customers = 0;  // how many customers owe
    std::optional<double> owedToSuppliers;
    QList<Approval> approvals;

    static Overview fromJson(const boost::json::object& json);
};

struct RecentSale {
    qint64 id = 0;
    QString receiptNumber;
    double total = 0;
    std::optional<QString> customer;
    std::optional<QDateTime> soldAt;  // local time

    static RecentSale fromJson(const boost::json::object& json);
};

// The signed-in user's own sales of the day.
struct MySales {
    qint64 count = 0;
    double total = 0;
    QList<RecentSale> recent;

    static MySales fromJson(const boost::json::object& json);
};

// The till shift that is open now.
struct Shift {
    std::optional<QDateTime> openedAt;  // local time
    double openingFloat = 0;

    static Shift fromJson(const boost::json::object& json);
};

struct StockAlert {
    QString name;
    double quantity = 0;
    std::optional<QString> unit;
    std::optional<QString> sku;
    std::optional<QString> batch;
    std::optional<QDateTime> expiryDate;  // as parsed: UTC when the text names a zone

    static StockAlert fromJson(const boost::json::object& json);
};

struct InventoryAlerts {
    QList<StockAlert> low;       // products that run low or are out
    QList<StockAlert> expiring;  // batches with their expiry dates

    bool isEmpty() const { return low.isEmpty() && expiring.isEmpty(); }

    static InventoryAlerts fromJson(const boost::json::object& json);
};

// The dashboard answer; the service chooses which parts it carries.
struct DashboardData {
    std::optional<QString> level;  // "executive" or another view word
    QList<std::pair<QString, QString>> periods;  // key to label, in the answer's order
    std::optional<Overview> overview;
    std::optional<MySales> mySales;
    std::optional<Series> hourly;
    std::optional<Shift> shift;
    std::optional<InventoryAlerts> inventory;

    static DashboardData fromJson(const boost::json::object& json);
};
