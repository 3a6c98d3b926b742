// The stock page of the home shell ("/stock"): the stock lines of the active branch page by page,
// with a search, level and category filters and the branch's stock totals, and the way into the
// inventory tools (adjustments, transfers, stock takes, a new product, scan to find).
#pragma once

#include "app/core/money.h"
#include "app/inventory/models.h"
#include "app/screens/page_bar.h"
#include "app/screens/paged_list.h"
#include "kit/async/clock.h"
#include "kit/container/container.h"
#include "kit/ui/chip.h"
#include "kit/ui/search_field.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QToolButton;
struct Session;
namespace kit::ui {
class Actions;
}

class InventoryScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMs = 400;
    static inline const QColor kLowColor{0xB4, 0x53, 0x09};
    static inline const QColor kOutColor{0xB9, 0x1C, 0x1C};

    explicit InventoryScreen(kit::Container& container, QWidget* parent = nullptr);

    // The stock list while the user may see stock levels, else null.
    PagedList<StockItem, paged_list::ModelRows>* list() const { return list_.data(); }
    kit::ui::SearchField* searchField() const { return search_.data(); }
    QToolButton* scanButton() const { return scan_; }
    const QString& level() const { return level_; }
    std::optional<qint64> categoryId() const { return categoryId_; }
    const std::optional<StockSummary>& summary() const { return summary_; }
    const QList<IdName>& categories() const { return categories_; }

    // The colour and words of a stock level in a stock line.
    static QColor levelColor(const QString& level);
    static QString levelWords(const QString& level);

private:
    enum class Mode { Nothing, ToolsOnly, List };
    struct Tool {
        QString label;
        ui::Glyph icon;
        std::function<QWidget*()> makePage;
    };

    void render(const Session* session);
    QList<Tool> toolsFor(const Session& session);
    void rebuildBody();
    QWidget* makeToolStrip(QWidget* parent);
    QWidget* makeListHeader();
    paged_list::RowLook lookOf(const StockItem& item) const;
    void renderSummary();
    void renderFilters();

    QCoro::Task<PagedListPage<StockItem>> load(int page);
    void reload();
    void onSearchEdited(const QString& text);
    void setLevel(const QString& level);
    QCoro::Task<> pickCategory();
    QCoro::Task<> open(qint64 id);
    QCoro::Task<> go(QWidget* page);
    QCoro::Task<> scanToFind();

    kit::Container& container_;
    Money money_;
    PageBar* bar_;
    QToolButton* scan_;
    QWidget* body_;
    Mode mode_ = Mode::Nothing;
    QList<Tool> tools_;
    QStringList toolLabels_;
    std::optional<qint64> branchId_;

    kit::ui::Actions* openings_;  // a row's stock line, until its page has closed
    QPointer<PagedList<StockItem, paged_list::ModelRows>> list_;
    QPointer<QWidget> toolHolder_;
    QPointer<QWidget> summaryHolder_;
    QPointer<kit::ui::SearchField> search_;
    QPointer<QButtonGroup> levelGroup_;
    QPointer<kit::ui::Chip> categoryChip_;

    QString searchText_;
    kit::Timer searchTimer_;
    QString level_;
    std::optional<qint64> categoryId_;
    std::optional<StockSummary> summary_;
    QList<IdName> categories_;
};
