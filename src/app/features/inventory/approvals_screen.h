// The manager's inbox: what waits for the signed-in user's decision, in four groups (stock
// adjustments, transfers, sale voids, returns and refunds). Each entry opens its record's page,
// where the decision is taken; the inbox loads again when that page closes.
#pragma once

#include "app/business/models.h"
#include "app/inventory/models.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <exception>
#include <optional>

class QStackedLayout;
class QVBoxLayout;
namespace kit::ui {
class RefreshControl;
}

class ApprovalsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ApprovalsScreen(kit::Container& container, QWidget* parent = nullptr);

    // None until the first successful load.
    const std::optional<QList<Adjustment>>& adjustments() const { return adjustments_; }
    const std::optional<QList<Transfer>>& transfers() const { return transfers_; }
    const QList<SaleRow>& voids() const { return voids_; }
    const QList<ReturnDoc>& returns() const { return returns_; }
    std::exception_ptr error() const { return error_; }
    kit::ui::RefreshControl* refreshControl() const { return refresh_; }

private:
    QCoro::Task<> load();
    QCoro::Task<> pull();
    QCoro::Task<> open(QWidget* page);
    void render();
    QWidget* makeGroups();

    kit::Container& container_;
    QStackedLayout* stack_;
    QWidget* errorHolder_;
    QVBoxLayout* groups_;
    kit::ui::RefreshControl* refresh_;

    std::optional<QList<Adjustment>> adjustments_;
    std::optional<QList<Transfer>> transfers_;
    QList<SaleRow> voids_;
    QList<ReturnDoc> returns_;
    std::exception_ptr error_;
};
