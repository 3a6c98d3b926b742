// Expenses on the service: a month's expenses page by page with its summary, one expense, the
// options of the form, recording one (with a photo of its receipt or without) and voiding one.
#pragma once

#include "app/business/models.h"
#include "app/core/area_client.h"
#include "app/inventory/models.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

// One category of a month's summary.
struct ExpenseCategoryTotal {
    qint64 count = 0;
    QString name;
    double total = 0;
};

// The summary that comes with page 1 ("total", "by_category"); a shape other than the one the
// service sends throws kit::RecordError.
struct ExpenseMonthSummary {
    double total = 0;
    QList<ExpenseCategoryTotal> categories;
    static ExpenseMonthSummary fromJson(const boost::json::object& answer);
};

struct ExpensesPage {
    PageOf<ExpenseRow> rows;
    std::optional<ExpenseMonthSummary> summary;  // with page 1 only
};

// What the expense form offers ("expenses/options").
struct ExpenseOptions {
    QList<IdName> categories;
    QList<AccountOption> accounts;
};

// An expense as its form holds it. The texts are sent trimmed and only when something is left.
struct ExpenseDraft {
    std::optional<qint64> branchId;  // the active branch; null without one
    std::optional<qint64> categoryId;
    std::optional<qint64> accountId;
    QDate date;                      // sent as "yyyy-MM-dd"
    std::optional<double> amount;
    QString payee;
    QString description;
    QString reference;               // "payment_reference"
    std::optional<QString> photo;    // the file of the receipt's photo
};

class ExpensesClient : public AreaClient {
public:
    static constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;
    static constexpr int kPictureTimeoutMs = 30'000;

    using AreaClient::AreaClient;

    // GET "expenses" with "page", "from" and "to" ("yyyy-MM-dd"); page 1 also reads the summary.
    QCoro::Task<ExpensesPage> page(QDate from, QDate to, int page) const;
    // GET "expenses/<id>", its "expense".
    QCoro::Task<ExpenseRow> expense(qint64 id) const;
    // GET "expenses/options": its "categories" and "accounts".
    QCoro::Task<ExpenseOptions> options() const;
    // POST "expenses" with {"branch_id", "expense_category_id", "money_account_id",
    // "expense_date", "amount"[, "payee", "description", "payment_reference"]}; with a photo, the
    // same fields as a multipart form and the photo as "attachment" (a photo that cannot be read
    // fails with a kit::UserError before anything is sent). Tells a new expense; answers the
    // service's sentence.
    QCoro::Task<std::optional<QString>> record(ExpenseDraft draft) const;
    // POST "expenses/<id>/void" with {"reason"}: the expense as it is stored now; tells the
    // expense (shown by shownBy).
    QCoro::Task<StepAnswer<ExpenseRow>> voidExpense(const ExpenseRow& expense, QString reason, QPointer<const QObject> shownBy) const;
    // The picture of the expense's receipt ("expenses/<id>/attachment"), fetched with the headers
    // that authorise it (never to another origin), at most kMaxPictureBytes and kPictureTimeoutMs
    // on kit::clock(); a null image when it cannot be fetched or is no picture (a PDF).
    QCoro::Task<QImage> receiptPicture(qint64 id) const;
};
