/*
 * Lists the business's stock transfers by status and shows one transfer with the step its user may
 * take on it. TransfersScreen loads pages from TransfersClient for the chosen status chip and
 * pushes a TransferDetailScreen for an opened row, reloading the list once that page closes.
 * TransferDetailScreen loads the transfer through Loaded and builds its view in build. prepare
 * fills lines_ with starting quantities and serials, and the EditLine rows and the scanner write
 * the user's entries into lines_. Approve, reject, dispatch and receive each run through form_'s
 * actions and end in act, whose answer either replaces the loaded transfer or makes the page
 * reload it.
 */
#include "app/features/inventory/transfers_screen.h"

#include "app/core/api_client.h"
#include "app/core/money.h"
#include "app/inventory/inventory_common.h"
#include "app/inventory/transfers_client.h"
#include "app/screens/form_page.h"
#include "app/screens/questions.h"
#include "app/screens/scanner_screen.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/info_row.h"
#include "app/widgets/pos_fields.h"
#include "app/widgets/section_card.h"
#include "app/widgets/status_chip.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/chip.h"
#include "kit/ui/flow_layout.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr char32_t kAttentionGlyph = 0xe004;  // notification_important

// A function rather than a colour, so each call reads the theme that is current at that moment.
QColor transferInk() { return ui::currentTheme().scheme.onSurface; }

// "1 item" or "3 items"; zero takes the plural too, as in "0 items".
QString itemsText(qint64 count) {
    return QString::number(count) + QStringLiteral(" item") + (count == 1 ? QString() : QStringLiteral("s"));
}

// "Main → Depot"; a branch the service does not name shows as a dash.
QString route(const Transfer& transfer) {
    // A transfer with no destination branch reads "Main → —".
    return transfer.from.value_or(QStringLiteral("—")) + QStringLiteral(" → ") + transfer.to.value_or(QStringLiteral("—"));
}

}  // namespace

// ---- TransfersScreen

namespace {

// One transfer: a mark of whether it waits for this user, its reference, route and size, and its status.
paged_list::RowLook transferRow(const Transfer& transfer) {
    // The subtitle reads like "Main → Depot · 3 items", with the status passed as the row's
    // trailing text; the lead set by recordLook is replaced below.
    paged_list::RowLook look =
        paged_list::recordLook(transfer.reference, false, route(transfer) + QStringLiteral(" · ") + itemsText(transfer.itemsCount), transfer.status);
    // A transfer waits for this user when the service grants any of the three steps. It then leads
    // with the attention glyph in the primary colour; any other transfer leads with a shipping
    // icon in the secondary text colour.
    const bool waiting = transfer.canApprove || transfer.canDispatch || transfer.canReceive;
    look.lead.shape = paged_list::RowLead::Shape::Icon;
    look.lead.size = 32;
    look.lead.icon = waiting ? kAttentionGlyph : char32_t(kit::ui::Icon::LocalShipping);
    look.lead.color = waiting ? ui::currentTheme().scheme.primary : ui::secondaryTextColor();
    look.name = transfer.reference;  // a transfer is called by its reference
    return look;
}

}  // namespace

// openings_ is made before the list so that the list can be handed it as its openings.
TransfersScreen::TransfersScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), openings_(new kit::ui::Actions(this)) {
    page_bar::setUpPage(this, QStringLiteral("Transfers"));

    auto* header = new QWidget;
    auto* chipLayout = new QHBoxLayout(header);
    chipLayout->setContentsMargins(16, 8, 16, 8);
    chipLayout->setSpacing(8);
    chips_ = new QButtonGroup(header);
    chips_->setExclusive(true);
    // Each chip pairs a label with the status sent to the service, and All sends an empty status.
    // A chip's button id is its place in this list, which the click handler uses to find the
    // status again.
    const QList<std::pair<QString, QString>> filters{
        {QStringLiteral("All"), QString()},
        {QStringLiteral("Requested"), QStringLiteral("requested")},
        {QStringLiteral("To dispatch"), QStringLiteral("approved")},
        {QStringLiteral("On the way"), QStringLiteral("dispatched")},
        {QStringLiteral("Received"), QStringLiteral("received")},
    };
    auto* flow = new kit::ui::FlowLayout(nullptr, 8, 8);
    for (int i = 0; i < filters.size(); ++i) {
        auto* chip = new kit::ui::Chip(filters[i].first, header);
        chip->setCheckable(true);
        // The chip whose status equals status_ starts ticked, so the chip shown agrees with the
        // filter the first load uses.
        chip->setChecked(filters[i].second == status_);
        chips_->addButton(chip, i);
        flow->addWidget(chip);
    }
    chipLayout->addLayout(flow, 1);
    // filters is copied into the lambda because the local list ends with the constructor. For an
    // id outside the list, value(index) yields an empty pair and so the status of All. spawn
    // starts the reload without waiting for it.
    connect(chips_, &QButtonGroup::idClicked, this, [this, filters](int index) {
        status_ = filters.value(index).second;
        kit::spawn(list_->reload());
    });

    // The load lambda reads status_ each time a page is fetched, so every page follows the chip
    // ticked when that page loads.
    list_ = new PagedList<Transfer, paged_list::ModelRows>(
        container_,
        {
            .load = [this](int page) { return TransfersClient(container_).page(status_, page); },
            .header = header,
            .emptyText = QStringLiteral("No transfers."),
            .name = QStringLiteral("Transfers"),
            .look = &transferRow,
            // One transfer opens at a time, until its page has closed.
            .open = [this](Transfer transfer) { return open(std::move(transfer)); },
            .openings = openings_,
        },
        this);
    list_->setObjectName(QStringLiteral("transfersList"));
    layout()->addWidget(list_);
    // The list takes all spare height in the page's vertical layout, under the bar that setUpPage
    // added.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(list_, 1);
}

// Pushes the detail page and waits until it closes, then reloads the list, because a step taken
// there can change a transfer's status and its waiting mark. The reload is skipped when pageGuard
// reports that this screen has gone in the meantime.
QCoro::Task<> TransfersScreen::open(Transfer transfer) {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    // Without a navigator above this screen, nothing opens.
    if (!nav) co_return;
    auto closed = nav->push(this, new TransferDetailScreen(container_, transfer.id));
    co_await std::move(closed);
    if (!shown) co_return;
    co_await list_->reload();
}

// ---- EditLine

EditLine::EditLine(TransferLine line, double max, double quantity, int revision, OrderedSet<QString> serials,
                   std::function<void(double)> onQuantity, std::function<void(const QString&, bool)> onSerial, QWidget* parent)
    : QWidget(parent), line_(std::move(line)), max_(max), serials_(std::move(serials)), onQuantity_(std::move(onQuantity)),
      onSerial_(std::move(onSerial)) {
    // One line of a transfer being dispatched or received. A serial-tracked line gets a chip per
    // serial, and any other line gets a quantity field. Each change goes out through onQuantity_
    // or onSerial_, while serials_ only keeps the count shown beside the name.
    setObjectName(QStringLiteral("editLine"));
    setAccessibleName(line_.name);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 6);
    outer->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = kit::ui::plainLabel(line_.name, this);
    name->setObjectName(QStringLiteral("editLineName"));
    name->setWordWrap(true);
    ui::styleText(name, ui::kBodyTextSize + 1, QFont::DemiBold, transferInk);
    texts->addWidget(name);
    // Reads like "of 5 pcs": the most that may be entered. Without a unit, the text ends in a
    // space.
    auto* most = kit::ui::plainLabel(QStringLiteral("of ") + money::formatQuantity(max_) + QLatin1Char(' ') + line_.unit.value_or(QString()),
                                     this);
    most->setObjectName(QStringLiteral("editLineMost"));
    ui::styleText(most, 12, QFont::Normal, ui::secondaryTextColor);
    texts->addWidget(most);
    row->addLayout(texts, 1);
    outer->addLayout(row);

    // A serial-tracked line is counted by ticking serials, and the number beside the name is how
    // many are ticked. The constructor returns before the quantity part, so field_ and error_ are
    // never made for such a line and typed is never connected.
    if (line_.trackSerials) {
        picked_ = kit::ui::plainLabel(QString::number(serials_.size()), this);
        picked_->setObjectName(QStringLiteral("pickedCount"));
        picked_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui::styleText(picked_, ui::kBodyTextSize + 2, QFont::Bold, transferInk);
        row->addWidget(picked_);
        auto* chipsBox = new QWidget(this);
        auto* flow = new kit::ui::FlowLayout(chipsBox, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        // Only the line's own serials are offered. A chip starts ticked when its serial is already
        // among those picked.
        for (const QString& serial : std::as_const(line_.serials)) {
            auto* chip = new kit::ui::Chip(serial, chipsBox);
            chip->setCheckable(true);
            chip->setChecked(serials_.contains(serial));
            chip->setAccessibleName(serial);
            // The lambda captures serial by value, since the loop variable moves on. Ticking a
            // third serial makes the label show 3, and onSerial_ tells the owner which serial
            // changed and how.
            connect(chip, &kit::ui::Chip::toggled, this, [this, serial](bool on) {
                if (on) {
                    serials_.insert(serial);
                } else {
                    serials_.remove(serial);
                }
                kit::ui::setPlainText(picked_, QString::number(serials_.size()));
                if (onSerial_) onSerial_(serial, on);
            });
            chips_.append(chip);
            flow->addWidget(chip);
        }
        outer->addWidget(chipsBox);
        return;
    }

    auto* fieldBox = new QVBoxLayout;
    fieldBox->setSpacing(2);
    auto* field = new AffixField(this);
    field_ = field;
    // The field is named from the line id and the revision it was built at, as in "t-42-3". A
    // field rebuilt after a scan raises the revision therefore carries a different name from the
    // one it replaced.
    field->setObjectName(QStringLiteral("t-") + QString::number(line_.id) + QLatin1Char('-') + QString::number(revision));
    field->setAccessibleName(QStringLiteral("Quantity of ") + line_.name);
    field->setFixedWidth(120);
    field->setAlignment(Qt::AlignRight);
    field->setSuffix(line_.unit.value_or(QString()));
    // The keyboard and the input filter both follow allowDecimals, so a whole-number line accepts
    // no decimal point from either.
    pos_fields::setNumericKeyboard(field, line_.allowDecimals);
    field->setValidator(new NumberFilter(line_.allowDecimals, field));
    // The text is set before textChanged is connected, so filling in the starting quantity reports
    // nothing to the owner and leaves the error hidden.
    field->setText(money::formatQuantity(quantity));
    connect(field, &QLineEdit::textChanged, this, &EditLine::typed);
    fieldBox->addWidget(field, 0, Qt::AlignRight);
    error_ = kit::ui::plainLabel(QStringLiteral("Max ") + money::formatQuantity(max_), this);
    error_->setObjectName(QStringLiteral("fieldError"));
    error_->setAlignment(Qt::AlignRight);
    ui::styleText(error_, 12, QFont::Normal, [] { return ui::currentTheme().scheme.error; });
    error_->hide();
    fieldBox->addWidget(error_, 0, Qt::AlignRight);
    row->addLayout(fieldBox);
}

void EditLine::typed(const QString& text) {
    // Text that does not parse, including an empty field, counts as 0.
    const double value = pos_fields::parseNumber(text).value_or(0);
    const bool over = value > max_;
    error_->setVisible(over);
    // Setting the property alone does not restyle the field. Unpolishing and then polishing makes
    // the style read the property again, so a style rule on "error" takes effect.
    field_->setProperty("error", over);
    field_->style()->unpolish(field_);
    field_->style()->polish(field_);
    // The owner gets the value held between 0 and max, never the raw text. Typing 7 against a max
    // of 5 shows the error and reports 5, and a negative max makes the upper bound 0.
    if (onQuantity_) onQuantity_(std::clamp(value, 0.0, std::max(0.0, max_)));
}

// ---- TransferDetailScreen

TransferDetailScreen::TransferDetailScreen(kit::Container& container, qint64 id, QWidget* parent)
    : QWidget(parent), container_(container), id_(id) {
    // Scan items starts hidden, and build shows it only for a transfer being dispatched or
    // received. A press scans against the transfer loaded at that moment and does nothing while
    // none is loaded.
    bar_ = page_bar::setUpPage(this, QStringLiteral("Transfer"));
    scanAction_ = bar_->addAction(kit::ui::Icon::QrCodeScanner, QStringLiteral("Scan items"), [this] {
        if (loaded_->value()) kit::spawn(scan(*loaded_->value()));
    });
    scanAction_->hide();
    // One step at a time, from its press (and its question) until its answer is shown.
    form_ = new forms::Form(this);
    // The send button reads "Saving…" from the step's request until the press has ended.
    connect(form_->actions(), &kit::ui::Actions::runningChanged, this, [this](bool running) {
        // nameSendButton reads the transfer loaded now, so after a step the button names the step
        // that the new transfer offers.
        if (!running) nameSendButton();
    });
    // Loaded fetches the transfer by this page's id, and build turns each loaded transfer into the
    // page's view.
    loaded_ = new Loaded<Transfer>(
        container_, [this, id]() { return TransfersClient(container_).transfer(id); },
        [this](const Transfer& transfer) { return build(transfer); }, this);
    layout()->addWidget(loaded_);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(loaded_, 1);
}

void TransferDetailScreen::prepare(const Transfer& transfer) {
    const std::pair<qint64, QString> key{transfer.id, transfer.status};
    // The entries are reset only when the transfer or its status differs from the last one
    // prepared. A redraw, or a reload at the same status, keeps what the user has entered, while a
    // step that moves the status starts over.
    if (preparedFor_ == key) return;
    preparedFor_ = key;
    lines_.quantities.clear();
    lines_.serials.clear();
    for (const TransferLine& line : transfer.lines) {
        // When receiving, each line starts at what was sent with every sent serial ticked, so the
        // receiver only lowers a quantity or unticks a serial that did not arrive. A missing sent
        // amount counts as 0.
        if (transfer.canReceive) {
            lines_.quantities.insert(line.id, line.sent.value_or(0));
            if (line.trackSerials) lines_.serials.insert(line.id, OrderedSet<QString>(line.serials));
        } else if (transfer.canDispatch) {
            lines_.quantities.insert(line.id, line.trackSerials ? 0.0 : line.requested);
            if (line.trackSerials) lines_.serials.insert(line.id, OrderedSet<QString>());
        }
    }
}

QWidget* TransferDetailScreen::build(const Transfer& transfer) {
    prepare(transfer);
    const bool receiving = transfer.canReceive;
    // editing covers both the dispatch and the receive step; receiving tells which of the two it
    // is.
    const bool editing = transfer.canDispatch || transfer.canReceive;
    bar_->setTitle(transfer.reference);
    scanAction_->setVisible(editing);

    auto* view = new QWidget;
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);
    auto* scroll = ui::plainScrollArea(view);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(16, 8, 16, 16);
    columnLayout->setSpacing(0);

    auto* head = new QWidget;
    auto* headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(0, 0, 0, 0);
    headLayout->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* routeLabel = kit::ui::plainLabel(route(transfer), head);
    routeLabel->setObjectName(QStringLiteral("transferRoute"));
    routeLabel->setWordWrap(true);
    ui::styleText(routeLabel, 16, QFont::Bold, transferInk);
    top->addWidget(routeLabel, 1);
    top->addWidget(new StatusChip(transfer.status, std::nullopt, head), 0, Qt::AlignTop);
    headLayout->addLayout(top);
    headLayout->addWidget(new InfoRow(QStringLiteral("Requested by"), transfer.requestedBy, head));
    headLayout->addWidget(new InfoRow(QStringLiteral("On"), inventory_common::shortDate(transfer.createdAt), head));
    headLayout->addWidget(new InfoRow(QStringLiteral("Notes"), transfer.notes, head));
    columnLayout->addWidget(new SectionCard(head));

    if (editing) {
        auto* hint = kit::ui::plainLabel(
            receiving ? QStringLiteral("Check what arrived. Lower a quantity if something is short; untick serials that did not arrive.")
                      : QStringLiteral("Enter what you are sending. Pick the serial numbers going out."),
            column);
        hint->setObjectName(QStringLiteral("stepHint"));
        hint->setWordWrap(true);
        hint->setContentsMargins(4, 0, 4, 12);
        ui::styleText(hint, 13, QFont::Normal, ui::secondaryTextColor);
        columnLayout->addWidget(hint);
    }

    auto* items = new QWidget;
    auto* itemsLayout = new QVBoxLayout(items);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    itemsLayout->setSpacing(2);
    for (const TransferLine& line : transfer.lines) {
        if (editing) {
            // The most a line takes is what was sent when receiving and what was requested when
            // dispatching. With 10 requested and 8 sent, for example, receiving is capped at 8.
            const double most = receiving ? line.sent.value_or(0) : line.requested;
            const qint64 lineId = line.id;
            itemsLayout->addWidget(new EditLine(
                line, most, lines_.quantities.value(lineId, 0), revision_, lines_.serials.value(lineId), [this, lineId](double value) {
                    lines_.quantities.insert(lineId, value);
                },
                [this, lineId](const QString& serial, bool on) {
                    if (on) {
                        lines_.serials[lineId].insert(serial);
                    } else {
                        lines_.serials[lineId].remove(serial);
                    }
                },
                items));
            continue;
        }
        // A read-only line shows its facts as, for example, "Requested 3 · sent 2 · A1, A2". A
        // received amount, with its unit, appears on the right.
        QStringList facts{QStringLiteral("Requested ") + money::formatQuantity(line.requested)};
        if (line.sent) facts << QStringLiteral("sent ") + money::formatQuantity(*line.sent);
        if (!line.serials.isEmpty()) facts << line.serials.join(QStringLiteral(", "));
        std::optional<QString> amount;
        std::optional<QString> note;
        if (line.received) {
            amount = money::formatQuantity(*line.received) + QLatin1Char(' ') + line.unit.value_or(QString());
            note = QStringLiteral("received");
        }
        itemsLayout->addWidget(new ActivityTile(kit::ui::Icon::Inventory2, line.name, facts.join(QStringLiteral(" · ")), amount, note,
                                                std::nullopt, {}, items));
    }
    columnLayout->addWidget(new SectionCard(QStringLiteral("Items"), std::nullopt, {}, items));
    columnLayout->addStretch(1);
    scroll->setWidget(column);
    viewLayout->addWidget(scroll, 1);
    // The bottom bar is added only when the transfer offers this user a step.
    if (QWidget* bottom = makeBottomBar(transfer, view)) viewLayout->addWidget(bottom);
    return view;
}

QWidget* TransferDetailScreen::makeBottomBar(const Transfer& transfer, QWidget* parent) {
    // sendButton_ is cleared first, so a build without a send button leaves act and nameSendButton
    // no pointer into an earlier view.
    sendButton_ = nullptr;
    const bool editing = transfer.canDispatch || transfer.canReceive;
    if (!transfer.canApprove && !editing) return nullptr;
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("transferActions"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(10);
    // Approving takes the bar over, even when dispatch or receive is granted as well.
    if (transfer.canApprove) {
        auto* reject = new QPushButton(QStringLiteral("Reject"), bar);
        reject->setProperty("role", QStringLiteral("outlined"));
        reject->setMinimumHeight(48);
        // The transfer is captured by copy. Rejecting asks for a reason before anything is sent.
        form_->actions()->bind(reject, [this, transfer] { return this->reject(transfer); });
        auto* approve = new QPushButton(QStringLiteral("Approve"), bar);
        approve->setProperty("role", QStringLiteral("filled"));
        approve->setMinimumHeight(48);
        form_->actions()->bind(approve, [this, id = transfer.id] { return act(TransfersClient(container_).approve(id)); });
        layout->addWidget(reject, 1);
        layout->addWidget(approve, 1);
    } else {
        const bool receiving = transfer.canReceive;
        auto* send = new QPushButton(bar);
        send->setObjectName(QStringLiteral("sendGoods"));
        send->setProperty("role", QStringLiteral("filled"));
        send->setMinimumHeight(48);
        const char32_t glyph = receiving ? char32_t(kit::ui::Icon::Inbox) : char32_t(kit::ui::Icon::LocalShipping);
        // The icon is drawn in the theme's onPrimary colour now, and drawn again on every theme
        // change.
        const auto paintIcon = [send, glyph] { send->setIcon(kit::ui::icon(glyph, ui::currentTheme().scheme.onPrimary, 20)); };
        paintIcon();
        ui::onThemeChanged(send, paintIcon);
        // sendLines sends lines_ as it stands when the user confirms, not as it stood when the bar
        // was built.
        form_->actions()->bind(send, [this, transfer] { return sendLines(transfer); });
        layout->addWidget(send, 1);
        sendButton_ = send;
        // Sets the label at once, since the running-changed signal only fires when a press ends.
        nameSendButton();
    }
    return bar;
}

// True while any step bound to form_'s actions is running, from its press and question until its
// answer is shown.
bool TransferDetailScreen::busy() const { return form_->actions()->running(); }

void TransferDetailScreen::nameSendButton() {
    // There is nothing to name before a transfer has loaded, or when the bar has no send button.
    if (!sendButton_ || !loaded_->value()) return;
    const QString label = loaded_->value()->canReceive ? QStringLiteral("Receive goods") : QStringLiteral("Dispatch goods");
    sendButton_->setText(label);
    sendButton_->setAccessibleName(label);
}

void TransferDetailScreen::redraw() {
    // Sets the loaded transfer again so that the view is built anew. prepare sees the same id and
    // status and keeps lines_, so the new rows show the latest entries.
    if (loaded_->value()) loaded_->setValue(*loaded_->value());
}

// The transfer is copied when the scanner opens, and every code is matched against that copy.
QCoro::Task<> TransferDetailScreen::scan(Transfer transfer) {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    if (!nav) co_return;
    QPointer<TransferDetailScreen> self(this);
    // Not a coroutine: a code that matches nothing throws before any task exists.
    auto* scanner = new ScannerScreen(container_, [self, transfer](QString code) -> QCoro::Task<QString> {
        // Once this page has gone, a code is answered with an empty text and changes nothing.
        if (!self) return ScannerScreen::answered(QString());
        return ScannerScreen::answered(self->scanned(transfer, code));
    });
    auto closed = nav->push(this, scanner);
    co_await std::move(closed);
}

QString TransferDetailScreen::scanned(const Transfer& transfer, const QString& code) {
    // Codes are matched ignoring case and surrounding spaces: " a1 " matches the serial "A1", and
    // the serial is stored in its listed spelling.
    const QString key = code.trimmed().toUpper();
    // Serials are searched on every line before any barcode or SKU, so a code that is both a
    // serial and a barcode ticks the serial. The serial path does not raise revision_.
    for (const TransferLine& line : transfer.lines) {
        if (!line.trackSerials) continue;
        for (const QString& serial : line.serials) {
            if (serial.toUpper() != key) continue;
            lines_.serials[line.id].insert(serial);
            redraw();
            return line.name + QStringLiteral(": ") + serial;
        }
    }
    for (const TransferLine& line : transfer.lines) {
        if (line.trackSerials) continue;
        const bool matches = (line.barcode && line.barcode->toUpper() == key) || (line.sku && line.sku->toUpper() == key);
        if (!matches) continue;
        // With 3 requested and 2 counted, a scan makes 3 and is accepted. At 3, the next scan
        // makes 4, which is over 3, so it throws "Only 3 of …" and leaves the count as it was.
        const double next = lines_.quantities.value(line.id, 0) + 1;
        const double most = transfer.canReceive ? line.sent.value_or(0) : line.requested;
        if (next > most) {
            throw kit::UserError(QStringLiteral("Only ") + money::formatQuantity(most) + QStringLiteral(" of ") + line.name +
                                 QStringLiteral(" on this transfer."));
        }
        lines_.quantities.insert(line.id, next);
        // The revision is raised so that the rebuilt quantity field gets a new object name.
        ++revision_;
        redraw();
        return line.name + QStringLiteral(": ") + money::formatQuantity(next);
    }
    // The message names the code exactly as scanned, before trimming.
    throw kit::UserError(code + QStringLiteral(" is not on this transfer."));
}

// Asks for a reason first. Nothing is sent when the question is cancelled or the page has gone
// meanwhile.
QCoro::Task<> TransferDetailScreen::reject(Transfer transfer) {
    auto shown = kit::pageGuard(this);
    auto question = questions::askText(this, QStringLiteral("Reject"), QStringLiteral("Reject ") + transfer.reference + QStringLiteral("?"));
    const std::optional<QString> reason = co_await std::move(question);
    if (!shown || !reason) co_return;
    auto step = TransfersClient(container_).reject(transfer.id, *reason);
    auto acting = act(std::move(step));
    co_await std::move(acting);
}

QCoro::Task<> TransferDetailScreen::sendLines(Transfer transfer) {
    auto shown = kit::pageGuard(this);
    const bool receiving = transfer.canReceive;
    auto question = receiving
                        ? questions::confirm(this, QStringLiteral("Receive"), QStringLiteral("The quantities entered are added to stock here."),
                                             QStringLiteral("Receive these goods?"))
                        : questions::confirm(this, QStringLiteral("Dispatch"),
                                             QStringLiteral("The quantities entered leave stock at ") +
                                                        transfer.from.value_or(QStringLiteral("this branch")) + QStringLiteral("."),
                                                    QStringLiteral("Dispatch these goods?"));
    const bool confirmed = co_await std::move(question);
    // lines_ is read only after the confirmation, so entries made while the question was open are
    // sent too.
    if (!shown || !confirmed) co_return;
    TransfersClient client(container_);
    auto step = receiving ? client.receive(transfer, lines_) : client.dispatch(transfer, lines_);
    auto acting = act(std::move(step));
    co_await std::move(acting);
}

// The common end of every step. It marks the send button as saving, sends the request through the
// form, and shows the transfer that comes back.
QCoro::Task<> TransferDetailScreen::act(QCoro::Task<TransferStepAnswer> step) {
    auto shown = kit::pageGuard(this);
    if (sendButton_) {
        sendButton_->setText(QStringLiteral("Saving…"));
        sendButton_->setAccessibleName(sendButton_->text());
    }
    std::optional<TransferStepAnswer> answer = co_await form_->send(std::move(step));
    // Without an answer, or once the page has gone, nothing more is shown.
    if (!shown || !answer) co_return;
    if (!answer->transfer) {
        // The step went through but its answer cannot be read: the transfer as stored now decides
        // which steps are offered, never the one from before the step.
        auto reload = loaded_->reload();
        co_await std::move(reload);
        co_return;
    }
    // The returned transfer replaces the loaded one. Because its status has changed, prepare
    // starts the entries over for whatever step it now offers, and the service's message is
    // toasted, or "Done." when it sends none.
    loaded_->setValue(std::move(*answer->transfer));
    toast::show(this, answer->message.value_or(QStringLiteral("Done.")));
}
