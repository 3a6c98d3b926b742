#include "app/features/hotel/reservation_screen.h"

#include "app/core/api_client.h"
#include "app/core/money.h"
#include "app/core/record_changes.h"
#include "app/features/hotel/front_desk_screen.h"
#include "app/features/pos/pos_fields.h"
#include "app/hospitality/front_desk_client.h"
#include "app/inventory/inventory_common.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/json/read.h"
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

using front_desk_screen::numberOf;
using front_desk_screen::textOf;

QColor bookingInk() { return ui::currentTheme().scheme.onSurface; }

QLabel* bookingText(const QString& text, int size, int weight, QWidget* parent) {
    auto* label = kit::ui::plainLabel(text, parent);
    label->setWordWrap(true);
    ui::styleText(label, size, weight, bookingInk);
    return label;
}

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
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("folioLine"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(bookingText(description, size, weight, row), 1);
    auto* value = bookingText(amount, size, weight, row);
    value->setWordWrap(false);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value);
    row->setAccessibleName(description + QStringLiteral(": ") + amount);
    return row;
}

// The check-in sheet: 0 for the booked room (or any clean free room), else a free room's id.
QWidget* roomSheet(const boost::json::object& reservation) {
    auto* content = new QWidget;
    content->setAccessibleName(QStringLiteral("Which room?"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 4, 8, 16);
    column->setSpacing(0);
    auto* header = bookingText(QStringLiteral("Which room?"), ui::kBodyTextSize + 2, QFont::Bold, content);
    header->setContentsMargins(16, 8, 16, 8);
    column->addWidget(header);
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
    const QString booked = textOf(reservation, "room");
    auto* first = option(booked.isEmpty() ? QStringLiteral("Any clean free room") : QStringLiteral("Room ") + booked, std::nullopt, 0);
    content->setFocusProxy(first);
    for (const auto* room : front_desk_screen::rowsOf(reservation, "free_rooms")) {
        const auto* id = room->if_contains("id");
        if (!id || !id->is_int64()) continue;
        const bool clean = textOf(*room, "housekeeping") == u"clean";
        option(QStringLiteral("Room ") + textOf(*room, "number"), clean ? QStringLiteral("Clean") : QStringLiteral("Needs cleaning"),
               id->as_int64());
    }
    return content;
}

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
    amount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), amount));
    pos_fields::setNumericKeyboard(amount, true);
    column->addWidget(pos_fields::labelled(QStringLiteral("Amount"), amount));

    auto* how = new QComboBox(content);
    how->setObjectName(QStringLiteral("paymentMethod"));
    how->addItem(QStringLiteral("Cash"), QStringLiteral("cash"));
    how->addItem(QStringLiteral("Bank transfer"), QStringLiteral("transfer"));
    how->addItem(QStringLiteral("POS / card"), QStringLiteral("pos"));
    how->setCurrentIndex(0);
    column->addWidget(pos_fields::labelled(QStringLiteral("How"), how));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    auto* record = new QPushButton(QStringLiteral("Record"), content);
    record->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(record);
    column->addLayout(buttons);
    const auto answer = [content, amount, how](bool recorded) {
        if (auto* modal = kit::Modal::of(content))
            modal->answer(reservation_screen::PaymentChoice{recorded, amount->text(), how->currentData().toString()});
    };
    QObject::connect(cancel, &QPushButton::clicked, content, [answer] { answer(false); });
    QObject::connect(record, &QPushButton::clicked, content, [answer] { answer(true); });
    QObject::connect(amount, &QLineEdit::returnPressed, content, [answer] { answer(true); });
    content->setFocusProxy(amount);
    return content;
}

}  // namespace

namespace reservation_screen {

QString amountPrefill(double balance) {
    if (!(balance > 0)) return {};
    return QString::number(qint64(std::floor(balance + 0.5)));
}

std::optional<boost::json::object> paymentBody(const PaymentChoice& choice) {
    if (!choice.record) return std::nullopt;
    const std::optional<double> amount = pos_fields::parseNumber(QString(choice.amountText).remove(u','));
    if (!amount || !(*amount > 0)) return std::nullopt;
    boost::json::object body;
    body["action"] = "payment";
    body["amount"] = *amount;
    body["method"] = choice.method.toStdString();
    return body;
}

}  // namespace reservation_screen

ReservationScreen::ReservationScreen(kit::Container& container, qint64 id, QWidget* parent)
    : QWidget(parent), container_(container), id_(id) {
    bar_ = page_bar::setUpPage(this, QStringLiteral("Booking"));
    actions_ = new kit::ui::Actions(this);
    loaded_ = new Loaded<boost::json::object>(
        container_, [this, id](std::shared_ptr<ApiClient>) { return FrontDeskClient(container_).reservation(id); },
        [this](const boost::json::object& reservation) { return build(reservation); }, this);
    layout()->addWidget(loaded_);
}

QList<QPushButton*> ReservationScreen::actionButtons() const {
    QList<QPushButton*> out;
    for (const auto& button : buttons_) {
        if (button) out << button.data();
    }
    return out;
}

QWidget* ReservationScreen::build(const boost::json::object& r) {
    const QString guest = textOf(r, "guest_name");
    bar_->setTitle(guest.isEmpty() ? QStringLiteral("Booking") : guest);
    const Money money = inventory_common::moneyOf(container_);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(6);
    auto* head = bookingText(textOf(r, "reference") + QStringLiteral(" · ") + textOf(r, "status_label"), ui::kBodyTextSize + 2,
                             QFont::Bold, content);
    head->setObjectName(QStringLiteral("bookingHead"));
    column->addWidget(head);
    QString roomLine = textOf(r, "room_type");
    if (const QString room = textOf(r, "room"); !room.isEmpty()) roomLine += QStringLiteral(" · Room ") + room;
    auto* roomLabel = bookingText(roomLine, ui::kBodyTextSize, QFont::Normal, content);
    roomLabel->setObjectName(QStringLiteral("bookingRoom"));
    column->addWidget(roomLabel);
    const QString stay = textOf(r, "check_in") + QStringLiteral(" → ") + textOf(r, "check_out") + QStringLiteral(" · ") +
                         front_desk_screen::counted(r, "nights", QStringLiteral("night")) + QStringLiteral(" · ") +
                         front_desk_screen::counted(r, "adults", QStringLiteral("adult"));
    auto* stayLabel = bookingText(stay, ui::kBodyTextSize, QFont::Normal, content);
    stayLabel->setObjectName(QStringLiteral("bookingStay"));
    column->addWidget(stayLabel);
    if (const QString phone = textOf(r, "guest_phone"); !phone.isEmpty()) {
        auto* phoneLabel = bookingText(phone, ui::kBodyTextSize, QFont::Normal, content);
        phoneLabel->setObjectName(QStringLiteral("bookingPhone"));
        column->addWidget(phoneLabel);
    }

    column->addSpacing(6);
    column->addWidget(bookingDivider(content));
    column->addWidget(folioLine(QStringLiteral("Room"), money(numberOf(r, "total")), ui::kBodyTextSize, QFont::Normal, content));
    for (const auto* entry : front_desk_screen::rowsOf(r, "folio")) {
        const bool paid = textOf(*entry, "kind") == u"payment";
        const QString amount = (paid ? QStringLiteral("\u2212") : QString()) + money(numberOf(*entry, "amount"));
        column->addWidget(folioLine(textOf(*entry, "description"), amount, ui::kBodyTextSize, QFont::Normal, content));
    }
    column->addWidget(bookingDivider(content));
    const double balance = numberOf(r, "balance");
    auto* closing = folioLine(balance > 0 ? QStringLiteral("To pay") : QStringLiteral("Settled"), money(std::abs(balance)),
                              ui::kBodyTextSize + 3, QFont::Bold, content);
    closing->setObjectName(QStringLiteral("folioClosing"));
    column->addWidget(closing);
    column->addSpacing(12);

    buttons_.clear();
    const QString status = textOf(r, "status");
    // The three take turns, from the press to the end of the action (its sheet or dialog included).
    const auto addButton = [this, content, column](const QString& text, const char* role, std::function<QCoro::Task<>()> work) {
        auto* button = new QPushButton(text, content);
        button->setProperty("role", QString::fromLatin1(role));
        button->setMinimumHeight(48);
        actions_->bind(button, std::move(work));
        column->addWidget(button);
        buttons_.append(button);
    };
    if (status == u"pending" || status == u"confirmed")
        addButton(QStringLiteral("Check in"), "filled", [this] { return checkIn(); });
    if (status == u"checked_in") {
        addButton(QStringLiteral("Check out"), "filled", [this] {
            boost::json::object body{{"action", "check_out"}};
            return act(std::move(body), QStringLiteral("Checked out."));
        });
    }
    if (status != u"cancelled" && status != u"no_show")
        addButton(QStringLiteral("Take a payment"), "outlined", [this] { return payment(); });
    column->addStretch(1);

    auto* scroll = ui::plainScrollArea(content, nullptr);
    return scroll;
}

bool ReservationScreen::busy() const { return actions_->running(); }

QCoro::Task<> ReservationScreen::act(boost::json::object body, QString success) {
    auto shown = kit::pageGuard(this);
    auto request = FrontDeskClient(container_).act(id_, std::move(body), loaded_);
    std::optional<std::optional<boost::json::object>> answer = co_await toast::answerOrToast(this, std::move(request));
    if (!shown || !answer) co_return;
    if (*answer) loaded_->setAnswer(std::move(**answer));
    toast::show(this, success);
}

QCoro::Task<> ReservationScreen::checkIn() {
    if (!loaded_->value()) co_return;
    auto shown = kit::pageGuard(this);
    auto sheet = kit::showSheet<qint64>(this, roomSheet(*loaded_->value()), 0);
    const std::optional<qint64> room = co_await std::move(sheet);
    if (!shown || !room) co_return;
    boost::json::object body{{"action", "check_in"}};
    if (*room != 0) body["room_id"] = *room;
    co_await act(std::move(body), QStringLiteral("Checked in."));
}

QCoro::Task<> ReservationScreen::payment() {
    if (!loaded_->value()) co_return;
    auto shown = kit::pageGuard(this);
    const QString prefill = reservation_screen::amountPrefill(numberOf(*loaded_->value(), "balance"));
    auto dialog = kit::showDialog<reservation_screen::PaymentChoice>(this, paymentDialog(prefill));
    const std::optional<reservation_screen::PaymentChoice> choice = co_await std::move(dialog);
    if (!shown || !choice) co_return;
    std::optional<boost::json::object> body = reservation_screen::paymentBody(*choice);
    if (!body) co_return;
    co_await act(std::move(*body), QStringLiteral("Payment recorded."));
}
