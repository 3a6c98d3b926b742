// Returns and refunds: the list of returns by status, finding a sale by its receipt number, the
// return form of one sale and one return's detail with its approval.
#pragma once

#include "app/business/models.h"
#include "app/business/return_draft.h"
#include "app/core/money.h"
#include "app/screens/form_page.h"
#include "app/screens/loaded.h"
#include "app/screens/page_bar.h"
#include "app/screens/paged_list.h"
#include "kit/container/container.h"

#include <QComboBox>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <utility>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
namespace kit::ui {
class Actions;
class Chip;
class ToggleSwitch;
}  // namespace kit::ui

namespace returns_screen {

// Asks for a receipt number (typed or scanned) and opens that sale over context's page; completes
// when the question was cancelled or the opened sale has closed.
QCoro::Task<> findReceipt(QWidget* context, kit::Container& container);

}  // namespace returns_screen

class ReturnsScreen : public QWidget {
    Q_OBJECT
public:
    // (key, label) of the statuses, in the order shown.
    static const QList<std::pair<QString, QString>>& statuses();

    explicit ReturnsScreen(kit::Container& container, QWidget* parent = nullptr);

    PagedList<ReturnDoc, paged_list::ModelRows>* list() const { return list_; }
    const QString& status() const { return status_; }
    // "Find receipt", when the user may take returns; else null.
    QPushButton* findButton() const { return find_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeHeader();
    paged_list::RowLook lookOf(const ReturnDoc& doc) const;
    void setStatus(const QString& key);
    void placeFindButton();

    QCoro::Task<> open(ReturnDoc doc);
    QCoro::Task<> findReceipt();

    kit::Container& container_;
    Money money_;
    QString status_ = QStringLiteral("pending");
    QButtonGroup* chips_ = nullptr;
    kit::ui::Actions* openings_;  // a row's return, until its page has closed
    PagedList<ReturnDoc, paged_list::ModelRows>* list_ = nullptr;
    QPushButton* find_ = nullptr;
};

// The return form of one sale; closes with true once the return was saved.
class ReturnFormScreen : public FormPage {
    Q_OBJECT
public:
    ReturnFormScreen(kit::Container& container, SaleDetail sale, QWidget* parent = nullptr);

    const ReturnDraft& draft() const { return draft_; }
    QComboBox* methodBox() const { return method_; }
    // "Paid from" while it shows, else null.
    QComboBox* accountBox() const { return account_.data(); }
    QLineEdit* reasonField() const { return reason_; }
    kit::ui::ToggleSwitch* restockSwitch() const { return restock_; }

private:
    struct LineControls {
        QLabel* quantity = nullptr;       // the chosen quantity, or the count of chosen serials
        QList<kit::ui::Chip*> serials;    // one chip per serial, in the line's order
    };

    QWidget* linesCard();
    QWidget* refundCard();
    void rebuildAccounts();
    void refresh();
    QCoro::Task<> save() override;

    kit::Container& container_;
    Money money_;
    ReturnDraft draft_;
    QList<LineControls> lines_;
    QLineEdit* reason_ = nullptr;
    QComboBox* method_ = nullptr;
    QWidget* accountHolder_ = nullptr;
    QPointer<QComboBox> account_;
    kit::ui::ToggleSwitch* restock_ = nullptr;
};

class ReturnDetailScreen : public QWidget {
    Q_OBJECT
public:
    ReturnDetailScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr);

    qint64 id() const { return id_; }
    Loaded<ReturnDoc>* loaded() const { return loaded_; }

private:
    QWidget* build(const ReturnDoc& doc);
    QWidget* headCard(const ReturnDoc& doc);
    QWidget* itemsCard(const ReturnDoc& doc);

    QCoro::Task<> approve();
    QCoro::Task<> reject();
    QCoro::Task<> openSale(qint64 saleId);

    kit::Container& container_;
    qint64 id_;
    Money money_;
    PageBar* bar_;
    Loaded<ReturnDoc>* loaded_;
    kit::ui::Actions* actions_;  // "Reject" and "Approve refund" take turns
};
