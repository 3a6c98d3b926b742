// Stock adjustments of the active branch: the list filtered by status, the form of a new
// adjustment (reason, notes and product lines taking stock out or putting it in, with batches and
// serial numbers), and one adjustment with its approval.
#pragma once

#include "app/inventory/adjustments_client.h"
#include "app/inventory/models.h"
#include "app/screens/form_page.h"
#include "app/screens/loaded.h"
#include "app/screens/page_bar.h"
#include "app/screens/paged_list.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
namespace kit::ui {
class Actions;
class GrowingTextInput;
}  // namespace kit::ui

namespace adjustments_screen {
// The chosen serials of a typed text: split at commas and line breaks, trimmed, upper-cased, empty
// pieces and repeats dropped.
QStringList serialsOfText(const QString& text);
}  // namespace adjustments_screen

class AdjustmentsScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdjustmentsScreen(kit::Container& container, QWidget* parent = nullptr);

    const QString& filter() const { return filter_; }
    const QList<AdjustmentReason>& reasons() const { return reasons_; }
    PagedList<Adjustment, paged_list::ModelRows>* list() const { return list_; }
    QPushButton* newButton() const { return new_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<PagedListPage<Adjustment>> load(int page);
    QCoro::Task<> openRow(Adjustment adjustment);
    void setFilter(const QString& status);
    void placeNewButton();
    QCoro::Task<> open(QWidget* page);

    kit::Container& container_;
    QString filter_ = QStringLiteral("pending");
    QList<AdjustmentReason> reasons_;
    QButtonGroup* chips_;
    kit::ui::Actions* openings_;  // a row's adjustment, until its page has closed
    PagedList<Adjustment, paged_list::ModelRows>* list_;
    QPushButton* new_;
};

class AdjustmentLineCard;

class AdjustmentFormScreen : public FormPage {
    Q_OBJECT
public:
    // reasons may be empty (the form then loads them); product starts the first line.
    AdjustmentFormScreen(kit::Container& container, QList<AdjustmentReason> reasons, std::optional<LookupResult> product,
                         QWidget* parent = nullptr);

    const QList<AdjustmentReason>& reasons() const { return reasons_; }
    // The product the form was opened with.
    const std::optional<LookupResult>& product() const { return product_; }
    QList<AdjustmentLineDraft> lines() const;
    // A line is being added or the adjustment saved.
    bool busy() const;
    QComboBox* reasonBox() const { return reasonBox_; }

private:
    QCoro::Task<> loadReasons();
    QCoro::Task<> add();
    QCoro::Task<> save() override;
    void appendLine(std::shared_ptr<AdjustmentLineDraft> line);
    void removeLine(const AdjustmentLineDraft* line);
    void linesChanged();
    void fillReasons();
    std::optional<QString> chosenReason() const;

    kit::Container& container_;
    QList<AdjustmentReason> reasons_;
    std::optional<LookupResult> product_;
    QList<std::shared_ptr<AdjustmentLineDraft>> lines_;
    QList<AdjustmentLineCard*> cards_;
    AdjustmentDraft draft_;  // the reason and lines are taken in when it saves
    QComboBox* reasonBox_;
    kit::ui::GrowingTextInput* notes_;
    QVBoxLayout* cardsLayout_;
    QLabel* note_;
};

class AdjustmentDetailScreen : public QWidget {
    Q_OBJECT
public:
    AdjustmentDetailScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr);

    qint64 id() const { return id_; }
    Loaded<Adjustment>* loaded() const { return loaded_; }

private:
    QWidget* build(const Adjustment& adjustment);
    QCoro::Task<> approve();
    QCoro::Task<> reject();

    kit::Container& container_;
    qint64 id_;
    PageBar* bar_;
    Loaded<Adjustment>* loaded_;
    kit::ui::Actions* actions_;  // "Approve" and "Reject" take turns
};
