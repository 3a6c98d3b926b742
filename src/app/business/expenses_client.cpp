/*
 * Implements ExpensesClient: pages of expenses between two days, one expense, the form's options,
 * recording an expense with or without a photo, voiding one, and loading a receipt's picture. Each
 * public method forwards to a free coroutine or to area_client::postStep with the shared api_ (and
 * changes_ for writes), then reads the JSON answer into the models. The picture does not come
 * through ApiClient's JSON calls. ApiClient gives its authorized URL and headers, and the picture
 * is fetched through one QNetworkAccessManager kept for the run. The fetch is cut off by size and
 * by time, and the image is decoded off the calling thread.
 */
#include "app/business/expenses_client.h"

#include "kit/async/clock.h"
#include "kit/async/run_object.h"
#include "kit/async/spawn.h"
#include "kit/format/format.h"
#include "kit/json/json.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

// Days go to the service as year, month and day with a zero-padded month and day, the same form
// expenseBody uses.
QString dayOfExpense(const QDate& day) { return kit::format::date(day, u"yyyy-MM-dd"); }

// "from" and "to" are always sent. The month's summary is read only from page 1; later pages leave
// it none.
QCoro::Task<ExpensesPage> fetchExpenses(std::shared_ptr<ApiClient> api, QDate from, QDate to, int page) {
    const ApiClient::Query query{{QStringLiteral("page"), page},
                                 {QStringLiteral("from"), dayOfExpense(from)},
                                 {QStringLiteral("to"), dayOfExpense(to)}};
    const boost::json::object answer = co_await api->get(QStringLiteral("expenses"), query);
    ExpensesPage read{PageOf<ExpenseRow>::fromJson(answer, &ExpenseRow::fromJson), std::nullopt};
    if (page == 1) read.summary = ExpenseMonthSummary::fromJson(answer);
    co_return read;
}

// Shared by fetchExpense and voidExpense, whose answers both carry the expense under "expense".
ExpenseRow expenseOfAnswer(const boost::json::object& answer) { return ExpenseRow::fromJson(kit::json::requireObject(answer, "expense")); }

QCoro::Task<ExpenseRow> fetchExpense(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->get(QStringLiteral("expenses/") + QString::number(id));
    co_return expenseOfAnswer(answer);
}

QCoro::Task<ExpenseOptions> fetchExpenseOptions(std::shared_ptr<ApiClient> api) {
    const boost::json::object answer = co_await api->get(QStringLiteral("expenses/options"));
    ExpenseOptions options{IdName::list(kit::json::find(answer, "categories")), models::accountsFrom(kit::json::find(answer, "accounts"))};
    co_return options;
}

// Unlike the customer's body, empty texts are left out rather than sent as null. The three ids and
// the amount are always present, null when unset.
boost::json::object expenseBody(const ExpenseDraft& draft) {
    boost::json::object body;
    body["branch_id"] = area_client::idOrNull(draft.branchId);
    body["expense_category_id"] = area_client::idOrNull(draft.categoryId);
    body["money_account_id"] = area_client::idOrNull(draft.accountId);
    body["expense_date"] = kit::json::fromQString(kit::format::date(draft.date, u"yyyy-MM-dd"));
    body["amount"] = area_client::numberOrNull(draft.amount);
    const auto addText = [&body](const char* key, const QString& text) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty()) body[key] = kit::json::fromQString(trimmed);
    };
    addText("payee", draft.payee);
    addText("description", draft.description);
    addText("payment_reference", draft.reference);
    return body;
}

QCoro::Task<std::optional<QString>> recordExpense(std::shared_ptr<ApiClient> api, std::shared_ptr<RecordChanges> changes,
                                                  ExpenseDraft draft) {
    const boost::json::object body = expenseBody(draft);
    const std::optional<QString> photo = draft.photo;
    boost::json::object answer;
    // With a photo, the body goes along with the file at that path under the part name
    // "attachment"; without one, it is a plain JSON post.
    if (photo) {
        answer = co_await api->upload(QStringLiteral("expenses"), body, QStringLiteral("attachment"), *photo);
    } else {
        answer = co_await api->post(QStringLiteral("expenses"), body);
    }
    // The month's list loads again.
    changes->stored(record_changes::kExpense, std::nullopt);
    co_return area_client::messageOf(answer);
}

// Pictures of the API load through one manager of the run: a page that closes mid-way never takes
// the manager (and the request awaiting it) down with it.
QNetworkAccessManager& pictureManager() {
    // The QPointer notices when the manager has been deleted, and the next call then makes a new
    // one. It is made on first use.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager;
        kit::keepForTheRun(manager);
    }
    return *manager;
}

QCoro::Task<QImage> fetchPicture(ApiClient::Authorized where) {
    QNetworkRequest request(where.url);
    for (const auto& [name, value] : where.headers) request.setRawHeader(name, value);
    // The headers carry the user's token: they never follow the picture to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QPointer<QNetworkReply> reply = pictureManager().get(request);
    // The download is aborted once the bytes received, or the total the server announces, exceed
    // kMaxPictureBytes. Qt reports the total as -1 when unknown, so then only the bytes received
    // count.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (reply && (received > ExpensesClient::kMaxPictureBytes || total > ExpensesClient::kMaxPictureBytes)) reply->abort();
    });
    // After kPictureTimeoutMs the request is aborted. Both lambdas check the QPointer because the
    // reply may already be gone when they run.
    const kit::Timer timeout = kit::singleShot(ExpensesClient::kPictureTimeoutMs, [reply] {
        if (reply) reply->abort();
    });
    // The raw pointer is what is awaited; after resuming, the QPointer is checked again, and a
    // reply deleted while waiting gives an empty image.
    QNetworkReply* awaited = reply.data();
    co_await awaited;
    if (!reply) co_return QImage();
    // deleteLater only schedules deletion on the event loop, so the reply can still be read below,
    // and every return from here on frees it.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Any network error, including the aborts for size or time, or a status outside 200 to 299,
    // gives a null QImage rather than an error.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) co_return QImage();
    const QByteArray bytes = reply->readAll();
    // The bytes are copied into the lambda so the worker owns them. QImage::fromData gives a null
    // image when they do not decode.
    const auto decode = [bytes] { return QImage::fromData(bytes); };
    auto decoding = kit::runInWorker(decode);
    co_return co_await std::move(decoding);
}

}  // namespace

// "total" must be a number. Each "by_category" item's total is checked first so that a bad one
// reports the path "by_category.total" and the kind found, or "nothing" when it is missing.
ExpenseMonthSummary ExpenseMonthSummary::fromJson(const boost::json::object& answer) {
    namespace j = kit::json;
    ExpenseMonthSummary summary;
    summary.total = j::strictNumber(answer, "total");
    for (const boost::json::object* item : j::strictObjectList(answer, "by_category")) {
        const boost::json::value* total = j::find(*item, "total");
        if (!total || !total->is_number()) throw kit::RecordError("by_category.total", "a number", total ? j::kindName(*total) : "nothing");
        ExpenseCategoryTotal category;
        category.name = j::textFormOf(*item, "name");
        category.total = j::strictNumber(*item, "total");
        category.count = j::strictInt(*item, "count");
        summary.categories.append(category);
    }
    return summary;
}

QCoro::Task<ExpensesPage> ExpensesClient::page(QDate from, QDate to, int page) const { return fetchExpenses(api_, from, to, page); }

QCoro::Task<ExpenseRow> ExpensesClient::expense(qint64 id) const { return fetchExpense(api_, id); }

QCoro::Task<ExpenseOptions> ExpensesClient::options() const { return fetchExpenseOptions(api_); }

QCoro::Task<std::optional<QString>> ExpensesClient::record(ExpenseDraft draft) const {
    return recordExpense(api_, changes_, std::move(draft));
}

// Posts the reason to "expenses/<id>/void" through postStep. postStep gets kExpense with this
// expense's id for the changes, the shownBy object, and expenseOfAnswer to read the answer.
QCoro::Task<StepAnswer<ExpenseRow>> ExpensesClient::voidExpense(const ExpenseRow& expense, QString reason,
                                                                QPointer<const QObject> shownBy) const {
    return area_client::postStep<ExpenseRow>(api_, changes_, QStringLiteral("expenses/") + QString::number(expense.id) + QStringLiteral("/void"),
                                             boost::json::object{{"reason", kit::json::fromQString(reason)}}, {}, record_changes::kExpense,
                                             expense.id, std::move(shownBy), &expenseOfAnswer);
}

QCoro::Task<QImage> ExpensesClient::receiptPicture(qint64 id) const {
    // ApiClient turns the attachment's path into a URL with the headers it needs, and fetchPicture
    // then loads it without going through ApiClient.
    return fetchPicture(api_->authorized(QStringLiteral("expenses/") + QString::number(id) + QStringLiteral("/attachment")));
}
