/*
 * Implements SalesClient's calls as coroutines that take the ApiClient by value, with the class
 * methods forwarding their members. A history page turns a SalesFilter into query parameters and
 * reads SaleRow values. On page 1 only, it also reads the "totals" figures. The three void steps
 * share step, which posts to "sales/<id>/<step>" through area_client::postStep. It decodes the
 * answer's "sale" with saleOfAnswer and tells the sale's customer as well as the sale.
 */
#include "app/business/sales_client.h"

#include "kit/format/format.h"
#include "kit/json/json.h"

namespace {

// Both ends of the range are always sent in this form, unlike filter and search.
QString dayOfSale(const QDate& day) { return kit::format::date(day, u"yyyy-MM-dd"); }

QCoro::Task<SalesPage> fetchSales(std::shared_ptr<ApiClient> api, SalesFilter filter, int page) {
    ApiClient::Query query{{QStringLiteral("page"), page},
                           {QStringLiteral("from"), dayOfSale(filter.from)},
                           {QStringLiteral("to"), dayOfSale(filter.to)}};
    // The filter is sent as it is; only search is trimmed, so a search of blanks alone sends
    // nothing.
    if (!filter.filter.isEmpty()) query.append({QStringLiteral("filter"), filter.filter});
    const QString search = filter.search.trimmed();
    if (!search.isEmpty()) query.append({QStringLiteral("search"), search});
    const boost::json::object answer = co_await api->get(QStringLiteral("sales"), query);
    SalesPage read{PageOf<SaleRow>::fromJson(answer, &SaleRow::fromJson), std::nullopt};
    // Later pages leave totals unset, so a caller keeps the figures from page 1.
    if (page == 1) {
        const boost::json::value* totals = kit::json::find(answer, "totals");
        // Absent or null totals pass on and are read as an empty object; any other kind throws,
        // and read is never returned, so the page's rows are lost with it.
        if (totals && !totals->is_null() && !totals->is_object()) throw kit::RecordError("totals", "an object", kit::json::kindName(*totals));
        const boost::json::object& values = kit::json::objectOrEmpty(totals);
        read.totals = SalesTotals{kit::json::strictInt(values, "count"), kit::json::strictNumber(values, "total")};
    }
    co_return read;
}

QCoro::Task<QList<SaleRow>> fetchVoidRequests(std::shared_ptr<ApiClient> api) {
    // Only the first page's items come back, and the totals are ignored.
    const ApiClient::Query query{{QStringLiteral("filter"), QStringLiteral("void")}};
    const boost::json::object answer = co_await api->get(QStringLiteral("sales"), query);
    co_return PageOf<SaleRow>::fromJson(answer, &SaleRow::fromJson).items;
}

QCoro::Task<SaleDetail> fetchSale(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->get(QStringLiteral("sales/") + QString::number(id));
    co_return SaleDetail::fromJson(kit::json::requireObject(answer, "sale"));
}

SaleDetail saleOfAnswer(const boost::json::object& answer) { return SaleDetail::fromJson(kit::json::requireObject(answer, "sale")); }

// Shared by requestVoid and refuseVoid, so both send the reason under the same key.
boost::json::object reasonBody(const QString& reason) { return boost::json::object{{"reason", kit::json::fromQString(reason)}}; }

}  // namespace

QCoro::Task<SalesPage> SalesClient::page(SalesFilter filter, int page) const { return fetchSales(api_, std::move(filter), page); }

QCoro::Task<QList<SaleRow>> SalesClient::voidRequests() const { return fetchVoidRequests(api_); }

QCoro::Task<SaleDetail> SalesClient::sale(qint64 id) const { return fetchSale(api_, id); }

QCoro::Task<StepAnswer<SaleDetail>> SalesClient::requestVoid(const SaleDetail& sale, QString reason, QPointer<const QObject> shownBy) const {
    return step(sale, QStringLiteral("void"), reasonBody(reason), std::move(shownBy));
}

QCoro::Task<StepAnswer<SaleDetail>> SalesClient::approveVoid(const SaleDetail& sale, QPointer<const QObject> shownBy) const {
    return step(sale, QStringLiteral("void/approve"), std::nullopt, std::move(shownBy));
}

QCoro::Task<StepAnswer<SaleDetail>> SalesClient::refuseVoid(const SaleDetail& sale, QString reason, QPointer<const QObject> shownBy) const {
    return step(sale, QStringLiteral("void/reject"), reasonBody(reason), std::move(shownBy));
}

QCoro::Task<StepAnswer<SaleDetail>> SalesClient::step(const SaleDetail& sale, QString step, std::optional<boost::json::object> body,
                                                      QPointer<const QObject> shownBy) const {
    // Read once and used both for the path and for the sale record postStep tells.
    const qint64 id = sale.row.id;
    QList<area_client::Also> also;
    // A sale without a customer tells only the sale.
    if (sale.customerId) also.append({record_changes::kCustomer, *sale.customerId});
    return area_client::postStep<SaleDetail>(api_, changes_, QStringLiteral("sales/") + QString::number(id) + QLatin1Char('/') + step,
                                             std::move(body), std::move(also), record_changes::kSale, id, std::move(shownBy),
                                             &saleOfAnswer);
}
