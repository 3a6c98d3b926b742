// Stock on the service: pages of the stock list with its totals and categories, one product
// variant's stock, and the product lookup by name, SKU, barcode or serial.
#pragma once

#include "app/core/area_client.h"
#include "app/inventory/models.h"

#include <QList>
#include <QString>
#include <optional>

// Which stock lines a page lists.
struct StockFilter {
    QString search;                   // sent trimmed, and only when something is left
    QString level;                    // "" for every level, "low" or "out"
    std::optional<qint64> categoryId;
};

struct StockPage {
    PageOf<StockItem> rows;
    // With page 1 only: its "summary" (absent or null reads as zeros) and "categories".
    std::optional<StockSummary> summary;
    QList<IdName> categories;
};

class StockClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "inventory/stock" with "page", "search", "level" and "category_id" (each only when set).
    // Page 1's summary and categories are read before its rows: any of them that does not read
    // fails the page.
    QCoro::Task<StockPage> page(StockFilter filter, int page) const;
    // GET "inventory/stock/<id>".
    QCoro::Task<StockDetail> item(qint64 id) const;
    // GET "inventory/lookup" with "q" = text as given, "with_serials" and "with_batches" = 1 only
    // when asked.
    QCoro::Task<Lookup> lookup(QString text, bool withSerials = false, bool withBatches = false) const;
};
