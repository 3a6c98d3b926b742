/*
 * The till's payment page. It watches the till's state and draws the sale from it: the total, one
 * card per payment, buttons that add payments, a summary of what is paid and still owed, the due
 * and sale date choices, the approval and offline notes, an error line and the note. Widgets
 * around the rows are built once in makeParts, and again on a theme change. After that, redraw
 * only sets their texts, colours and visibility from state_, while syncRows adds or drops payment
 * cards to match the cart. Every edit passes through _run, which hands a change to the till's
 * notifier and keeps what it returns in pageError_. Completing asks for a manager's approval when
 * needed, awaits the till's complete, and then opens the receipt page or shows the failure.
 */
#include "app/features/pos/pay_screen.h"

#include "app/features/pos/pos_dialogs.h"
#include "app/features/pos/receipt_screen.h"
#include "app/screens/page_frame.h"
#include "app/widgets/pos_fields.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/clock.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/format/format.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/action.h"
#include "kit/ui/flow_layout.h"
#include "kit/ui/growing_text_input.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/tap_card.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Material Icons glyphs the icon table does not name.
constexpr char32_t kCardGlyph = 0xe870;          // credit_card
constexpr char32_t kLoyaltyGlyph = 0xe89a;       // loyalty

// Passed to the note input's setMaxLength, so the input itself stops the note at this many
// characters.
constexpr int kNoteMaxLength = 500;
// Milliseconds in 24 hours, used with addMSecs to step whole days from now. For example, 7 *
// kDayMs makes the due-date calendar open a week ahead.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// A plain label parented to parent, styled in one call by pixel size, weight and colour.
QLabel* payLabel(const QString& text, int size, int weight, const QColor& colour, QWidget* parent) {
    auto* label = kit::ui::plainLabel(text, parent);
    ui::setTextStyle(label, size, weight, colour);
    return label;
}

// An amount in large heavy type, made smaller whenever the width cannot hold it.
class PayTotalText : public QLabel {
public:
    PayTotalText(const QString& text, int pixelSize, const QColor& colour, QWidget* parent)
        : QLabel(text, parent), size_(pixelSize), colour_(colour) {
        setTextFormat(Qt::PlainText);
        setAccessibleName(text);
        // With an Ignored horizontal policy the layout may give the label less width than its text
        // needs, and fit then shrinks the type instead of the page growing wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        fit();
    }

    void setAmount(const QString& text) {
        // redraw sets the amount on every state, so an unchanged text skips setting the accessible
        // name and refitting.
        if (text == this->text()) return;
        setText(text);
        setAccessibleName(text);
        fit();
    }

protected:
    // The width decides the pixel size, so each resize refits after the base class has handled the
    // event.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit() {
        QFont full = font();
        full.setWeight(QFont::Black);
        full.setPixelSize(size_);
        // Measured at the full size and Black weight, the same weight fit styles with, so the
        // measure matches what is drawn at full size.
        const int wanted = QFontMetrics(full).horizontalAdvance(text());
        // Scales the size by width over wanted, with a floor of 8px. For example, size 36 with
        // text 400px wide in a 300px label gives 36*300/400 = 27px. A width of 0, before layout,
        // keeps the full size.
        const int px = width() > 0 && wanted > width() ? std::max(8, size_ * width() / wanted) : size_;
        ui::setTextStyle(this, px, QFont::Black, colour_);
        // The height stays that of the full-size font, so the card does not change height when the
        // type shrinks.
        setFixedHeight(QFontMetrics(full).height());
    }

    int size_;
    QColor colour_;
};

// A field's number: its text as a decimal number, 0 when it does not parse.
double fieldNumber(const QString& text) { return pos_fields::parseNumber(text).value_or(0); }

// The text a field starts with: the value without needless decimals, nothing for 0.
QString fieldText(double value) { return value == 0 ? QString() : money::formatQuantity(value); }

// The heading, the body and the buttons of a date or time question.
class PayChoiceForm : public QWidget {
public:
    // The heading is the title in 20px on-surface colour, word-wrapped. The caller puts its
    // question widget into body() and then calls addButtons, so the buttons end up last.
    explicit PayChoiceForm(const QString& title) : layout_(new QVBoxLayout(this)) {
        setWindowTitle(title);
        setAccessibleName(title);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(16);
        auto* heading = payLabel(title, 20, QFont::Normal, ui::currentTheme().scheme.onSurface, this);
        heading->setWordWrap(true);
        layout_->addWidget(heading);
    }
    QVBoxLayout* body() const { return layout_; }
    // "Cancel" answers none; "OK" runs onOk.
    void addButtons(const QString& prefix, std::function<void()> onOk) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        // The prefix tells the date and time forms' buttons apart, giving names such as
        // "dateCancel" or "timeOk".
        cancel->setObjectName(prefix + QStringLiteral("Cancel"));
        auto* ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setObjectName(prefix + QStringLiteral("Ok"));
        ok->setProperty("role", QStringLiteral("filled"));
        row->addWidget(cancel);
        row->addWidget(ok);
        layout_->addLayout(row);
        connect(cancel, &QPushButton::clicked, this, [this] {
            // Dismissing the modal that holds the form closes the question without an answer.
            if (auto* modal = kit::Modal::of(this)) modal->dismiss();
        });
        // onOk must answer the modal itself, as both ask functions below do with the chosen value.
        connect(ok, &QPushButton::clicked, this, std::move(onOk));
    }

private:
    QVBoxLayout* layout_;
};

// A day between first and last, opening on `initial`; none when closed without one.
QCoro::Task<std::optional<QDate>> askPayDate(QWidget* context, QString title, QDate first, QDate last, QDate initial) {
    // The form is made without a parent and handed to kit::showDialog at the end.
    auto* form = new PayChoiceForm(title);
    auto* calendar = new QCalendarWidget(form);
    calendar->setObjectName(QStringLiteral("dateChoice"));
    calendar->setAccessibleName(title);
    calendar->setDateRange(first, last);
    // std::clamp keeps the opening day inside the range. An initial day after last opens on last.
    // std::clamp expects first not to be after last.
    calendar->setSelectedDate(std::clamp(initial, first, last));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    form->body()->addWidget(calendar);
    form->addButtons(QStringLiteral("date"), [form, calendar] {
        if (auto* modal = kit::Modal::of(form)) modal->answer(calendar->selectedDate());
    });
    // Focus given to the form goes to the calendar, so keys reach the calendar straight away.
    form->setFocusProxy(calendar);
    return kit::showDialog<QDate>(context, form);
}

// An hour and minute, opening on `initial`; none when closed without one.
QCoro::Task<std::optional<QTime>> askPayTime(QWidget* context, QString title, QTime initial) {
    auto* form = new PayChoiceForm(title);
    auto* time = new QTimeEdit(form);
    time->setObjectName(QStringLiteral("timeChoice"));
    time->setAccessibleName(title);
    time->setDisplayFormat(QStringLiteral("h:mm AP"));
    // The seconds of initial are dropped, so the editor starts on a whole minute in the "h:mm AP"
    // format.
    time->setTime(QTime(initial.hour(), initial.minute()));
    form->body()->addWidget(time);
    form->addButtons(QStringLiteral("time"), [form, time] {
        if (auto* modal = kit::Modal::of(form)) modal->answer(time->time());
    });
    form->setFocusProxy(time);
    return kit::showDialog<QTime>(context, form);
}

}  // namespace

// One payment of the cart in a card. It is bound to the payment at its position and keeps its two
// text fields for its whole life; a redraw puts a new value into the amount field only when the
// payment's value differs from the number the field holds.
class PayPaymentRow : public QWidget {
public:
    using Run = std::function<void(const std::function<void(Cart&)>&)>;

    // index_ is the row's position in cart.payments and the suffix of every object name it makes.
    // run_ takes a change to apply to the cart. An empty function means the payment was already
    // changed in place and only needs publishing.
    PayPaymentRow(int index, Run run, QWidget* parent) : QWidget(parent), index_(index), run_(std::move(run)) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        card_ = new ui::CardFrame(this);
        card_->setObjectName(QStringLiteral("payment:%1").arg(index));
        outer->addWidget(card_);
        auto* layout = new QVBoxLayout(card_);
        layout->setContentsMargins(16, 12, 16, 14);
        layout->setSpacing(8);

        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        method_ = kit::ui::plainLabel(QString(), card_);
        method_->setObjectName(name(u"paymentMethod"));
        header->addWidget(method_);
        pointsValue_ = kit::ui::plainLabel(QString(), card_);
        pointsValue_->setObjectName(name(u"pointsValue"));
        header->addWidget(pointsValue_);
        header->addStretch(1);
        remove_ = new QToolButton(card_);
        remove_->setObjectName(name(u"removePayment"));
        remove_->setToolTip(QStringLiteral("Remove"));
        remove_->setAccessibleName(QStringLiteral("Remove"));
        remove_->setAutoRaise(true);
        connect(remove_, &QToolButton::clicked, this, [this] {
            // A copy of the shared pointer is taken, and std::erase then removes by pointer
            // equality. Only this very Payment object goes, even when another payment has equal
            // values.
            const auto payment = payment_;
            run_([payment](Cart& cart) { std::erase(cart.payments, payment); });
        });
        header->addWidget(remove_);
        layout->addLayout(header);

        amountLabel_ = kit::ui::plainLabel(QString(), card_);
        layout->addWidget(amountLabel_);
        amount_ = new AffixField(card_);
        amount_->setObjectName(name(u"paymentAmount"));
        // The first argument is true for money rows and false for points rows, as update passes
        // !points when it swaps the filter.
        filter_ = new NumberFilter(true, amount_);
        amount_->setValidator(filter_);
        connect(amount_, &QLineEdit::textEdited, this, [this](const QString& text) { onAmountEdited(text); });
        layout->addWidget(amount_);

        quick_ = new QWidget(card_);
        quickLayout_ = new kit::ui::FlowLayout(quick_, 6, 6);
        layout->addWidget(quick_);

        accounts_ = new QComboBox(card_);
        accounts_->setObjectName(name(u"paidInto"));
        accounts_->setAccessibleName(QStringLiteral("Paid into"));
        accounts_->setMinimumHeight(40);
        accountsLabel_ = kit::ui::plainLabel(QStringLiteral("Paid into"), card_);
        layout->addWidget(accountsLabel_);
        connect(accounts_, &QComboBox::activated, this, [this](int at) {
            // activated fires only on the user's choice. The account id is written into the shared
            // payment and then published with an empty change.
            if (at < 0 || !payment_) return;
            payment_->moneyAccountId = accounts_->itemData(at).toLongLong();
            run_({});
        });
        layout->addWidget(accounts_);

        reference_ = new QLineEdit(card_);
        reference_->setObjectName(name(u"paymentReference"));
        connect(reference_, &QLineEdit::textEdited, this, [this](const QString& text) {
            // The reference goes into the payment in place without a change or a redraw, so typing
            // it costs nothing beyond the edit.
            if (payment_) payment_->reference = text;
        });
        referenceBox_ = pos_fields::labelled(QStringLiteral("Reference (optional)"), reference_);
        layout->addWidget(referenceBox_);
    }

    // Shows the payment at this row's position.
    void update(const std::shared_ptr<Payment>& payment, const Cart& cart, const Catalog& catalog, const Money& money) {
        const auto& t = ui::currentTheme();
        // rebound is true when this position now holds a different Payment object, for example
        // after a removal above it. The fields are then reset from the new payment rather than
        // kept.
        const bool rebound = payment != payment_;
        payment_ = payment;
        const bool points = payment->method == u"points";
        card_->setBackground(ui::cardColor());
        card_->setBorder(ui::thinBorderColor());

        method_->setText(PayScreen::methodLabel(payment->method));
        ui::setTextStyle(method_, 16, QFont::Bold, t.scheme.onSurface);
        pointsValue_->setVisible(points);
        pointsValue_->setText(QStringLiteral("= ") + money(payment->amount));
        ui::setTextStyle(pointsValue_, 14, QFont::Medium, ui::secondaryTextColor());
        remove_->setIcon(kit::ui::icon(kit::ui::Icon::Close, t.scheme.onSurfaceVariant, 20));

        // Label, prefix, keyboard and validator are rebuilt only when the row is rebound or it
        // crosses into or out of points. The old filter is deleted before the new one replaces it
        // on the field.
        if (rebound || points != points_) {
            points_ = points;
            amountLabel_->setText(points ? QStringLiteral("Points") : QStringLiteral("Amount"));
            amount_->setAccessibleName(amountLabel_->text());
            amount_->setPrefix(points ? QString() : money.symbol());
            pos_fields::setNumericKeyboard(amount_, !points);
            delete filter_;
            filter_ = new NumberFilter(!points, amount_);
            amount_->setValidator(filter_);
        }
        ui::setTextStyle(amountLabel_, 12, QFont::Medium, ui::secondaryTextColor());
        amount_->setStyleSheet(QStringLiteral("QLineEdit { font-size: 22px; font-weight: bold; }"));
        const double value = points ? double(payment->points) : payment->amount;
        // The field is rewritten only when its parsed number differs. While the user types "12."
        // into a payment of 12, both read 12, so the trailing dot and the cursor stay put.
        if (rebound || value != fieldNumber(amount_->text())) amount_->setText(fieldText(value));

        // Quick amounts of a cash row, made again only when they change.
        const bool cash = payment->method == u"cash";
        quick_->setVisible(cash);
        // Only cash rows get quick amounts. Other methods get an empty list, which clears any
        // buttons left from a cash row at this position.
        const std::vector<double> amounts = cash ? cart.quickCash() : std::vector<double>{};
        // The buttons are rebuilt only when the amounts or the currency symbol change. Repeated
        // redraws while the user types leave them alone.
        if (amounts != quickAmounts_ || money.symbol() != quickSymbol_) {
            quickAmounts_ = amounts;
            quickSymbol_ = money.symbol();
            // takeAt(0) is repeated until the layout is empty. Each widget is hidden and handed to
            // deleteLater, and each layout item is deleted at once.
            while (QLayoutItem* item = quickLayout_->takeAt(0)) {
                if (QWidget* w = item->widget()) {
                    w->setObjectName(QString());  // it may be the one being pressed: it goes later
                    w->hide();
                    w->deleteLater();
                }
                delete item;
            }
            for (const double amount : amounts) {
                auto* button = new QPushButton(money.compact(amount), quick_);
                // The object name carries the row and the amount. In row 0 an amount of 50 gives
                // "quick:0:50".
                button->setObjectName(name(u"quick") + u':' + money::formatQuantity(amount));
                button->setProperty("role", QStringLiteral("outlined"));
                button->setStyleSheet(QStringLiteral("QPushButton { min-height: 0px; padding: 4px 12px; font-size: 13px; }"));
                connect(button, &QPushButton::clicked, this, [this, amount] {
                    if (!payment_) return;
                    payment_->amount = amount;
                    // setText does not emit textEdited, so onAmountEdited does not run again. The
                    // amount is set here directly and published with an empty change.
                    amount_->setText(fieldText(amount));
                    run_({});
                });
                quickLayout_->addWidget(button);
            }
        }

        // Where a transfer or card payment went, and its reference.
        const bool banked = payment->method == u"transfer" || payment->method == u"card";
        const auto& accounts = catalog.accountsFor(payment->method);
        // The account chooser shows only for a transfer or card payment with at least two
        // accounts. With fewer, moneyAccountId is not touched here.
        const bool choose = banked && accounts.size() >= 2;
        accountsLabel_->setVisible(choose);
        accounts_->setVisible(choose);
        ui::setTextStyle(accountsLabel_, 12, QFont::Medium, ui::secondaryTextColor());
        if (choose) {
            accounts_->clear();
            for (const auto& account : accounts) {
                // Long account names are cut at 320px with an ellipsis, and the full name stays as
                // the item's tooltip.
                const QString shown = accounts_->fontMetrics().elidedText(account.name, Qt::ElideRight, 320);
                accounts_->addItem(shown, QVariant::fromValue(account.id));
                accounts_->setItemData(accounts_->count() - 1, account.name, Qt::ToolTipRole);
            }
            // A payment with no account, or one whose id is not in the list, leaves the index at
            // -1, so nothing is selected.
            accounts_->setCurrentIndex(payment->moneyAccountId ? accounts_->findData(QVariant::fromValue(*payment->moneyAccountId)) : -1);
        }
        referenceBox_->setVisible(banked);
        // The reference is loaded only on rebind, so a redraw never replaces text the user is
        // typing.
        if (rebound) reference_->setText(payment->reference);
    }

private:
    // For example, name(u"paidInto") on row 1 gives "paidInto:1".
    QString name(QStringView stem) const { return stem.toString() + u':' + QString::number(index_); }

    void onAmountEdited(const QString& text) {
        if (!payment_) return;
        const double number = fieldNumber(text);
        const auto payment = payment_;
        if (payment->method == u"points") {
            // Points are whole. Typing 12.7 passes 12 to Cart::setPoints through run_, while money
            // amounts are written into the payment in place and published with an empty change.
            const auto points = qint64(std::floor(number));
            run_([payment, points](Cart& cart) { cart.setPoints(payment, points); });
        } else {
            payment->amount = number;
            run_({});
        }
    }

    int index_;
    Run run_;
    // Null until the first update. Every handler checks it first, so a signal before then does
    // nothing.
    std::shared_ptr<Payment> payment_;
    // The mode the amount field was last set up for, compared in update to decide whether to
    // rebuild it.
    bool points_ = false;
    ui::CardFrame* card_;
    QLabel* method_;
    QLabel* pointsValue_;
    QToolButton* remove_;
    QLabel* amountLabel_;
    AffixField* amount_;
    NumberFilter* filter_;
    QWidget* quick_;
    kit::ui::FlowLayout* quickLayout_;
    // The amounts and symbol the quick buttons were last built from, compared in update to skip
    // needless rebuilds.
    std::vector<double> quickAmounts_;
    QString quickSymbol_;
    QLabel* accountsLabel_;
    QComboBox* accounts_;
    QLineEdit* reference_;
    QWidget* referenceBox_;
};

QString PayScreen::methodLabel(const QString& method) {
    if (method == u"cash") return QStringLiteral("Cash");
    if (method == u"transfer") return QStringLiteral("Bank transfer");
    if (method == u"card") return QStringLiteral("POS / Card");
    if (method == u"points") return QStringLiteral("Loyalty points");
    // Any other method shows its raw name.
    return method;
}

PayScreen::PayScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("payScreen"));
    // The frame supplies the app bar, the scroll area, the content column and the outer layout the
    // footer goes into.
    const page_frame::Frame frame = page_frame::build(this, QStringLiteral("Payment"), true);
    bar_ = frame.bar;
    body_ = frame.scroll;
    column_ = frame.column;
    column_->setSpacing(12);

    // Slots in order: the total card, the rows, the rest down to the error line, the note.
    auto* headSlot = new QWidget;
    headLayout_ = new QVBoxLayout(headSlot);
    headLayout_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(headSlot);

    auto* rows = new QWidget;
    rowsLayout_ = new QVBoxLayout(rows);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(10);
    column_->addWidget(rows);

    auto* tailSlot = new QWidget;
    tailLayout_ = new QVBoxLayout(tailSlot);
    tailLayout_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(tailSlot);

    note_ = new kit::ui::GrowingTextInput;
    note_->setObjectName(QStringLiteral("saleNote"));
    // The box that takes the typing carries the name, where a screen reader meets it.
    note_->editor()->setAccessibleName(QStringLiteral("Note on the sale (optional)"));
    note_->setPlaceholderText(QStringLiteral("Note on the sale (optional)"));
    note_->setMaxLength(kNoteMaxLength);
    note_->setMinLines(2);
    // The note goes straight into the cart: no change runs and nothing is drawn again for it.
    connect(note_, &kit::ui::GrowingTextInput::textChanged, this, [this](const QString& text) {
        // Before the first cart arrives there is nothing to write the note into, and the typing is
        // dropped.
        if (state_.cart) state_.cart->notes = text;
    });
    column_->addWidget(note_);
    column_->addStretch(1);

    footer_ = new QWidget(this);
    footer_->setProperty("role", QStringLiteral("page"));
    footer_->setAttribute(Qt::WA_StyledBackground);
    auto* footerLayout = new QHBoxLayout(footer_);
    footerLayout->setContentsMargins(16, 8, 16, 16);
    complete_ = new QPushButton(QStringLiteral("Complete sale"), footer_);
    complete_->setObjectName(QStringLiteral("completeSale"));
    complete_->setProperty("role", QStringLiteral("filled"));
    complete_->setMinimumHeight(52);
    spinner_ = new kit::ui::ProgressRing(complete_);
    spinner_->setDiameter(18);
    spinner_->setStrokeWidth(2);
    spinner_->hide();
    // One press, one sale: the button stays disabled from the press until the sale is saved or refused.
    kit::ui::onPress(complete_, [this] { return _complete(); });
    // Matches the page column's width minus the footer's 16px margins on each side.
    complete_->setMaximumWidth(page_frame::kColumnWidth - 32);
    footerLayout->addWidget(complete_);
    frame.outer->addWidget(footer_);

    // redraw dereferences parts_, so the parts are made before the watch can deliver a state.
    makeParts();
    kit::watch(this, container_, pos_controller::posProvider, [this](const PosState& state) { render(state); });
    // Colours are baked in when the parts are built, so a theme change builds them again and
    // redraws from the kept state.
    ui::onThemeChanged(this, [this] {
        makeParts();
        redraw();
    });
}

void PayScreen::render(const PosState& state) {
    // The note is loaded only when a cart first appears or another cart object replaces it.
    // Otherwise the editor is the source and writes into the cart itself. The blocker stops that
    // load from firing textChanged back into the cart.
    const bool firstCart = !state_.cart && state.cart;
    const bool otherCart = state_.cart && state.cart && state_.cart != state.cart;
    state_ = state;
    if ((firstCart || otherCart) && state_.cart) {
        const QSignalBlocker quiet(note_);
        note_->setText(state_.cart->notes);
    }
    redraw();
}

void PayScreen::_run(const std::function<void(Cart&)>& change) {
    // An empty change becomes a no-op. An edit already made in place on a shared Payment still
    // goes through the notifier and is published. pageError_ takes whatever the change returns, so
    // each change sets or clears the shown error.
    const std::function<void(Cart&)> apply = change ? change : [](Cart&) {};
    // The answer arrives after the till has published the change; draw again with the error.
    pageError_ = container_.notifier(pos_controller::posProvider).change(apply);
    redraw();
}

namespace {

// Shows or hides w, touching it only when that changes.
void payShowIf(QWidget* w, bool on) {
    // isHidden equal to on means the wanted state differs. For example, a hidden widget with on
    // true is shown, and a widget already in the wanted state is left untouched.
    if (w->isHidden() == on) w->setVisible(on);
}

// A row of the summary: a label and its amount, both in the colour the state gives them.
struct PaySummaryRow {
    QWidget* box = nullptr;
    QLabel* label = nullptr;
    QLabel* value = nullptr;
    bool emphasised = false;

    // Emphasised rows use 16px bold labels and 20px values, while plain rows use 14px for both.
    // The colour comes from the caller, so it follows the balance state.
    void show(const QString& labelText, const QString& valueText, const QColor& colour) {
        label->setText(labelText);
        value->setText(valueText);
        ui::setTextStyle(label, emphasised ? 16 : 14, emphasised ? QFont::Bold : QFont::Normal, colour);
        ui::setTextStyle(value, emphasised ? 20 : 14, QFont::Black, colour);
    }
};

// The two labels are named from name, such as "balanceLabel" and "balanceValue".
PaySummaryRow paySummaryRow(QWidget* card, QVBoxLayout* layout, const QString& name, bool emphasised) {
    PaySummaryRow row;
    row.emphasised = emphasised;
    row.box = new QWidget(card);
    auto* line = new QHBoxLayout(row.box);
    line->setContentsMargins(0, 0, 0, 0);
    row.label = kit::ui::plainLabel(QString(), row.box);
    row.label->setObjectName(name + QStringLiteral("Label"));
    row.value = kit::ui::plainLabel(QString(), row.box);
    row.value->setObjectName(name + QStringLiteral("Value"));
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(row.label, 1);
    line->addWidget(row.value);
    layout->addWidget(row.box);
    return row;
}

// A row that opens a choice: an icon, a title over a subtitle, and what sits at its end.
kit::ui::TapCard* payChoiceRow(const QString& name, char32_t glyph, const QString& title, QWidget* end) {
    const auto& t = ui::currentTheme();
    auto* row = new kit::ui::TapCard;
    row->setObjectName(name);
    row->setBackground(ui::cardColor());
    row->setBorder(ui::thinBorderColor());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 8, 10);
    layout->setSpacing(12);
    auto* icon = new QLabel(row);
    icon->setPixmap(kit::ui::iconPixmap(glyph, t.scheme.primary, 22, row->devicePixelRatioF()));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(payLabel(title, 15, QFont::Medium, t.scheme.onSurface, row));
    auto* sub = payLabel(QString(), 13, QFont::Normal, ui::secondaryTextColor(), row);
    sub->setObjectName(name + QStringLiteral("Text"));
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    end->setParent(row);
    layout->addWidget(end);
    return row;
}

// Shows the subtitle of a choice row; a reader hears the title with it.
void payShowChoice(kit::ui::TapCard* row, const QString& title, const QString& subtitle) {
    // This relies on the naming in payChoiceRow. An unchanged subtitle returns early and does not
    // reset the accessible name.
    auto* sub = row->findChild<QLabel*>(row->objectName() + QStringLiteral("Text"));
    if (sub->text() == subtitle) return;
    sub->setText(subtitle);
    row->setAccessibleName(title + QStringLiteral(", ") + subtitle);
}

QLabel* payEndIcon(char32_t glyph, QWidget* parent = nullptr) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(kit::ui::iconPixmap(glyph, ui::secondaryTextColor(), 20, icon->devicePixelRatioF()));
    return icon;
}

// The label is returned through label, so a caller can change the text later, as redraw does with
// approvalText.
QWidget* payNoteBox(const QString& text, const QString& name, QLabel** label) {
    auto* box = new ui::CardFrame;
    box->setObjectName(name);
    box->setRadius(10);
    box->setBackground(PayScreen::kNoteBackground);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 10, 14, 10);
    *label = payLabel(text, 13, QFont::Normal, PayScreen::kNoteText, box);
    (*label)->setObjectName(name + QStringLiteral("Text"));
    (*label)->setWordWrap(true);
    layout->addWidget(*label);
    return box;
}

}  // namespace

// What the page shows around the payment rows. Made once; a new state sets texts, colours and what
// shows, so typing an amount costs a few label texts however the sale looks.
struct PayScreen::Parts {
    PayTotalText* total = nullptr;
    QLabel* items = nullptr;
    QPushButton* addPoints = nullptr;
    PaySummaryRow paid;
    PaySummaryRow storeCredit;
    PaySummaryRow balance;
    kit::ui::TapCard* dueDate = nullptr;
    kit::ui::TapCard* saleDate = nullptr;
    QToolButton* useNow = nullptr;
    QLabel* saleDateIcon = nullptr;
    // The note box and its text label are kept apart: the box is shown or hidden, and the text is
    // set on each redraw that needs an approval.
    QWidget* approvalNote = nullptr;
    QLabel* approvalText = nullptr;
    QWidget* offlineNote = nullptr;
    QLabel* error = nullptr;
};

// Defined here, where Parts is complete, as std::unique_ptr<Parts> needs for its deleter.
PayScreen::~PayScreen() = default;

void PayScreen::makeParts() {
    const auto& t = ui::currentTheme();
    auto parts = std::make_unique<Parts>();

    // Each build makes a fresh total card in the head slot and a fresh tail. The old parts go when
    // parts_ is replaced at the end.
    QVBoxLayout* head = page_frame::replaceContent(head_, headLayout_);
    auto* card = new ui::CardFrame;
    card->setObjectName(QStringLiteral("totalCard"));
    card->setRadius(16);
    card->setBackground(t.scheme.primary);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 16, 20, 16);
    cardLayout->setSpacing(4);
    cardLayout->addWidget(payLabel(QStringLiteral("Total to pay"), 14, QFont::Medium, t.scheme.onPrimary, card));
    parts->total = new PayTotalText(QString(), 36, t.scheme.onPrimary, card);
    parts->total->setObjectName(QStringLiteral("totalToPay"));
    cardLayout->addWidget(parts->total);
    parts->items = payLabel(QString(), 14, QFont::Normal, t.scheme.onPrimary, card);
    parts->items->setObjectName(QStringLiteral("itemCount"));
    cardLayout->addWidget(parts->items);
    head->addWidget(card);

    QVBoxLayout* tail = page_frame::replaceContent(tail_, tailLayout_);
    tail->setSpacing(12);

    auto* adders = new QWidget;
    adders->setObjectName(QStringLiteral("addPayments"));
    auto* flow = new kit::ui::FlowLayout(adders, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    struct Adder {
        QString method;
        QString label;
        char32_t glyph;
    };
    // The points button starts without text. redraw gives it the customer's balance, such as "+
    // Points (120)", once the sale can use points.
    const std::vector<Adder> methods{{QStringLiteral("cash"), QStringLiteral("+ Cash"), char32_t(kit::ui::Icon::Payments)},
                                     {QStringLiteral("transfer"), QStringLiteral("+ Bank transfer"), char32_t(kit::ui::Icon::AccountBalance)},
                                     {QStringLiteral("card"), QStringLiteral("+ POS / Card"), kCardGlyph},
                                     {QStringLiteral("points"), QString(), kLoyaltyGlyph}};
    for (const Adder& adder : methods) {
        auto* button = new QPushButton(kit::ui::icon(adder.glyph, t.scheme.primary, 18), adder.label, adders);
        button->setObjectName(QStringLiteral("add:") + adder.method);
        button->setProperty("role", QStringLiteral("outlined"));
        const QString method = adder.method;
        // Each add button runs Cart::addPayment with its method through _run, so the new row
        // appears on the redraw that follows.
        connect(button, &QPushButton::clicked, this, [this, method] { _run([method](Cart& c) { c.addPayment(method); }); });
        flow->addWidget(button);
        if (method == u"points") {
            parts->addPoints = button;
            button->hide();  // until the sale can use points
        }
    }
    tail->addWidget(adders);

    auto* summary = new ui::CardFrame;
    summary->setObjectName(QStringLiteral("summary"));
    summary->setBackground(ui::cardColor());
    summary->setBorder(ui::thinBorderColor());
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(16, 12, 16, 12);
    summaryLayout->setSpacing(8);
    parts->paid = paySummaryRow(summary, summaryLayout, QStringLiteral("paid"), false);
    parts->storeCredit = paySummaryRow(summary, summaryLayout, QStringLiteral("storeCredit"), false);
    parts->balance = paySummaryRow(summary, summaryLayout, QStringLiteral("balance"), true);
    tail->addWidget(summary);

    parts->dueDate = payChoiceRow(QStringLiteral("dueDate"), char32_t(kit::ui::Icon::CalendarToday), QStringLiteral("Payment due date"),
                                  payEndIcon(char32_t(kit::ui::Icon::EditCalendar)));
    connect(parts->dueDate, &kit::ui::TapCard::clicked, this, [this] { kit::spawn(chooseDueDate()); });
    tail->addWidget(parts->dueDate);

    auto* saleDateEnd = new QWidget;
    auto* endLayout = new QHBoxLayout(saleDateEnd);
    endLayout->setContentsMargins(0, 0, 0, 0);
    parts->useNow = new QToolButton(saleDateEnd);
    parts->useNow->setObjectName(QStringLiteral("useNow"));
    parts->useNow->setToolTip(QStringLiteral("Use now"));
    parts->useNow->setAccessibleName(QStringLiteral("Use now"));
    parts->useNow->setAutoRaise(true);
    parts->useNow->setIcon(kit::ui::icon(kit::ui::Icon::Close, ui::secondaryTextColor(), 20));
    // Clearing soldAt returns the sale to "now". redraw then hides this button and shows the
    // calendar icon.
    connect(parts->useNow, &QToolButton::clicked, this, [this] { _run([](Cart& c) { c.soldAt.reset(); }); });
    endLayout->addWidget(parts->useNow);
    parts->saleDateIcon = payEndIcon(char32_t(kit::ui::Icon::EditCalendar), saleDateEnd);
    endLayout->addWidget(parts->saleDateIcon);
    parts->saleDate = payChoiceRow(QStringLiteral("saleDate"), char32_t(kit::ui::Icon::History), QStringLiteral("Sale date"), saleDateEnd);
    connect(parts->saleDate, &kit::ui::TapCard::clicked, this, [this] { kit::spawn(chooseSaleDate()); });
    tail->addWidget(parts->saleDate);

    parts->approvalNote = payNoteBox(QString(), QStringLiteral("approvalNote"), &parts->approvalText);
    tail->addWidget(parts->approvalNote);
    QLabel* offlineText = nullptr;
    parts->offlineNote = payNoteBox(QStringLiteral("You're offline. The sale is saved on this computer and uploads by itself "
                                                   "when the internet is back."),
                                    QStringLiteral("offlineNote"), &offlineText);
    tail->addWidget(parts->offlineNote);

    parts->error = payLabel(QString(), 14, QFont::DemiBold, t.scheme.error, tail_);
    parts->error->setObjectName(QStringLiteral("payError"));
    parts->error->setWordWrap(true);
    tail->addWidget(parts->error);

    // Nothing below the rows shows until a state says it does.
    for (QWidget* w : {parts->storeCredit.box, static_cast<QWidget*>(parts->dueDate), static_cast<QWidget*>(parts->saleDate),
                       parts->approvalNote, parts->offlineNote, static_cast<QWidget*>(parts->error)})
        w->hide();
    // The new parts replace the old ones only once every widget exists and is hidden.
    parts_ = std::move(parts);
}

void PayScreen::redraw() {
    // Until both a cart and a catalog are known, the scroll body and footer stay hidden and
    // nothing else is touched.
    const bool ready = state_.cart && state_.catalog;
    payShowIf(body_, ready);
    payShowIf(footer_, ready);
    if (!ready) return;
    const Cart& cart = *state_.cart;
    const Catalog& catalog = *state_.catalog;
    // Remade from the business currency on each redraw. syncRows then passes it to every row.
    money_ = Money(catalog.business.currency);
    const CartTotals totals = cart.totals();
    const auto& t = ui::currentTheme();
    Parts& p = *parts_;

    p.total->setAmount(money_(totals.total));
    const auto lines = cart.lines.size();
    // Reads, for example, "1 item" or "3 items · " followed by the customer's name.
    QString count = QString::number(lines) + (lines == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
    if (cart.customer) count += QStringLiteral(" · ") + cart.customer->name;
    p.items->setText(count);

    // The rows are synced before the summary, so any handler a row runs sees the current payment
    // at its position.
    syncRows(cart, catalog);

    const bool points = cart.canUsePoints(state_.online);
    // A sale without a customer shows 0 points.
    if (points) p.addPoints->setText(QStringLiteral("+ Points (") + QString::number(cart.customer ? cart.customer->loyaltyPoints : 0) + u')');
    payShowIf(p.addPoints, points);

    p.paid.show(QStringLiteral("Paid"), money_(cart.paid()), t.scheme.onSurface);
    const bool storeCredit = cart.storeCreditUse() > 0;
    if (storeCredit) p.storeCredit.show(QStringLiteral("Store credit used"), money_(cart.storeCreditUse()), kGreen);
    payShowIf(p.storeCredit.box, storeCredit);
    const double remaining = cart.remaining();
    const bool credit = cart.customer && catalog.cashier.canCredit;
    // The cases are checked in order. Change to give comes first. A remainder of at most 0.005
    // counts as paid in full, so 0.004 left by summing doubles shows "Paid in full". A customer
    // with a credit right gets an amber owed amount, and anything else shows the error colour.
    if (cart.change() > 0) p.balance.show(QStringLiteral("Change to give"), money_(cart.change()), kGreen);
    else if (!(remaining > 0.005)) p.balance.show(QStringLiteral("Balance"), QStringLiteral("Paid in full"), kGreen);
    else if (credit) p.balance.show(QStringLiteral("On credit (owed)"), money_(remaining), kAmber);
    else p.balance.show(QStringLiteral("Still to pay"), money_(remaining), t.scheme.error);

    // The due date matters only when something is still owed and it goes on the customer's credit.
    const bool due = remaining > 0.005 && credit;
    if (due)
        payShowChoice(p.dueDate, QStringLiteral("Payment due date"),
                      cart.dueDate ? kit::format::date(*cart.dueDate, u"d MMM y") : QStringLiteral("Not set"));
    payShowIf(p.dueDate, due);
    const bool backdate = catalog.cashier.canBackdate;
    if (backdate) {
        // "Use now" shows while a sale date is set, and the calendar icon shows while none is.
        payShowChoice(p.saleDate, QStringLiteral("Sale date"),
                      cart.soldAt ? kit::format::date(*cart.soldAt, u"d MMM y, h:mm a") : QStringLiteral("Now (tap to back-date this sale)"));
        payShowIf(p.useNow, cart.soldAt.has_value());
        payShowIf(p.saleDateIcon, !cart.soldAt);
    }
    payShowIf(p.saleDate, backdate);

    if (cart.needsApproval()) {
        // For example: "The 15% discount is above your 10% limit. A manager signs in to approve it
        // when you complete the sale."
        p.approvalText->setText(QStringLiteral("The ") + money::formatQuantity(cart.discountPercent()) +
                                QStringLiteral("% discount is above your ") + money::formatQuantity(catalog.cashier.maxDiscount) +
                                QStringLiteral("% limit. A manager signs in to approve it when you complete the sale."));
    }
    payShowIf(p.approvalNote, cart.needsApproval());
    payShowIf(p.offlineNote, !state_.online);

    // A cart that waits for an approval has no problem: the approval is asked for on completion.
    const std::optional<QString> problem = cart.needsApproval() ? std::nullopt : cart.problem(state_.online);
    // An error from the last change wins over the cart's own problem. Either one shows only once
    // the cart has at least one payment.
    const std::optional<QString> said = pageError_ ? pageError_ : problem;
    const bool error = !cart.payments.empty() && said;
    if (error) p.error->setText(*said);
    payShowIf(p.error, error);

    // A pageError_ alone does not disable the button; only being busy or a cart problem does.
    showBusy(state_.busy, !state_.busy && !problem);
}

void PayScreen::showBusy(bool busy, bool enabled) {
    const auto& t = ui::currentTheme();
    // The sale on its way cannot change, and the page stays until its answer is in.
    column_->parentWidget()->setEnabled(!busy);
    if (QToolButton* back = bar_->backButton()) back->setEnabled(!busy);
    complete_->setEnabled(enabled);
    complete_->setText(busy ? QStringLiteral("Saving…") : QStringLiteral("Complete sale"));
    complete_->setIcon(busy ? QIcon() : kit::ui::icon(kit::ui::Icon::Check, t.scheme.onPrimary, 20));
    spinner_->setColor(Qt::white);
    spinner_->setVisible(busy);
    if (busy) {
        // In place of the icon: just before the text, which the button centres.
        const int text = complete_->fontMetrics().horizontalAdvance(complete_->text());
        // Centres the text and places the ring 8px before it. For example, a 300px button with
        // 60px of text and an 18px ring gives x = 240/2 - 18 - 8 = 94, never below 8.
        const int x = std::max(8, (complete_->width() - text) / 2 - spinner_->diameter() - 8);
        spinner_->move(x, (complete_->height() - spinner_->diameter()) / 2);
    }
}

void PayScreen::syncRows(const Cart& cart, const Catalog& catalog) {
    // Rows are trimmed from the end and added at the end with their position as index, then each
    // is updated with the payment at that index. A removal in the middle rebinds the rows after it
    // to the payments that moved up.
    while (rows_.size() > cart.payments.size()) {
        PayPaymentRow* row = rows_.back();
        rows_.pop_back();
        rowsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();  // its button may be the one being pressed
    }
    while (rows_.size() < cart.payments.size()) {
        auto* row = new PayPaymentRow(int(rows_.size()), [this](const std::function<void(Cart&)>& change) { _run(change); },
                                      rowsLayout_->parentWidget());
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->update(cart.payments[i], cart, catalog, money_);
}

QCoro::Task<> PayScreen::chooseDueDate() {
    // The guard is checked after every wait, and the answer is dropped when it reports false.
    auto shown = kit::pageGuard(this);
    const QDateTime now = kit::now();
    const QDate first = now.date();
    // The range runs from today to a year ahead, and the calendar opens a week from now.
    const QDate last = now.addMSecs(365 * kDayMs).date();
    const QDate opening = now.addMSecs(7 * kDayMs).date();
    const std::optional<QDate> day = co_await askPayDate(this, QStringLiteral("Payment due date"), first, last, opening);
    if (!shown || !day) co_return;
    const QDate chosen = *day;
    _run([chosen](Cart& c) { c.dueDate = chosen; });
}

QCoro::Task<> PayScreen::chooseSaleDate() {
    auto shown = kit::pageGuard(this);
    if (!state_.cart) co_return;
    const QDateTime now = kit::now();
    const std::optional<QDateTime> set = state_.cart->soldAt;
    // A sale already dated opens on its own day, and otherwise on yesterday. The range runs from a
    // year back to today.
    const QDate opening = set ? set->date() : now.addMSecs(-kDayMs).date();
    const std::optional<QDate> day =
        co_await askPayDate(this, QStringLiteral("Back-date this sale"), now.addMSecs(-365 * kDayMs).date(), now.date(), opening);
    if (!shown || !day) co_return;
    const QTime openingTime = set ? set->time() : now.time();
    const std::optional<QTime> time = co_await askPayTime(this, QStringLiteral("Time of the sale"), openingTime);
    if (!shown || !time) co_return;
    // Seconds are zeroed. A moment later than now, such as today with a later hour, is pulled back
    // to now.
    QDateTime moment(*day, QTime(time->hour(), time->minute(), 0));
    if (moment > now) moment = now;
    _run([moment](Cart& c) { c.soldAt = moment; });
}

QCoro::Task<> PayScreen::_complete() {
    if (!state_.cart || !state_.catalog) co_return;
    // The cart pointer is kept, so the approval and the completion both act on the cart seen at
    // the press.
    auto shown = kit::pageGuard(this);
    const std::shared_ptr<Cart> cart = state_.cart;
    if (cart->needsApproval()) {
        const double limit = state_.catalog->cashier.maxDiscount;
        const double percent = cart->discountPercent();
        const bool approved = co_await pos_dialogs::askManagerApproval(this, container_, limit, percent);
        // A refused approval or a page left meanwhile ends here without completing.
        if (!shown || !approved) co_return;
    }
    // The old error is cleared before the wait, so it does not show beside the busy state.
    pageError_.reset();
    redraw();
    // Taken before the wait: the after-sale page follows even when this page is left meanwhile.
    auto& pos = container_.notifier(pos_controller::posProvider);
    // Checked after the wait: with no live till, nothing follows on another page.
    const auto till = pos.live();
    kit::Container* container = &container_;
    // A QPointer turns null if the navigator is destroyed during the wait, which the later checks
    // rely on.
    QPointer<kit::Navigator> nav = kit::Navigator::of(this);
    auto completing = pos.complete();
    kit::Outcome<SaleResult> completed = co_await kit::outcomeOf(std::move(completing));
    const std::optional<SaleResult> result = completed.take();
    std::optional<QString> failure;
    // A UserError carries a message meant for the user, and the cart stays as it is.
    if (const auto refusal = completed.failure<kit::UserError>()) {
        failure = refusal->message();  // a refusal, or a sale that could not be kept: the cart stays
    } else if (!result) {
        const QString reason = kit::errorText(completed.error());
        qWarning("Completing a sale failed: %s", qPrintable(reason));
        failure = QStringLiteral("The sale could not be completed: ") + reason +
                  QStringLiteral(" The cart is kept; completing it again will not charge twice.");
    }
    // This page is gone: the receipt is pushed onto the navigator, or a failure shows as an error
    // toast there.
    if (!shown) {
        // Left while the sale was saving: the change to give and the receipt still show, over the
        // till the sale belongs to; a failure is said there.
        if (!till || !nav) co_return;
        if (result) kit::spawn(nav->push(new ReceiptScreen(*container, *result)));
        else if (failure) toast::show(nav, *failure, true);
        co_return;
    }
    // On this page a failure goes to the error line, and the cart stays for another try.
    if (failure) {
        pageError_ = failure;
        redraw();
        co_return;
    }
    // On success the receipt page takes this page's place in the navigator.
    if (nav) kit::spawn(nav->replace(this, new ReceiptScreen(container_, *result)));
}
