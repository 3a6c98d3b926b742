// Transfers of stock between branches: the list with its status filter, one transfer with the
// steps its permission flags allow (approve or reject, dispatch, receive), and the editor of one
// line while dispatching or receiving.
#pragma once

#include "app/inventory/models.h"
#include "app/inventory/ordered_set.h"
#include "app/inventory/transfers_client.h"
#include "app/screens/loaded.h"
#include "app/screens/page_bar.h"
#include "app/screens/paged_list.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace forms {
class Form;
}
namespace kit::ui {
class Actions;
class Chip;
}

class TransfersScreen : public QWidget {
    Q_OBJECT
public:
    explicit TransfersScreen(kit::Container& container, QWidget* parent = nullptr);

    PagedList<Transfer, paged_list::ModelRows>* list() const { return list_; }
    const QString& status() const { return status_; }

private:
    QCoro::Task<> open(Transfer transfer);

    kit::Container& container_;
    kit::ui::Actions* openings_;  // a row's transfer, until its page has closed
    PagedList<Transfer, paged_list::ModelRows>* list_;
    QButtonGroup* chips_;
    QString status_;
};

// One line while it is dispatched or received: a number field up to `max`, or the serials to tick.
class EditLine : public QWidget {
    Q_OBJECT
public:
    EditLine(TransferLine line, double max, double quantity, int revision, OrderedSet<QString> serials,
             std::function<void(double)> onQuantity, std::function<void(const QString&, bool)> onSerial,
             QWidget* parent = nullptr);

    const TransferLine& line() const { return line_; }
    // The number field of a line without serials, else null.
    QLineEdit* field() const { return field_; }
    // "Max <most>" while the typed value is above the most.
    QLabel* fieldError() const { return error_; }
    // The number of serials picked, for a line with serials.
    QLabel* pickedCount() const { return picked_; }
    QList<kit::ui::Chip*> serialChips() const { return chips_; }

private:
    void typed(const QString& text);

    TransferLine line_;
    double max_;
    OrderedSet<QString> serials_;
    std::function<void(double)> onQuantity_;
    std::function<void(const QString&, bool)> onSerial_;
    QLineEdit* field_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* picked_ = nullptr;
    QList<kit::ui::Chip*> chips_;
};

class TransferDetailScreen : public QWidget {
    Q_OBJECT
public:
    TransferDetailScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr);

    qint64 id() const { return id_; }
    Loaded<Transfer>* loaded() const { return loaded_; }
    QToolButton* scanButton() const { return scanAction_; }
    // A step runs (from its press, its question included, until its answer shows).
    bool busy() const;
    const QHash<qint64, double>& quantities() const { return lines_.quantities; }
    const QHash<qint64, OrderedSet<QString>>& picked() const { return lines_.serials; }
    int revision() const { return revision_; }
    // What a dispatch or receipt would send now.
    const TransferLinesDraft& lines() const { return lines_; }

private:
    QWidget* build(const Transfer& transfer);
    QWidget* makeBottomBar(const Transfer& transfer, QWidget* parent);
    void prepare(const Transfer& transfer);
    void redraw();
    void nameSendButton();
    QCoro::Task<> scan(Transfer transfer);
    QString scanned(const Transfer& transfer, const QString& code);
    QCoro::Task<> reject(Transfer transfer);
    QCoro::Task<> sendLines(Transfer transfer);
    QCoro::Task<> act(QCoro::Task<TransferStepAnswer> step);

    kit::Container& container_;
    qint64 id_;
    PageBar* bar_;
    QToolButton* scanAction_;
    Loaded<Transfer>* loaded_;
    forms::Form* form_ = nullptr;  // the steps: one at a time, a refusal as its toast
    QPointer<QPushButton> sendButton_;

    TransferLinesDraft lines_;
    std::optional<std::pair<qint64, QString>> preparedFor_;
    int revision_ = 0;
};
