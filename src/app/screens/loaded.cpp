/*
 * Keeps one stack per detail view: the spinner page at index 0, with an ErrorView or the built
 * content swapped in over it. Freshness calls reloadTask whenever a followed record changes, and
 * the first show starts the first load.
 */
#include "app/screens/loaded.h"

#include "app/widgets/error_view.h"
#include "app/widgets/ui.h"
#include "kit/ui/action.h"
#include "kit/ui/progress_ring.h"

#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The ring comes back through the out-parameter so the view can keep it in spinner_.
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

}  // namespace

LoadedView::LoadedView(kit::Container& container, QWidget* parent)
    : QWidget(parent),
      freshness_(new Freshness(this, container, [this] { kit::spawn(reloadTask()); })),
      requests_(new PageRequests(this)) {
    connect(freshness_, &Freshness::loadingChanged, this, &LoadedView::loadingChanged);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The spinner page is index 0, the page that showSpinner and a null content go back to.
    stack_->addWidget(centredSpinner(this, &spinner_));
}

ErrorView* LoadedView::errorView() const { return errorView_.data(); }

void LoadedView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // markStarted also sets started_, so a load asked before the first show stops a second one
    // from starting here.
    if (started_) return;
    started_ = true;
    kit::spawn(reloadTask());
}

void LoadedView::showSpinner() {
    ui::retireWidget(stack_, errorView_);
    // Cleared so later calls do not try to retire a view that is already gone.
    errorView_ = nullptr;
    stack_->setCurrentIndex(0);
}

void LoadedView::showError(std::exception_ptr error) {
    ui::retireWidget(stack_, errorView_);
    errorView_ = new ErrorView(error, nullptr, this);
    // One press loads once: a second load would overtake the first and, on a page that changes
    // what it loaded (a count, say), put the service's state back over the changes made meanwhile.
    kit::ui::onPress(errorView_->retryButton(), [this] {
        // The failed load's error is forgotten and the spinner shows until the new answer comes.
        clearError();
        showSpinner();
        return reloadTask();
    });
    stack_->addWidget(errorView_);
    stack_->setCurrentWidget(errorView_);
}

void LoadedView::showContent(QWidget* content) {
    ui::retireWidget(stack_, errorView_);
    errorView_ = nullptr;
    if (content && content == content_) {
        // The builder updated the view on show in place.
        stack_->setCurrentWidget(content);
        return;
    }
    ui::retireWidget(stack_, content_);
    content_ = content;
    // With no content, the spinner page shows again.
    if (!content) {
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->addWidget(content);
    stack_->setCurrentWidget(content);
}
