// One stock line of the active branch: the variant with its quantity here, prices and units, stock
// at each branch, batches and serial numbers here, and recent movements. Opens the product form
// and the adjustment form as the line's permissions allow.
#pragma once

#include "app/core/money.h"
#include "app/inventory/models.h"
#include "app/screens/loaded.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QToolButton;
namespace kit::ui {
class RefreshControl;
}

namespace stock_detail_screen {
// The adjustment form's start: this line as a looked-up product (no barcode).
LookupResult asLookupResult(const StockDetail& detail);
}  // namespace stock_detail_screen

class StockDetailScreen : public QWidget {
    Q_OBJECT
public:
    StockDetailScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr);

    qint64 id() const { return id_; }
    Loaded<StockDetail>* loaded() const { return loaded_; }
    QToolButton* editButton() const { return edit_; }
    // "Adjust stock" while it shows, else null.
    QPushButton* adjustButton() const { return adjust_.data(); }

private:
    QWidget* build(const StockDetail& detail);
    QWidget* headCard(const StockDetail& detail);
    QWidget* pricesCard(const StockDetail& detail, const QString& unit);
    QWidget* branchesCard(const StockDetail& detail, const QString& unit);
    QWidget* batchesCard(const StockDetail& detail, const QString& unit);
    QWidget* serialsCard(const StockDetail& detail);
    QWidget* movementsCard(const StockDetail& detail);

    QCoro::Task<> pull(QPointer<kit::ui::RefreshControl> refresh);
    QCoro::Task<> editProduct();
    QCoro::Task<> adjustStock();

    kit::Container& container_;
    qint64 id_;
    Money money_;
    QToolButton* edit_;
    Loaded<StockDetail>* loaded_;
    QPointer<QPushButton> adjust_;
};
