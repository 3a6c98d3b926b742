/*
 * Shows the offline sales the till keeps in its outbox as cards in one keyed column, with a
 * sentence and a notice above them, a spinner below them and an "Upload now" button under the
 * page. OutboxScreen follows the till state through kit::watch, and render turns each state into
 * one CardRow per outbox entry: the signed-in owner's sales come first, then the others grouped
 * under a heading. A card's menu calls act, which finds the entry by the card's row in the outbox
 * last rendered and runs "Try again" or "Delete" through entryActions_. Upload, pull-to-refresh,
 * retry and delete each await one call on the till's notifier, and delete asks confirmOutboxDelete
 * first.
 */
#include "app/features/pos/outbox_screen.h"

#include "app/core/money.h"
#include "app/pos/pos_controller.h"
#include "app/screens/page_frame.h"
#include "app/widgets/common.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/format/format.h"
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/action.h"
#include "kit/ui/icons.h"
#include "kit/ui/keyed_column.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/refresh_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kOutboxIconSize = 28;
constexpr int kOutboxQuestionWidth = 360;
constexpr char32_t kOutboxSyncGlyph = 0xeb5a;  // "cloud_sync"
// The colour of a waiting sale's icon; it has the same components as CartView::kAmber.
const QColor kQueuedAmber(0xB4, 0x53, 0x09);

// "Delete <reference>?": true only for "Delete"; "Keep it" and a tap outside answer false.
QCoro::Task<bool> confirmOutboxDelete(const QWidget* context, QString reference) {
    // The same text serves as the heading, the window title and the accessible name.
    const QString title = QStringLiteral("Delete ") + reference + QStringLiteral("?");
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("deleteQuestion"));
    content->setWindowTitle(title);
    content->setAccessibleName(title);
    content->setMinimumWidth(kOutboxQuestionWidth);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* heading = ui::textLabel(title, 20, QFont::Bold, content);
    heading->setObjectName(QStringLiteral("questionTitle"));
    layout->addWidget(heading);
    auto* message = ui::textLabel(QStringLiteral("This offline sale will not be recorded. Only do this if the goods were not sold."),
                               ui::kBodyTextSize + 1, QFont::Normal, content, true);
    message->setObjectName(QStringLiteral("questionMessage"));
    layout->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* keep = new QPushButton(QStringLiteral("Keep it"), content);
    keep->setObjectName(QStringLiteral("Keep it"));
    auto* remove = new QPushButton(QStringLiteral("Delete"), content);
    remove->setObjectName(QStringLiteral("Delete"));
    // The style sheet holds a fixed colour name, so paint runs once now and again on every theme
    // change to follow the theme's error colour.
    const auto paint = [remove] {
        remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; }").arg(ui::currentTheme().scheme.error.name()));
    };
    paint();
    ui::onThemeChanged(remove, paint);
    buttons->addWidget(keep);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    // Each button answers the modal that holds content; when Modal::of finds none, the press does
    // nothing.
    QObject::connect(keep, &QPushButton::clicked, content, [content] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(false);
    });
    QObject::connect(remove, &QPushButton::clicked, content, [content] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(true);
    });
    // Deleting loses a sale: the hand starts on the harmless answer.
    content->setFocusProxy(keep);
    auto question = common::showDialogDisposing<bool>(context, content, {});
    const std::optional<bool> answer = co_await std::move(question);
    co_return answer.value_or(false);
}

// "Waiting for 127.0.0.1:8000": the service's host, and its port when it names one.
QString serviceName(const QString& server) {
    const QUrl url(server);
    if (url.host().isEmpty()) return server;
    return url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
}

}  // namespace

namespace outbox_screen {

// One row of the list: a heading when the card opens a group of sales that wait apart, and the
// card itself (icon, reference, time, refusal, total, and the menu of a refused sale). A widget
// may show another entry's row later: everything a row sets is set again from it.
class Card : public QWidget {
public:
    using Act = std::function<void(const QWidget* card, const QString& action)>;

    // The widgets are made once: the group heading stays hidden until a row names a group, and the
    // refusal line and the menu stay hidden until a row has an error or is refused. Each menu
    // action carries its own text into act, so the screen learns both the card and the action.
    explicit Card(Act act) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 0, 16, 0);
        column->setSpacing(8);
        group_ = ui::textLabel(QString(), ui::kBodyTextSize, QFont::Bold, this);
        group_->setObjectName(QStringLiteral("outboxGroup"));
        group_->setContentsMargins(0, 10, 0, 0);
        group_->hide();
        column->addWidget(group_);

        card_ = new ui::CardFrame(this);
        column->addWidget(card_);
        auto* row = new QHBoxLayout(card_);
        row->setContentsMargins(16, 12, 8, 12);
        row->setSpacing(14);
        icon_ = new QLabel(card_);
        row->addWidget(icon_, 0, Qt::AlignTop);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title_ = ui::textLabel(QString(), ui::kBodyTextSize + 1, QFont::Bold, card_);
        title_->setObjectName(QStringLiteral("entryTitle"));
        texts->addWidget(title_);
        queued_ = ui::textLabel(QString(), 13, QFont::Normal, card_, true);
        queued_->setObjectName(QStringLiteral("entryQueued"));
        texts->addWidget(queued_);
        error_ = ui::textLabel(QString(), 13, QFont::Normal, card_, true);
        error_->setObjectName(QStringLiteral("entryError"));
        error_->hide();
        texts->addWidget(error_);
        row->addLayout(texts, 1);

        auto* end = new QVBoxLayout;
        end->setSpacing(2);
        total_ = ui::textLabel(QString(), ui::kBodyTextSize + 1, QFont::Bold, card_);
        total_->setObjectName(QStringLiteral("entryTotal"));
        total_->setWordWrap(false);
        total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        end->addWidget(total_, 0, Qt::AlignRight);
        more_ = new QToolButton(card_);
        more_->setObjectName(QStringLiteral("entryMenu"));
        more_->setToolTip(QStringLiteral("More"));
        more_->setAutoRaise(true);
        auto* menu = new QMenu(more_);
        menu->setObjectName(QStringLiteral("entryActions"));
        for (const QString& action : {QStringLiteral("Try again"), QStringLiteral("Delete")})
            connect(menu->addAction(action), &QAction::triggered, this, [this, act, action] { act(this, action); });
        // popup(), not exec(): the menu must not run an event loop of its own.
        connect(more_, &QToolButton::clicked, menu, [this, menu] { menu->popup(more_->mapToGlobal(QPoint(0, more_->height()))); });
        more_->hide();
        end->addWidget(more_, 0, Qt::AlignRight);
        end->addStretch(1);
        row->addLayout(end);
        // restyle runs before any row is shown, so a new card starts with the waiting icon, since
        // row_ is still empty.
        restyle();
        ui::onThemeChanged(this, [this] { restyle(); });
    }

    // A row equal to the last one returns at once. Each label is written only when its text
    // differs, and restyle runs only for the first row or when refused flips, because only the
    // icon depends on the row.
    void show(const CardRow& row) {
        if (row_ && *row_ == row) return;
        const bool lookChanges = !row_ || row_->refused != row.refused;
        group_->setVisible(!row.group.isEmpty());
        if (group_->text() != row.group) kit::ui::setPlainText(group_, row.group);
        // The object name is set on every call, since this widget may now show another entry.
        card_->setObjectName(QStringLiteral("entry ") + row.reference);
        if (title_->text() != row.reference) kit::ui::setPlainText(title_, row.reference);
        if (queued_->text() != row.queued) kit::ui::setPlainText(queued_, row.queued);
        // The refusal reads "Refused: " followed by the error, and is empty and hidden when the
        // row has no error.
        const QString error = row.error ? QStringLiteral("Refused: ") + *row.error : QString();
        if (error_->text() != error) kit::ui::setPlainText(error_, error);
        error_->setVisible(row.error.has_value());
        if (total_->text() != row.total) kit::ui::setPlainText(total_, row.total);
        more_->setAccessibleName(QStringLiteral("Actions for ") + row.reference);
        more_->setVisible(row.refused);
        // row_ is stored only after lookChanges has compared it with the previous row.
        row_ = row;
        if (lookChanges) restyle();
    }

private:
    // Colours come from the current theme. The icon follows row_, so a card without a row shows
    // the waiting icon, and the pixmap is drawn at the widget's device pixel ratio.
    void restyle() {
        const auto& scheme = ui::currentTheme().scheme;
        ui::setTextStyle(group_, ui::kBodyTextSize, QFont::Bold, ui::secondaryTextColor());
        card_->setBackground(ui::cardColor());
        card_->setBorder(ui::thinBorderColor());
        const bool refused = row_ && row_->refused;
        icon_->setObjectName(refused ? QStringLiteral("refusedIcon") : QStringLiteral("queuedIcon"));
        icon_->setAccessibleName(refused ? QStringLiteral("Refused") : QStringLiteral("Waiting to upload"));
        icon_->setPixmap(kit::ui::iconPixmap(refused ? kit::ui::Icon::Warning : kit::ui::Icon::CloudUpload,
                                             refused ? scheme.error : kQueuedAmber, kOutboxIconSize, devicePixelRatioF()));
        more_->setIcon(kit::ui::icon(kit::ui::Icon::MoreVert, scheme.onSurfaceVariant, 22));
    }

    QLabel* group_;
    ui::CardFrame* card_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* queued_;
    QLabel* error_;
    QLabel* total_;
    QToolButton* more_;
    std::optional<CardRow> row_;
};

}  // namespace outbox_screen

using outbox_screen::Card;
using outbox_screen::CardRow;

OutboxScreen::OutboxScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("OutboxScreen"));
    setWindowTitle(QStringLiteral("Offline sales"));
    const page_frame::Frame frame = page_frame::build(this, QStringLiteral("Offline sales"), false);
    entryActions_ = new kit::ui::Actions(this);

    // The cards are one keyed column, as wide as the page's column: an upload pass drops the card
    // of each sale uploaded and keeps the others, and only the cards near the view are made.
    auto* body = new QWidget(this);
    body->setProperty("role", QStringLiteral("page"));
    body->setAttribute(Qt::WA_StyledBackground);
    auto* centring = new QHBoxLayout(body);
    centring->setContentsMargins(0, 0, 0, 0);
    // Every card made gets a callback that hands the card widget back to act, which finds its row
    // through cards_->rowOf.
    cards_ = new kit::ui::KeyedColumn<CardRow, Card>(
        {.make = [this] { return new Card([this](const QWidget* card, const QString& action) { act(card, action); }); },
         .show = [](Card& card, const CardRow& row) { card.show(row); }},
        {.spareRows = 4, .spacing = 10}, body);
    cards_->setObjectName(QStringLiteral("outboxCards"));
    cards_->setFrameShape(QFrame::NoFrame);
    cards_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column is capped at the page's column width; the stretch of 1000 against the two
    // stretches of 1 lets it take nearly all the width up to that cap, and the stretches centre
    // it.
    cards_->setMaximumWidth(page_frame::kColumnWidth);
    centring->addStretch(1);
    centring->addWidget(cards_, 1000);
    centring->addStretch(1);
    frame.outer->addWidget(body, 1);
    page_frame::followScrolling(frame.bar, cards_);
    refresh_ = new kit::ui::RefreshControl(cards_);
    // Each pull runs pull() as its own detached task.
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, [this] { kit::spawn(pull()); });

    auto* header = new QWidget;
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 16, 16, 0);
    headerColumn->setSpacing(10);
    sentence_ = ui::textLabel(QString(), ui::kBodyTextSize, QFont::Normal, header, true);
    sentence_->setObjectName(QStringLiteral("outboxSentence"));
    headerColumn->addWidget(sentence_);
    notice_ = ui::textLabel(QString(), ui::kBodyTextSize, QFont::Medium, header);
    notice_->setObjectName(QStringLiteral("outboxNotice"));
    notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the file name, to copy it
    // Hidden until render has a notice to show.
    notice_->hide();
    headerColumn->addWidget(notice_);
    // The header and footer belong to the column, so they scroll with the cards.
    cards_->setHeader(header);
    auto* footer = new QWidget;
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(16, 10, 16, 24);
    spinner_ = new kit::ui::ProgressRing(footer);
    spinner_->setObjectName(QStringLiteral("uploadSpinner"));
    spinner_->setDiameter(28);
    spinner_->setStrokeWidth(3);
    // render shows the spinner only while the till is syncing.
    spinner_->hide();
    footerColumn->addWidget(spinner_, 0, Qt::AlignHCenter);
    cards_->setFooter(footer);

    auto* bottom = new QWidget(this);
    bottom->setProperty("role", QStringLiteral("page"));
    bottom->setAttribute(Qt::WA_StyledBackground);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 8, 16, 16);
    uploadButton_ = new QPushButton(QStringLiteral("Upload now"), bottom);
    uploadButton_->setObjectName(QStringLiteral("Upload now"));
    uploadButton_->setAccessibleName(QStringLiteral("Upload now"));
    uploadButton_->setProperty("role", QStringLiteral("filled"));
    uploadButton_->setMaximumWidth(page_frame::kColumnWidth - 32);
    bottomRow->addWidget(uploadButton_);
    frame.outer->addWidget(bottom);
    // One press, one upload pass; an entry's "Try again" and "Delete" take turns with each other.
    kit::ui::onPress(uploadButton_, [this] { return upload(); });

    restyle();
    // render runs for each new till state, so the page never keeps a copy of the sale list apart
    // from the state.
    kit::watch(this, container_, pos_controller::posProvider, [this](const PosState& state) { render(state); });
    ui::onThemeChanged(this, [this] {
        restyle();
        // After the theme changes the text styles, the column measures its rows again.
        cards_->remeasure();
    });
}

void OutboxScreen::restyle() {
    // The notice uses the theme's error colour; the upload icon uses onPrimary because the button
    // is drawn filled.
    ui::setTextStyle(notice_, ui::kBodyTextSize, QFont::Medium, ui::currentTheme().scheme.error);
    uploadButton_->setIcon(kit::ui::icon(kOutboxSyncGlyph, ui::currentTheme().scheme.onPrimary, 20));
}

void OutboxScreen::render(const PosState& state) {
    // Without a catalog the amounts are formatted in "₦".
    const Money money(state.catalog ? state.catalog->business.currency : QStringLiteral("₦"));
    // shown_ keeps the outbox these cards are built from, so act later finds entries exactly as
    // they were shown.
    shown_ = state.outbox;
    const std::vector<OutboxEntry>& entries = *state.outbox;
    // An empty outbox gets the "all done" sentence, worded differently when some sales could not
    // be read.
    const QString allDone = state.unreadSales.isEmpty() ? QStringLiteral("Every sale has been uploaded.")
                                                        : QStringLiteral("Every sale that could be read has been uploaded.");
    const QString sentence = entries.empty() ? allDone
                                             : QStringLiteral("These sales are saved on this computer. They upload by themselves "
                                                              "when there is internet; pull down to try now.");
    if (sentence_->text() != sentence) kit::ui::setPlainText(sentence_, sentence);
    const std::optional<QString> notice = pos_controller::outboxNotice(state);
    // The text changes only when a notice exists and differs; with no notice the label is just
    // hidden and keeps its old text.
    if (notice && notice_->text() != *notice) kit::ui::setPlainText(notice_, *notice);
    notice_->setVisible(notice.has_value());

    // The sales that go up under the owner signed in in the outbox's order, then those that wait
    // for another service, business or cashier apart, each group in the order it first appears.
    const auto cardOf = [&money](const OutboxEntry& entry) {
        return CardRow{entry.uuid, QString(), entry.reference(), kit::format::date(entry.queuedAt.toLocalTime(), u"d MMM, h:mm a"),
                       money(entry.total()), entry.error, entry.refused()};
    };
    std::vector<CardRow> rows;
    rows.reserve(entries.size());
    std::vector<std::pair<QString, std::vector<CardRow>>> apart;
    for (const OutboxEntry& entry : entries) {
        // Entries that go up under the signed-in owner keep the outbox's order.
        if (entry.goesWith(state.owner)) {
            rows.push_back(cardOf(entry));
            continue;
        }
        const KeptOwner& whose = *entry.owner;  // an entry that names nobody goes with everyone
        const QString name = serviceName(whose.server);
        // A different server gives "Waiting for" and the host; the same server with a different
        // business gives the other-business heading; the same server and business leaves the
        // cashier heading. Entries with equal headings share one group.
        const QString heading = whose.server != state.owner.server ? QStringLiteral("Waiting for ") + name
                                : whose.businessId != state.owner.businessId
                                    ? QStringLiteral("Waiting for another business on ") + name
                                    : QStringLiteral("Waiting for the cashier who sold them to sign in");
        // apart is a vector searched in order, so the groups keep the order in which they first
        // appear.
        auto group = std::find_if(apart.begin(), apart.end(), [&](const auto& g) { return g.first == heading; });
        if (group == apart.end()) group = apart.insert(apart.end(), {heading, {}});
        group->second.push_back(cardOf(entry));
    }
    for (auto& [heading, cards] : apart) {
        // Only the first card of a group carries the heading; front() always exists, because a
        // group is created just before its first card is pushed.
        cards.front().group = heading;
        for (CardRow& card : cards) rows.push_back(std::move(card));
    }
    // The column gets the whole list on each render and matches it against the cards it already
    // has.
    cards_->setRows(std::move(rows));
    spinner_->setVisible(state.syncing);

    // With an empty outbox the button is hidden; while syncing it is disabled and reads
    // "Uploading…", so no second pass can start from it.
    uploadButton_->setVisible(!entries.empty());
    uploadButton_->setEnabled(!state.syncing);
    const QString label = state.syncing ? QStringLiteral("Uploading…") : QStringLiteral("Upload now");
    if (uploadButton_->text() != label) uploadButton_->setText(label);
}

// A linear search over the outbox last rendered, returning a copy of the entry, or nullopt when
// the uuid is gone.
std::optional<OutboxEntry> OutboxScreen::shownEntry(const QString& uuid) const {
    for (const OutboxEntry& entry : *shown_)
        if (entry.uuid == uuid) return entry;
    return std::nullopt;
}

void OutboxScreen::act(const QWidget* inCard, const QString& action) {
    // The entry as the till holds it when the action is chosen.
    const CardRow* row = cards_->rowOf(inCard);
    // A card that no longer shows a row, or whose uuid left the outbox, gives no entry, and the
    // action is dropped.
    const auto entry = row ? shownEntry(row->uuid) : std::nullopt;
    if (!entry) return;
    // The entry is copied into the task, so the task works on the sale as it was when the action
    // was chosen, even if the outbox changes meanwhile.
    if (action == u"Try again") entryActions_->run([this, entry = *entry] { return retry(entry); });
    else entryActions_->run([this, entry = *entry] { return askToDelete(entry); });
}

// One sync pass on the till's notifier; a failure passes on to whoever awaits this task.
QCoro::Task<> OutboxScreen::upload() {
    auto task = container_.notifier(pos_controller::posProvider).sync();
    co_await std::move(task);
}

QCoro::Task<> OutboxScreen::pull() {
    // shown is tested after the await, before refresh_ is touched, because the page may be gone by
    // the time the sync ends.
    auto shown = kit::pageGuard(this);
    refresh_->setRefreshing(true);
    // The failure is kept aside so that the refresh indicator stops on success and on failure
    // alike, and is then thrown on to the caller.
    std::exception_ptr failure;
    try {
        auto task = container_.notifier(pos_controller::posProvider).sync();
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (shown) refresh_->setRefreshing(false);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> OutboxScreen::retry(OutboxEntry entry) {
    // The notifier gets the entry as it was chosen on the card, not as the outbox holds it now.
    auto task = container_.notifier(pos_controller::posProvider).retry(std::move(entry));
    co_await std::move(task);
}

QCoro::Task<> OutboxScreen::askToDelete(OutboxEntry entry) {
    auto shown = kit::pageGuard(this);
    // The container is read into a local before the question is awaited.
    kit::Container* container = &container_;
    auto question = confirmOutboxDelete(this, entry.reference());
    const bool yes = co_await std::move(question);
    // Nothing is discarded unless the page still exists and the answer was "Delete".
    if (!shown || !yes) co_return;
    auto task = container->notifier(pos_controller::posProvider).discard(std::move(entry));
    co_await std::move(task);
}
