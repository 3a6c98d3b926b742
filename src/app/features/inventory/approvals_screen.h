// The manager's inbox: what waits for the signed-in user's decision, in four groups (stock
// adjustments, transfers, sale voids, returns and refunds). Each entry opens its record's page,
// where the decision is taken; the inbox loads again when that page closes.
#pragma once

#include "app/business/models.h"
#include "app/inventory/models.h"
#include "app/screens/loaded.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <exception>
#include <optional>

class QScrollArea;
class QVBoxLayout;
namespace kit::ui {
class RefreshControl;
}

// What waits for the user, as one load found it.
struct ApprovalsInbox {
    QList<Adjustment> adjustments;
    QList<Transfer> transfers;
    QList<SaleRow> voids;
    QList<ReturnDoc> returns;
};

class ApprovalsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ApprovalsScreen(kit::Container& container, QWidget* parent = nullptr);
    ~ApprovalsScreen() override;

    // None until the first successful load.
    std::optional<QList<Adjustment>> adjustments() const;
    std::optional<QList<Transfer>> transfers() const;
    QList<SaleRow> voids() const;
    QList<ReturnDoc> returns() const;
    // The failure of the last load, none after a good one.
    std::exception_ptr error() const { return loaded_->error(); }
    kit::ui::RefreshControl* refreshControl() const { return refresh_; }

private:
    QCoro::Task<ApprovalsInbox> fetch();
    QCoro::Task<> pull();
    QCoro::Task<> open(QWidget* page);
    QWidget* build(const ApprovalsInbox& inbox);
    QWidget* makeGroups(const ApprovalsInbox& inbox);

    kit::Container& container_;
    QScrollArea* scroll_;
    QVBoxLayout* groups_;
    kit::ui::RefreshControl* refresh_;
    Loaded<ApprovalsInbox>* loaded_;
};
