// The stock takes of the business and the counting of one of them. The list starts a new count
// for the active branch (everything or one category); the counting page counts by scanning, by
// typed numbers and by ticked serials, saves the changed lines 2 s after the last change (saves
// take turns, see CountSaves), and completes or cancels the stock take. Counts that could not be
// sent are kept on this computer and go when the stock take is opened again.
#pragma once

#include "app/core/money.h"
#include "app/features/inventory/stock_count_lines.h"
#include "app/inventory/count_saves.h"
#include "app/inventory/models.h"
#include "app/inventory/stock_count.h"
#include "app/screens/loaded.h"
#include "app/screens/page_bar.h"
#include "app/screens/paged_list.h"
#include "kit/async/clock.h"
#include "kit/async/newest.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
namespace kit {
class Navigator;
}
namespace kit::ui {
class Actions;
class KeyedListView;
class ProgressRing;
class SearchField;
class TapCard;
}  // namespace kit::ui

class StockTakesScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockTakesScreen(kit::Container& container, QWidget* parent = nullptr);

    using List = PagedList<StockTake, paged_list::ModelRows>;

    List* list() const { return list_; }
    // "Start a count", or "Starting…" while a new stock take is being made.
    QPushButton* startButton() const { return start_; }
    const QList<IdName>& categories() const { return categories_; }
    // The lines that tell of counts kept on this computer, one per stock take, and apart those that
    // wait for another user of the branch.
    QWidget* keptBox() const { return keptBox_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<List::Page> load(int page);
    static paged_list::RowLook lookOf(const StockTake& take);
    QCoro::Task<> showKeptFiles();
    QCoro::Task<> start();
    QCoro::Task<> open(qint64 id);
    void placeStartButton();

    kit::Container& container_;
    // One press at a time: starting a count, or opening one (a list row, a kept file's line).
    kit::ui::Actions* actions_;
    List* list_;
    QPushButton* start_;
    QWidget* keptBox_;
    // As shown: the user's own by stock take ("mine-<id>"), and those of other users apart.
    QHash<QString, QWidget*> keptLines_;
    kit::Newest keptNewest_;
    std::shared_ptr<void> keptWatch_;
    QList<IdName> categories_;
};

class StockCountScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAutosaveMs = 2000;

    StockCountScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr);
    ~StockCountScreen() override;

    qint64 id() const { return id_; }
    const std::optional<StockCount>& count() const { return saves_->count(); }
    std::exception_ptr error() const { return loaded_->error(); }
    // A PUT of the counts is on its way.
    bool saving() const { return saves_->running(); }
    // Completing or cancelling is under way: nothing can be counted meanwhile.
    bool finishing() const { return finishing_; }
    bool autosavePending() const { return timer_.isActive(); }
    const QString& query() const { return query_; }
    const QString& filter() const { return filter_; }
    // The lines shown, one row each.
    kit::ui::KeyedListView* lines() const { return lines_; }
    const CountLineModel* lineModel() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A new stock take (loaded, completed or cancelled): everything that shows it.
    void showTake();
    // One line changed: its row, the summary, and the list when the filter may now keep it out.
    void showLineChanged(qint64 id);
    // Every line's row is written out again (counts taken in at once).
    void showAllLinesChanged();
    void showLines();
    void showSummary();
    void showKept(const QString& text);
    void showKeepProblem();
    QCoro::Task<> takeKept(CountSaves::Opened opened);
    // Shows what the opening took from the kept counts, asks first about those whose order against
    // the service's cannot be told (when ask), and sends what was taken in.
    QCoro::Task<> settleKept(CountSaves::Restored restored, QStringList said, bool ask);
    // Whether the kept counts the service has other counts of are sent in their place.
    QCoro::Task<bool> askUnsure(QList<CountSaves::NotUsed> unsure);
    QString newerSentence(const QList<CountSaves::NotUsed>& newer) const;
    QCoro::Task<> scan();
    QString scanned(const QString& code);
    // A code from a barcode scanner used on this page itself: counted, and the outcome toasted.
    void countScanned(const QString& code);
    // A row was pressed: its line's question, one at a time and none while the page's work runs.
    void lineActivated(int place);
    QCoro::Task<> edit(qint64 lineId);
    QCoro::Task<std::optional<OrderedSet<QString>>> pickSerials(StockTakeLine line, OrderedSet<QString> current);
    void changed(qint64 lineId);
    QCoro::Task<bool> save();
    QCoro::Task<> finish(QString action);
    QCoro::Task<> openMenu();
    void watchNavigator();
    void left();

    kit::Container& container_;
    qint64 id_;
    Money money_;
    std::shared_ptr<CountSaves> saves_;
    kit::ui::Actions* actions_;
    PageBar* bar_;
    kit::ui::ProgressRing* savingRing_;
    QToolButton* menu_;
    // The stock take's load: what each opening took from the counts kept on this computer; the
    // count itself is the saves'.
    Loaded<CountSaves::Opened>* loaded_;
    QWidget* content_;  // the view of every load, made once
    QLabel* countedLabel_;
    QHBoxLayout* statusHolder_;
    QProgressBar* progress_;
    QLabel* factsLabel_;
    QLabel* keptLabel_;
    QLabel* notKeptLabel_;
    kit::ui::SearchField* search_;
    QButtonGroup* chips_;
    CountLineModel* model_;
    CountLinePainter* painter_;
    kit::ui::KeyedListView* lines_;
    QWidget* bottom_;
    QPushButton* scan_;
    QPushButton* complete_;

    QString query_;
    QString filter_;
    QString shownStatus_;
    kit::Timer timer_;
    QPointer<kit::Navigator> nav_;   // where the page was shown, for what is said after it left
    QPointer<kit::Navigator> root_;
    bool watching_ = false;
    bool left_ = false;
    // The last save before completing or cancelling has begun: a code from the barcode scanner then
    // would be lost, so it is refused (the page's own presses wait for the group).
    bool finishing_ = false;
    // Kept counts taken in and not yet saved: the line under the summary says how they went.
    int keptWaiting_ = 0;
    QString keptNotes_;  // what else is said of them: those not used
};
