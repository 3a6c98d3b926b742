/*
 * Shows one expense through a Loaded wrapper, which fetches it by id, follows changes to that
 * expense and rebuilds the whole view with build() whenever a value arrives. The receipt picture
 * is fetched once per screen, guarded by pictureAsked_. The result is kept in picture_ and
 * pictureFailed_, so a rebuilt receipt card shows it straight away, and loadPicture updates
 * whichever card is current through QPointers. Voiding asks for a reason and then hands the
 * request to a step helper together with loaded_. voiding_ lives across rebuilds while the button
 * is recreated, so each build binds the new button to it.
 */
#include "app/features/business/expense_detail_screen.h"

#include "app/business/expenses_client.h"
#include "app/core/record_changes.h"
#include "app/inventory/inventory_common.h"
#include "app/screens/questions.h"
#include "app/widgets/account_parts.h"
#include "app/widgets/info_row.h"
#include "app/widgets/section_card.h"
#include "app/widgets/status_chip.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/image_view.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QColor detailInk() { return ui::currentTheme().scheme.onSurface; }

// The receipt's picture, fitted whole inside the card with rounded corners.
class FittedPicture : public QWidget {
public:
    explicit FittedPicture(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("receiptPicture")); }
    // A null image collapses the widget to height 0, so an empty card leaves no gap; a real
    // picture gets 260.
    void setImage(QImage image) {
        image_ = std::move(image);
        setFixedHeight(image_.isNull() ? 0 : 260);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // For example, an 800x1600 image in a 400x260 widget scales to 130x260 and is placed at
        // x=(400-130)/2=135, y=0.
        const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF box(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        kit::ui::paintImage(painter, box, image_, 12, kit::ui::ImageFit::Contain);
    }

private:
    QImage image_;
};

}  // namespace

ExpenseDetailScreen::ExpenseDetailScreen(kit::Container& container, qint64 id, QWidget* parent)
    : QWidget(parent), container_(container), id_(id), money_(inventory_common::moneyOf(container)) {
    bar_ = page_bar::setUpPage(this, QStringLiteral("Expense"));
    loaded_ = new Loaded<ExpenseRow>(
        container_, [this, id]() { return ExpensesClient(container_).expense(id); },
        [this](const ExpenseRow& expense) { return build(expense); }, this);
    loaded_->follow(record_changes::kExpense, id);
    voiding_ = new kit::ui::Actions(this);
    layout()->addWidget(loaded_);
}

// This is true only when a receipt card exists and its note is visible, that is, after the fetch
// returned a null image.
bool ExpenseDetailScreen::receiptUnavailable() const { return pictureNote_ && !pictureNote_->isHidden(); }

QWidget* ExpenseDetailScreen::build(const ExpenseRow& expense) {
    // The page title becomes the expense's reference on each build.
    bar_->setTitle(expense.reference);
    auto* view = new QWidget;
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = ui::plainScrollArea(view);
    auto* cards = new QWidget(scroll);
    cards->setAutoFillBackground(false);
    auto* cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setContentsMargins(16, 8, 16, 16);

    auto* facts = new QWidget;
    auto* factsLayout = new QVBoxLayout(facts);
    factsLayout->setContentsMargins(0, 0, 0, 0);
    factsLayout->setSpacing(0);
    auto* head = new QHBoxLayout;
    auto* amount = kit::ui::plainLabel(money_(expense.amount), facts);
    amount->setObjectName(QStringLiteral("expenseAmount"));
    ui::styleText(amount, 26, QFont::ExtraBold, detailInk);
    head->addWidget(amount, 1);
    if (expense.voided) head->addWidget(new StatusChip(QStringLiteral("rejected"), QStringLiteral("Voided"), facts));
    factsLayout->addLayout(head);
    factsLayout->addSpacing(8);
    // Each fact becomes an InfoRow, in the order listed below, and gets its optional value as it
    // is.
    const auto add = [facts, factsLayout](const QString& label, const std::optional<QString>& value) {
        factsLayout->addWidget(new InfoRow(label, value, facts));
    };
    add(QStringLiteral("Category"), expense.category);
    add(QStringLiteral("Paid to"), expense.payee);
    add(QStringLiteral("Date"), expense.expenseDate);
    add(QStringLiteral("Paid from"), expense.account);
    add(QStringLiteral("Reference"), expense.paymentReference);
    add(QStringLiteral("Branch"), expense.branch);
    add(QStringLiteral("Recorded by"), expense.recordedBy);
    add(QStringLiteral("What for"), expense.description);
    add(QStringLiteral("Why voided"), expense.voidReason);
    cardsLayout->addWidget(new SectionCard(facts));

    if (expense.hasAttachment) {
        cardsLayout->addWidget(receiptCard());
        // A rebuild does not fetch again; receiptCard reuses picture_ and pictureFailed_.
        if (!pictureAsked_) {
            pictureAsked_ = true;
            kit::spawn(loadPicture(expense.id));
        }
    }
    cardsLayout->addStretch(1);
    scroll->setWidget(cards);
    viewLayout->addWidget(scroll, 1);

    // void_ is reset first, so that after a rebuild without canVoid, voidButton() returns null
    // instead of the previous view's button.
    void_ = nullptr;
    if (expense.canVoid) {
        auto* bottom = new QWidget(view);
        auto* row = new QVBoxLayout(bottom);
        row->setContentsMargins(16, 8, 16, 16);
        void_ = new QPushButton(QStringLiteral("Void this expense"), bottom);
        void_->setObjectName(QStringLiteral("voidExpense"));
        void_->setProperty("role", QStringLiteral("outlined"));
        // The icon is repainted in the theme's error colour whenever the theme changes.
        const auto paint = [button = void_.data()] { button->setIcon(kit::ui::icon(kit::ui::Icon::Block, ui::currentTheme().scheme.error, 20)); };
        paint();
        ui::onThemeChanged(void_, paint);
        // Binding through voiding_ keeps a single void action across rebuilds.
        voiding_->bind(void_, [this] { return voidExpense(); });
        row->addWidget(void_);
        viewLayout->addWidget(bottom);
    }
    return view;
}

QWidget* ExpenseDetailScreen::receiptCard() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* picture = new FittedPicture(body);
    // The picture may already be known from an earlier build; until it arrives the image is null
    // and the widget stays at height 0.
    picture->setImage(picture_);
    pictureView_ = picture;
    column->addWidget(picture);
    pictureNote_ = kit::ui::plainLabel(QStringLiteral("The receipt is a PDF or could not be shown here."), body);
    pictureNote_->setObjectName(QStringLiteral("receiptNote"));
    pictureNote_->setWordWrap(true);
    ui::styleText(pictureNote_, 13, QFont::Normal, ui::secondaryTextColor);
    // The note shows only when the fetch has already failed; loadPicture updates it later
    // otherwise.
    pictureNote_->setVisible(pictureFailed_);
    column->addWidget(pictureNote_);
    return new SectionCard(QStringLiteral("Receipt"), std::nullopt, {}, body);
}

QCoro::Task<> ExpenseDetailScreen::loadPicture(qint64 id) {
    auto shown = kit::pageGuard(this);
    auto fetch = ExpensesClient(container_).receiptPicture(id);
    // A null image means the receipt could not be shown, for example when it is a PDF.
    const QImage image = co_await std::move(fetch);
    if (!shown) co_return;
    picture_ = image;
    pictureFailed_ = image.isNull();
    // The cast holds because pictureView_ is only ever set to a FittedPicture in receiptCard.
    if (pictureView_) static_cast<FittedPicture*>(pictureView_.data())->setImage(picture_);
    if (pictureNote_) pictureNote_->setVisible(pictureFailed_);
}

QCoro::Task<> ExpenseDetailScreen::voidExpense() {
    auto shown = kit::pageGuard(this);
    if (!loaded_->value()) co_return;
    // The expense is copied before awaiting, because the loaded value can change while the
    // question is open.
    const ExpenseRow expense = *loaded_->value();
    auto question = questions::askText(this, QStringLiteral("Void"), QStringLiteral("Void ") + expense.reference + QLatin1Char('?'),
                                       QStringLiteral("Reason"));
    const std::optional<QString> reason = co_await std::move(question);
    // A dismissed question or a blank reason ends the call with nothing sent.
    if (!shown || !reason || reason->trimmed().isEmpty()) co_return;
    auto step = ExpensesClient(container_).voidExpense(expense, *reason, loaded_);
    co_await loaded::showStep(this, loaded_, std::move(step), QStringLiteral("Voided."));
}
