#include "app/features/hotel/front_desk_screen.h"

#include "app/core/api_client.h"
#include "app/hospitality/front_desk_client.h"
#include "app/core/money.h"
#include "app/core/record_changes.h"
#include "app/features/hotel/reservation_screen.h"
#include "app/inventory/inventory_common.h"
#include "app/screens/page_bar.h"
#include "app/widgets/initials_avatar.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/labels.h"
#include "kit/ui/refresh_control.h"
#include "kit/ui/tap_card.h"

#include <QHBoxLayout>
#include <QLabel>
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
    ui::styleText(small, 12, QFont::Normal, ui::secondaryTextColor);
    auto* big = kit::ui::plainLabel(QString(), card);
    big->setObjectName(QStringLiteral("deskStatValue"));
    ui::styleText(big, 22, QFont::Bold, deskInk);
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

QString counted(double count, const QString& word) {
    return money::formatQuantity(count) + u' ' + word + (count == 1 ? QString() : QStringLiteral("s"));
}

QString initialOf(const QString& guestName) {
    const QString name = guestName.trimmed();
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

QColor owedColor() { return {0xD9, 0x77, 0x06}; }
QColor paidColor() { return {0x16, 0xA3, 0x4A}; }

// A row of the desk's list: a heading, a sentence or a guest's card, whichever its record is (the
// guest's card is made when a guest first shows in it).
class DeskRowView final : public QWidget {
public:
    explicit DeskRowView(std::function<void(QAbstractButton*)> onGuestMade) : onGuestMade_(std::move(onGuestMade)) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(16, 8, 16, 0);
        layout_->setSpacing(0);
        heading_ = kit::ui::plainLabel(QString(), this);
        heading_->setObjectName(QStringLiteral("deskSection"));
        ui::styleText(heading_, 12, QFont::Bold, ui::secondaryTextColor);
        layout_->addWidget(heading_);
        none_ = kit::ui::plainLabel(QString(), this);
        none_->setObjectName(QStringLiteral("deskNone"));
        ui::styleText(none_, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor);
        layout_->addWidget(none_);
    }

    void showRow(const DeskRow& row) {
        const bool guest = row.kind == DeskRow::Kind::Guest;
        // A heading stands apart from the section above it.
        const int above = row.kind == DeskRow::Kind::Heading ? 20 : 8;
        if (layout_->contentsMargins().top() != above) layout_->setContentsMargins(16, above, 16, 0);
        heading_->setVisible(row.kind == DeskRow::Kind::Heading);
        none_->setVisible(row.kind == DeskRow::Kind::Nobody);
        if (guest && !card_) makeCard();
        if (card_) card_->setVisible(guest);
        if (row.kind == DeskRow::Kind::Heading) kit::ui::setPlainText(heading_, row.text);
        if (row.kind == DeskRow::Kind::Nobody) kit::ui::setPlainText(none_, row.text);
        if (!guest) return;
        avatar_->setText(row.initial);
        kit::ui::setPlainText(name_, row.text);
        kit::ui::setPlainText(facts_, row.facts);
        kit::ui::setPlainText(balance_, row.balance);
        if (owes_ != row.owes) {
            owes_ = row.owes;
            paintBalance();
        }
    }

private:
    void makeCard() {
        card_ = new kit::ui::TapCard(this);
        card_->setObjectName(QStringLiteral("guestRow"));
        const auto paint = [card = card_] { ui::styleSurface(card, 14, ui::cardColor(), ui::thinBorderColor()); };
        paint();
        ui::onThemeChanged(card_, paint);
        auto* layout = new QHBoxLayout(card_);
        layout->setContentsMargins(12, 10, 16, 10);
        layout->setSpacing(12);
        avatar_ = new InitialsAvatar(QString(), 20, card_);
        layout->addWidget(avatar_, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        name_ = kit::ui::plainLabel(QString(), card_);
        name_->setObjectName(QStringLiteral("guestName"));
        ui::styleText(name_, ui::kBodyTextSize + 1, QFont::DemiBold, deskInk);
        texts->addWidget(name_);
        facts_ = kit::ui::plainLabel(QString(), card_);
        facts_->setObjectName(QStringLiteral("guestFacts"));
        facts_->setWordWrap(true);
        ui::styleText(facts_, 13, QFont::Normal, ui::secondaryTextColor);
        texts->addWidget(facts_);
        layout->addLayout(texts, 1);
        balance_ = kit::ui::plainLabel(QString(), card_);
        balance_->setObjectName(QStringLiteral("guestBalance"));
        paintBalance();
        ui::onThemeChanged(balance_, [this] { paintBalance(); });
        layout->addWidget(balance_, 0, Qt::AlignVCenter);
        layout_->addWidget(card_);
        onGuestMade_(card_);
    }

    void paintBalance() { ui::setTextStyle(balance_, ui::kBodyTextSize, QFont::Bold, owes_ ? owedColor() : paidColor()); }

    std::function<void(QAbstractButton*)> onGuestMade_;
    QVBoxLayout* layout_;
    QLabel* heading_;
    QLabel* none_;
    kit::ui::TapCard* card_ = nullptr;
    InitialsAvatar* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* facts_ = nullptr;
    QLabel* balance_ = nullptr;
    bool owes_ = false;
};

}  // namespace front_desk_screen

FrontDeskScreen::FrontDeskScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    page_bar::setUpPage(this, QStringLiteral("Front desk"));
    loaded_ = new Loaded<FrontDesk>(
        container_, [this]() { return FrontDeskClient(container_).board(); },
        [this](const FrontDesk& desk) { return build(desk); }, this);
    // A check-in, check-out or payment stored for any guest (also after its page had left) loads
    // the desk again.
    loaded_->follow(record_changes::kReservation);
    layout()->addWidget(loaded_);
}

QWidget* FrontDeskScreen::build(const FrontDesk& desk) {
    using namespace front_desk_screen;
    // One view for the page's life: a reload updates it in place, so the scroll position and the
    // focused guest stay where they were.
    if (!rows_) makeDesk();
    setDeskStat(stats_[0], QString::number(desk.arrivals.size()));
    setDeskStat(stats_[1], QString::number(desk.departures.size()));
    setDeskStat(stats_[2], (desk.freeTonight.isEmpty() ? QStringLiteral("0") : desk.freeTonight) + QStringLiteral(" of ") +
                               (desk.rooms.isEmpty() ? QStringLiteral("0") : desk.rooms));
    const struct {
        QString key;
        const QList<DeskGuest>* guests;
        QString title;
        QString none;
    } sections[] = {
        {QStringLiteral("arrivals"), &desk.arrivals, QStringLiteral("Arriving today"), QStringLiteral("No arrivals today")},
        {QStringLiteral("departures"), &desk.departures, QStringLiteral("Leaving today"), QStringLiteral("Nobody is due to leave")},
        {QStringLiteral("in_house"), &desk.inHouse, QStringLiteral("In the hotel"), QStringLiteral("No guests in the hotel")},
    };
    const Money money = inventory_common::moneyOf(container_);
    std::vector<DeskRow> rows;
    for (const auto& section : sections) {
        const QString& key = section.key;
        rows.push_back({.kind = DeskRow::Kind::Heading, .id = key, .text = section.title.toUpper()});
        if (section.guests->isEmpty()) rows.push_back({.kind = DeskRow::Kind::Nobody, .id = key + QStringLiteral(":none"), .text = section.none});
        for (const DeskGuest& guest : *section.guests) {
            DeskRow row{.kind = DeskRow::Kind::Guest, .id = key + u':' + guest.key, .text = guest.guestName};
            row.initial = initialOf(guest.guestName);
            row.facts = guest.roomType;
            if (!guest.room.isEmpty()) row.facts += QStringLiteral(" · Room ") + guest.room;
            row.facts += QStringLiteral(" · ") + counted(guest.nights, QStringLiteral("night"));
            row.owes = guest.balance > 0;
            row.balance = row.owes ? money(guest.balance) : QStringLiteral("Paid");
            row.reservation = guest.id;
            rows.push_back(std::move(row));
        }
    }
    rows_->setRows(std::move(rows));
    return rows_;
}

void FrontDeskScreen::makeDesk() {
    rows_ = new front_desk_screen::DeskColumn({.make = [this] { return makeRow(); },
                                               .show = [](front_desk_screen::DeskRowView& view, const front_desk_screen::DeskRow& row) {
                                                   view.showRow(row);
                                               }},
                                              {});
    auto* stats = new QWidget;
    auto* statsLayout = new QHBoxLayout(stats);
    statsLayout->setContentsMargins(16, 12, 16, 0);
    statsLayout->setSpacing(10);
    stats_.clear();
    for (const QString& label : {QStringLiteral("Arriving"), QStringLiteral("Leaving"), QStringLiteral("Free tonight")}) {
        stats_.append(deskStat(label, stats));
        statsLayout->addWidget(stats_.last(), 1);
    }
    rows_->setHeader(stats);
    auto* end = new QWidget;
    end->setFixedHeight(24);
    rows_->setFooter(end);
    auto* refresh = new kit::ui::RefreshControl(rows_);
    connect(refresh, &kit::ui::RefreshControl::refreshRequested, this, [this, refresh] { kit::spawn(pull(QPointer<QWidget>(refresh))); });
}

front_desk_screen::DeskRowView* FrontDeskScreen::makeRow() {
    return new front_desk_screen::DeskRowView([this](QAbstractButton* card) {
        // The tap opens the reservation the row holds then: the row shows other guests over time.
        connect(card, &QAbstractButton::clicked, this, [this, card] {
            const front_desk_screen::DeskRow* row = rows_->rowOf(card);
            if (row && row->reservation) kit::spawn(open(*row->reservation));
        });
    });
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
