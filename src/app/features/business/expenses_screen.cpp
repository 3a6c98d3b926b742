/*
 * Shows one month of expenses: a header card with month arrows, the month's total and up to five
 * category bars, above a paged list of that month's expense rows. Each page is asked for the range
 * monthRange gives. A page whose answer carries a summary hands back a keep step that fills total_
 * and categories_, but only while the same month is still shown. The session watch swaps the money
 * format when the currency symbol changes, and adds or removes the record button as the
 * expenses.manage permission comes and goes. Recording or opening an expense pushes a page and
 * refreshes the list once it is shown again.
 */
#include "app/features/business/expenses_screen.h"

#include "app/business/expenses_client.h"
#include "app/core/auth_controller.h"
#include "app/core/record_changes.h"
#include "app/features/business/expense_detail_screen.h"
#include "app/features/business/expense_form_screen.h"
#include "app/inventory/inventory_common.h"
#include "app/models/session.h"
#include "app/screens/page_bar.h"
#include "app/widgets/account_parts.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/section_card.h"
#include "app/widgets/ui.h"
#include "kit/async/clock.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/format/format.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr char32_t kAddPhotoGlyph = 0xe43e;      // add_photo_alternate
constexpr char32_t kMonthBackGlyph = 0xe5cb;     // chevron_left
constexpr int kCategoriesShown = 5;

// Read from the theme on every call, so code that paints again after a theme change gets the new
// colour.
QColor expenseInk() { return ui::currentTheme().scheme.onSurface; }

// A bar 6 px high with rounded ends, filled in red to a share of its width.
class SpendBar : public QWidget {
public:
    // The fill is clamped to 0..1, so a share above the reference total draws a full bar and a
    // negative one draws none.
    SpendBar(double fill, QWidget* parent) : QWidget(parent), fill_(std::clamp(fill, 0.0, 1.0)) {
        setFixedHeight(6);
        setObjectName(QStringLiteral("spendBar"));
    }
    double fill() const { return fill_; }

protected:
    // Paints the full-width track, then the red share over it from the left; the radius of 3 is
    // half the fixed 6 px height, which gives both shapes round ends.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::currentTheme().scheme.surfaceContainerHighest);
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
        if (fill_ <= 0) return;
        painter.setBrush(account_parts::kOwedColor);
        painter.drawRoundedRect(QRectF(0, 0, width() * fill_, height()), 3, 3);
    }

private:
    double fill_;
};

QDate firstOfMonth(const QDateTime& moment) {
    const QDate day = moment.toLocalTime().date();
    return QDate(day.year(), day.month(), 1);
}

// True when the day's local midnight is later than now, that is, the day is after today: at 10:00
// on the 15th, the 16th gives true and the 15th false.
bool startsAfter(QDate day, const QDateTime& now) { return QDateTime(day, QTime(0, 0)) > now.toLocalTime(); }

}  // namespace

namespace expenses_screen {

std::pair<QDate, QDate> monthRange(QDate month, const QDateTime& now) {
    // The first of the next month less one day is this month's last day. While the month is
    // running that day starts after now, so the range ends today instead: seen on the 15th, it
    // runs from the 1st to the 15th. A past month keeps its last day.
    const QDate last = month.addMonths(1).addDays(-1);
    return {month, startsAfter(last, now) ? now.toLocalTime().date() : last};
}

}  // namespace expenses_screen

ExpensesScreen::ExpensesScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), money_(inventory_common::moneyOf(container)), month_(firstOfMonth(kit::now())),
      openings_(new kit::ui::Actions(this)) {
    page_bar::setUpPage(this, QStringLiteral("Expenses"));
    list_ = new PagedList<ExpenseRow, paged_list::ModelRows>(
        container_,
        {
            .header = makeHeader(),
            .emptyText = QStringLiteral("No expenses this month."),
            .loadPage = [this](int page) { return load(page); },
            .name = QStringLiteral("Expenses"),
            .look = [this](const ExpenseRow& row) { return lookOf(row); },
            .open = [this](ExpenseRow row) { return openExpense(std::move(row)); },
            .openings = openings_,
            .rowInset = QMargins(16, 0, 16, 0),
        },
        this);
    list_->setObjectName(QStringLiteral("expensesList"));
    list_->follow(record_changes::kExpense);
    layout()->addWidget(list_);
    // A session that is loading, failed or signed out arrives as null, which removes the record
    // button and keeps the current money format.
    kit::watch(this, container_, auth_controller::authProvider, [this](const kit::AsyncValue<std::optional<Session>>& state) {
        const auto* value = state.valueOrNull();
        render(value && *value ? &**value : nullptr);
    });
}

QWidget* ExpensesScreen::makeHeader() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* monthRow = new QHBoxLayout;
    // Each arrow repaints its icon on theme changes and moves the month by delta through shift.
    const auto arrow = [this, body](char32_t glyph, const QString& name, int delta) {
        auto* button = new QToolButton(body);
        button->setObjectName(name);
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setAutoRaise(true);
        const auto paint = [button, glyph] { button->setIcon(kit::ui::icon(glyph, expenseInk(), 24)); };
        paint();
        ui::onThemeChanged(button, paint);
        connect(button, &QToolButton::clicked, this, [this, delta] { shift(delta); });
        return button;
    };
    monthRow->addWidget(arrow(kMonthBackGlyph, QStringLiteral("Previous month"), -1));
    monthLabel_ = kit::ui::plainLabel(QString(), body);
    monthLabel_->setObjectName(QStringLiteral("monthShown"));
    monthLabel_->setAlignment(Qt::AlignCenter);
    ui::styleText(monthLabel_, 16, QFont::Bold, expenseInk);
    monthRow->addWidget(monthLabel_, 1);
    monthRow->addWidget(arrow(char32_t(kit::ui::Icon::ChevronRight), QStringLiteral("Next month"), 1));
    column->addLayout(monthRow);

    totalLabel_ = kit::ui::plainLabel(QString(), body);
    totalLabel_->setObjectName(QStringLiteral("monthTotal"));
    totalLabel_->setAlignment(Qt::AlignCenter);
    ui::styleText(totalLabel_, 28, QFont::ExtraBold, expenseInk);
    column->addWidget(totalLabel_);
    auto* spent = kit::ui::plainLabel(QStringLiteral("spent"), body);
    spent->setAlignment(Qt::AlignCenter);
    ui::styleText(spent, 13, QFont::Normal, ui::secondaryTextColor);
    column->addWidget(spent);

    categoryRows_ = new QWidget(body);
    auto* rows = new QVBoxLayout(categoryRows_);
    rows->setContentsMargins(0, 6, 0, 0);
    rows->setSpacing(6);
    column->addWidget(categoryRows_);

    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(16, 8, 16, 0);
    holderLayout->addWidget(new SectionCard(body));
    // Needs the labels and categoryRows_ made above; with nothing loaded yet the total shows a
    // dash and the category block is hidden.
    renderSummary();
    return holder;
}

// Rows are torn down and rebuilt on every call, and fills_ is rebuilt with them so barFills
// matches the bars on screen.
void ExpensesScreen::renderSummary() {
    monthLabel_->setText(kit::format::date(month_, u"MMMM y"));
    totalLabel_->setText(total_ ? money_(*total_) : QStringLiteral("—"));
    auto* rows = static_cast<QVBoxLayout*>(categoryRows_->layout());
    ui::clearLayout(rows);
    fills_.clear();
    // Bars are scaled against the first category's total: totals of 400 and 100 give fills of 1.0
    // and 0.25. A first total of zero or less leaves every bar empty.
    const double top = categories_.isEmpty() ? 0 : categories_.first().total;
    for (int i = 0; i < categories_.size() && i < kCategoriesShown; ++i) {
        const ExpenseCategoryTotal& category = categories_[i];
        auto* row = new QWidget(categoryRows_);
        row->setObjectName(QStringLiteral("categoryRow"));
        auto* layout = new QVBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(3);
        auto* line = new QHBoxLayout;
        auto* name = new kit::ui::ElidedLabel(category.name, 1, row);
        ui::setTextStyle(name, 13, QFont::Normal, expenseInk());
        auto* amount = kit::ui::plainLabel(money_(category.total), row);
        ui::styleText(amount, 13, QFont::Bold, expenseInk);
        line->addWidget(name, 1);
        line->addWidget(amount);
        layout->addLayout(line);
        auto* bar = new SpendBar(top > 0 ? category.total / top : 0, row);
        fills_ << bar->fill();
        layout->addWidget(bar);
        row->setAccessibleName(category.name + QStringLiteral(": ") + amount->text());
        rows->addWidget(row);
    }
    categoryRows_->setVisible(!categories_.isEmpty());
}

QList<double> ExpensesScreen::barFills() const { return fills_; }

paged_list::RowLook ExpensesScreen::lookOf(const ExpenseRow& row) const {
    const auto present = [](const std::optional<QString>& text) { return text && !text->isEmpty(); };
    // The title falls back from payee to category to reference, skipping any that is missing or
    // empty.
    const QString title = present(row.payee) ? *row.payee : present(row.category) ? *row.category : row.reference;
    const std::optional<QString> voided = row.voided ? std::optional(QStringLiteral("voided")) : std::nullopt;
    // The amount always carries a leading minus; voided rows leave positive unset while all others
    // set it to false.
    return paged_list::activityLook({.icon = ui::Glyph(row.hasAttachment ? kit::ui::Icon::Receipt : kit::ui::Icon::NorthEast),
                                     .title = title,
                                     .subtitle = account_parts::joinFacts({row.category, row.expenseDate, voided}),
                                     .amount = QStringLiteral("-") + money_(row.amount),
                                     .note = std::nullopt,
                                     .positive = row.voided ? std::nullopt : std::optional(false)});
}

void ExpensesScreen::render(const Session* session) {
    // Both the header and the rows already shown format amounts through money_, so a new symbol
    // redraws both.
    if (session && session->business.currencySymbol != money_.symbol()) {
        money_ = Money(session->business.currencySymbol);
        renderSummary();
        list_->showRowsAgain();
    }
    const bool manage = session && session->can(QStringLiteral("expenses.manage"));
    // record_ doubles as the flag: a button is made only when none exists, so repeated session
    // updates never stack buttons, and nulling it after deleteLater lets a later grant make a new
    // one.
    if (manage && !record_) {
        record_ = account_parts::floatingButton(this, QStringLiteral("Record expense"), ui::Glyph(kAddPhotoGlyph));
        connect(record_, &QPushButton::clicked, this, [this] { kit::spawn(recordExpense()); });
        record_->show();
    } else if (!manage && record_) {
        record_->deleteLater();
        record_ = nullptr;
    }
}

void ExpensesScreen::shift(int delta) {
    const QDate next = month_.addMonths(delta);
    // A month whose first day is after now is refused, so shift(1) while the current month is
    // shown does nothing.
    if (startsAfter(next, kit::now())) return;
    // month_ changes before reload so load reads the new month; the new month name shows at once,
    // while the figures wait for the first answer's keep step.
    month_ = next;
    renderSummary();
    reload();
}

void ExpensesScreen::reload() { kit::spawn(list_->reload()); }

QCoro::Task<PagedListPage<ExpenseRow>> ExpensesScreen::load(int page) {
    QPointer<ExpensesScreen> self(this);  // before the await: this may be gone after it
    // Copied before the await so both the range and the check in keep refer to the month asked
    // for, not the one shown when the answer arrives.
    const QDate month = month_;
    const std::pair<QDate, QDate> range = expenses_screen::monthRange(month, kit::now());
    auto request = ExpensesClient(container_).page(range.first, range.second, page);
    ExpensesPage read = co_await std::move(request);
    PagedListPage<ExpenseRow> rows{std::move(read.rows), {}};
    // Pages without a summary carry no keep step and leave the header's figures as they are.
    if (!read.summary) co_return rows;
    auto summary = std::make_shared<ExpenseMonthSummary>(std::move(*read.summary));
    // Kept only with the rows of the same answer: a late page 1 of another month, or of the same
    // month asked before a newer one, keeps its figures to itself.
    rows.keep = [self, summary, month] {
        // The screen may be gone, or the user may have moved to another month while this answer
        // was in flight; either way the figures are dropped.
        if (!self || month != self->month_) return;
        self->total_ = summary->total;
        self->categories_ = std::move(summary->categories);
        self->renderSummary();
    };
    co_return rows;
}

QCoro::Task<> ExpensesScreen::recordExpense() {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    if (!nav) co_return;
    auto closed = nav->push<bool>(this, new ExpenseFormScreen(container_));
    const std::optional<bool> saved = co_await std::move(closed);
    // Only a page that closed with true refreshes the list; false, no result, or a screen gone
    // meanwhile leaves it as it is.
    if (!shown || saved != true) co_return;
    list_->refreshWhenShown();
}

QCoro::Task<> ExpensesScreen::openExpense(ExpenseRow row) {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    if (!nav) co_return;
    auto closed = nav->push(this, new ExpenseDetailScreen(container_, row.id));
    // The detail page's result is not read: every close refreshes the list, as long as this screen
    // still exists.
    co_await std::move(closed);
    if (!shown) co_return;
    list_->refreshWhenShown();
}
