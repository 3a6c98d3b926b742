#include "app/features/hotel/front_desk_screen.h"

#include "app/core/api_client.h"
#include "app/hospitality/front_desk_client.h"
#include "app/core/money.h"
#include "app/core/record_changes.h"
#include "app/features/hotel/reservation_screen.h"
#include "app/widgets/keyed_rows.h"
#include "app/widgets/initials_avatar.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/labels.h"
#include "kit/ui/refresh_control.h"
#include "kit/ui/tap_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QColor deskInk() { return ui::currentTheme().scheme.onSurface; }

// A small muted label over a large bold value, on a card; setDeskStat fills it in.
QWidget* deskStat(const QString& label, QWidget* parent) {
    auto* card = new ui::CardFrame(parent);
    card->setObjectName(QStringLiteral("deskStat"));
    card->setProperty("label", label);
    const auto paint = [card] { ui::styleSurface(card, 14, ui::cardColor(), ui::thinBorderColor()); };
    paint();
    ui::onThemeChanged(card, paint);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(2);
    auto* small = kit::ui::plainLabel(label, card);
    inventory_common::styleText(small, 12, QFont::Normal, inventory_common::mutedColor);
    auto* big = kit::ui::plainLabel(QString(), card);
    big->setObjectName(QStringLiteral("deskStatValue"));
    inventory_common::styleText(big, 22, QFont::Bold, deskInk);
    layout->addWidget(small);
    layout->addWidget(big);
    return card;
}

void setDeskStat(QWidget* card, const QString& value) {
    if (auto* big = card->findChild<QLabel*>(QStringLiteral("deskStatValue"))) kit::ui::setPlainText(big, value);
    card->setAccessibleName(card->property("label").toString() + QStringLiteral(": ") + value);
}

}  // namespace

namespace front_desk_screen {

double numberOf(const boost::json::object& map, std::string_view key) {
    const auto* value = map.if_contains(key);
    if (!value) return 0;
    if (value->is_int64()) return double(value->as_int64());
    if (value->is_uint64()) return double(value->as_uint64());
    if (value->is_double()) return value->as_double();
    return 0;
}

QString textOf(const boost::json::object& map, std::string_view key) {
    const auto* value = map.if_contains(key);
    if (!value || value->is_null()) return {};
    if (value->is_string()) return QString::fromStdString(std::string(value->as_string()));
    if (value->is_number()) return money::formatQuantity(numberOf(map, key));
    if (value->is_bool()) return value->as_bool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QList<const boost::json::object*> rowsOf(const boost::json::object& map, std::string_view key) {
    QList<const boost::json::object*> rows;
    const auto* value = map.if_contains(key);
    if (!value || !value->is_array()) return rows;
    for (const auto& entry : value->as_array()) {
        if (entry.is_object()) rows.append(&entry.as_object());
    }
    return rows;
}

QString counted(const boost::json::object& map, std::string_view key, const QString& word) {
    const double count = numberOf(map, key);
    return money::formatQuantity(count) + u' ' + word + (count == 1 ? QString() : QStringLiteral("s"));
}

QString initialOf(const boost::json::object& guest) {
    const QString name = textOf(guest, "guest_name").trimmed();
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

QColor owedColor() { return {0xD9, 0x77, 0x06}; }
QColor paidColor() { return {0x16, 0xA3, 0x4A}; }

}  // namespace front_desk_screen

FrontDeskScreen::FrontDeskScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    inventory_common::setUpPage(this, QStringLiteral("Front desk"));
    loaded_ = new inventory_common::Loaded<boost::json::object>(
        container_, [this](std::shared_ptr<ApiClient>) { return FrontDeskClient(container_).board(); },
        [this](const boost::json::object& desk) { return build(desk); }, this);
    // A check-in, check-out or payment stored for any guest (also after its page had left) loads
    // the desk again.
    loaded_->follow(record_changes::kReservation);
    layout()->addWidget(loaded_);
}

QWidget* FrontDeskScreen::build(const boost::json::object& desk) {
    using namespace front_desk_screen;
    // One view for the page's life: a reload updates it in place, so the scroll position and the
    // focused guest stay where they were.
    if (!view_) view_ = makeDesk();
    setDeskStat(stats_[0], QString::number(rowsOf(desk, "arrivals").size()));
    setDeskStat(stats_[1], QString::number(rowsOf(desk, "departures").size()));
    const QString free = textOf(desk, "free_tonight");
    const QString rooms = textOf(desk, "rooms");
    setDeskStat(stats_[2], (free.isEmpty() ? QStringLiteral("0") : free) + QStringLiteral(" of ") +
                               (rooms.isEmpty() ? QStringLiteral("0") : rooms));
    for (const Section& section : std::as_const(sections_)) {
        QList<KeyedRows::Row> rows;
        for (const auto* guest : rowsOf(desk, section.key)) rows.append({textOf(*guest, "id"), *guest});
        section.rows->update(rows);
        section.none->setVisible(rows.isEmpty());
    }
    return view_;
}

QWidget* FrontDeskScreen::makeDesk() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(8);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(10);
    stats_.clear();
    for (const QString& label : {QStringLiteral("Arriving"), QStringLiteral("Leaving"), QStringLiteral("Free tonight")}) {
        stats_.append(deskStat(label, content));
        stats->addWidget(stats_.last(), 1);
    }
    column->addLayout(stats);

    const struct {
        const char* key;
        QString title;
        QString none;
    } sections[] = {
        {"arrivals", QStringLiteral("Arriving today"), QStringLiteral("No arrivals today")},
        {"departures", QStringLiteral("Leaving today"), QStringLiteral("Nobody is due to leave")},
        {"in_house", QStringLiteral("In the hotel"), QStringLiteral("No guests in the hotel")},
    };
    sections_.clear();
    for (const auto& section : sections) {
        column->addSpacing(12);
        auto* heading = kit::ui::plainLabel(section.title.toUpper(), content);
        heading->setObjectName(QStringLiteral("deskSection"));
        inventory_common::styleText(heading, 12, QFont::Bold, inventory_common::mutedColor);
        column->addWidget(heading);
        auto* none = kit::ui::plainLabel(section.none, content);
        none->setObjectName(QStringLiteral("deskNone"));
        inventory_common::styleText(none, ui::kBodyTextSize, QFont::Normal, inventory_common::mutedColor);
        column->addWidget(none);
        auto* rows = new KeyedRows([this](const boost::json::object& guest) { return guestRow(guest); }, 8, content);
        column->addWidget(rows);
        sections_.append({section.key, none, rows});
    }
    column->addStretch(1);

    auto* scroll = ui::plainScrollArea(content, nullptr);
    auto* refresh = new kit::ui::RefreshControl(scroll);
    connect(refresh, &kit::ui::RefreshControl::refreshRequested, this, [this, refresh] { kit::spawn(pull(QPointer<QWidget>(refresh))); });
    return scroll;
}

QWidget* FrontDeskScreen::guestRow(const boost::json::object& guest) {
    using namespace front_desk_screen;
    auto* row = new kit::ui::TapCard;
    row->setObjectName(QStringLiteral("guestRow"));
    const auto paint = [row] { ui::styleSurface(row, 14, ui::cardColor(), ui::thinBorderColor()); };
    paint();
    ui::onThemeChanged(row, paint);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 16, 10);
    layout->setSpacing(12);
    layout->addWidget(new InitialsAvatar(initialOf(guest), 20, row), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = kit::ui::plainLabel(textOf(guest, "guest_name"), row);
    name->setObjectName(QStringLiteral("guestName"));
    inventory_common::styleText(name, ui::kBodyTextSize + 1, QFont::DemiBold, deskInk);
    texts->addWidget(name);
    QString facts = textOf(guest, "room_type");
    const QString room = textOf(guest, "room");
    if (!room.isEmpty()) facts += QStringLiteral(" · Room ") + room;
    facts += QStringLiteral(" · ") + counted(guest, "nights", QStringLiteral("night"));
    auto* subtitle = kit::ui::plainLabel(facts, row);
    subtitle->setObjectName(QStringLiteral("guestFacts"));
    subtitle->setWordWrap(true);
    inventory_common::styleText(subtitle, 13, QFont::Normal, inventory_common::mutedColor);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);

    const double balance = numberOf(guest, "balance");
    const bool owes = balance > 0;
    auto* amount = kit::ui::plainLabel(owes ? inventory_common::moneyOf(container_)(balance) : QStringLiteral("Paid"), row);
    amount->setObjectName(QStringLiteral("guestBalance"));
    inventory_common::styleText(amount, ui::kBodyTextSize, QFont::Bold, owes ? owedColor : paidColor);
    layout->addWidget(amount, 0, Qt::AlignVCenter);

    const auto* id = guest.if_contains("id");
    if (id && id->is_int64()) {
        connect(row, &kit::ui::TapCard::clicked, this, [this, value = id->as_int64()] { kit::spawn(open(value)); });
    }
    return row;
}

QCoro::Task<> FrontDeskScreen::open(qint64 id) {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    if (!nav) co_return;
    auto closed = nav->push(this, new ReservationScreen(container_, id));
    co_await std::move(closed);
    if (!shown) co_return;
    loaded_->refreshWhenShown();
}

QCoro::Task<> FrontDeskScreen::pull(QPointer<QWidget> refresh) {
    auto shown = kit::pageGuard(this);
    auto* control = qobject_cast<kit::ui::RefreshControl*>(refresh.data());
    if (control) control->setRefreshing(true);
    co_await loaded_->reload();
    if (!shown) co_return;
    // The answer may have replaced the list (and its control) already.
    if (auto* still = qobject_cast<kit::ui::RefreshControl*>(refresh.data())) still->setRefreshing(false);
}
