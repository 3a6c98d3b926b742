/*
 * Shows one reservation and runs its front-desk actions. Loaded fetches the reservation through
 * FrontDeskClient and calls build with each result. build lays out the stay, the folio with
 * payments shown as negatives, and the closing balance, then adds the buttons allowed by the
 * status. All buttons are bound to form_'s actions, so they run one at a time. Check-in and
 * payment first ask through a sheet or dialog made here, then hand a ReservationStep to act. act
 * sends it and puts any returned reservation into loaded_. amountPrefill and paymentStep translate
 * between the balance, the dialog's answer and that step.
 */
#include "app/features/hotel/reservation_screen.h"

#include "app/core/api_client.h"
#include "app/core/money.h"
#include "app/core/record_changes.h"
#include "app/features/hotel/front_desk_screen.h"
#include "app/hospitality/front_desk_client.h"
#include "app/inventory/inventory_common.h"
#include "app/screens/form_page.h"
#include "app/widgets/pos_fields.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/action.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Handed to styleText as a function rather than a colour, so the ink is looked up from the current
// theme whenever styleText calls it.
QColor bookingInk() { return ui::currentTheme().scheme.onSurface; }

QLabel* bookingText(const QString& text, int size, int weight, QWidget* parent) {
    auto* label = kit::ui::plainLabel(text, parent);
    label->setWordWrap(true);
    ui::styleText(label, size, weight, bookingInk);
    return label;
}

// The paint lambda runs once now and again on every theme change, so the one-pixel line keeps the
// theme's thin border colour.
QFrame* bookingDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    const auto paint = [line] { line->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(ui::thinBorderColor().name(QColor::HexArgb))); };
    paint();
    ui::onThemeChanged(line, paint);
    return line;
}

// A description on the left, an amount on the right.
QWidget* folioLine(const QString& description, const QString& amount, int size, int weight, QWidget* parent) {
    // The description takes the stretch, which pushes the amount to the right edge. The accessible
    // name reads both parts as one, e.g. "Room: " followed by the amount.
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("folioLine"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(bookingText(description, size, weight, row), 1);
    auto* value = bookingText(amount, size, weight, row);
    // The amount never wraps, so a long description wraps instead and the figure stays on one
    // line.
    value->setWordWrap(false);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value);
    row->setAccessibleName(description + QStringLiteral(": ") + amount);
    return row;
}

// The check-in sheet: 0 for the booked room (or any clean free room), else a free room's id.
QWidget* roomSheet(const Reservation& reservation) {
    // Each option answers the enclosing modal with its value. The first option answers 0; every
    // free room answers its id, which checkIn passes on.
    auto* content = new QWidget;
    content->setAccessibleName(QStringLiteral("Which room?"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 4, 8, 16);
    column->setSpacing(0);
    auto* header = bookingText(QStringLiteral("Which room?"), ui::kBodyTextSize + 2, QFont::Bold, content);
    header->setContentsMargins(16, 8, 16, 8);
    column->addWidget(header);
    // If the content is not inside a modal when tapped, Modal::of finds nothing and the tap does
    // nothing.
    const auto option = [content, column](const QString& title, const std::optional<QString>& subtitle, qint64 answer) {
        auto* row = new kit::ui::TapCard(content);
        row->setObjectName(QStringLiteral("roomOption"));
        auto* layout = new QVBoxLayout(row);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(2);
        layout->addWidget(bookingText(title, ui::kBodyTextSize + 1, QFont::Normal, row));
        if (subtitle) {
            auto* sub = kit::ui::plainLabel(*subtitle, row);
            ui::styleText(sub, 13, QFont::Normal, ui::secondaryTextColor);
            layout->addWidget(sub);
        }
        QObject::connect(row, &kit::ui::TapCard::clicked, content, [content, answer] {
            if (auto* modal = kit::Modal::of(content)) modal->answer(answer);
        });
        column->addWidget(row);
        return row;
    };
    const QString& booked = reservation.room;
    // With no booked room the first option reads "Any clean free room"; with room "12" it reads
    // "Room 12". Both answer 0.
    auto* first = option(booked.isEmpty() ? QStringLiteral("Any clean free room") : QStringLiteral("Room ") + booked, std::nullopt, 0);
    // Keyboard focus lands on the first option when the sheet opens.
    content->setFocusProxy(first);
    for (const FreeRoom& room : reservation.freeRooms) {
        // Only a housekeeping value of exactly "clean" is labelled Clean. Any other value,
        // including an empty one, shows "Needs cleaning".
        const bool clean = room.housekeeping == u"clean";
        option(QStringLiteral("Room ") + room.number, clean ? QStringLiteral("Clean") : QStringLiteral("Needs cleaning"), room.id);
    }
    return content;
}

// Builds the payment form; whichever button ends it, the modal gets a PaymentChoice built from the
// fields as they stand at that moment.
QWidget* paymentDialog(const QString& prefill) {
    auto* content = new QWidget;
    content->setWindowTitle(QStringLiteral("Take a payment"));
    content->setAccessibleName(QStringLiteral("Take a payment"));
    content->setMinimumWidth(320);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    column->addWidget(bookingText(QStringLiteral("Take a payment"), 20, QFont::Bold, content));

    auto* amount = new QLineEdit(prefill, content);
    amount->setObjectName(QStringLiteral("paymentAmount"));
    // Only digits, dots and commas can be typed, e.g. "1,500.50". The text is still parsed later
    // by paymentStep, which may reject it.
    amount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), amount));
    pos_fields::setNumericKeyboard(amount, true);
    column->addWidget(new FormField(QStringLiteral("Amount"), amount, QStringLiteral("amount"), content));

    auto* how = new QComboBox(content);
    how->setObjectName(QStringLiteral("paymentMethod"));
    // The item data ("cash", "transfer", "pos") is what goes into PaymentChoice.method; the labels
    // are only shown.
    how->addItem(QStringLiteral("Cash"), QStringLiteral("cash"));
    how->addItem(QStringLiteral("Bank transfer"), QStringLiteral("transfer"));
    how->addItem(QStringLiteral("POS / card"), QStringLiteral("pos"));
    how->setCurrentIndex(0);
    column->addWidget(new FormField(QStringLiteral("How"), how, QStringLiteral("method"), content));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    auto* record = new QPushButton(QStringLiteral("Record"), content);
    record->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(record);
    column->addLayout(buttons);
    // Cancel also reports the typed text and method, but with recorded false, so paymentStep turns
    // it into no step.
    const auto answer = [content, amount, how](bool recorded) {
        if (auto* modal = kit::Modal::of(content))
            modal->answer(reservation_screen::PaymentChoice{recorded, amount->text(), how->currentData().toString()});
    };
    QObject::connect(cancel, &QPushButton::clicked, content, [answer] { answer(false); });
    QObject::connect(record, &QPushButton::clicked, content, [answer] { answer(true); });
    // Return in the amount field records, the same as pressing Record.
    QObject::connect(amount, &QLineEdit::returnPressed, content, [answer] { answer(true); });
    content->setFocusProxy(amount);
    return content;
}

}  // namespace

namespace reservation_screen {

QString amountPrefill(double balance) {
    // The negated comparison also catches NaN, so zero, negative and NaN balances all prefill
    // nothing.
    if (!(balance > 0)) return {};
    // Rounds half up to a whole number: 1499.5 becomes floor(1500.0) = 1500, and 1499.4 becomes
    // 1499.
    return QString::number(qint64(std::floor(balance + 0.5)));
}

std::optional<ReservationStep> paymentStep(const PaymentChoice& choice) {
    if (!choice.record) return std::nullopt;
    // Commas are stripped before parsing, so "1,500" reads as 1500.
    const std::optional<double> amount = pos_fields::parseNumber(QString(choice.amountText).remove(u','));
    // An amount that fails to parse, or is zero or less, gives no step, so payment() sends
    // nothing.
    if (!amount || !(*amount > 0)) return std::nullopt;
    return ReservationStep::payment(*amount, choice.method);
}

}  // namespace reservation_screen

ReservationScreen::ReservationScreen(kit::Container& container, qint64 id, QWidget* parent)
    : QWidget(parent), container_(container), id_(id) {
    bar_ = page_bar::setUpPage(this, QStringLiteral("Booking"));
    form_ = new forms::Form(this);
    // The fetch lambda is run by Loaded for id; the build lambda turns each fetched reservation
    // into the page body.
    loaded_ = new Loaded<Reservation>(
        container_, [this, id]() { return FrontDeskClient(container_).reservation(id); },
        [this](const Reservation& reservation) { return build(reservation); }, this);
    // Relies on setUpPage having given the page a layout.
    layout()->addWidget(loaded_);
}

QList<QPushButton*> ReservationScreen::actionButtons() const {
    QList<QPushButton*> out;
    // buttons_ holds QPointers, so a button already deleted along with an earlier build reads as
    // null and is skipped.
    for (const auto& button : buttons_) {
        if (button) out << button.data();
    }
    return out;
}

// Called by Loaded for each reservation it gets. Each call makes a fresh body and refills
// buttons_, so actionButtons only reflects the latest build.
QWidget* ReservationScreen::build(const Reservation& r) {
    const QString& guest = r.guestName;
    // An empty guest name falls back to "Booking" as the title.
    bar_->setTitle(guest.isEmpty() ? QStringLiteral("Booking") : guest);
    const Money money = inventory_common::moneyOf(container_);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(6);
    auto* head = bookingText(r.reference + QStringLiteral(" · ") + r.statusLabel, ui::kBodyTextSize + 2,
                             QFont::Bold, content);
    head->setObjectName(QStringLiteral("bookingHead"));
    column->addWidget(head);
    QString roomLine = r.roomType;
    // The room number is added only once a room is set, e.g. "Deluxe · Room 12"; otherwise the
    // line is just the room type.
    if (!r.room.isEmpty()) roomLine += QStringLiteral(" · Room ") + r.room;
    auto* roomLabel = bookingText(roomLine, ui::kBodyTextSize, QFont::Normal, content);
    roomLabel->setObjectName(QStringLiteral("bookingRoom"));
    column->addWidget(roomLabel);
    const QString stay = r.checkIn + QStringLiteral(" → ") + r.checkOut + QStringLiteral(" · ") +
                         front_desk_screen::counted(r.nights, QStringLiteral("night")) + QStringLiteral(" · ") +
                         front_desk_screen::counted(r.adults, QStringLiteral("adult"));
    auto* stayLabel = bookingText(stay, ui::kBodyTextSize, QFont::Normal, content);
    stayLabel->setObjectName(QStringLiteral("bookingStay"));
    column->addWidget(stayLabel);
    if (const QString& phone = r.guestPhone; !phone.isEmpty()) {
        auto* phoneLabel = bookingText(phone, ui::kBodyTextSize, QFont::Normal, content);
        phoneLabel->setObjectName(QStringLiteral("bookingPhone"));
        column->addWidget(phoneLabel);
    }

    column->addSpacing(6);
    column->addWidget(bookingDivider(content));
    column->addWidget(folioLine(QStringLiteral("Room"), money(r.total), ui::kBodyTextSize, QFont::Normal, content));
    for (const FolioEntry& entry : r.folio) {
        // Entries of kind "payment" get a leading minus sign (U+2212) before the formatted amount.
        // Any other kind shows its amount as given.
        const bool paid = entry.kind == u"payment";
        const QString amount = (paid ? QStringLiteral("\u2212") : QString()) + money(entry.amount);
        column->addWidget(folioLine(entry.description, amount, ui::kBodyTextSize, QFont::Normal, content));
    }
    column->addWidget(bookingDivider(content));
    const double balance = r.balance;
    // A positive balance reads "To pay". Zero or below reads "Settled" with the absolute value, so
    // a balance of -200 shows 200 under Settled.
    auto* closing = folioLine(balance > 0 ? QStringLiteral("To pay") : QStringLiteral("Settled"), money(std::abs(balance)),
                              ui::kBodyTextSize + 3, QFont::Bold, content);
    closing->setObjectName(QStringLiteral("folioClosing"));
    column->addWidget(closing);
    column->addSpacing(12);

    // Cleared before this build adds its own buttons, so buttons_ never mixes old and new ones.
    buttons_.clear();
    const QString& status = r.status;
    // The three take turns, from the press to the end of the action (its sheet or dialog included).
    const auto addButton = [this, content, column](const QString& text, const char* role, std::function<QCoro::Task<>()> work) {
        auto* button = new QPushButton(text, content);
        button->setProperty("role", QString::fromLatin1(role));
        button->setMinimumHeight(48);
        form_->actions()->bind(button, std::move(work));
        column->addWidget(button);
        buttons_.append(button);
    };
    // Pending or confirmed bookings can check in; checked-in ones can check out. Every status
    // except cancelled and no_show can take a payment, so a checked-out booking still can.
    if (status == u"pending" || status == u"confirmed")
        addButton(QStringLiteral("Check in"), "filled", [this] { return checkIn(); });
    if (status == u"checked_in") {
        addButton(QStringLiteral("Check out"), "filled", [this] { return act(ReservationStep::checkOut(), QStringLiteral("Checked out.")); });
    }
    if (status != u"cancelled" && status != u"no_show")
        addButton(QStringLiteral("Take a payment"), "outlined", [this] { return payment(); });
    column->addStretch(1);

    auto* scroll = ui::plainScrollArea(content, nullptr);
    return scroll;
}

// True while any action bound to form_'s actions is running.
bool ReservationScreen::busy() const { return form_->actions()->running(); }

QCoro::Task<> ReservationScreen::act(ReservationStep step, QString success) {
    // The guard is taken before the await, so that afterwards the code can tell whether this page
    // is still shown.
    auto shown = kit::pageGuard(this);
    auto request = FrontDeskClient(container_).act(id_, std::move(step), loaded_);
    std::optional<std::optional<Reservation>> answer = co_await form_->send(std::move(request));
    // An empty outer answer means the send did not succeed: no toast and nothing changes here.
    if (!shown || !answer) co_return;
    // A success with no reservation in it still shows the toast, but leaves loaded_ as it was.
    if (*answer) loaded_->setAnswer(std::move(**answer));
    toast::show(this, success);
}

QCoro::Task<> ReservationScreen::checkIn() {
    // Does nothing until a reservation has loaded, since the sheet lists that reservation's rooms.
    if (!loaded_->value()) co_return;
    auto shown = kit::pageGuard(this);
    auto sheet = kit::showSheet<qint64>(this, roomSheet(*loaded_->value()), 0);
    const std::optional<qint64> room = co_await std::move(sheet);
    if (!shown || !room) co_return;
    // An answer of 0 becomes no room (the booked room or any clean free one); any other answer is
    // sent as the chosen room id.
    auto acting = act(ReservationStep::checkIn(*room != 0 ? std::optional<qint64>(*room) : std::nullopt), QStringLiteral("Checked in."));
    co_await std::move(acting);
}

QCoro::Task<> ReservationScreen::payment() {
    if (!loaded_->value()) co_return;
    auto shown = kit::pageGuard(this);
    // The dialog starts from the loaded balance, e.g. 1499.5 pre-fills "1500".
    const QString prefill = reservation_screen::amountPrefill(loaded_->value()->balance);
    auto dialog = kit::showDialog<reservation_screen::PaymentChoice>(this, paymentDialog(prefill));
    const std::optional<reservation_screen::PaymentChoice> choice = co_await std::move(dialog);
    if (!shown || !choice) co_return;
    std::optional<ReservationStep> step = reservation_screen::paymentStep(*choice);
    // A cancelled dialog, or an unusable amount, ends here without a request.
    if (!step) co_return;
    auto acting = act(std::move(*step), QStringLiteral("Payment recorded."));
    co_await std::move(acting);
}
