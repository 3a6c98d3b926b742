/*
 * Lists the stock takes page by page and counts one stock take. StockTakesScreen pages its list
 * through StockTakesClient. It starts a new count after a category sheet and, above the list,
 * keeps lines for counts held on this computer that wait to be sent. StockCountScreen shares a
 * CountSaves that opens the take, restores kept counts, keeps changes and sends them. Every change
 * goes through changed(), which notes the line, repaints its row and restarts autosave, and an
 * Actions group lets scanning, completing, the menu and row edits run one at a time. Leaving or
 * destroying the page stops autosave and sends waiting counts in a task that outlives it.
 */
#include "app/features/inventory/stock_takes_screen.h"

#include "app/core/api_client.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "app/features/pos/pos_dialogs.h"
#include "app/inventory/inventory_common.h"
#include "app/inventory/pending_counts.h"
#include "app/inventory/stock_takes_client.h"
#include "app/models/session.h"
#include "app/screens/questions.h"
#include "app/screens/scanner_screen.h"
#include "app/widgets/section_card.h"
#include "app/widgets/status_chip.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "app/widgets/wedge_scanner.h"
#include "kit/async/outcome.h"
#include "kit/async/pending_saves.h"
#include "kit/async/spawn.h"
#include "kit/format/format.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/action.h"
#include "kit/ui/chip.h"
#include "kit/ui/flow_layout.h"
#include "kit/ui/icons.h"
#include "kit/ui/keyed_list_view.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/search_field.h"
#include "kit/ui/tap_card.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QString kCountingStatus = QStringLiteral("counting");
const QColor kCountOverColor{0x16, 0xA3, 0x4A};
const QColor kCountShortColor{0xDC, 0x26, 0x26};
// Gap between the floating start button and the page's bottom and right edges.
constexpr int kStartButtonMargin = 16;

QColor countInk() { return ui::currentTheme().scheme.onSurface; }

// The answer of the start sheet: a category, or none for everything.
struct StartChoice {
    // Wrapped in a struct so that a dismissed sheet, which answers nothing, stays apart from a
    // chosen "Everything", whose categoryId is empty.
    std::optional<qint64> categoryId;
};

// A row of a sheet that answers value when tapped.
template <typename R>
kit::ui::TapCard* sheetRow(QWidget* content, QWidget* parent, const QString& text, R value) {
    // Each row is a tappable card holding one label that fills its width.
    auto* row = new kit::ui::TapCard(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* label = kit::ui::plainLabel(text, row);
    ui::styleText(label, ui::kBodyTextSize + 1, QFont::Normal, countInk);
    layout->addWidget(label, 1);
    row->setAccessibleName(text);
    // The connection lives as long as the sheet's content. The tap answers the Modal that holds
    // the content, and does nothing if there is none.
    QObject::connect(row, &kit::ui::TapCard::clicked, content, [content, value] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(value);
    });
    return row;
}

QLabel* sheetHeading(const QString& text, QWidget* parent) {
    auto* heading = kit::ui::plainLabel(text, parent);
    heading->setObjectName(QStringLiteral("sheetHeading"));
    heading->setWordWrap(true);
    heading->setContentsMargins(24, 8, 24, 8);
    ui::styleText(heading, 17, QFont::Bold, countInk);
    return heading;
}

// "Everything" always comes first, then one row per category in the order given.
QWidget* startSheet(const QString& heading, const QList<IdName>& categories) {
    auto* content = new QWidget;
    content->setAccessibleName(heading);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->addWidget(sheetHeading(heading, content));
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 0, 8, 0);
    rows->setSpacing(0);
    rows->addWidget(sheetRow(content, list, QStringLiteral("Everything"), StartChoice{}));
    for (const IdName& category : categories) rows->addWidget(sheetRow(content, list, category.name, StartChoice{category.id}));
    auto* scroll = ui::plainScrollArea(list, content);
    // The minimum height is the list's own height capped at 480, so a short list shows whole and a
    // long one scrolls.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), 480));
    outer->addWidget(scroll);
    return content;
}

// Whom counts made now belong to: the service, the business, the active branch and the user.
KeptOwner ownerNow(kit::Container& container) {
    // Without a signed-in session, counts belong only to the service's address.
    const QString server = container.read(providers::apiClientProvider)->serverUrl();
    const auto state = container.read(auth_controller::authProvider);
    const std::optional<Session>* session = state.valueOrNull();
    return session && *session ? KeptOwner::of(server, **session) : KeptOwner::onServer(server);
}

QString userNameNow(kit::Container& container) {
    const auto state = container.read(auth_controller::authProvider);
    const std::optional<Session>* session = state.valueOrNull();
    // Empty when nobody is signed in.
    return session && *session ? (*session)->user.name : QString();
}

// The counts of the page go to the service only while the session, the branch and the service
// they were counted under are the client's.
std::shared_ptr<CountSaves> countSavesOf(kit::Container& container, qint64 id) {
    auto api = container.read(providers::apiClientProvider);
    // The session check, the branch id and the normalised server address are captured now, when
    // the page opens, and compared on every later send.
    std::function<bool()> sameOwner = [same = container.notifier(auth_controller::authProvider).sameSession(), api,
                                       branch = api->branchId(), server = kept_owner::normalServer(api->serverUrl())] {
        // All three must still hold. A sign-out, a branch switch or another server stops the
        // counts from being sent under the new owner.
        return bool(same) && api->branchId() == branch && kept_owner::normalServer(api->serverUrl()) == server;
    };
    return CountSaves::make(api, container.read(pending_counts::storeProvider), id, ownerNow(container), std::move(sameOwner));
}

// Saves counts after the counting page has gone: a failure is said on the page shown then, with
// whether the counts are kept on this computer.
QCoro::Task<> saveAfterLeaving(std::shared_ptr<CountSaves> saves, QPointer<kit::Navigator> nav, QPointer<kit::Navigator> root,
                               QString reference) {
    auto saving = saves->save();
    const CountSaves::Outcome outcome = co_await std::move(saving);
    if (!outcome.failure) co_return;
    // The navigator the count page was in, if it still exists, else the root one, so the message
    // lands on whatever page is on top now.
    kit::Navigator* shown = nav ? nav.data() : root.data();
    QWidget* page = shown ? shown->top() : nullptr;
    if (!page) co_return;
    // The saves' own sentence about not keeping replaces the default promise that the counts are
    // kept.
    const QString kept = outcome.notKept ? u' ' + *outcome.notKept
                                         : QStringLiteral(" They are kept on this computer and sent when you open the stock take again.");
    toast::show(page, QStringLiteral("Counts of ") + reference + QStringLiteral(" not saved yet: ") + *outcome.failure + kept, true);
}

// For example 3 and sent gives "3 counts kept on this computer were sent."; 1 and not sent gives
// the singular, unsent sentence.
QString keptSentence(int count, bool sent) {
    if (count == 1)
        return sent ? QStringLiteral("1 count kept on this computer was sent.") : QStringLiteral("1 count kept on this computer is not sent yet.");
    return (sent ? QStringLiteral("%1 counts kept on this computer were sent.") : QStringLiteral("%1 counts kept on this computer are not sent yet."))
        .arg(count);
}

// Joined after another sentence: it begins with a blank, and is empty for none.
QString unusedSentence(int count) {
    // Zero or less gives nothing, so callers can append it unconditionally.
    if (count <= 0) return {};
    return count == 1 ? QStringLiteral(" 1 kept count could not be used.") : QStringLiteral(" %1 kept counts could not be used.").arg(count);
}

QString serialsText(int serials) {
    return serials == 1 ? QStringLiteral("1 serial") : QStringLiteral("%1 serials").arg(serials);
}

// "7 pcs", or "2 serials" for a line counted by serial.
QString keptCountText(const CountSaves::NotUsed& line) {
    // A quantity line gives its count and unit, trimmed so that a missing unit leaves no trailing
    // blank; a serial line gives how many serials were kept.
    return line.count ? (money::formatQuantity(*line.count) + u' ' + line.unit).trimmed() : serialsText(line.serials);
}

// Joined after another sentence: kept counts the user did not choose, which stay kept.
QString unsureWaitingSentence(int count) {
    return count == 1 ? QStringLiteral(" 1 kept count is not sent: the service has another count of it.")
                      : QStringLiteral(" %1 kept counts are not sent: the service has other counts of them.").arg(count);
}

// The stock take read through its saves; a failed read fails the load.
QCoro::Task<CountSaves::Opened> openTake(std::shared_ptr<CountSaves> saves) {
    // A failure stored in the answer is thrown again here, so Loaded sees the load fail and shows
    // its failed state.
    auto opening = saves->open();
    CountSaves::Opened opened = co_await std::move(opening);
    if (opened.failure) std::rethrow_exception(opened.failure);
    co_return opened;
}

// Each pair is the chip's label and the filter mode the count understands, with empty meaning
// every line. The order is also the chip ids in the button group and the order showLines maps back
// to.
const QList<std::pair<QString, QString>>& countFilters() {
    static const QList<std::pair<QString, QString>> filters{
        {QStringLiteral("All"), QString()},
        {QStringLiteral("Not counted"), QStringLiteral("uncounted")},
        {QStringLiteral("Differences"), QStringLiteral("variance")},
    };
    return filters;
}

}  // namespace

// ---- StockTakesScreen

StockTakesScreen::StockTakesScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), actions_(new kit::ui::Actions(this)) {
    // The page bar is set up before the list and the kept box are added to the page's layout.
    page_bar::setUpPage(this, QStringLiteral("Stock takes"));
    list_ = new List(
        container_,
        {
            .header = nullptr,
            .emptyText = QStringLiteral("No stock takes yet. Start one to count your shelves with the camera."),
            .loadPage = [this](int page) { return load(page); },
            .name = QStringLiteral("Stock takes"),
            .look = &StockTakesScreen::lookOf,
            // One press opens one count.
            .open = [this](StockTake take) { return open(take.id); },
            .openings = actions_,
        },
        this);
    // The list only loads pages; a row press runs open within the same Actions group as the start
    // button.
    list_->setObjectName(QStringLiteral("stockTakesList"));
    // A stock take started, completed or cancelled anywhere (a notification's link too).
    list_->follow(record_changes::kStockTake);
    // Counts kept on this computer of stock takes nobody opened again are said above the list,
    // whatever the list shows (a failed load included); a tap opens the stock take, which sends them.
    keptBox_ = new QWidget(this);
    // The kept box lives in the page's layout above the list, hidden until showKeptFiles has
    // something to say.
    keptBox_->setObjectName(QStringLiteral("keptFiles"));
    auto* keptLayout = new QVBoxLayout(keptBox_);
    keptLayout->setContentsMargins(16, 4, 16, 4);
    keptLayout->setSpacing(4);
    keptBox_->hide();
    layout()->addWidget(keptBox_);
    // Every change in the kept counts store runs showKeptFiles again. The callback goes through a
    // QPointer, so a call after the screen is gone does nothing.
    keptWatch_ = container_.read(pending_counts::storeProvider)->onChanged([self = QPointer(this)] {
        if (self) kit::spawn(self->showKeptFiles());
    });
    layout()->addWidget(list_);
    // The list takes all spare height; the kept box keeps its natural height.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(list_, 1);

    // The button floats over the list instead of sitting in the layout; placeStartButton positions
    // it on each resize and text change.
    start_ = new QPushButton(QStringLiteral("Start a count"), this);
    start_->setObjectName(QStringLiteral("startCount"));
    start_->setAccessibleName(QStringLiteral("Start a count"));
    start_->setProperty("role", QStringLiteral("filled"));
    start_->setMinimumHeight(48);
    // The icon is drawn in the scheme's on-primary colour, again on each theme change.
    const auto paintIcon = [this] { start_->setIcon(kit::ui::icon(kit::ui::Icon::Add, ui::currentTheme().scheme.onPrimary, 20)); };
    paintIcon();
    ui::onThemeChanged(start_, paintIcon);
    // One press makes one stock take. "Starting…" is set once a choice is made; the group's end
    // gives the button its name back.
    actions_->bind(start_, [this] { return start(); });
    // When the group stops running, the label goes back and the button is placed again, since its
    // width follows its text.
    connect(actions_, &kit::ui::Actions::runningChanged, this, [this](bool running) {
        if (running) return;
        start_->setText(QStringLiteral("Start a count"));
        placeStartButton();
    });
    placeStartButton();
}

void StockTakesScreen::resizeEvent(QResizeEvent* event) {
    // The base handler runs first so width() and height() are already the new ones.
    QWidget::resizeEvent(event);
    placeStartButton();
}

void StockTakesScreen::placeStartButton() {
    // At least 48 pixels high, anchored to the bottom-right corner less the margin.
    const QSize size = start_->sizeHint().expandedTo(QSize(0, 48));
    start_->setGeometry(width() - size.width() - kStartButtonMargin, height() - size.height() - kStartButtonMargin, size.width(),
                        size.height());
    // Raised so the list, added to the layout later, never covers it.
    start_->raise();
}

QCoro::Task<StockTakesScreen::List::Page> StockTakesScreen::load(int page) {
    QPointer<StockTakesScreen> self(this);
    auto request = StockTakesClient(container_).page(page);
    StockTakesPage answer = co_await std::move(request);
    // Kept only when the list takes the page: an answer it drops changes nothing.
    auto keep = [self, categories = std::move(answer.categories), page] {
        if (!self) return;
        self->categories_ = categories;
        // Only a first page refreshes the kept lines, since those lines look up references among
        // the list's items.
        if (page == 1) kit::spawn(self->showKeptFiles());
    };
    co_return List::Page{std::move(answer.takes), std::move(keep)};
}

// The lines are updated in place: a store change comes about once a second while counting, and a
// line that stays keeps its widget (and the keyboard, when it has it).
QCoro::Task<> StockTakesScreen::showKeptFiles() {
    // A closed page or an empty listing ends the run without touching any line.
    auto shown = kit::pageGuard(this);
    auto store = container_.read(pending_counts::storeProvider);
    // The owner and user name are read afresh each run, so the listing follows a change of session
    // or branch.
    auto listing = keptNewest_.answer(store->summaries(ownerNow(container_), userNameNow(container_)));
    std::optional<QList<PendingCounts::Summary>> kept = co_await std::move(listing);
    if (!shown || !kept) co_return;
    // The user's own first, those that wait for another user of the branch after them.
    std::stable_partition(kept->begin(), kept->end(), [](const PendingCounts::Summary& file) { return file.mine; });
    auto* rows = static_cast<QVBoxLayout*>(keptBox_->layout());
    // The previous rows, by key: each one still wanted is taken out and reused, and those left
    // over at the end are removed.
    QHash<QString, QWidget*> before = std::exchange(keptLines_, {});
    int focusedAt = -1;  // the place of the line with the keyboard
    // The focused row's place is noted before any row moves, so the focus can land near it if that
    // row goes.
    for (int i = 0; i < rows->count(); ++i)
        if (QWidget* line = rows->itemAt(i)->widget(); line && line->hasFocus()) focusedAt = i;
    int at = 0;
    QHash<qint64, int> apartOf;  // lines apart so far, per stock take
    for (const PendingCounts::Summary& file : *kept) {
        // The reference comes from the summary, else from a loaded stock take with the same id,
        // else reads "stock take" followed by the id.
        QString reference = file.reference;
        if (reference.isEmpty()) {
            for (const StockTake& take : list_->state().items)
                if (take.id == file.takeId) reference = take.reference;
        }
        if (reference.isEmpty()) reference = QStringLiteral("stock take ") + QString::number(file.takeId);
        QString text;
        QString key;
        if (file.mine) {
            text = file.counts == 1 ? QStringLiteral("1 count of %1 is kept on this computer.").arg(reference)
                                    : QStringLiteral("%1 counts of %2 are kept on this computer.").arg(file.counts).arg(reference);
            // The user's own files are keyed by the stock take alone, so the same row is reused on
            // every refresh.
            key = QStringLiteral("mine-") + QString::number(file.takeId);
        } else {
            const QString whom = file.countedBy.isEmpty() ? QStringLiteral("another user") : file.countedBy;
            text = file.counts == 1 ? QStringLiteral("1 count of %1 kept on this computer waits for %2.").arg(reference, whom)
                                    : QStringLiteral("%1 counts of %2 kept on this computer wait for %3.").arg(file.counts).arg(reference, whom);
            // Other users' files may share a stock take, so a running index per take keeps them
            // apart: two for take 42 get "apart-42-0" and "apart-42-1".
            key = QStringLiteral("apart-%1-%2").arg(file.takeId).arg(apartOf[file.takeId]++);
        }
        // Reusing the row keeps its widget, its focus and its binding to actions_.
        QWidget* row = before.take(key);
        QLabel* label = row ? row->findChild<QLabel*>(QStringLiteral("keptFileText")) : nullptr;
        if (!row) {
            if (file.mine) {
                auto* card = new kit::ui::TapCard(keptBox_);
                card->setObjectName(QStringLiteral("keptFile"));
                // One press opens one count, as a row of the list does.
                actions_->bind(card, [this, id = file.takeId] { return open(id); });
                row = card;
            } else {
                // Not this user's to open or send: said, and left to its owner.
                row = new QWidget(keptBox_);
                row->setObjectName(QStringLiteral("keptFileOfAnother"));
            }
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(12, 8, 12, 8);
            label = kit::ui::plainLabel(QString(), row);
            label->setObjectName(QStringLiteral("keptFileText"));
            label->setWordWrap(true);
            if (file.mine) {
                ui::styleText(label, 13, QFont::Medium, countInk);
            } else {
                ui::styleText(label, 13, QFont::Normal, ui::secondaryTextColor);
            }
            line->addWidget(label, 1);
        }
        // The text and accessible name are set only when they change, so a refresh about once a
        // second leaves unchanged lines alone.
        if (label->text() != text) {
            kit::ui::setPlainText(label, text);
            row->setAccessibleName(text);
        }
        // A row is moved only when it is out of place, which keeps the rows that stay where they
        // are.
        if (rows->indexOf(row) != at) {
            rows->removeWidget(row);
            rows->insertWidget(at, row);
        }
        keptLines_.insert(key, row);
        ++at;
    }
    for (QWidget* gone : std::as_const(before)) {
        // The keyboard goes to the line now at its place, else to the list; never further on.
        if (gone->hasFocus()) {
            // Focus goes to the row now at the old place, clamped to the rows left. If row 3 had
            // focus and two rows remain, row 1 gets it; with no rows left, the list does.
            QWidget* instead = at > 0 ? rows->itemAt(std::clamp(focusedAt, 0, at - 1))->widget() : list_;
            instead->setFocus(Qt::OtherFocusReason);
        }
        rows->removeWidget(gone);
        gone->hide();
        gone->deleteLater();  // later: it may be the sender of the press that led here
    }
    // The box shows only while some file is kept, whatever the list itself shows.
    keptBox_->setVisible(!kept->isEmpty());
}

paged_list::RowLook StockTakesScreen::lookOf(const StockTake& take) {
    // A stock take with no category reads as its reference followed by "Everything".
    const QString title = take.reference + QStringLiteral(" · ") + take.category.value_or(QStringLiteral("Everything"));
    QStringList facts;
    if (take.branch) facts << *take.branch;
    // For example "3 of 10 counted", after the branch when there is one.
    facts << QString::number(take.countedCount) + QStringLiteral(" of ") + QString::number(take.itemsCount) + QStringLiteral(" counted");
    if (const QString at = inventory_common::shortDate(take.createdAt); !at.isEmpty()) facts << at;
    paged_list::RowLook look = paged_list::recordLook(title, true, facts.join(QStringLiteral(" · ")), take.status);
    look.name = title;  // a count is called by its reference and category
    return look;
}

QCoro::Task<> StockTakesScreen::start() {
    auto shown = kit::pageGuard(this);
    std::optional<qint64> branchId;
    QString branchName = QStringLiteral("this branch");
    {
        const auto state = container_.read(auth_controller::authProvider);
        const std::optional<Session>* session = state.valueOrNull();
        if (session && *session) {
            if (const Branch* branch = (*session)->branch()) {
                branchId = branch->id;
                branchName = branch->name;
            }
        }
    }
    const QString heading = QStringLiteral("Count what at ") + branchName + QStringLiteral("?");
    // The sheet offers the categories the last kept first page brought; none before any page has
    // loaded.
    auto sheet = kit::showSheet<StartChoice>(this, startSheet(heading, categories_));
    const std::optional<StartChoice> choice = co_await std::move(sheet);
    // A dismissed sheet starts nothing.
    if (!shown || !choice) co_return;

    // The label changes only now, so a dismissed sheet never shows "Starting…".
    start_->setText(QStringLiteral("Starting…"));
    placeStartButton();
    auto request = StockTakesClient(container_).start(branchId, choice->categoryId);
    kit::Outcome<StockTake> created = co_await kit::outcomeOf(std::move(request));
    if (!shown) co_return;
    // A refusal from the service is shown as an error toast; any other failure is thrown on by
    // rethrow.
    if (const auto refusal = created.failure<ApiException>()) {
        toast::show(this, refusal->message(), true);
        co_return;
    }
    created.rethrow();
    // The new stock take is counted at once; the list loads again when that page closes.
    co_await open(created->id);
}

// Each count page is pushed on the navigator this list is in; without one nothing opens.
QCoro::Task<> StockTakesScreen::open(qint64 id) {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    if (!nav) co_return;
    auto closed = nav->push(this, new StockCountScreen(container_, id));
    co_await std::move(closed);
    if (!shown) co_return;
    // It may have counted, completed or cancelled: the list loads again from its first page.
    list_->refreshWhenShown();
}

// ---- StockCountScreen

StockCountScreen::StockCountScreen(kit::Container& container, qint64 id, QWidget* parent)
    : QWidget(parent),
      container_(container),
      id_(id),
      money_(inventory_common::moneyOf(container)),
      saves_(countSavesOf(container, id)),
      actions_(new kit::ui::Actions(this)) {
    // A barcode scanner counts here too, not only on "Scan to count": never into "Find an item".
    auto* scanner = new WedgeScanner(this, [this](const QString& code) { countScanned(code); });
    // Codes from a barcode scanner count only while a count is loaded, the stock take is being
    // counted and no completion or cancellation is under way.
    scanner->setAccepts([this] { return saves_->count() && saves_->count()->take().counting() && !finishing_; });
    bar_ = page_bar::setUpPage(this, QStringLiteral("Stock take"));
    // The ring sits in the page bar and shows exactly while the saves are running.
    savingRing_ = new kit::ui::ProgressRing(bar_);
    savingRing_->setObjectName(QStringLiteral("savingRing"));
    savingRing_->setAccessibleName(QStringLiteral("Saving"));
    savingRing_->setDiameter(20);
    savingRing_->setStrokeWidth(2.5);
    savingRing_->hide();
    bar_->layout()->addWidget(savingRing_);
    saves_->watchRunning(this, [this] { savingRing_->setVisible(saves_->running()); });
    {
        // Kept counts say who counted them.
        const auto state = container.read(auth_controller::authProvider);
        const std::optional<Session>* session = state.valueOrNull();
        // Without a session no counter name is set.
        if (session && *session) saves_->setCounter((*session)->user.name);
    }
    // The action's own handler does nothing; the press goes through actions_, so the menu takes
    // turns with the other actions.
    menu_ = bar_->addAction(kit::ui::Icon::MoreVert, QStringLiteral("More"), [] {});
    actions_->bind(menu_, [this] { return openMenu(); });
    // showTake shows it while the stock take is being counted.
    menu_->hide();

    // Hidden until the first load has shown it.
    content_ = new QWidget(this);
    content_->hide();
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto* header = new QWidget(content_);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 8, 16, 8);
    headerLayout->setSpacing(8);

    // The summary: made once, its texts follow every change.
    auto* summary = new QWidget;
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->setSpacing(8);
    // Holds the counted label at place 0 and the status chip at place 1, which showTake replaces
    // when the status changes.
    statusHolder_ = new QHBoxLayout;
    countedLabel_ = kit::ui::plainLabel(QString(), summary);
    countedLabel_->setObjectName(QStringLiteral("countedSummary"));
    ui::styleText(countedLabel_, 16, QFont::Bold, countInk);
    statusHolder_->addWidget(countedLabel_, 1);
    summaryLayout->addLayout(statusHolder_);
    progress_ = new QProgressBar(summary);
    progress_->setObjectName(QStringLiteral("countProgress"));
    progress_->setAccessibleName(QStringLiteral("Counted"));
    // Per mille, so the bar moves in tenths of a percent; showSummary computes the value on the
    // same scale.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    const auto paintProgress = [this] {
        const auto& s = ui::currentTheme().scheme;
        progress_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                                " QProgressBar::chunk { background: %2; border-radius: 3px; }")
                                     .arg(s.surfaceContainerHighest.name(), s.primary.name()));
    };
    // The bar's colours come from the current scheme, again on each theme change.
    paintProgress();
    ui::onThemeChanged(progress_, paintProgress);
    summaryLayout->addWidget(progress_);
    factsLabel_ = kit::ui::plainLabel(QString(), summary);
    factsLabel_->setObjectName(QStringLiteral("varianceSummary"));
    factsLabel_->setWordWrap(true);
    ui::styleText(factsLabel_, 13, QFont::Normal, ui::secondaryTextColor);
    summaryLayout->addWidget(factsLabel_);
    headerLayout->addWidget(new SectionCard(summary));

    keptLabel_ = kit::ui::plainLabel(QString(), header);
    keptLabel_->setObjectName(QStringLiteral("keptCounts"));
    keptLabel_->setWordWrap(true);
    ui::styleText(keptLabel_, 13, QFont::Medium, countInk);
    keptLabel_->hide();
    headerLayout->addWidget(keptLabel_);

    // Counts that could not be kept on this computer: said as long as that holds.
    notKeptLabel_ = kit::ui::plainLabel(QString(), header);
    notKeptLabel_->setObjectName(QStringLiteral("countsNotKept"));
    notKeptLabel_->setWordWrap(true);
    notKeptLabel_->setAccessibleName(QStringLiteral("Counts not kept"));
    ui::styleText(notKeptLabel_, 13, QFont::Medium, [] { return ui::currentTheme().scheme.error; });
    notKeptLabel_->hide();
    headerLayout->addWidget(notKeptLabel_);
    // The warning follows every change in the saves' keeping state.
    saves_->watchKeeping(this, [this] { showKeepProblem(); });

    search_ = new kit::ui::SearchField(QStringLiteral("Find an item"), header);
    search_->setObjectName(QStringLiteral("findItem"));
    search_->setAccessibleName(QStringLiteral("Find an item"));
    // Each keystroke stores the query and filters the rows again.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;
        showLines();
    });
    headerLayout->addWidget(search_);

    auto* chipRow = new QWidget(header);
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 4, 0, 4);
    chipLayout->setSpacing(8);
    chips_ = new QButtonGroup(chipRow);
    chips_->setExclusive(true);
    const auto& filters = countFilters();
    for (int i = 0; i < filters.size(); ++i) {
        auto* chip = new kit::ui::Chip(filters[i].first, chipRow);
        chip->setCheckable(true);
        // Only the chip whose mode matches the current filter starts checked.
        chip->setChecked(filters[i].second == filter_);
        chips_->addButton(chip, i);
        chipLayout->addWidget(chip);
    }
    chipLayout->addStretch(1);
    connect(chips_, &QButtonGroup::idClicked, this, [this](int index) {
        // An index outside the list gives an empty mode, which shows every line.
        filter_ = countFilters().value(index).second;
        showLines();
    });
    headerLayout->addWidget(chipRow);
    contentLayout->addWidget(header);

    // The lines: one row each, painted, so a stock take of thousands of lines costs what a screen
    // shows. The list takes the keyboard (after the chips in Tab order) whatever the status, so every
    // line is reached by keys and by a screen reader.
    model_ = new CountLineModel(this);
    lines_ = new kit::ui::KeyedListView(content_);
    lines_->setObjectName(QStringLiteral("countLines"));
    lines_->setAccessibleName(QStringLiteral("Items"));
    lines_->setModel(model_);
    // The painter draws the model's rows and is owned by the list view.
    painter_ = new CountLinePainter(model_, lines_);
    lines_->setItemDelegate(painter_);
    lines_->setAutoFillBackground(false);
    lines_->viewport()->setAutoFillBackground(false);
    connect(lines_, &kit::ui::KeyedListView::rowActivated, this, &StockCountScreen::lineActivated);
    // A theme change restyles the painter with the list's font and repaints the visible rows.
    ui::onThemeChanged(lines_, [this] {
        painter_->restyle(lines_->font());
        lines_->viewport()->update();
    });
    contentLayout->addWidget(lines_, 1);

    bottom_ = new QWidget(content_);
    bottom_->setObjectName(QStringLiteral("countActions"));
    auto* bottomLayout = new QHBoxLayout(bottom_);
    bottomLayout->setContentsMargins(16, 8, 16, 16);
    bottomLayout->setSpacing(10);
    scan_ = new QPushButton(QStringLiteral("Scan to count"), bottom_);
    scan_->setProperty("role", QStringLiteral("filled"));
    scan_->setMinimumHeight(48);
    const auto paintScanIcon = [this] {
        scan_->setIcon(kit::ui::icon(kit::ui::Icon::QrCodeScanner, ui::currentTheme().scheme.onPrimary, 20));
    };
    paintScanIcon();
    ui::onThemeChanged(scan_, paintScanIcon);
    complete_ = new QPushButton(QStringLiteral("Complete"), bottom_);
    complete_->setProperty("role", QStringLiteral("outlined"));
    complete_->setMinimumHeight(48);
    // One press, one action: scanning (until the scanner closes and its save ends), completing and
    // the menu take turns, and each is disabled while another runs.
    actions_->bind(scan_, [this] { return scan(); });
    // Completing runs finish with the "complete" action; cancelling runs it from the menu.
    actions_->bind(complete_, [this] { return finish(QStringLiteral("complete")); });
    bottomLayout->addWidget(scan_, 1);
    bottomLayout->addWidget(complete_);
    contentLayout->addWidget(bottom_);

    // A load's answer shows the count and says what the opening took from the kept counts (sent
    // with a save of its own: the load, "Try again" too, does not wait for it).
    loaded_ = new Loaded<CountSaves::Opened>(
        container_, [saves = saves_]() { return openTake(saves); },
        [this](const CountSaves::Opened& opened) {
            showTake();
            kit::spawn(takeKept(opened));
            return content_;
        },
        this);
    layout()->addWidget(loaded_);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(loaded_, 1);
    // Focusing the page puts the keyboard in the search field.
    setFocusProxy(search_);
}

StockCountScreen::~StockCountScreen() {
    // The saves may outlive the page, and keep (or fail to) as the last holder lets go.
    saves_->unwatch(this);
    timer_.stop();
    saves_->leave();
    // Gone without being left (the whole stack went at once): the changed lines still go. At the
    // program's end nothing is started: what is unsaved then is kept as the saves let go.
    if (!left_ && saves_->waiting() && !kit::pendingSaves().ending())
        kit::spawn(saveAfterLeaving(saves_, nav_, root_, saves_->count()->take().reference));
}

void StockCountScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The navigator is watched once the page is shown, since only then is it in a stack.
    watchNavigator();
}

// Leaving the page saves at once: the pop does not wait for it.
void StockCountScreen::watchNavigator() {
    // Runs once: later shows change nothing.
    if (watching_) return;
    auto* nav = kit::Navigator::of(this);
    if (!nav) return;
    watching_ = true;
    nav_ = nav;
    // The root navigator is kept too, in case the page's own navigator is gone when a failure must
    // be shown.
    root_ = kit::Navigator::rootOf(this);
    connect(nav, &kit::Navigator::stackChanged, this, [this] {
        // Any stack change that leaves this page no longer open counts as leaving it.
        if (!kit::Navigator::isOpen(this)) left();
    });
}

void StockCountScreen::left() {
    // Runs once, whether reached from the navigator or not at all; the destructor checks left_ to
    // avoid sending twice.
    if (left_) return;
    left_ = true;
    timer_.stop();
    saves_->leave();
    // The send is started and not awaited; saveAfterLeaving reports a failure on whatever page is
    // shown then.
    if (saves_->waiting()) kit::spawn(saveAfterLeaving(saves_, nav_, root_, saves_->count()->take().reference));
}

// A row opens one question at a time, and none while scanning, completing or cancelling runs: the
// question is the page's work while it is open. The list keeps the keyboard on the row pressed.
void StockCountScreen::lineActivated(int place) {
    const std::optional<StockCount>& count = saves_->count();
    // Rows respond only while the stock take is being counted, and only for a place inside the
    // model.
    if (!count || !count->take().counting() || place < 0 || place >= model_->rowCount()) return;
    // The line's id is taken now, since the row's place can change before edit runs.
    actions_->run([this, id = model_->row(place).id] { return edit(id); });
}

QCoro::Task<> StockCountScreen::takeKept(CountSaves::Opened opened) {
    QStringList said;
    // The problem reading the kept counts, if any, is said first, before anything about restoring.
    if (opened.keptProblem) said << *opened.keptProblem;
    if (!opened.restored) {
        // With nothing restored, only the problem is shown; with no problem either the text is
        // empty and the label hides.
        showKept(said.join(u' '));
        co_return;
    }
    CountSaves::Restored restored = *opened.restored;
    // The stock take is no longer counted, so kept counts are neither applied nor sent.
    if (restored.notCounting) {
        said << QStringLiteral("Counts kept on this computer were not sent: this stock take is no longer being counted.");
        showKept(said.join(u' '));
        co_return;
    }
    if (!restored.unsure.isEmpty()) {
        // The service has other counts of these lines, and which came last cannot be told: the
        // user chooses, as the page's work, so nothing else is pressed meanwhile. The kept counts
        // stay on disk until then.
        const bool asked = actions_->run([this, restored, said] { return settleKept(restored, said, true); });
        if (asked) co_return;
    }
    co_await settleKept(std::move(restored), std::move(said), false);
}

QCoro::Task<> StockCountScreen::settleKept(CountSaves::Restored restored, QStringList said, bool ask) {
    QString waitingNote;
    if (!restored.unsure.isEmpty()) {
        bool send = false;
        if (ask) {
            auto shown = kit::pageGuard(this);
            // If the saves' generation moves while the question is open, the answer no longer
            // applies and nothing is said.
            const int generation = saves_->generation();
            auto asking = askUnsure(restored.unsure);
            send = co_await std::move(asking);
            if (!shown || saves_->generation() != generation) co_return;
        }
        // takeUnsure reports how many kept counts it used; they join the applied ones.
        const int taken = send ? saves_->takeUnsure() : 0;
        restored.applied += taken;
        // When none is used, a note says they stay kept because the service has other counts.
        if (taken == 0) waitingNote = unsureWaitingSentence(int(restored.unsure.size()));
    }
    // Each note starts with its own blank, so they join in any combination.
    const QString notes = unusedSentence(restored.skipped) + newerSentence(restored.newer) + waitingNote;
    // With counts applied, every row is rebuilt and the count and notes are remembered, so a
    // successful save can turn "not sent yet" into "were sent"; then a save starts at once.
    if (restored.applied > 0) {
        showAllLinesChanged();
        keptWaiting_ = restored.applied;
        keptNotes_ = notes;
        showKept((said + QStringList{keptSentence(restored.applied, false) + keptNotes_}).join(u' '));
        co_await save();
        co_return;
    }
    // With nothing applied, only the notes are added, trimmed of their leading blank.
    if (!notes.trimmed().isEmpty()) said << notes.trimmed();
    showKept(said.join(u' '));
}

QCoro::Task<bool> StockCountScreen::askUnsure(QList<CountSaves::NotUsed> unsure) {
    QStringList items;
    for (const CountSaves::NotUsed& line : unsure) {
        QStringList facts{QStringLiteral("kept ") + keptCountText(line)};
        if (!line.countedBy.isEmpty()) facts << QStringLiteral("counted by ") + line.countedBy;
        if (line.countedAt.isValid()) facts << kit::format::date(line.countedAt.toLocalTime(), u"d MMM, h:mm a");
        // For a quantity line the service's count is its quantity and unit; for a serial line it
        // is the number of serials; "none" when the service has nothing.
        const QString onService = line.count ? (line.onService ? (money::formatQuantity(*line.onService) + u' ' + line.unit).trimmed()
                                                               : QStringLiteral("none"))
                                             : (line.onService ? serialsText(int(*line.onService)) : QStringLiteral("none"));
        facts << QStringLiteral("the service has ") + onService;
        // Each item reads as its name followed by its facts in brackets, and the items are joined
        // by semicolons in the question.
        items << line.name + QStringLiteral(" (") + facts.join(QStringLiteral(", ")) + u')';
    }
    const QString message = QStringLiteral("The service has other counts of these items than the ones kept on this computer, and it "
                                           "cannot be told which came last: ") +
                            items.join(QStringLiteral("; ")) + QStringLiteral(". Send the kept counts in their place?");
    auto question = questions::confirm(this, QStringLiteral("Send kept counts"), message, QStringLiteral("Counts kept on this computer"));
    co_return co_await std::move(question);
}

QString StockCountScreen::newerSentence(const QList<CountSaves::NotUsed>& newer) const {
    // Empty for none; otherwise the sentence starts with a blank, like the other notes it joins.
    if (newer.isEmpty()) return {};
    QStringList items;
    for (const CountSaves::NotUsed& line : newer) {
        QStringList facts{keptCountText(line)};
        if (!line.countedBy.isEmpty()) facts << QStringLiteral("counted by ") + line.countedBy;
        if (line.countedAt.isValid()) facts << kit::format::date(line.countedAt.toLocalTime(), u"d MMM, h:mm a");
        items << line.name + QStringLiteral(" (") + facts.join(QStringLiteral(", ")) + u')';
    }
    return QStringLiteral(" Not used, as the service has a newer count: ") + items.join(QStringLiteral("; ")) + u'.';
}

void StockCountScreen::showKeepProblem() {
    const std::optional<QString>& problem = saves_->keepProblem();
    // The text is set only when it differs, and the label shows exactly while a problem is
    // reported.
    if (problem && notKeptLabel_->text() != *problem) {
        kit::ui::setPlainText(notKeptLabel_, *problem);
        notKeptLabel_->setAccessibleDescription(*problem);
    }
    notKeptLabel_->setVisible(problem.has_value());
}

void StockCountScreen::showKept(const QString& text) {
    kit::ui::setPlainText(keptLabel_, text);
    // An empty text hides the label.
    keptLabel_->setVisible(!text.isEmpty());
}

void StockCountScreen::showTake() {
    // The ring is set to match the saves now, in case it changed before the watch was set up.
    savingRing_->setVisible(saves_->running());
    const std::optional<StockCount>& count = saves_->count();
    if (!count) return;
    const StockTake& take = count->take();
    const bool counting = take.counting();
    bar_->setTitle(take.reference);
    menu_->setVisible(counting);
    bottom_->setVisible(counting);
    // The status chip is replaced only when the status differs from the one shown, or when there
    // is no chip yet.
    if (take.status != shownStatus_ || statusHolder_->count() < 2) {
        if (statusHolder_->count() > 1) {
            QWidget* old = statusHolder_->itemAt(1)->widget();
            statusHolder_->removeWidget(old);
            // The old chip is deleted later, once the current event is done with it.
            old->deleteLater();
        }
        statusHolder_->addWidget(new StatusChip(take.status, std::nullopt, countedLabel_->parentWidget()));
        shownStatus_ = take.status;
    }
    // Rows are pressed to count while the stock take is counted; otherwise they only show.
    painter_->setPressable(counting);
    if (counting) {
        lines_->viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        lines_->viewport()->unsetCursor();
    }
    // Every row is rebuilt, since a new record may change any line.
    showAllLinesChanged();
}

void StockCountScreen::showAllLinesChanged() {
    const std::optional<StockCount>& count = saves_->count();
    if (!count) return;
    const auto& lines = count->take().lines;
    std::vector<CountLine> rows;
    rows.reserve(std::size_t(lines.size()));
    // One row per line of the take, in the take's order.
    for (const StockTakeLine& line : lines) rows.push_back(CountLine::of(*count, line));
    // Under the search and the chip: the model shows the lines that pass.
    model_->setRows(std::move(rows));
    showSummary();
}

void StockCountScreen::showSummary() {
    const std::optional<StockCount>& count = saves_->count();
    if (!count) return;
    const StockTake& take = count->take();
    const qsizetype total = take.lines.size();
    // Counted lines come from the count, which includes counts not yet sent.
    const qsizetype counted = count->countedLines();
    kit::ui::setPlainText(countedLabel_, QString::number(counted) + QStringLiteral(" of ") + QString::number(total) +
                                             QStringLiteral(" counted"));
    // Per mille of lines counted: 3 of 8 gives round(375.0) = 375, a bar 37.5 % full; a take with
    // no lines shows 0.
    progress_->setValue(total > 0 ? int(std::lround(1000.0 * double(counted) / double(total))) : 0);
    QStringList facts{QString::number(count->varianceLines()) + QStringLiteral(" with a difference")};
    // The money values of shortage and surplus show only once the stock take is no longer being
    // counted.
    if (!take.counting()) {
        // The shortage is shown without its sign, after the word "short".
        if (take.shortageValue) facts << QStringLiteral("short ") + money_(std::abs(*take.shortageValue));
        if (take.surplusValue) facts << QStringLiteral("over ") + money_(*take.surplusValue);
    }
    kit::ui::setPlainText(factsLabel_, facts.join(QStringLiteral(" · ")));
}

void StockCountScreen::showLines() {
    // No query and the "All" chip remove the filter altogether.
    if (query_.trimmed().isEmpty() && filter_.isEmpty()) {
        model_->setFilter({});
    } else {
        // The needle as the count compares it, made once: each line's test then copies nothing.
        model_->setFilter([saves = saves_, needle = query_.trimmed().toLower(), mode = filter_](const CountLine& line) {
            const std::optional<StockCount>& count = saves->count();
            // Each test finds the line by id in the current count; a line missing from the count
            // never passes.
            const std::optional<qsizetype> place = count ? count->placeOf(line.id) : std::nullopt;
            return place && count->passes(*place, needle, mode);
        });
    }
    // The checked chip follows filter_ by the same order as countFilters.
    if (auto* chip = chips_->button(filter_.isEmpty() ? 0 : filter_ == u"uncounted" ? 1 : 2)) chip->setChecked(true);
}

void StockCountScreen::showLineChanged(qint64 id) {
    const std::optional<StockCount>& count = saves_->count();
    if (!count) return;
    const std::optional<qsizetype> place = count->placeOf(id);
    if (!place) return;
    // The summary is updated before the row, since a count changes the counted and difference
    // totals.
    showSummary();
    // Under "Not counted" or "Differences" the line may now leave the list, or join it.
    model_->setRowOf(CountLine::of(*count, count->take().lines[*place]));
}

QCoro::Task<> StockCountScreen::scan() {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    const std::optional<StockCount>& count = saves_->count();
    // Scanning needs a navigator and a loaded take that is being counted.
    if (!nav || !count || !count->take().counting()) co_return;
    QPointer<StockCountScreen> self(this);
    // Not a coroutine: a refused code throws before any task exists, and the scanner shows it.
    auto* scanner = new ScannerScreen(container_, [self](QString code) -> QCoro::Task<QString> {
        // Once the page has gone, the scanner gets an empty answer instead of calling into it.
        if (!self) return ScannerScreen::answered(QString());
        return ScannerScreen::answered(self->scanned(code));
    });
    auto closed = nav->push(this, scanner);
    co_await std::move(closed);
    if (!shown) co_return;
    // The save runs once the scanner has closed, and the scan action stays busy until it ends.
    auto saving = save();
    co_await std::move(saving);
}

void StockCountScreen::countScanned(const QString& code) {
    try {
        // The count's answer shows as a plain toast and a CountProblem as an error toast; any
        // other exception passes on.
        toast::show(this, scanned(code), false);
    } catch (const CountProblem& problem) {
        toast::show(this, problem.message(), true);
    }
}

QString StockCountScreen::scanned(const QString& code) {
    std::optional<StockCount>& count = saves_->count();
    // Without a loaded count every code is refused.
    if (!count) throw CountProblem(code + QStringLiteral(" is not in this stock take."));
    const StockCount::Scan result = count->scan(code);
    // Every scan goes through changed(), which repaints the row and schedules autosave.
    changed(result.line.id);
    return result.text;
}

QCoro::Task<> StockCountScreen::edit(qint64 lineId) {
    const std::optional<StockCount>& count = saves_->count();
    if (!count || !count->take().counting()) co_return;
    const std::optional<qsizetype> place = count->placeOf(lineId);
    if (!place) co_return;
    // The line is copied, since the count may change while the question is open.
    const StockTakeLine line = count->take().lines[*place];
    auto shown = kit::pageGuard(this);
    // The generation is noted so that an answer arriving after the saves moved on is dropped.
    const int generation = saves_->generation();
    if (!line.trackSerials) {
        const pos_dialogs::NumberOptions options{
            .action = QStringLiteral("Save count"),
            .decimals = line.allowDecimals,
            .suffix = line.unit.value_or(QString()),
        };
        // The question starts from the current count, or empty when the line is not counted.
        const std::optional<double> asked = count->countOf(line);
        auto question = pos_dialogs::askNumber(this, asked, line.name, options);
        std::optional<double> value = co_await std::move(question);
        if (!shown || !value || !saves_->count() || saves_->generation() != generation) co_return;
        // Units of the line scanned while the question was open come on top of the count typed:
        // saving it must not undo them.
        const double scanned = saves_->count()->countOf(line).value_or(0) - asked.value_or(0);
        // Only a rise is added back; a lower count leaves the typed value as it is.
        if (scanned > 0) *value += scanned;
        try {
            // A count the line refuses shows as an error toast and changes nothing.
            saves_->count()->setCount(line, *value);
        } catch (const CountProblem& problem) {
            toast::show(this, problem.message(), true);
            co_return;
        }
        changed(line.id);
        co_return;
    }
    const OrderedSet<QString> asked = count->serials().value(line.id);
    auto picking = pickSerials(line, asked);
    std::optional<OrderedSet<QString>> chosen = co_await std::move(picking);
    if (!shown || !chosen || !saves_->count() || saves_->generation() != generation) co_return;
    // Serials scanned while the sheet was open stay found.
    for (const QString& serial : saves_->count()->serials().value(line.id))
        if (!asked.contains(serial)) chosen->insert(serial);
    // The chosen set replaces the line's serials as a whole.
    saves_->count()->setSerials(line, std::move(*chosen));
    changed(line.id);
}
QCoro::Task<std::optional<OrderedSet<QString>>> StockCountScreen::pickSerials(StockTakeLine line, OrderedSet<QString> current) {
    auto* content = new QWidget;
    const QString heading = line.name + QStringLiteral(": tick the units on the shelf");
    content->setAccessibleName(heading);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(8);
    layout->addWidget(sheetHeading(heading, content));

    // The sheet works on its own copy: the count changes only when it is saved.
    auto copy = std::make_shared<OrderedSet<QString>>(std::move(current));
    auto* save = new QPushButton(content);
    save->setObjectName(QStringLiteral("saveSerials"));
    save->setProperty("role", QStringLiteral("filled"));
    save->setMinimumHeight(44);
    // The button reads "Save (3 found)" for three ticked serials and is updated on every toggle.
    const auto label = [save, copy] {
        const QString text = QStringLiteral("Save (") + QString::number(copy->size()) + QStringLiteral(" found)");
        save->setText(text);
        save->setAccessibleName(text);
    };
    label();

    auto* chipsBox = new QWidget;
    auto* flow = new kit::ui::FlowLayout(chipsBox, 8, 8);
    flow->setContentsMargins(24, 0, 24, 0);
    // Chips are offered only for the serials the line expects; a serial outside that list stays in
    // the copy, since no chip can untick it.
    for (const QString& serial : line.expectedSerials) {
        auto* chip = new kit::ui::Chip(serial, chipsBox);
        chip->setCheckable(true);
        chip->setChecked(copy->contains(serial));
        chip->setAccessibleName(serial);
        // Each chip adds or removes its serial in the shared copy and relabels the button.
        QObject::connect(chip, &kit::ui::Chip::toggled, content, [copy, serial, label](bool on) {
            if (on) {
                copy->insert(serial);
            } else {
                copy->remove(serial);
            }
            label();
        });
        flow->addWidget(chip);
    }
    auto* scroll = ui::plainScrollArea(chipsBox, content);
    layout->addWidget(scroll, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(24, 0, 24, 0);
    buttonRow->addWidget(save);
    layout->addLayout(buttonRow);
    // Saving answers the sheet with the copy as it stands; a dismissed sheet answers nothing, and
    // the count is left alone.
    QObject::connect(save, &QPushButton::clicked, content, [content, copy] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(*copy);
    });
    auto sheet = kit::showSheet<OrderedSet<QString>>(this, content);
    co_return co_await std::move(sheet);
}

void StockCountScreen::changed(qint64 lineId) {
    // The saves note the line first, so the repaint and the autosave see it as changed.
    saves_->noteChanged(lineId);
    showLineChanged(lineId);
    // Autosave is scheduled kAutosaveMs after this change through timer_, which left(), the
    // destructor and finish all stop.
    timer_ = kit::singleShot(kAutosaveMs, [this] { kit::spawn(save()); });
}

QCoro::Task<bool> StockCountScreen::save() {
    auto shown = kit::pageGuard(this);
    auto saving = saves_->save();
    const CountSaves::Outcome outcome = co_await std::move(saving);
    // A closed page only returns the outcome, without showing anything.
    if (!shown) co_return outcome.saved;
    if (outcome.failure) {
        // A failure shows as an error toast, followed by the saves' sentence about not keeping
        // when there is one.
        toast::show(this, QStringLiteral("Not saved yet: ") + *outcome.failure + (outcome.notKept ? u' ' + *outcome.notKept : QString()), true);
    } else if (keptWaiting_ > 0) {
        showKept(keptSentence(keptWaiting_, true) + keptNotes_);
        keptWaiting_ = 0;
    }
    co_return outcome.saved;
}

QCoro::Task<> StockCountScreen::finish(QString action) {
    if (!saves_->count()) co_return;
    auto shown = kit::pageGuard(this);
    const StockCount& count = *saves_->count();
    const StockTake& take = count.take();
    const bool completing = action == u"complete";
    QString title;
    QString message;
    QString button;
    if (completing) {
        // Lines without a count. Two of them add "2 items are not counted and will keep their
        // current stock." to the question.
        const qsizetype uncounted = take.lines.size() - count.countedLines();
        QString note;
        if (uncounted >= 1) {
            note = QString::number(uncounted) + QStringLiteral(" item") + (uncounted == 1 ? QStringLiteral(" is") : QStringLiteral("s are")) +
                   QStringLiteral(" not counted and will keep their current stock. ");
        }
        title = QStringLiteral("Complete this stock take?");
        message = QStringLiteral("Stock at ") + take.branch.value_or(QStringLiteral("this branch")) + QStringLiteral(" is set to your counts. ") +
                  note + QStringLiteral("This cannot be undone.");
        button = QStringLiteral("Complete");
    } else {
        title = QStringLiteral("Cancel this stock take?");
        message = QStringLiteral("Your counts are discarded and no stock changes.");
        button = QStringLiteral("Cancel stock take");
    }
    auto question = questions::confirm(this, button, message, title, !completing);
    const bool confirmed = co_await std::move(question);
    if (!shown || !confirmed) co_return;
    // The last save sends what is counted now, after any save still on its way; nothing is counted
    // after it, or it would be lost.
    finishing_ = true;
    auto saving = save();
    const bool saved = co_await std::move(saving);
    if (!shown) co_return;
    // A failed save has already shown its toast; the stock take is neither completed nor
    // cancelled, and counting may go on.
    if (!saved) {
        finishing_ = false;
        co_return;
    }

    StockTakesClient client(container_);
    // The same client completes or cancels according to the action.
    auto request = completing ? client.complete(id_, this) : client.cancel(id_, this);
    kit::Outcome<StepAnswer<StockTake>> finished = co_await kit::outcomeOf(std::move(request));
    if (!shown) co_return;
    // The flag clears on any answer, so counting and scanning can resume after a refusal.
    finishing_ = false;
    // A refusal from the service is shown as an error toast; any other failure is thrown on by
    // rethrow.
    if (const auto refusal = finished.failure<ApiException>()) {
        toast::show(this, refusal->message(), true);
        co_return;
    }
    finished.rethrow();
    toast::show(this, finished->message.value_or(QStringLiteral("Done.")));
    // No autosave runs after the finish. The record the service returned replaces the take, and
    // showTake hides the menu and bottom buttons once it is no longer counted.
    timer_.stop();
    saves_->setTake(std::move(finished->record));
    showTake();
}

QCoro::Task<> StockCountScreen::openMenu() {
    // The menu opens only while the stock take is being counted.
    if (!saves_->count() || !saves_->count()->take().counting()) co_return;
    auto shown = kit::pageGuard(this);
    auto* content = new QWidget;
    content->setAccessibleName(QStringLiteral("Stock take menu"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 12);
    // The menu holds one row, which answers true.
    layout->addWidget(sheetRow(content, content, QStringLiteral("Cancel stock take"), true));
    auto sheet = kit::showSheet<bool>(this, content);
    const std::optional<bool> chosen = co_await std::move(sheet);
    if (!shown || !chosen) co_return;
    // finish is awaited within the same action, so the group stays busy through the question and
    // the request.
    co_await finish(QStringLiteral("cancel"));
}
