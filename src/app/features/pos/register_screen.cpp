/*
 * The cash register page: it loads the register answer for the active branch and shows one of five
 * pages in a ProviderView: a spinner, a failure, the form that opens a shift, the open shift's
 * card with the closing form, or the result of a closed shift. bodyState tells the view whether a
 * value, a load or an error is at hand, and showAnswer picks the content page and sets view_,
 * which openShift and closeShift check before sending anything. Both presses run through one
 * Actions group whose work is send: it awaits the change, keeps a closed shift in closed_,
 * invalidates the register answer, reloads the till's state and waits for the new answer before
 * the group ends. A service refusal shows under the amount fields; other failures are rethrown.
 */
#include "app/features/pos/register_screen.h"

#include "app/core/api_client.h"
#include "app/core/auth_controller.h"
#include "app/core/money.h"
#include "app/core/providers.h"
#include "app/inventory/inventory_common.h"
#include "app/pos/pos_controller.h"
#include "app/pos/register_client.h"
#include "app/screens/form_page.h"
#include "app/screens/page_frame.h"
#include "app/screens/provider_view.h"
#include "app/widgets/pos_fields.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/container/watch.h"
#include "kit/format/format.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace register_screen {

// Subscribes to the session's branch before fetching, so a new branch or a sign-out makes this
// load run again, then asks RegisterClient for the current register.
QCoro::Task<RegisterState> loadRegister(kit::Ref ref) {
    // Only the active branch matters (a sign-out counts as a change), not the session's other changes.
    (void)ref.watch(auth_controller::authProvider, [](const kit::AsyncValue<std::optional<Session>>& state) {
        // No session value yet (loading or failed) and an empty session both give nullopt, so
        // signing out differs from any branch id.
        const auto* session = state.valueOrNull();
        return session && *session ? (*session)->branchId : std::optional<qint64>();
    });
    auto request = RegisterClient(ref.read(providers::apiClientProvider), nullptr).current();
    // A failed request leaves the coroutine as an exception, which bodyState sees as the
    // provider's error.
    co_return co_await std::move(request);
}

}  // namespace register_screen

namespace {

// What a change of the shift leaves to show: the closed shift, or nothing (an opened one shows as
// the register answer, fetched again).
QCoro::Task<std::optional<ClosedShift>> openedShift(QCoro::Task<> opening) {
    // A failed open propagates from here; success gives nullopt, so send keeps no closed result
    // and the next register answer shows the open shift.
    co_await std::move(opening);
    co_return std::nullopt;
}

// Wraps the close so both changes have the one type send takes; the result becomes closed_.
QCoro::Task<std::optional<ClosedShift>> closedShift(QCoro::Task<ClosedShift> closing) {
    ClosedShift closed = co_await std::move(closing);
    co_return closed;
}

constexpr int kAmountTextSize = 22;
constexpr int kRegisterIconSize = 56;
// Drawn in showClosed when the count is over or short.
constexpr char32_t kShiftReportGlyph = 0xe160;  // "report"
// The same values as ReceiptScreen's kGreen and kAmber.
const QColor kSettledGreen(0x16, 0xA3, 0x4A);
const QColor kPendingAmber(0xB4, 0x53, 0x09);

// The height is fixed at the icon size, so the row keeps its height before and after
// paintRegisterIcon sets a pixmap.
QLabel* registerIcon(QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedHeight(kRegisterIconSize);
    return icon;
}

void paintRegisterIcon(QLabel* label, char32_t glyph, const QColor& color, int size) {
    // Uses the label's device pixel ratio, so the pixmap is sharp on high-density screens; it runs
    // each time a page is shown, so colours follow the theme.
    label->setPixmap(kit::ui::iconPixmap(glyph, color, size, label->devicePixelRatioF()));
}

QFrame* registerDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    // The colour is read once, at creation; showOpenShift builds its dividers again on each call.
    line->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(ui::thinBorderColor().name(QColor::HexArgb)));
    return line;
}

// An amount field: the currency before the number, large bold text, digits and the point only.
AffixField* shiftAmountField(const QString& objectName, QWidget* parent) {
    auto* field = new AffixField(parent);
    field->setObjectName(objectName);
    field->setValidator(new NumberFilter(true, field));
    pos_fields::setNumericKeyboard(field, true);
    QFont font = field->font();
    font.setPixelSize(kAmountTextSize);
    font.setBold(true);
    field->setFont(font);
    return field;
}

// Display names for the payment method keys of ShiftMethodTotal; an unknown key shows as it is.
QString shiftMethodLabel(const QString& key) {
    if (key == u"transfer") return QStringLiteral("Bank transfer");
    if (key == u"card") return QStringLiteral("POS / Card");
    if (key == u"credit") return QStringLiteral("On credit");
    if (key == u"points") return QStringLiteral("Loyalty points");
    if (key == u"store_credit") return QStringLiteral("Store credit");
    return key;
}

QWidget* shiftAmountRow(const QString& label, const QString& amount, bool bold, QWidget* parent) {
    auto* row = new QWidget(parent);
    // Trimming drops the two-space indent of the method rows, so "  Bank transfer" is named "row
    // Bank transfer".
    row->setObjectName(QStringLiteral("row ") + label.trimmed());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* name = ui::textLabel(label, ui::kBodyTextSize, bold ? QFont::Bold : QFont::Normal, row);
    name->setObjectName(QStringLiteral("rowLabel"));
    auto* value = ui::textLabel(amount, ui::kBodyTextSize, bold ? QFont::Bold : QFont::DemiBold, row);
    value->setObjectName(QStringLiteral("rowAmount"));
    value->setWordWrap(false);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(name, 1);
    layout->addWidget(value);
    return row;
}

QPushButton* shiftButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // The object name stays the first text even after showBusy changes the visible text to
    // "Opening…" or "Closing…".
    button->setObjectName(text);
    button->setAccessibleName(text);
    button->setProperty("role", QStringLiteral("filled"));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

RegisterScreen::RegisterScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("RegisterScreen"));
    setWindowTitle(QStringLiteral("Cash register"));
    const page_frame::Frame frame = page_frame::build(this, QStringLiteral("Cash register"));
    ProviderView::Options body;
    body.lasting = true;
    body.state = [this] { return bodyState(); };
    body.spinner = [this] {
        // Each page callback sets view_ to match the page it returns; openShift and closeShift act
        // only when view_ names their page.
        view_ = View::Spinner;
        return spinnerPage_;
    };
    body.failure = [this](std::exception_ptr error) {
        view_ = View::Failure;
        kit::ui::setPlainText(failure_, kit::errorText(error));
        return failurePage_;
    };
    body.content = [this] { return showAnswer(); };
    body.shown = [this](ProviderView::Shows, bool entered) {
        // Focus moves only when a page is entered, not when the same page is drawn again.
        if (!entered) return;
        if (view_ == View::OpenForm) floatField_->setFocus();
        else if (view_ == View::OpenShift) countedField_->setFocus();
        else if (view_ == View::Closed) doneButton_->setFocus();
    };
    body_ = new ProviderView(std::move(body));
    frame.column->addWidget(body_);
    frame.column->addStretch(1);

    // Spinner.
    spinnerPage_ = new QWidget(body_);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage_);
    auto* ring = new kit::ui::ProgressRing(spinnerPage_);
    ring->setObjectName(QStringLiteral("registerSpinner"));
    spinnerLayout->addSpacing(48);
    spinnerLayout->addWidget(ring, 0, Qt::AlignHCenter);
    spinnerLayout->addStretch(1);
    body_->addPage(spinnerPage_);

    // Failure.
    failurePage_ = new QWidget(body_);
    auto* failureLayout = new QVBoxLayout(failurePage_);
    failure_ = ui::textLabel(QString(), ui::kBodyTextSize + 1, QFont::Normal, failurePage_);
    failure_->setObjectName(QStringLiteral("registerFailure"));
    failure_->setAlignment(Qt::AlignCenter);
    failureLayout->addSpacing(48);
    failureLayout->addWidget(failure_);
    failureLayout->addStretch(1);
    body_->addPage(failurePage_);

    // Only the first prefix; render sets the symbol again on each pass, so a change of currency
    // reaches both fields.
    const QString symbol = inventory_common::moneyOf(container_).symbol();

    // Open form.
    formPage_ = new QWidget(body_);
    auto* form = formPage_;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 24, 0, 0);
    formLayout->setSpacing(12);
    formIcon_ = registerIcon(form);
    formIcon_->setObjectName(QStringLiteral("openFormIcon"));
    formLayout->addWidget(formIcon_);
    auto* formTitle = ui::textLabel(QStringLiteral("Open your shift"), 20, QFont::Bold, form);
    formTitle->setAlignment(Qt::AlignCenter);
    formLayout->addWidget(formTitle);
    auto* formHint = ui::textLabel(QStringLiteral("Count the cash already in the drawer (the float) before your first sale."),
                                  ui::kBodyTextSize, QFont::Normal, form, true);
    formHint->setAlignment(Qt::AlignCenter);
    formLayout->addWidget(formHint);
    formLayout->addSpacing(8);
    floatField_ = shiftAmountField(QStringLiteral("openingFloat"), form);
    floatField_->setPrefix(symbol);
    // The page error shows under the amount field, as the line of its key ("floatError").
    floatRow_ = new FormField(QStringLiteral("Opening float"), floatField_, QStringLiteral("float"), form);
    formLayout->addWidget(floatRow_);
    tills_ = new QComboBox(form);
    tills_->setObjectName(QStringLiteral("cashAccount"));
    // An empty key, so setPageError puts no error on the till row.
    tillsRow_ = new FormField(QStringLiteral("Cash account"), tills_, QString(), form);
    formLayout->addWidget(tillsRow_);
    openButton_ = shiftButton(QStringLiteral("Open shift"), form);
    formLayout->addSpacing(8);
    formLayout->addWidget(openButton_);
    formLayout->addStretch(1);
    body_->addPage(form);

    // Open shift.
    shiftPage_ = new QWidget(body_);
    auto* shift = shiftPage_;
    auto* shiftLayout = new QVBoxLayout(shift);
    shiftLayout->setContentsMargins(0, 16, 0, 0);
    shiftLayout->setSpacing(12);
    shiftCardFrame_ = new ui::CardFrame(shift);
    auto* card = shiftCardFrame_;
    card->setObjectName(QStringLiteral("shiftCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    // Filled by showOpenShift, which replaces the content inside this layout on each call.
    shiftCard_ = new QVBoxLayout;
    cardLayout->addLayout(shiftCard_);
    shiftLayout->addWidget(card);
    shiftLayout->addSpacing(12);
    shiftLayout->addWidget(ui::textLabel(QStringLiteral("Close the shift"), 18, QFont::Bold, shift));
    shiftLayout->addWidget(ui::textLabel(QStringLiteral("Count all the cash in the drawer and enter it. Any difference is recorded as over or short."),
                                        ui::kBodyTextSize, QFont::Normal, shift, true));
    countedField_ = shiftAmountField(QStringLiteral("cashCounted"), shift);
    countedField_->setPrefix(symbol);
    countedRow_ = new FormField(QStringLiteral("Cash counted"), countedField_, QStringLiteral("counted"), shift);
    shiftLayout->addWidget(countedRow_);
    closeButton_ = shiftButton(QStringLiteral("Close shift"), shift);
    shiftLayout->addSpacing(8);
    shiftLayout->addWidget(closeButton_);
    shiftLayout->addStretch(1);
    body_->addPage(shift);

    // Closed.
    closedPage_ = new QWidget(body_);
    auto* closed = closedPage_;
    auto* closedLayout = new QVBoxLayout(closed);
    closedLayout->setContentsMargins(0, 32, 0, 0);
    closedLayout->setSpacing(12);
    closedIcon_ = registerIcon(closed);
    closedIcon_->setObjectName(QStringLiteral("closedIcon"));
    closedLayout->addWidget(closedIcon_);
    closedText_ = kit::ui::plainLabel(QString(), closed);
    closedText_->setObjectName(QStringLiteral("closedResult"));
    closedText_->setWordWrap(true);
    closedText_->setAlignment(Qt::AlignCenter);
    closedLayout->addWidget(closedText_);
    closedAmounts_ = ui::textLabel(QString(), ui::kBodyTextSize, QFont::Normal, closed, true);
    closedAmounts_->setObjectName(QStringLiteral("closedAmounts"));
    closedAmounts_->setAlignment(Qt::AlignCenter);
    closedLayout->addWidget(closedAmounts_);
    doneButton_ = shiftButton(QStringLiteral("Done"), closed);
    closedLayout->addSpacing(8);
    closedLayout->addWidget(doneButton_);
    closedLayout->addStretch(1);
    body_->addPage(closed);

    // Opening and closing are one group, each from its press until the till and the register answer
    // have followed it: a second press meanwhile sends nothing.
    actions_ = new kit::ui::Actions(this);
    actions_->bind(openButton_, [this] { return openShift(); });
    actions_->bind(closeButton_, [this] { return closeShift(); });
    // Enter in a field goes through the group like a press, so it too sends nothing while a change
    // runs.
    connect(floatField_, &QLineEdit::returnPressed, actions_, [this] { actions_->trigger(openButton_); });
    connect(countedField_, &QLineEdit::returnPressed, actions_, [this] { actions_->trigger(closeButton_); });
    // The start and end of a change re-render: the button texts swap, and bodyState stops holding
    // back a fresh fetch.
    connect(actions_, &kit::ui::Actions::runningChanged, this, [this] { render(); });
    connect(doneButton_, &QPushButton::clicked, this, [this] {
        kit::Navigator::close(this);
    });
    // activated fires only on a choice by the user, so the clear and addItem calls in showOpenForm
    // never overwrite tillChoice_.
    connect(tills_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = tills_->itemData(index);
        if (id.isValid()) tillChoice_ = id.toLongLong();
    });

    // The till's state tells how many sales still wait; keep it loaded while the page is open.
    kit::watch(this, container_, pos_controller::posProvider, [](const PosState&) {});
    // Each new register answer, its loading and failure included, re-renders the body.
    kit::watch(this, container_, register_screen::registerProvider, [this](const auto&) { render(); });
    // A theme change re-renders, so icons, card colours and the close button's colours are taken
    // again.
    ui::onThemeChanged(this, [this] { render(); });
}

LoadState RegisterScreen::bodyState() const {
    // After a close the result page stays, whatever the register answer does meanwhile.
    if (closed_) return LoadState{.loading = false, .hasValue = true, .error = nullptr};
    const auto state = container_.read(register_screen::registerProvider);
    // The fetch that follows a change of ours keeps the page as it was (nothing is offered while
    // the change runs); once it has ended, what the register says shows, its failure too. Any
    // other fetch (another branch) has nothing to show until it answers: what was loaded before
    // a change or another branch is not what the register says now.
    const bool ours = actions_->running();
    // Example: after Open shift the group runs and the refetch is loading with an error from
    // before, so failed is false and the old form stays; once the group ends a remaining error
    // shows.
    const bool failed = state.hasError() && !(state.isLoading() && ours);
    // Example: a fetch for another branch while nothing of ours runs is stale, so hasValue is
    // false and the spinner shows instead of the old branch's register.
    const bool stale = state.isLoading() && !ours;
    return LoadState{.loading = !failed, .hasValue = state.hasValue() && !stale && !failed,
                     .error = failed ? state.error() : nullptr};
}

// Picks the content page: a closed result first, then the open form when the register has no
// shift, else the open shift's card.
QWidget* RegisterScreen::showAnswer() {
    if (closed_) {
        view_ = View::Closed;
        showClosed();
        return closedPage_;
    }
    const auto state = container_.read(register_screen::registerProvider);
    // Dereferences without a check: this expects bodyState to have reported a value.
    const RegisterState& answer = *state.valueOrNull();
    if (!answer.shift) {
        view_ = View::OpenForm;
        showOpenForm(answer);
        return formPage_;
    }
    view_ = View::OpenShift;
    showOpenShift(*answer.shift);
    return shiftPage_;
}

void RegisterScreen::render() {
    const QString symbol = inventory_common::moneyOf(container_).symbol();
    floatField_->setPrefix(symbol);
    countedField_->setPrefix(symbol);
    // Redrawing asks the view for a page again, then the busy texts and the stored error are
    // applied on top.
    body_->redraw();
    showBusy();
    setPageError(pageError_);
}

void RegisterScreen::showOpenForm(const RegisterState& answer) {
    paintRegisterIcon(formIcon_, char32_t(kit::ui::Icon::PointOfSale),
                      ui::currentTheme().scheme.primary, kRegisterIconSize);
    const QList<CashTill>& tills = answer.tills;
    // A choice that is not among this branch's tills (the branch changed) gives way to the first.
    const bool listed = std::any_of(tills.begin(), tills.end(), [&](const CashTill& t) { return tillChoice_ && t.id == *tillChoice_; });
    // Example: a choice of 7 with this branch's tills 3 and 5 becomes 3; with no tills it becomes
    // nullopt and the open sends no till.
    if (!listed) tillChoice_ = tills.isEmpty() ? std::nullopt : std::optional<qint64>(tills.first().id);

    tills_->clear();
    for (const CashTill& till : tills) tills_->addItem(till.name, till.id);
    if (tillChoice_) tills_->setCurrentIndex(tills_->findData(*tillChoice_));
    // With a single till the row is hidden and that till is chosen without asking.
    tillsRow_->setVisible(tills.size() >= 2);
}

void RegisterScreen::showOpenShift(const OpenShift& shift) {
    const Money money = inventory_common::moneyOf(container_);
    shiftCardFrame_->setBackground(ui::cardColor());
    shiftCardFrame_->setBorder(ui::thinBorderColor());
    // Builds the card's content afresh on each call, so amounts and theme colours are current.
    QVBoxLayout* layout = page_frame::replaceContent(shiftContent_, shiftCard_);
    QWidget* content = shiftContent_;
    layout->setSpacing(6);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto* lock = new QLabel(content);
    lock->setObjectName(QStringLiteral("shiftIcon"));
    paintRegisterIcon(lock, char32_t(kit::ui::Icon::LockOpen), kSettledGreen, 28);
    heading->addWidget(lock);
    auto* title = ui::textLabel(QStringLiteral("Shift ") + shift.reference + QStringLiteral(" is open"), 17,
                               QFont::Bold, content);
    title->setObjectName(QStringLiteral("shiftTitle"));
    heading->addWidget(title, 1);
    layout->addLayout(heading);

    // The "Since" line shows only when the opening time is known, with the till's name after it
    // when there is one.
    if (shift.openedAt) {
        QString since = QStringLiteral("Since ") + kit::format::date(*shift.openedAt, u"EEE d MMM, h:mm a");
        if (shift.till) since += QStringLiteral(" · ") + *shift.till;
        auto* line = ui::textLabel(since, 13, QFont::Normal, content, true);
        line->setObjectName(QStringLiteral("shiftSince"));
        layout->addWidget(line);
    }
    layout->addSpacing(6);
    layout->addWidget(registerDivider(content));
    layout->addSpacing(6);

    // When totals are hidden, only the heading, the time and this note show; no amounts.
    if (shift.totalsHidden) {
        auto* hidden = ui::textLabel(QStringLiteral("Sales totals for this shift are shown once you count the drawer and close the shift."),
                                    ui::kBodyTextSize, QFont::Normal, content, true);
        hidden->setObjectName(QStringLiteral("totalsHidden"));
        layout->addWidget(hidden);
        return;
    }
    layout->addWidget(shiftAmountRow(QStringLiteral("Opening float"), money(shift.openingFloat), false, content));
    layout->addWidget(shiftAmountRow(QStringLiteral("Cash sales"), money(shift.cashSales), false, content));
    // Refunds show only when positive, as a negative amount.
    if (shift.cashRefunds > 0)
        layout->addWidget(shiftAmountRow(QStringLiteral("Cash refunds"), QStringLiteral("-") + money(shift.cashRefunds), false, content));
    layout->addWidget(shiftAmountRow(QStringLiteral("Should be in the drawer"), money(shift.expected), true, content));
    layout->addSpacing(4);
    layout->addWidget(registerDivider(content));
    layout->addSpacing(4);
    // The count and the total share one row, as in "12 · " followed by the money amount.
    layout->addWidget(shiftAmountRow(QStringLiteral("Sales this shift"), shift.salesCount + QStringLiteral(" · ") + money(shift.salesTotal),
                                false, content));
    for (const ShiftMethodTotal& total : shift.byMethod) {
        // Cash is left out here because the cash rows above already show it.
        if (total.method == u"cash") continue;
        layout->addWidget(shiftAmountRow(QStringLiteral("  ") + shiftMethodLabel(total.method), money(total.amount), false, content));
    }
}

void RegisterScreen::showClosed() {
    const Money money = inventory_common::moneyOf(container_);
    const ClosedShift& shift = *closed_;
    const double difference = shift.difference;
    QColor color;
    QString text;
    // Differences under half a cent count as exact: 0.004 shows green, 0.01 shows "over".
    if (std::abs(difference) < 0.005) {
        color = kSettledGreen;
        text = QStringLiteral("Shift closed. The cash is exactly right.");
        paintRegisterIcon(closedIcon_, char32_t(kit::ui::Icon::CheckCircle), color, kRegisterIconSize);
    } else {
        const bool over = difference > 0;
        // Over is amber and short is the theme's error colour; the amount is shown without sign,
        // so -2.5 reads "short by" 2.5.
        color = over ? kPendingAmber : ui::currentTheme().scheme.error;
        text = QStringLiteral("Shift closed. Cash is ") + (over ? QStringLiteral("over") : QStringLiteral("short")) +
               QStringLiteral(" by ") + money(std::abs(difference)) + QStringLiteral(".");
        paintRegisterIcon(closedIcon_, kShiftReportGlyph, color, kRegisterIconSize);
    }
    closedText_->setText(text);
    ui::setTextStyle(closedText_, 18, QFont::Bold, color);
    // The expected and counted amounts show in every case, exact or not.
    closedAmounts_->setText(QStringLiteral("Expected ") + money(shift.expectedCash) +
                            QStringLiteral(" · counted ") + money(shift.countedCash));
}

bool RegisterScreen::isBusy() const { return actions_->running(); }

void RegisterScreen::showBusy() {
    const bool busy = isBusy();
    // Both buttons swap their text; only the one on the current page is seen.
    openButton_->setText(busy ? QStringLiteral("Opening…") : QStringLiteral("Open shift"));
    closeButton_->setText(busy ? QStringLiteral("Closing…") : QStringLiteral("Close shift"));
    // The closing button is the one in the error colour.
    const auto& scheme = ui::currentTheme().scheme;
    // The error colours apply only when idle; while busy the style sheet is cleared.
    closeButton_->setStyleSheet(busy ? QString()
                                     : QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                                           .arg(scheme.error.name(), scheme.onError.name()));
}

void RegisterScreen::setPageError(std::optional<QString> error) {
    pageError_ = std::move(error);
    for (FormField* row : {floatRow_, countedRow_}) {
        // The one message goes to both rows under each row's key, "float" and "counted", so it
        // shows on whichever page is visible; nullopt clears both.
        row->showServiceErrors(pageError_ ? ApiException::FieldErrors({{row->key(), {*pageError_}}}) : ApiException::FieldErrors());
    }
}

QCoro::Task<> RegisterScreen::openShift() {
    // Nothing is sent unless the open form is the page shown.
    if (view_ != View::OpenForm) co_return;
    // An empty or unreadable float opens with 0.
    const double openingFloat = pos_fields::parseNumber(floatField_->text()).value_or(0);
    auto change = openedShift(RegisterClient(container_).open(openingFloat, tillChoice_));
    co_await send(std::move(change));
}

QCoro::Task<> RegisterScreen::closeShift() {
    if (view_ != View::OpenShift) co_return;
    const QString counted = countedField_->text().trimmed();
    // An empty count is refused on the page before any request.
    if (counted.isEmpty()) {
        setPageError(QStringLiteral("Enter the cash you counted."));
        co_return;
    }
    auto shown = kit::pageGuard(this);
    kit::Container* container = &container_;
    const PosState& till = container->notifier(pos_controller::posProvider).state();
    int waiting = till.waiting();
    // While the till is loading its waiting count may not include the outbox yet.
    if (till.loading) {
        // The till has not read its outbox yet: count from the folder, so no queued sale is missed.
        auto store = container->read(pos_controller::tillStoreProvider);
        const std::vector<OutboxEntry> entries = co_await store->readOutbox();
        // The page may have closed during the read; then nothing more happens.
        if (!shown) co_return;
        // Refused entries do not count: three entries with one refused give 2.
        waiting = int(std::count_if(entries.begin(), entries.end(), [](const OutboxEntry& e) { return !e.refused(); }));
    }
    // Example: 2 waiting gives "Upload the 2 offline sales first, so the count includes them." and
    // no close is sent.
    if (waiting >= 1) {
        toast::show(this,
                    QStringLiteral("Upload the ") + QString::number(waiting) + QStringLiteral(" offline ") +
                                   (waiting == 1 ? QStringLiteral("sale") : QStringLiteral("sales")) +
                                   QStringLiteral(" first, so the count includes them."),
                               true);
        co_return;
    }
    const auto current = container->read(register_screen::registerProvider);
    // Without a loaded register answer with a shift there is no id to close, so nothing is sent.
    if (!current.valueOrNull() || !current.valueOrNull()->shift) co_return;
    const qint64 id = current.valueOrNull()->shift->id;
    const double countedCash = pos_fields::parseNumber(counted).value_or(0);
    auto change = closedShift(RegisterClient(container_).close(id, countedCash));
    co_await send(std::move(change));
}

QCoro::Task<> RegisterScreen::send(QCoro::Task<std::optional<ClosedShift>> change) {
    auto shown = kit::pageGuard(this);
    // The container outlives the page; the page may close while the request runs.
    kit::Container* container = &container_;
    // Clears the previous error before the request, so a stale message does not stay beside a new
    // attempt.
    setPageError(std::nullopt);
    bool refetching = false;
    kit::Outcome<std::optional<ClosedShift>> changed = co_await kit::outcomeOf(std::move(change));
    // The change's failure becomes the step's; on success the till reload below decides it.
    kit::Outcome<void> step = changed ? kit::Outcome<void>::of(true) : kit::Outcome<void>::failed(changed.error());
    if (changed) {
        // Only a close gives a result, and it is kept only while the page is open; render then
        // shows the result page at once.
        if (shown && *changed) {
            closed_ = **changed;
            render();
        }
        if (shown) {
            refetching = true;
            // Invalidated only while the page is open, since the refetch below is awaited only
            // then.
            container->invalidate(register_screen::registerProvider);
        }
        auto load = container->notifier(pos_controller::posProvider).load();
        // The till's state reloads even when the page has gone, since the container outlives it.
        step = co_await kit::outcomeOf(std::move(load));
    }
    // Until the register answer is in again the page shows what it showed before the change (the
    // open form, say), so nothing is offered again meanwhile; a failed fetch shows in the body.
    if (shown && refetching) {
        auto refetched = container->future(register_screen::registerProvider);
        // The refetch's outcome is ignored: a failure shows in the body through bodyState.
        co_await kit::outcomeOf(std::move(refetched));
    }
    // An ApiException from the change or from the till reload is a refusal, shown under the
    // fields.
    const std::optional<ApiException> refusal = step.failure<ApiException>();
    if (shown && refusal) setPageError(refusal->message());
    // Any other failure leaves send as an exception, even after the page has closed.
    if (!refusal) step.rethrow();
}
