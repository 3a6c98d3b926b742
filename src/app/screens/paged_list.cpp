#include "app/screens/paged_list.h"

#include "app/widgets/error_view.h"
#include "app/widgets/ui.h"
#include "kit/container/errors.h"
#include "kit/ui/button_support.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/refresh_control.h"

#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

PagedListBase::PagedListBase(kit::Container& container, QString emptyText, QWidget* parent)
    : QWidget(parent),
      freshness_(new Freshness(this, container, [this] { kit::spawn(reloadTask()); })),
      requests_(new PageRequests(this)) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    footer_ = makeFooter(std::move(emptyText));
}

QWidget* PagedListBase::makeFooter(QString emptyText) {
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("pagedListFooter"));
    auto* layout = new QVBoxLayout(footer);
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
    ui::styleText(empty_, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor);
    layout->addWidget(empty_);
    retry_ = new QPushButton(footer);
    retry_->setObjectName(QStringLiteral("pagedListRetry"));
    layout->addWidget(retry_, 0, Qt::AlignCenter);
    connect(retry_, &QPushButton::clicked, this, [this] { kit::spawn(nextTask()); });
    spinner_->hide();
    empty_->hide();
    retry_->hide();
    return footer;
}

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

void PagedListBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    kit::spawn(reloadTask());
}

QCoro::Task<> PagedListBase::pull() {
    auto shown = kit::pageGuard(this);
    refresh_->setRefreshing(true);
    co_await reloadTask();
    if (!shown) co_return;
    refresh_->setRefreshing(false);
}

void PagedListBase::present(bool empty, bool loading, std::exception_ptr error) {
    if (empty && error && !loading) {
        ui::retireWidget(stack_, errorView_);
        errorView_ = new ErrorView(error, [this] { kit::spawn(reloadTask()); }, this);
        stack_->addWidget(errorView_);
        stack_->setCurrentWidget(errorView_);
        return;
    }
    ui::retireWidget(stack_, errorView_);
    errorView_ = nullptr;
    stack_->setCurrentWidget(column_);
    spinner_->setVisible(loading);
    empty_->setVisible(!loading && !error && empty);
    retry_->setVisible(!loading && error);
    if (!loading && error) {
        const QString text = kit::errorText(error) + kRetrySuffix;
        retry_->setText(kit::ui::button_support::escape(text));
        retry_->setAccessibleName(text);
    }
}
