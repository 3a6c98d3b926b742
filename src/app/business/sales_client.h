// The sales history on the service: pages of the signed-in user's sales, one sale, the steps of
// its void (asked, approved, refused) and the first page of the voids waiting for approval.
#pragma once

#include "app/business/models.h"
#include "app/core/area_client.h"
#include "app/inventory/models.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

// Which sales a page of the history lists.
struct SalesFilter {
    QDate from;
    QDate to;
    QString filter;  // "" for all, "credit", "void", "voided"
    QString search;  // sent trimmed, and only when something is left
};

// The figures of a filter: how many sales and their value.
struct SalesTotals {
    qint64 count = 0;
    double total = 0;
    bool operator==(const SalesTotals&) const = default;
};

struct SalesPage {
    PageOf<SaleRow> rows;
    std::optional<SalesTotals> totals;  // with page 1 only
};

class SalesClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "sales" with "page", "from", "to" ("yyyy-MM-dd"), "filter" and "search" (each only when
    // set). Page 1 also reads "totals" (an object, or absent or null for zeros); a wrong kind fails
    // the page, its rows included.
    QCoro::Task<SalesPage> page(SalesFilter filter, int page) const;
    // GET "sales" with "filter" "void": the first page's sales.
    QCoro::Task<QList<SaleRow>> voidRequests() const;
    // GET "sales/<id>", its "sale".
    QCoro::Task<SaleDetail> sale(qint64 id) const;

    // The void's steps: POST "sales/<id>/void" with {"reason"}, "sales/<id>/void/approve" without a
    // body, "sales/<id>/void/reject" with {"reason"}; each answers the sale as it is stored now and
    // tells the sale's customer, then the sale (shown by shownBy).
    QCoro::Task<StepAnswer<SaleDetail>> requestVoid(const SaleDetail& sale, QString reason, QPointer<const QObject> shownBy) const;
    QCoro::Task<StepAnswer<SaleDetail>> approveVoid(const SaleDetail& sale, QPointer<const QObject> shownBy) const;
    QCoro::Task<StepAnswer<SaleDetail>> refuseVoid(const SaleDetail& sale, QString reason, QPointer<const QObject> shownBy) const;

private:
    QCoro::Task<StepAnswer<SaleDetail>> step(const SaleDetail& sale, QString step, std::optional<boost::json::object> body,
                                             QPointer<const QObject> shownBy) const;
};
