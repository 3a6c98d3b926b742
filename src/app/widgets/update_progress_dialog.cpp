/*
 * Runs the app update for a page and shows it on that page. runUpdate hands AppUpdater::run a
 * PageUpdateView, which turns the updater's calls into toasts on the nearest overlay host and into
 * an UpdateProgressDialog pushed inside a HeldDialog. The view keeps the dialog in a QPointer and
 * the navigator's closing task in closed_, so closeProgress can dismiss the modal and then wait
 * until it has closed. The dialog's Cancel emits cancelRequested, which calls the updater's cancel
 * callback. A kit::UserError thrown by the steps becomes an error toast, but only if the page
 * still exists.
 */
#include "app/widgets/update_progress_dialog.h"

#include "app/app_closing.h"
#include "app/core/app_updater.h"
#include "app/widgets/ui.h"
#include "kit/container/errors.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/labels.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Resolution of the bar once a fraction is known: a fraction of 0.4237 gives 423.7, which rounds
// to 424 of 1000.
constexpr int kBarSteps = 1000;
// How long plain and error toasts stay, in milliseconds, as passed to the message show.
constexpr int kSayMs = 2000;
constexpr int kErrorMs = 4000;

// The overlay host nearest to w: the window's, or the one inside a gate that w lies in.
kit::OverlayHost* nearestHost(const QWidget* w) {
    // Starts at w itself, so w may be the host; gives null when neither w nor any ancestor is one.
    for (auto* p = const_cast<QWidget*>(w); p; p = p->parentWidget())
        if (auto* host = qobject_cast<kit::OverlayHost*>(p)) return host;
    return nullptr;
}

void toastNear(const QWidget* context, const QString& text, bool error) {
    kit::OverlayHost* host = nearestHost(context);
    if (!host) return;
    // The new text takes the place of whatever message is showing now.
    host->messages()->hideCurrent();
    host->messages()->show({text, error ? kErrorMs : kSayMs, error ? kit::MessageKind::Error : kit::MessageKind::Plain});
}

// A dialog that only its own button closes: a tap outside and Esc leave it open, so the download
// is never left running without its Cancel.
class HeldDialog final : public kit::Dialog {
public:
    using kit::Dialog::Dialog;

protected:
    // The release is accepted here and never passed to kit::Dialog, so no click reaches the base
    // dialog's own handling.
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        // Every other key, Enter included, keeps the base dialog's behaviour.
        kit::Dialog::keyPressEvent(event);
    }
};

// The page's side of the update: its message area and the progress dialog above it.
class PageUpdateView final : public UpdateView {
public:
    explicit PageUpdateView(QWidget* context) : page_(context) {}

    // False once the page is gone, and then say, openProgress and endProgram do nothing.
    bool shown() const override { return bool(page_); }

    void say(const QString& text) override {
        if (page_) toastNear(page_.get(), text, false);
    }

    void openProgress(const QString& title, std::function<void()> cancel) override {
        if (!page_) return;
        // The overlay host around the page serves as the navigator, so a page in a gate gets the
        // dialog above itself. Otherwise the window's root navigator is used; with neither, no
        // dialog opens and closed_ stays empty.
        kit::Navigator* nav = nearestHost(page_.get());
        if (!nav) nav = kit::Navigator::rootOf(page_.get());
        if (!nav) return;
        auto* content = new UpdateProgressDialog(title);
        // The connection's context is content, so the cancel callback goes away with the dialog.
        QObject::connect(content, &UpdateProgressDialog::cancelRequested, content, [cancel = std::move(cancel)] { cancel(); });
        dialog_ = content;
        // push gives a task that finishes when the modal closes; keeping it lets closeProgress
        // wait for that close.
        closed_.emplace(nav->push<bool>(page_.get(), new HeldDialog(content), kit::Transition::None));
    }

    void setProgress(std::optional<double> fraction) override {
        // dialog_ is a QPointer, so progress that arrives after the dialog is destroyed is
        // dropped.
        if (dialog_) dialog_->setProgress(fraction);
    }

    QCoro::Task<> closeProgress() override {
        if (dialog_) {
            // Dismissing comes first. The stored task is then moved out and cleared before it is
            // awaited, so a second call returns at once instead of awaiting the same task twice.
            if (auto* modal = kit::Modal::of(dialog_)) modal->dismiss();
        }
        if (!closed_) co_return;
        auto closed = std::move(*closed_);
        closed_.reset();
        co_await std::move(closed);
    }

    QCoro::Task<bool> endProgram(std::function<bool()> handOver) override {
        if (!page_) co_return false;
        // The page's top-level window is what gets ended, and the result of that ending is
        // returned unchanged.
        auto ending = app_closing::endForUpdate(page_.get()->window(), std::move(handOver));
        co_return co_await std::move(ending);
    }

private:
    kit::PageGuard page_;
    QPointer<UpdateProgressDialog> dialog_;
    // Set by openProgress and emptied by closeProgress; it is empty when no dialog was opened.
    std::optional<QCoro::Task<std::optional<bool>>> closed_;
};

}  // namespace

UpdateProgressDialog::UpdateProgressDialog(const QString& title, QWidget* parent) : QWidget(parent) {
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const auto& t = ui::currentTheme();
    title_ = kit::ui::plainLabel(title, this);
    title_->setObjectName(QStringLiteral("updateTitle"));
    title_->setWordWrap(true);
    ui::setTextStyle(title_, 20, QFont::Bold, t.scheme.onSurface);
    layout->addWidget(title_);
    layout->addSpacing(20);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("updateProgress"));
    bar_->setAccessibleName(title);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    layout->addWidget(bar_);
    layout->addSpacing(10);

    status_ = kit::ui::plainLabel(QString(), this);
    status_->setObjectName(QStringLiteral("updateStatus"));
    ui::setTextStyle(status_, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor());
    layout->addWidget(status_);
    layout->addSpacing(16);

    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("updateCancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancel_->setEnabled(false);  // once is enough; the dialog closes when the download has stopped
        emit cancelRequested();
    });
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    // Focus given to the dialog goes to Cancel.
    setFocusProxy(cancel_);

    // Starts as a moving bar with the status text for no fraction.
    setProgress(std::nullopt);
}

void UpdateProgressDialog::setProgress(std::optional<double> fraction) {
    if (fraction) {
        bar_->setRange(0, kBarSteps);
        // Fractions out of range are pinned first: 1.3 gives 1000 and -0.2 gives 0.
        bar_->setValue(int(std::lround(std::clamp(*fraction, 0.0, 1.0) * kBarSteps)));
    } else {
        bar_->setRange(0, 0);  // moving without a value
    }
    status_->setText(app_updater::progressText(fraction));
}

namespace update_progress_dialog {

QCoro::Task<> runUpdate(QWidget* context, std::optional<LatestApp> latest) {
    // Taken before the run, so the error toast after a long download only goes out if the page is
    // still there.
    auto shown = kit::pageGuard(context);
    auto view = std::make_shared<PageUpdateView>(context);
    std::optional<QString> failure;
    try {
        // The updater gets shared ownership of the view.
        auto steps = AppUpdater::run(view, std::move(latest));
        co_await std::move(steps);
    } catch (const kit::UserError& e) {
        failure = e.message();
    }
    if (failure && shown) toastNear(shown.get(), *failure, true);
}

}  // namespace update_progress_dialog
