/*
 * Shows one of three widgets in a stacked layout (a spinner, a failure view or the content),
 * picked from the load state each time redraw runs. redraw reads the state through the options,
 * lets choose apply the reload policy, then asks the matching builder for a widget. put records
 * that widget in the slot for its kind, makes it current and retires the other slots' widgets
 * unless the options say pages last. The built-in ErrorView is reused only while the same
 * exception stays on show.
 */
#include "app/screens/provider_view.h"

#include "app/widgets/error_view.h"
#include "app/widgets/ui.h"
#include "kit/ui/progress_ring.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The default spinner page: equal stretches above and below keep the ring centred vertically.
QWidget* centredRing() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* ring = new kit::ui::ProgressRing(page);
    ring->setDiameter(36);
    ring->setStrokeWidth(3.5);
    ring->setAccessibleName(QStringLiteral("Loading"));
    layout->addStretch(1);
    layout->addWidget(ring, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return page;
}

}  // namespace

ProviderView::ProviderView(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), stack_(new QStackedLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
}

void ProviderView::addPage(QWidget* page) { stack_->addWidget(page); }

// A value hides a failure only under KeepValue; e.g. {loading=false, hasValue=true, error set}
// gives Content there but Failure under ShowFailure.
ProviderView::Shows ProviderView::choose(const LoadState& state, FailedReload policy) {
    if (policy == FailedReload::ShowFailure) {
        if (state.loading) return Shows::Spinner;
        if (state.error) return Shows::Failure;
        return state.hasValue ? Shows::Content : Shows::Spinner;
    }
    if (state.hasValue) return Shows::Content;
    return state.error && !state.loading ? Shows::Failure : Shows::Spinner;
}

void ProviderView::redraw() {
    const LoadState state = options_.state();
    Shows next = choose(state, options_.failedReload);
    QWidget* widget = nullptr;
    if (next == Shows::Content) {
        widget = options_.content();
        // A content builder that answers null (no value yet) falls back to the spinner.
        if (!widget) next = Shows::Spinner;
    }
    if (next == Shows::Failure) {
        if (options_.failure) {
            widget = options_.failure(state.error);
        } else {
            // A redraw over the same failure keeps its view (and the focus on its button).
            auto* view = qobject_cast<ErrorView*>(failure_.data());
            widget = view && failureShown_ == state.error ? view : new ErrorView(state.error, options_.retry);
            failureShown_ = state.error;
        }
    }
    if (next == Shows::Spinner) {
        widget = options_.spinner ? options_.spinner() : spinner_ ? spinner_.data() : centredRing();
    }
    // Comparing the widget too means a builder answering a fresh widget of the same kind still
    // counts as entering.
    const bool entered = next != shows_ || widget != stack_->currentWidget();
    put(next, widget);
    if (options_.shown) options_.shown(next, entered);
}

void ProviderView::put(Shows shows, QWidget* widget) {
    shows_ = shows;
    QPointer<QWidget>* all[] = {&spinner_, &failure_, &content_};
    // Indexing relies on the enum order Spinner, Failure, Content matching this array.
    QPointer<QWidget>& slot = *all[int(shows)];
    if (slot != widget) {
        if (!options_.lasting) ui::retireWidget(stack_, slot);
        slot = widget;
    }
    // Builders may answer a widget already in the stack, so it is added only when missing.
    if (stack_->indexOf(widget) < 0) stack_->addWidget(widget);
    stack_->setCurrentWidget(widget);
    // What no longer shows goes, unless the page keeps it; the view's own failure view always goes,
    // so a later failure is drawn afresh.
    for (QPointer<QWidget>* other : all) {
        if (other == &slot || !*other) continue;
        const bool ownFailure = other == &failure_ && !options_.failure;
        if (options_.lasting && !ownFailure) continue;
        ui::retireWidget(stack_, *other);
        *other = nullptr;
    }
}
