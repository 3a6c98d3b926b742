/*
 * Shared pieces of the inventory pages. Freshness watches record-change notices and the show
 * events of one view to decide when it should load again; PagedListBase and LoadedView each own
 * one and switch a stacked layout between a loading state, an error view and their content. The
 * rest builds the status chip, record and info rows, the page bar with its back button and
 * actions, and two modal questions (a yes-or-no confirm and a text prompt) sharing one frame. Text
 * styles and icons are set once and set again on every theme change.
 */
#include "app/features/inventory/inventory_common.h"

#include "app/features/pos/pos_dialogs.h"
#include "app/widgets/common.h"
#include "app/widgets/error_view.h"
#include "kit/container/errors.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/action.h"
#include "kit/ui/growing_text_input.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/refresh_control.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace inventory_common {

namespace {

// The least width of both questions.
constexpr int kQuestionWidth = 360;

// A button label shows "&" as itself, never as a keyboard mnemonic.
QString literalButtonText(const QString& text) { return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

// Takes a widget out of a stacked layout and lets it go on the next turn of the event loop.
void retire(QStackedLayout* stack, QWidget* widget) {
    // Callers pass errorView_ or content_, which are often null.
    if (!widget) return;
    stack->removeWidget(widget);
    widget->hide();
    // deleteLater, not delete: showSpinner retires the error view from inside that view's own
    // retry press.
    widget->deleteLater();
}

// The ring sits between two equal stretches, so it stays centred; it is handed back through ring
// so the caller can keep it.
QWidget* centredSpinner(QWidget* parent, kit::ui::ProgressRing** ring) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    *ring = new kit::ui::ProgressRing(page);
    (*ring)->setDiameter(36);
    (*ring)->setStrokeWidth(3.5);
    (*ring)->setAccessibleName(QStringLiteral("Loading"));
    layout->addStretch(1);
    layout->addWidget(*ring, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return page;
}

// The frame of both questions: the title, what goes between, then "Cancel" and the confirming button.
struct QuestionParts {
    QWidget* content;
    QPushButton* cancel;
    QPushButton* confirm;
};

// body is moved into the content, and the content returns without a parent, for the dialog to
// take. Confirm is the default button, so Enter confirms; with danger its text takes the theme's
// error colour, painted now and again on each theme change.
QuestionParts questionFrame(const QString& title, QWidget* body, const QString& confirmText, bool danger) {
    auto* content = new QWidget;
    content->setWindowTitle(title);
    content->setAccessibleName(title);
    content->setMinimumWidth(kQuestionWidth);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);

    auto* heading = kit::ui::plainLabel(title, content);
    heading->setObjectName(QStringLiteral("questionTitle"));
    heading->setWordWrap(true);
    styleText(heading, 20, QFont::Bold, [] { return ui::currentTheme().scheme.onSurface; });
    layout->addWidget(heading);
    body->setParent(content);
    layout->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    auto* confirm = new QPushButton(literalButtonText(confirmText), content);
    // The accessible name keeps the text as given, without the doubled "&".
    confirm->setAccessibleName(confirmText);
    confirm->setDefault(true);
    if (danger) {
        const auto paint = [confirm] {
            const auto& s = ui::currentTheme().scheme;
            confirm->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; }").arg(s.error.name()));
        };
        paint();
        ui::onThemeChanged(confirm, paint);
    }
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    return {content, cancel, confirm};
}

}  // namespace

QColor mutedColor() { return ui::secondaryTextColor(); }

// color is a function, so each theme change reads the new theme's colour instead of keeping the
// first one.
void styleText(QLabel* label, int pixelSize, int weight, std::function<QColor()> color) {
    ui::setTextStyle(label, pixelSize, weight, color());
    ui::onThemeChanged(label, [label, pixelSize, weight, color = std::move(color)] {
        ui::setTextStyle(label, pixelSize, weight, color());
    });
}

QLabel* textLabel(const QString& text, int pixelSize, int weight, QWidget* parent, bool muted) {
    auto* label = kit::ui::plainLabel(text, parent);
    label->setWordWrap(true);
    styleText(label, pixelSize, weight, [muted] {
        return muted ? ui::secondaryTextColor() : ui::currentTheme().scheme.onSurface;
    });
    return label;
}

// ---- Freshness

Freshness::Freshness(QWidget* view, kit::Container& container, std::function<void()> load)
    : QObject(view), view_(view), load_(std::move(load)), changes_(container.read(record_changes::changesProvider)) {
    // The filter counts the view's show events and starts a pending load when a stale view
    // appears.
    view_->installEventFilter(this);
}

// id none means any record of the kind. The notices are connected on the first call only, so
// further follows do not connect twice and hear runs once per notice.
void Freshness::follow(const QString& kind, std::optional<qint64> id) {
    followed_.append({kind, id});
    if (listening_) return;
    listening_ = true;
    connect(changes_.get(), &RecordChanges::changed, this, &Freshness::hear);
}

void Freshness::hear(const RecordChange& change) {
    // A change that names this view as its shower is ignored, so the view does not reload over its
    // own edit.
    if (change.shownBy == view_) return;
    // A follow with no id matches any change of its kind; a follow of id 7 matches only a change
    // of id 7, never one with no id.
    const bool followed = std::any_of(followed_.begin(), followed_.end(), [&change](const Followed& f) {
        // A new record (no id) is no record a view of one id shows.
        return f.kind == change.kind && (!f.id || (change.id && *f.id == *change.id));
    });
    if (!followed) return;
    // heard_ counts the notices that concern the view; began returns it, so a load knows which
    // notices it covers.
    ++heard_;
    stale_ = true;
    // A hidden view is only marked stale; its next show schedules the load.
    if (view_->isVisible()) schedule();
}

void Freshness::schedule() {
    if (queued_) return;
    queued_ = true;
    // The notices of one turn (a payment tells its customer and its sale) make one load.
    QMetaObject::invokeMethod(
        this,
        [this] {
            queued_ = false;
            // Checked again when the call runs: the view may have been hidden or closed since, and
            // a load begun meanwhile has cleared stale_.
            if (stale_ && view_->isVisible() && kit::Navigator::isOpen(view_)) load_();
        },
        Qt::QueuedConnection);
}

// Skipped when a load is queued or when one is running that began during the current show; a load
// still running from an earlier show does not stop a new one.
void Freshness::refreshWhenShown() {
    if (queued_ || (running_ > 0 && loadShow_ == shows_)) return;
    stale_ = true;
    if (view_->isVisible() && kit::Navigator::isOpen(view_)) load_();
}

// Marks the start of a load: clears stale_, notes the show it belongs to, and signals loading only
// when the count of running loads goes from 0 to 1. The returned count goes to the matching ended
// call.
quint64 Freshness::began() {
    stale_ = false;
    loadShow_ = shows_;
    if (++running_ == 1) emit loadingChanged(true);
    return heard_;
}

// shownUpTo_ only moves forward, so a load that ends late cannot lower it: knows 5, then 3, leaves
// 5. The running count never drops below zero.
void Freshness::ended(quint64 knows, bool applied) {
    if (applied) shownUpTo_ = std::max(shownUpTo_, knows);
    if (running_ > 0 && --running_ == 0) emit loadingChanged(false);
}

bool Freshness::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Show) {
        ++shows_;
        if (stale_) schedule();
    }
    return QObject::eventFilter(watched, event);
}

// ---- PagedList

PagedListBase::PagedListBase(kit::Container& container, QString emptyText, QWidget* parent)
    : QWidget(parent), freshness_(new Freshness(this, container, [this] { kit::spawn(reloadTask()); })) {
    // The stack holds the column and, after a failure with nothing shown, an error view.
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The footer is made before setColumn, which hangs it under the column's rows.
    footer_ = makeFooter(std::move(emptyText));
}

QWidget* PagedListBase::makeFooter(QString emptyText) {
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("pagedListFooter"));
    auto* layout = new QVBoxLayout(footer);
    // The bottom margin adds kBottomPadding to the usual 20.
    layout->setContentsMargins(16, 20, 16, 20 + kBottomPadding);
    spinner_ = new kit::ui::ProgressRing(footer);
    spinner_->setDiameter(28);
    spinner_->setStrokeWidth(3);
    spinner_->setAccessibleName(QStringLiteral("Loading"));
    // The spinner keeps its room while hidden: the end of a list does not move when a page has come
    // (a view at the end would ask for the next page by itself).
    QSizePolicy keep = spinner_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    spinner_->setSizePolicy(keep);
    layout->addWidget(spinner_, 0, Qt::AlignCenter);
    empty_ = kit::ui::plainLabel(emptyText, footer);
    empty_->setObjectName(QStringLiteral("pagedListEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    styleText(empty_, ui::kBodyTextSize, QFont::Normal, mutedColor);
    layout->addWidget(empty_);
    retry_ = new QPushButton(footer);
    retry_->setObjectName(QStringLiteral("pagedListRetry"));
    layout->addWidget(retry_, 0, Qt::AlignCenter);
    // Retry asks for the next page, not a reload, so the rows already shown stay.
    connect(retry_, &QPushButton::clicked, this, [this] { kit::spawn(nextTask()); });
    spinner_->hide();
    empty_->hide();
    retry_->hide();
    return footer;
}

// Must be called before rowCount, row or present, which all use column_. The refresh control's
// nearEnd fires at kNearEnd from the end and asks for the next page.
void PagedListBase::setColumn(kit::ui::KeyedColumnBase* column, QWidget* header) {
    column_ = column;
    column_->setParent(this);
    column_->setObjectName(QStringLiteral("pagedListScroll"));
    header_ = header;
    if (header_) column_->setHeader(header_);
    column_->setFooter(footer_);
    stack_->addWidget(column_);

    refresh_ = new kit::ui::RefreshControl(column_);
    refresh_->setNearEndDistance(kNearEnd);
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, [this] { kit::spawn(pull()); });
    connect(refresh_, &kit::ui::RefreshControl::nearEnd, this, [this] { kit::spawn(nextTask()); });
}

QScrollArea* PagedListBase::scrollArea() const { return column_; }

ErrorView* PagedListBase::errorView() const { return errorView_.data(); }

int PagedListBase::rowCount() const { return int(column_->count()); }

QWidget* PagedListBase::row(int index) const { return column_->widgetAt(index); }

void PagedListBase::setEmptyText(const QString& text) { empty_->setText(text); }

// Only the first show starts a load; later shows are left to Freshness.
void PagedListBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    kit::spawn(reloadTask());
}

// After the reload the guard tells whether the list still exists before refresh_ is touched.
QCoro::Task<> PagedListBase::pull() {
    auto shown = kit::pageGuard(this);
    refresh_->setRefreshing(true);
    co_await reloadTask();
    if (!shown) co_return;
    refresh_->setRefreshing(false);
}

// An error with no rows and no load running replaces the list with a full error view whose retry
// reloads. Otherwise the list stays, and its footer shows the spinner while loading, the empty
// text after an empty good load, or a retry button after a failure that left rows.
void PagedListBase::present(bool empty, bool loading, std::exception_ptr error) {
    if (empty && error && !loading) {
        // The old error view is retired first, so only one sits in the stack.
        retire(stack_, errorView_);
        errorView_ = new ErrorView(error, [this] { kit::spawn(reloadTask()); }, this);
        stack_->addWidget(errorView_);
        stack_->setCurrentWidget(errorView_);
        return;
    }
    retire(stack_, errorView_);
    errorView_ = nullptr;
    stack_->setCurrentWidget(column_);
    spinner_->setVisible(loading);
    empty_->setVisible(!loading && !error && empty);
    retry_->setVisible(!loading && error);
    if (!loading && error) {
        // The button reads the error text followed by kRetrySuffix, with any "&" doubled.
        const QString text = kit::errorText(error) + kRetrySuffix;
        retry_->setText(literalButtonText(text));
        retry_->setAccessibleName(text);
    }
}

// ---- LoadedView

LoadedView::LoadedView(kit::Container& container, QWidget* parent)
    : QWidget(parent), freshness_(new Freshness(this, container, [this] { kit::spawn(reloadTask()); })) {
    // Running loads are counted by Freshness, so loadingChanged fires once for overlapping loads.
    connect(freshness_, &Freshness::loadingChanged, this, &LoadedView::loadingChanged);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The spinner page is index 0, which showSpinner and showContent(nullptr) go back to.
    stack_->addWidget(centredSpinner(this, &spinner_));
}

ErrorView* LoadedView::errorView() const { return errorView_.data(); }

void LoadedView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    kit::spawn(reloadTask());
}

void LoadedView::showSpinner() {
    retire(stack_, errorView_);
    errorView_ = nullptr;
    stack_->setCurrentIndex(0);
}

void LoadedView::showError(std::exception_ptr error) {
    retire(stack_, errorView_);
    // No retry is passed here; the press below is wired through onPress instead.
    errorView_ = new ErrorView(error, nullptr, this);
    // One press loads once: a second load would overtake the first and, on a page that changes
    // what it loaded (a count, say), put the service's state back over the changes made meanwhile.
    kit::ui::onPress(errorView_->retryButton(), [this] {
        clearError();
        showSpinner();
        return reloadTask();
    });
    stack_->addWidget(errorView_);
    stack_->setCurrentWidget(errorView_);
}

void LoadedView::showContent(QWidget* content) {
    retire(stack_, errorView_);
    errorView_ = nullptr;
    if (content && content == content_) {
        // The builder updated the view on show in place.
        stack_->setCurrentWidget(content);
        return;
    }
    // A new content retires the one shown before.
    retire(stack_, content_);
    content_ = content;
    // No content leaves the spinner page on show.
    if (!content) {
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->addWidget(content);
    stack_->setCurrentWidget(content);
}

// ---- StatusChip

StatusChip::StatusChip(const QString& status, const std::optional<QString>& text, QWidget* parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("statusChip"));
    // A fixed size keeps the chip at its text's width instead of stretching across the row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStatus(status, text);
}

void StatusChip::setStatus(const QString& status, const std::optional<QString>& text) {
    // Given text wins over the status's own label.
    kit::ui::setPlainText(this, text.value_or(label(status)));
    // A style sheet set again polishes the chip again: only a new word sets it.
    if (status_ == status) return;
    status_ = status;
    const auto [background, foreground] = colors(status);
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: 10px; padding: 3px 10px;"
                                 " font-size: 12px; font-weight: 700; }")
                      .arg(background.name(), foreground.name()));
}

// Four statuses have set labels; any other gets its first letter upper-cased, so "approved" gives
// "Approved", and empty gives empty.
QString StatusChip::label(const QString& status) {
    if (status == u"in") return QStringLiteral("In stock");
    if (status == u"low") return QStringLiteral("Low");
    if (status == u"out") return QStringLiteral("Out of stock");
    if (status == u"counting") return QStringLiteral("Counting");
    if (status.isEmpty()) return QString();
    return status.left(1).toUpper() + status.mid(1);
}

// Statuses fall into three named lists and "dispatched", each with its own background and text
// pair; any other status gets the last pair.
std::pair<QColor, QColor> StatusChip::colors(const QString& status) {
    static const QStringList green{QStringLiteral("approved"), QStringLiteral("received"), QStringLiteral("completed")};
    static const QStringList amber{QStringLiteral("pending"), QStringLiteral("requested"), QStringLiteral("counting"),
                                   QStringLiteral("low")};
    static const QStringList red{QStringLiteral("rejected"), QStringLiteral("cancelled"), QStringLiteral("out")};
    if (green.contains(status)) return {QColor(0xDC, 0xFC, 0xE7), QColor(0x16, 0x65, 0x34)};
    if (amber.contains(status)) return {QColor(0xFE, 0xF3, 0xC7), QColor(0x92, 0x40, 0x0E)};
    if (status == u"dispatched") return {QColor(0xDB, 0xEA, 0xFE), QColor(0x1E, 0x40, 0xAF)};
    if (red.contains(status)) return {QColor(0xFE, 0xE2, 0xE2), QColor(0x99, 0x1B, 0x1B)};
    return {QColor(0xE5, 0xE7, 0xEB), QColor(0x37, 0x41, 0x51)};
}

// ---- RecordRow

RecordRow::RecordRow(const QString& name, bool titleWraps, QWidget* lead, QWidget* parent) : kit::ui::TapCard(parent) {
    // The names come from name: "transfer" gives "transferRow", "transferTitle" and
    // "transferFacts".
    setObjectName(name + QStringLiteral("Row"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    if (lead) {
        lead->setParent(this);
        layout->addWidget(lead, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = kit::ui::plainLabel(QString(), this);
    title_->setObjectName(name + QStringLiteral("Title"));
    title_->setWordWrap(titleWraps);
    styleText(title_, ui::kBodyTextSize + 1, QFont::DemiBold, [] { return ui::currentTheme().scheme.onSurface; });
    texts->addWidget(title_);
    facts_ = kit::ui::plainLabel(QString(), this);
    facts_->setObjectName(name + QStringLiteral("Facts"));
    facts_->setWordWrap(true);
    styleText(facts_, 13, QFont::Normal, mutedColor);
    texts->addWidget(facts_);
    layout->addLayout(texts, 1);
    // The chip starts with no status; showRecord fills it along with the texts.
    status_ = new StatusChip(QString(), std::nullopt, this);
    layout->addWidget(status_, 0, Qt::AlignVCenter);
}

void RecordRow::showRecord(const QString& title, const QString& facts, const QString& status) {
    title_->setText(title);
    facts_->setText(facts);
    // An empty facts line is hidden, so a row with only a title takes no room for it.
    facts_->setVisible(!facts.isEmpty());
    status_->setStatus(status);
}

// ---- InfoRow

InfoRow::InfoRow(const QString& label, const std::optional<QString>& value, QWidget* parent) : QWidget(parent) {
    // A missing or empty value makes the row hidden and zero high, and its labels are never made.
    if (!value || value->isEmpty()) {
        setFixedHeight(0);
        setVisible(false);
        return;
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(8);
    label_ = kit::ui::plainLabel(label, this);
    // A fixed label width lines up the values of rows stacked together.
    label_->setFixedWidth(kLabelWidth);
    label_->setWordWrap(true);
    styleText(label_, ui::kBodyTextSize, QFont::Normal, mutedColor);
    valueLabel_ = kit::ui::plainLabel(*value, this);
    valueLabel_->setWordWrap(true);
    valueLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    valueLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    styleText(valueLabel_, ui::kBodyTextSize, QFont::DemiBold, [] { return ui::currentTheme().scheme.onSurface; });
    layout->addWidget(label_, 0, Qt::AlignTop);
    layout->addWidget(valueLabel_, 1, Qt::AlignTop);
    // Read as "Label: value" by screen readers.
    setAccessibleName(label + QStringLiteral(": ") + *value);
}

// ---- Questions

void stepToast(const QWidget* page, const QString& text, bool error) { pos_dialogs::showToast(page, text, error); }

// Cancel answers false and confirm true; closing the question any other way gives no answer, which
// returns false.
QCoro::Task<bool> confirm(const QWidget* context, QString confirmText, QString message, QString title, bool danger) {
    auto* text = kit::ui::plainLabel(message);
    text->setObjectName(QStringLiteral("questionMessage"));
    text->setWordWrap(true);
    styleText(text, ui::kBodyTextSize + 1, QFont::Normal, mutedColor);
    const QuestionParts parts = questionFrame(title, text, confirmText, danger);
    QObject::connect(parts.cancel, &QPushButton::clicked, parts.content, [content = parts.content] {
        // Modal::of finds the modal holding the content; if there is none, the press does nothing.
        if (auto* modal = kit::Modal::of(content)) modal->answer(false);
    });
    QObject::connect(parts.confirm, &QPushButton::clicked, parts.content, [content = parts.content] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(true);
    });
    // Focus goes to confirm, so Enter confirms at once.
    parts.content->setFocusProxy(parts.confirm);
    const std::optional<bool> answer = co_await kit::showDialog<bool>(context, parts.content);
    co_return answer.value_or(false);
}

// Cancel dismisses; confirm with text that is blank after trimming also dismisses, so both return
// none; otherwise the trimmed text is the answer.
QCoro::Task<std::optional<QString>> askText(const QWidget* context, QString confirmText, QString title, QString label) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* caption = kit::ui::plainLabel(label, body);
    styleText(caption, 12, QFont::Medium, mutedColor);
    layout->addWidget(caption);
    auto* field = new kit::ui::GrowingTextInput(body);
    field->setObjectName(QStringLiteral("questionField"));
    field->setMinLines(1);
    // The field grows from one line up to three as text is typed.
    field->setMaxLines(3);
    field->setAccessibleName(label);
    field->editor()->setAccessibleName(label);
    layout->addWidget(field);

    const QuestionParts parts = questionFrame(title, body, confirmText, false);
    QObject::connect(parts.cancel, &QPushButton::clicked, parts.content, [content = parts.content] {
        if (auto* modal = kit::Modal::of(content)) modal->dismiss();
    });
    QObject::connect(parts.confirm, &QPushButton::clicked, parts.content, [content = parts.content, field] {
        auto* modal = kit::Modal::of(content);
        if (!modal) return;
        const QString text = field->text().trimmed();
        if (text.isEmpty()) {
            modal->dismiss();
        } else {
            modal->answer(text);
        }
    });
    parts.content->setFocusProxy(field->editor());
    // The field and its document belong to the content; nothing else outlives the question.
    const QList<QObject*> owned;
    auto question = common::showDialogDisposing<QString>(context, parts.content, owned);
    std::optional<QString> answer = co_await std::move(question);
    // An empty answer is dropped too, so a caller gets none or real text, never an empty string.
    if (answer && answer->isEmpty()) answer.reset();
    co_return answer;
}

// ---- PageBar

PageBar* setUpPage(QWidget* page, const QString& title) {
    // Lays the page out as a column with the bar at the top; the caller adds its content below, as
    // ApprovalsScreen does with its Loaded view.
    page->setProperty("role", QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new PageBar(title, page);
    layout->addWidget(bar);
    return bar;
}

PageBar::PageBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("topBar"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    back_ = new QToolButton(this);
    back_->setAccessibleName(QStringLiteral("Back"));
    back_->setToolTip(QStringLiteral("Back"));
    back_->setIconSize(QSize(24, 24));
    // The back button stays hidden until showEvent finds the page is not the navigator's first.
    back_->hide();
    // Back closes the navigator page that contains this bar.
    connect(back_, &QToolButton::clicked, this, [this] {
        QWidget* p = page();
        kit::Navigator::close(p);
    });
    layout->addWidget(back_);
    layout->addSpacing(8);
    title_ = kit::ui::plainLabel(title, this);
    title_->setObjectName(QStringLiteral("topBarTitle"));
    layout->addWidget(title_, 1);
    setMinimumHeight(56);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

void PageBar::setTitle(const QString& title) { kit::ui::setPlainText(title_, title); }

// Buttons go to the right of the title in the order added; restyle gives the new one its icon in
// the bar's foreground colour. An empty onPress makes a press do nothing.
QToolButton* PageBar::addAction(ui::Glyph icon, const QString& tooltip, std::function<void()> onPress) {
    auto* button = new QToolButton(this);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIconSize(QSize(24, 24));
    connect(button, &QToolButton::clicked, this, [onPress = std::move(onPress)] {
        if (onPress) onPress();
    });
    layout()->addWidget(button);
    actions_.append({button, icon});
    restyle();
    return button;
}

// The page of the navigator that holds this bar.
QWidget* PageBar::page() const {
    auto* nav = kit::Navigator::of(this);
    if (!nav) return nullptr;
    // The pages are walked to find the one that contains this bar; outside a navigator, or in none
    // of its pages, the result is null.
    for (QWidget* p : nav->pages()) {
        if (p->isAncestorOf(this)) return p;
    }
    return nullptr;
}

void PageBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* p = page();
    auto* nav = p ? kit::Navigator::of(p) : nullptr;
    // The first page of a navigator (index 0) has nothing to go back to, so its back button stays
    // hidden.
    back_->setVisible(nav && nav->pages().indexOf(p) > 0);
}

// Remakes every icon in the theme's bar foreground; it runs on construction, on each added action
// and on each theme change.
void PageBar::restyle() {
    const QColor ink = ui::currentTheme().topBarForeground;
    back_->setIcon(kit::ui::icon(kit::ui::Icon::ArrowBack, ink, 24));
    for (const auto& [button, glyph] : std::as_const(actions_)) button->setIcon(kit::ui::icon(glyph.codepoint, ink, 24));
}

}  // namespace inventory_common
