// The stock takes of the business and the counting of one of them. The list starts a new count
// for the active branch (everything or one category); the counting page counts by scanning, by
// typed numbers and by ticked serials, saves the changed lines 2 s after the last change, and
// completes or cancels the stock take.
#pragma once

#include "app/core/money.h"
#include "app/features/inventory/inventory_common.h"
#include "app/inventory/models.h"
#include "app/inventory/stock_count.h"
#include "kit/async/clock.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
namespace kit::ui {
class ProgressRing;
class SearchField;
}  // namespace kit::ui

class StockTakesScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockTakesScreen(kit::Container& container, QWidget* parent = nullptr);

    inventory_common::PagedList<StockTake>* list() const { return list_; }
    // "Start a count", or "Starting…" while a new stock take is being made.
    QPushButton* startButton() const { return start_; }
    const QList<IdName>& categories() const { return categories_; }
    bool busy() const { return busy_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<PageOf<StockTake>> load(std::shared_ptr<ApiClient> api, int page);
    QWidget* makeRow(const StockTake& take);
    QCoro::Task<> start();
    QCoro::Task<> open(qint64 id);
    void setBusy(bool busy);
    void placeStartButton();

    kit::Container& container_;
    inventory_common::PagedList<StockTake>* list_;
    QPushButton* start_;
    QList<IdName> categories_;
    bool busy_ = false;
};

class StockCountScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAutosaveMs = 2000;

    StockCountScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr);
    ~StockCountScreen() override;

    qint64 id() const { return id_; }
    const std::optional<StockCount>& count() const { return count_; }
    std::exception_ptr error() const { return error_; }
    bool saving() const { return savesRunning_ > 0; }
    // Completing or cancelling is under way: nothing can be counted meanwhile.
    bool finishing() const { return finishing_; }
    bool autosavePending() const { return timer_.isActive(); }
    const QString& query() const { return query_; }
    const QString& filter() const { return filter_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    void render();
    void renderLines();
    QWidget* makeSummary();
    QWidget* makeLineRow(const StockTakeLine& line);
    QCoro::Task<> scan();
    QString scanned(const QString& code);
    QCoro::Task<> edit(StockTakeLine line);
    QCoro::Task<std::optional<OrderedSet<QString>>> pickSerials(StockTakeLine line, OrderedSet<QString> current);
    void changed();
    QCoro::Task<bool> save();
    QCoro::Task<> finish(QString action);
    void setFinishing(bool finishing);
    QCoro::Task<> openMenu();
    void watchNavigator();
    void left();

    kit::Container& container_;
    qint64 id_;
    Money money_;
    inventory_common::PageBar* bar_;
    kit::ui::ProgressRing* savingRing_;
    QToolButton* menu_;
    QStackedLayout* stack_;
    kit::ui::ProgressRing* spinner_;
    QWidget* errorHolder_;
    QWidget* content_;
    QVBoxLayout* summaryHolder_;
    kit::ui::SearchField* search_;
    QButtonGroup* chips_;
    QVBoxLayout* lines_;
    QWidget* bottom_;
    QPushButton* scan_;
    QPushButton* complete_;

    std::optional<StockCount> count_;
    std::exception_ptr error_;
    QString query_;
    QString filter_;
    int countGeneration_ = 0;  // raised each time count_ is replaced
    int savesRunning_ = 0;
    kit::Timer timer_;
    bool watching_ = false;
    bool left_ = false;
    bool finishing_ = false;
};
