#include "app/features/pos/outbox_screen.h"

#include "app/core/money.h"
#include "app/features/home/page_frame.h"
#include "app/features/inventory/inventory_common.h"
#include "app/pos/pos_controller.h"
#include "app/widgets/common.h"
#include "app/widgets/keyed_rows.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/format/format.h"
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/action.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/refresh_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kOutboxIconSize = 28;
constexpr int kOutboxQuestionWidth = 360;
constexpr char32_t kOutboxSyncGlyph = 0xeb5a;  // "cloud_sync"
const QColor kQueuedAmber(0xB4, 0x53, 0x09);

// "Delete <reference>?": true only for "Delete"; "Keep it" and a tap outside answer false.
QCoro::Task<bool> confirmOutboxDelete(const QWidget* context, QString reference) {
    const QString title = QStringLiteral("Delete ") + reference + QStringLiteral("?");
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("deleteQuestion"));
    content->setWindowTitle(title);
    content->setAccessibleName(title);
    content->setMinimumWidth(kOutboxQuestionWidth);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* heading = inventory_common::textLabel(title, 20, QFont::Bold, content);
    heading->setObjectName(QStringLiteral("questionTitle"));
    layout->addWidget(heading);
    auto* message = inventory_common::textLabel(QStringLiteral("This offline sale will not be recorded. Only do this if the goods were not sold."),
                               ui::kBodyTextSize + 1, QFont::Normal, content, true);
    message->setObjectName(QStringLiteral("questionMessage"));
    layout->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* keep = new QPushButton(QStringLiteral("Keep it"), content);
    keep->setObjectName(QStringLiteral("Keep it"));
    auto* remove = new QPushButton(QStringLiteral("Delete"), content);
    remove->setObjectName(QStringLiteral("Delete"));
    const auto paint = [remove] {
        remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; }").arg(ui::currentTheme().scheme.error.name()));
    };
    paint();
    ui::onThemeChanged(remove, paint);
    buttons->addWidget(keep);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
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

}  // namespace

OutboxScreen::OutboxScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("OutboxScreen"));
    setWindowTitle(QStringLiteral("Offline sales"));
    const page_frame::Frame frame = page_frame::build(this, QStringLiteral("Offline sales"));
    column_ = frame.column;
    refresh_ = new kit::ui::RefreshControl(frame.scroll);
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, [this] { kit::spawn(pull()); });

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
    entryActions_ = new kit::ui::Actions(this);

    // What the page shows is made once; a new state sets its texts and keeps the card of every
    // sale that is still waiting (by its UUID), so an upload pass does not build the list again.
    QVBoxLayout* layout = page_frame::replaceContent(content_, column_);
    layout->setSpacing(10);
    layout->setContentsMargins(0, 8, 0, 8);
    sentence_ = inventory_common::textLabel(QString(), ui::kBodyTextSize, QFont::Normal, content_, true);
    sentence_->setObjectName(QStringLiteral("outboxSentence"));
    layout->addWidget(sentence_);
    notice_ = inventory_common::textLabel(QString(), ui::kBodyTextSize, QFont::Medium, content_);
    notice_->setObjectName(QStringLiteral("outboxNotice"));
    notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the file name, to copy it
    notice_->hide();
    layout->addWidget(notice_);
    cards_ = new KeyedRows([this](const boost::json::object& data) { return entryCard(data); }, 10, content_);
    layout->addWidget(cards_);
    spinner_ = new kit::ui::ProgressRing(content_);
    spinner_->setObjectName(QStringLiteral("uploadSpinner"));
    spinner_->setDiameter(28);
    spinner_->setStrokeWidth(3);
    spinner_->hide();
    layout->addWidget(spinner_, 0, Qt::AlignHCenter);
    column_->addStretch(1);

    restyle();
    kit::watch(this, container_, pos_controller::posProvider, [this](const PosState& state) { render(state); });
    ui::onThemeChanged(this, [this] {
        restyle();
        cards_->update({});  // the cards are made again in the new colours
        render(container_.notifier(pos_controller::posProvider).state());
    });
}

void OutboxScreen::restyle() {
    ui::setTextStyle(notice_, ui::kBodyTextSize, QFont::Medium, ui::currentTheme().scheme.error);
    uploadButton_->setIcon(kit::ui::icon(kOutboxSyncGlyph, ui::currentTheme().scheme.onPrimary, 20));
}

void OutboxScreen::render(const PosState& state) {
    const Money money(state.catalog ? state.catalog->business.currency : QStringLiteral("₦"));
    shown_ = state.outbox;
    const std::vector<OutboxEntry>& entries = *state.outbox;
    const QString allDone = state.unreadSales.isEmpty() ? QStringLiteral("Every sale has been uploaded.")
                                                        : QStringLiteral("Every sale that could be read has been uploaded.");
    const QString sentence = entries.empty() ? allDone
                                             : QStringLiteral("These sales are saved on this phone. They upload by themselves "
                                                              "when there is internet; pull down to try now.");
    if (sentence_->text() != sentence) kit::ui::setPlainText(sentence_, sentence);
    const std::optional<QString> notice = pos_controller::outboxNotice(state);
    if (notice && notice_->text() != *notice) kit::ui::setPlainText(notice_, *notice);
    notice_->setVisible(notice.has_value());

    QList<KeyedRows::Row> rows;
    rows.reserve(qsizetype(entries.size()));
    for (const OutboxEntry& entry : entries) {
        boost::json::object data{{"uuid", kit::json::fromQString(entry.uuid)},
                                 {"reference", kit::json::fromQString(entry.reference())},
                                 {"queued", kit::json::fromQString(kit::format::date(entry.queuedAt.toLocalTime(), u"d MMM, h:mm a"))},
                                 {"total", kit::json::fromQString(money(entry.total()))},
                                 {"refused", entry.refused()}};
        if (entry.error) data["error"] = kit::json::fromQString(*entry.error);
        rows.append({entry.uuid, std::move(data)});
    }
    cards_->update(rows);
    spinner_->setVisible(state.syncing);

    uploadButton_->setVisible(!entries.empty());
    uploadButton_->setEnabled(!state.syncing);
    const QString label = state.syncing ? QStringLiteral("Uploading…") : QStringLiteral("Upload now");
    if (uploadButton_->text() != label) uploadButton_->setText(label);
}

std::optional<OutboxEntry> OutboxScreen::shownEntry(const QString& uuid) const {
    for (const OutboxEntry& entry : *shown_)
        if (entry.uuid == uuid) return entry;
    return std::nullopt;
}

QWidget* OutboxScreen::entryCard(const boost::json::object& data) {
    const auto& scheme = ui::currentTheme().scheme;
    const auto text = [&data](const char* key) { return kit::json::toQString(data.at(key).as_string()); };
    const QString uuid = text("uuid");
    const QString reference = text("reference");
    const bool refused = data.at("refused").as_bool();
    auto* card = new ui::CardFrame;
    card->setObjectName(QStringLiteral("entry ") + reference);
    card->setBackground(ui::cardColor());
    card->setBorder(ui::thinBorderColor());
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(14);

    auto* icon = new QLabel(card);
    icon->setObjectName(refused ? QStringLiteral("refusedIcon") : QStringLiteral("queuedIcon"));
    icon->setAccessibleName(refused ? QStringLiteral("Refused") : QStringLiteral("Waiting to upload"));
    icon->setPixmap(kit::ui::iconPixmap(refused ? kit::ui::Icon::Warning : kit::ui::Icon::CloudUpload,
                                        refused ? scheme.error : kQueuedAmber, kOutboxIconSize, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = inventory_common::textLabel(reference, ui::kBodyTextSize + 1, QFont::Bold, card);
    title->setObjectName(QStringLiteral("entryTitle"));
    texts->addWidget(title);
    auto* when = inventory_common::textLabel(text("queued"), 13, QFont::Normal, card, true);
    when->setObjectName(QStringLiteral("entryQueued"));
    texts->addWidget(when);
    if (data.contains("error")) {
        auto* error = inventory_common::textLabel(QStringLiteral("Refused: ") + text("error"), 13, QFont::Normal, card, true);
        error->setObjectName(QStringLiteral("entryError"));
        texts->addWidget(error);
    }
    row->addLayout(texts, 1);

    auto* end = new QVBoxLayout;
    end->setSpacing(2);
    auto* total = inventory_common::textLabel(text("total"), ui::kBodyTextSize + 1, QFont::Bold, card);
    total->setObjectName(QStringLiteral("entryTotal"));
    total->setWordWrap(false);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    end->addWidget(total, 0, Qt::AlignRight);
    if (refused) {
        auto* more = new QToolButton(card);
        more->setObjectName(QStringLiteral("entryMenu"));
        more->setAccessibleName(QStringLiteral("Actions for ") + reference);
        more->setToolTip(QStringLiteral("More"));
        more->setIcon(kit::ui::icon(kit::ui::Icon::MoreVert, scheme.onSurfaceVariant, 22));
        more->setAutoRaise(true);
        auto* menu = new QMenu(more);
        menu->setObjectName(QStringLiteral("entryActions"));
        QAction* again = menu->addAction(QStringLiteral("Try again"));
        QAction* remove = menu->addAction(QStringLiteral("Delete"));
        // The entry as the till holds it when the action is chosen.
        connect(again, &QAction::triggered, this, [this, uuid] {
            if (auto entry = shownEntry(uuid)) entryActions_->run([this, entry = *entry] { return retry(entry); });
        });
        connect(remove, &QAction::triggered, this, [this, uuid] {
            if (auto entry = shownEntry(uuid)) entryActions_->run([this, entry = *entry] { return askToDelete(entry); });
        });
        // popup(), not exec(): the menu must not run an event loop of its own.
        connect(more, &QToolButton::clicked, menu, [more, menu] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
        end->addWidget(more, 0, Qt::AlignRight);
    }
    end->addStretch(1);
    row->addLayout(end);
    return card;
}

QCoro::Task<> OutboxScreen::upload() {
    auto task = container_.notifier(pos_controller::posProvider).sync();
    co_await std::move(task);
}

QCoro::Task<> OutboxScreen::pull() {
    auto shown = kit::pageGuard(this);
    refresh_->setRefreshing(true);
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
    auto task = container_.notifier(pos_controller::posProvider).retry(std::move(entry));
    co_await std::move(task);
}

QCoro::Task<> OutboxScreen::askToDelete(OutboxEntry entry) {
    auto shown = kit::pageGuard(this);
    kit::Container* container = &container_;
    auto question = confirmOutboxDelete(this, entry.reference());
    const bool yes = co_await std::move(question);
    if (!shown || !yes) co_return;
    auto task = container->notifier(pos_controller::posProvider).discard(std::move(entry));
    co_await std::move(task);
}
