/*
 * The page shown once a sale is done. It holds a badge, a headline with the change to give or the
 * total, a status sentence, an optional balance sentence, Print, Share and WhatsApp buttons, a
 * receipt card drawn as paper, and a "New sale" button that closes the page. After the first show,
 * autoPrint reads the printer settings and prints by itself when automatic printing is on and a
 * printer address is set. printReceipt and shareReceipt do the work behind the buttons. Each
 * checks its page guard after every wait and stops once the guard tests false.
 */
#include "app/features/pos/receipt_screen.h"

#include "app/features/pos/printer_screen.h"
#include "app/pos/printer.h"
#include "app/pos/receipt_output.h"
#include "app/widgets/icon_badge.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "platform/pdf_share.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Toasts after a print: the success sentence, and the failure sentence used when the failure
// carries no PrinterProblem of its own.
const QString kPrinted = QStringLiteral("Receipt printed.");
const QString kNotPrinted = QStringLiteral("The receipt could not be printed. Check the printer.");
// Before the reason the settings could not be read, and after it.
const QString kUnreadableBefore = QStringLiteral("Nothing was printed. ");
// The toast for unreadable settings is kUnreadableBefore, then the error's text, then this
// sentence.
const QString kUnreadableAfter = QStringLiteral(" Choose the settings again on the Receipt printer page.");

// Material Icons glyph the icon table does not name.

// The card is paper whatever the theme: near-white, dark ink, grey small print.
const QColor kPaper{0xFD, 0xFD, 0xFB};
const QColor kInk{0x1F, 0x1F, 0x1F};
const QColor kSmallInk{0x6B, 0x6B, 0x6B};
// The rule colour draws the dividers, the card's border and the customer account box's border.
const QColor kPaperRule{0xD6, 0xD6, 0xD0};

// Every label on this page is made here: a plain label with the size, weight and colour applied.
QLabel* receiptLabel(const QString& text, int size, int weight, const QColor& colour, QWidget* parent) {
    auto* label = kit::ui::plainLabel(text, parent);
    ui::setTextStyle(label, size, weight, colour);
    return label;
}

// Builds the card's rows top to bottom.
class ReceiptRows {
public:
    // The layout is set on the card itself, so this builder can be short-lived. The labels it
    // makes are parented to the card and outlive the builder.
    explicit ReceiptRows(QWidget* card) : card_(card), layout_(new QVBoxLayout(card)) {
        layout_->setContentsMargins(20, 20, 20, 20);
        layout_->setSpacing(4);
    }
    QVBoxLayout* layout() const { return layout_; }

    // A centred, word-wrapped row in dark ink unless a colour is given; used for the business
    // header and the footer.
    QLabel* centred(const QString& text, int size, int weight, const QColor& colour = kInk) {
        auto* label = receiptLabel(text, size, weight, colour, card_);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        layout_->addWidget(label);
        return label;
    }
    // small picks 12-point grey print; otherwise 14-point dark ink.
    QLabel* line(const QString& text, bool small) {
        auto* label = receiptLabel(text, small ? 12 : 14, QFont::Normal, small ? kSmallInk : kInk, card_);
        label->setWordWrap(true);
        layout_->addWidget(label);
        return label;
    }
    QLabel* strong(const QString& text) {
        auto* label = receiptLabel(text, 14, QFont::DemiBold, kInk, card_);
        label->setWordWrap(true);
        layout_->addWidget(label);
        return label;
    }
    // A label and value on one row. The label takes the stretch and wraps, and the value keeps its
    // width at the top right. into sends the row to another layout, such as the account box,
    // instead of the card's column.
    void pair(const QString& label, const QString& value, bool bold, QVBoxLayout* into = nullptr, bool small = false) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        const int size = small ? 12 : 14;
        const QColor colour = small ? kSmallInk : kInk;
        auto* left = receiptLabel(label, size, bold ? QFont::Bold : QFont::Normal, colour, card_);
        left->setWordWrap(true);
        auto* right = receiptLabel(value, size, bold ? QFont::Bold : QFont::Normal, colour, card_);
        right->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(left, 1);
        row->addWidget(right, 0, Qt::AlignTop);
        (into ? into : layout_)->addLayout(row);
    }
    // A one-pixel rule with 6 pixels of room above and below.
    void divider() {
        auto* rule = new QFrame(card_);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: %1;").arg(kPaperRule.name()));
        layout_->addSpacing(6);
        layout_->addWidget(rule);
        layout_->addSpacing(6);
    }

private:
    QWidget* card_;
    QVBoxLayout* layout_;
};

// False both when the text is absent and when it is empty, so neither makes a header row.
bool present(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// The title bar of a page that has no way back.
QWidget* receiptTopBar(const QString& title, QWidget* parent) {
    // Only a title, no back button; the object names let the style sheet style it like other top
    // bars.
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setMinimumHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 8, 12, 8);
    auto* label = kit::ui::plainLabel(title, bar);
    label->setObjectName(QStringLiteral("topBarTitle"));
    row->addWidget(label, 1);
    return bar;
}

// The page's status sentence: queued, flagged or saved.
QString statusSentence(const SaleResult& result) {
    // The checks go in this order: unread answer, then offline, then flagged for review. An
    // offline sale that also needs review therefore shows only the offline sentence.
    const QString number = result.sale.number();
    if (result.offline && result.answerUnread)
        return QStringLiteral("The server's answer could not be read: saved on this computer as ") + number +
               QStringLiteral(". It uploads by itself, and the server keeps it only once.");
    if (result.offline)
        return QStringLiteral("No connection: saved on this computer as ") + number +
               QStringLiteral(". It uploads by itself when the internet is back.");
    if (result.needsReview)
        return QStringLiteral("Receipt ") + number + QStringLiteral(" saved. It has been flagged for a manager to review.");
    return QStringLiteral("Receipt ") + number + QStringLiteral(" saved.");
}

// What the customer owes after this sale, or nothing.
std::optional<QString> balanceSentence(const Receipt& r) {
    // Nothing when neither this sale's balance nor the account's total owed is above zero. When
    // the account owes something, the total wins. Example: balanceDue 50 and totalOwed 120 give "…
    // now owes 120 in total (this sale due …)."
    const Money money = r.money();
    const bool owesInTotal = r.account && r.account->totalOwed > 0;
    if (!(r.balanceDue > 0) && !owesInTotal) return std::nullopt;
    const QString who = r.customerName.value_or(QStringLiteral("The customer"));
    if (owesInTotal) {
        return who + QStringLiteral(" now owes ") + money(r.account->totalOwed) + QStringLiteral(" in total") +
               (r.dueDate ? QStringLiteral(" (this sale due ") + *r.dueDate + u')' : QString()) + u'.';
    }
    return who + QStringLiteral(" owes ") + money(r.balanceDue) +
           (r.dueDate ? QStringLiteral(" (due ") + *r.dueDate + u')' : QString()) + u'.';
}

// Shares without telling the cashier anything when it fails.
QCoro::Task<> shareQuietly(const QWidget* page, Receipt receipt) {
    // outcomeOf turns a failed share into a value that is dropped here, so no error reaches the
    // button or the cashier.
    auto share = receipt_screen::shareReceipt(page, std::move(receipt));
    co_await kit::outcomeOf(std::move(share));
}

}  // namespace

// r and money below read from result_, which is already moved in by the time the body runs.
ReceiptScreen::ReceiptScreen(kit::Container& container, SaleResult result, QWidget* parent)
    : QWidget(parent), container_(container), result_(std::move(result)) {
    setObjectName(QStringLiteral("receiptScreen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    const auto& t = ui::currentTheme();
    const Receipt& r = result_.sale;
    const Money money = r.money();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(receiptTopBar(QStringLiteral("Sale complete"), this));

    // The content follows the page's width and there is no horizontal bar, so long rows wrap
    // rather than scroll sideways.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setProperty("role", QStringLiteral("page"));
    content->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 20, 16, 24);
    column->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Offline sales get the amber upload badge; saved ones get the green check.
    const QColor badgeColour = result_.offline ? kAmber : kGreen;
    auto* badge = new IconBadge(result_.offline ? kit::ui::Icon::CloudUpload : kit::ui::Icon::Check, badgeColour, 72, content);
    badge->setObjectName(result_.offline ? QStringLiteral("offlineBadge") : QStringLiteral("savedBadge"));
    badge->setAccessibleName(result_.offline ? QStringLiteral("Waiting to upload") : QStringLiteral("Saved"));
    column->addWidget(badge, 0, Qt::AlignHCenter);

    // Change above zero is the number the cashier needs first; otherwise the headline is the
    // total.
    const QString headline = r.change > 0 ? QStringLiteral("Give change: ") + money(r.change) : money(r.total);
    auto* head = receiptLabel(headline, 30, QFont::Black, t.scheme.onSurface, content);
    head->setObjectName(QStringLiteral("headline"));
    head->setAlignment(Qt::AlignHCenter);
    head->setWordWrap(true);
    column->addWidget(head);

    auto* status = receiptLabel(statusSentence(result_), 14, QFont::Normal, ui::secondaryTextColor(), content);
    status->setObjectName(QStringLiteral("status"));
    status->setAlignment(Qt::AlignHCenter);
    status->setWordWrap(true);
    column->addWidget(status);

    if (const auto owed = balanceSentence(r)) {
        auto* balance = receiptLabel(*owed, 14, QFont::DemiBold, kAmber, content);
        balance->setObjectName(QStringLiteral("balance"));
        balance->setAlignment(Qt::AlignHCenter);
        balance->setWordWrap(true);
        column->addWidget(balance);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    const auto action = [&](const QString& name, const QString& text, QIcon icon) {
        auto* button = new QPushButton(icon, text, content);
        button->setObjectName(name);
        button->setProperty("role", QStringLiteral("outlined"));
        actions->addWidget(button, 1);
        return button;
    };
    print_ = action(QStringLiteral("print"), QStringLiteral("Print"), kit::ui::icon(kit::ui::Icon::Print, t.scheme.primary, 18));
    // The ring sits on the Print button itself, hidden until setPrinting(true) places and shows
    // it.
    printRing_ = new kit::ui::ProgressRing(print_);
    printRing_->setDiameter(16);
    printRing_->setStrokeWidth(2);
    printRing_->hide();
    auto* share = action(QStringLiteral("share"), QStringLiteral("Share"), kit::ui::icon(kit::ui::Icon::Share, t.scheme.primary, 18));
    auto* whatsapp = action(QStringLiteral("whatsapp"), QStringLiteral("WhatsApp"), kit::ui::icon(kit::ui::Icon::Chat, t.scheme.primary, 18));
    // One press, one print or share: each button stays disabled until its work has ended.
    printAction_ = kit::ui::onPress(print_, [this] { return _print(); });
    // Share runs through onPress like Print, so the button stays disabled until shareQuietly
    // finishes.
    kit::ui::onPress(share, [this] { return shareQuietly(this, result_.sale); });
    // WhatsApp only opens a link, so it is a plain click with no running state.
    connect(whatsapp, &QPushButton::clicked, this, &ReceiptScreen::onWhatsAppPressed);
    auto* actionBox = new QWidget(content);
    // The button row is at most the card's width plus 40. Its minimum is its natural width plus
    // 60, capped at the card's maximum.
    actionBox->setMaximumWidth(ReceiptCard::kMaxWidth + 40);
    actionBox->setLayout(actions);
    actions->setContentsMargins(0, 0, 0, 0);
    column->addWidget(actionBox, 0, Qt::AlignHCenter);
    actionBox->setMinimumWidth(std::min(ReceiptCard::kMaxWidth, actionBox->sizeHint().width() + 60));

    // The card takes the width up to its maximum; the two ends take what is left.
    auto* centring = new QHBoxLayout;
    centring->addStretch(1);
    // A stretch of 1000 against 1 on each side gives the card nearly all the width until it
    // reaches kMaxWidth. After that the two stretches split what is left.
    centring->addWidget(new ReceiptCard(r, content), 1000);
    centring->addStretch(1);
    column->addLayout(centring);
    column->addStretch(1);

    auto* footer = new QWidget(this);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 8, 16, 16);
    auto* newSale = new QPushButton(kit::ui::icon(kit::ui::Icon::Add, t.scheme.onPrimary, 20), QStringLiteral("New sale"), footer);
    newSale->setObjectName(QStringLiteral("newSale"));
    newSale->setProperty("role", QStringLiteral("filled"));
    newSale->setMinimumHeight(52);
    // "New sale" closes this page through the navigator; the page keeps no state to hand back.
    connect(newSale, &QPushButton::clicked, this, [this] { kit::Navigator::close(this); });
    newSale->setMaximumWidth(720);
    footerLayout->addWidget(newSale);
    outer->addWidget(footer);
    // Focus given to the page lands on "New sale", so Enter starts the next sale.
    setFocusProxy(newSale);
}

// shownOnce_ keeps automatic printing to the first show, even if the page is hidden and shown
// again.
void ReceiptScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // Once the first frame is on screen.
    firstFrame_ = kit::singleShot(0, [this] { kit::spawn(autoPrint()); });
}

// Automatic printing goes through printAction_, the Print button's action, so printing() and the
// button's running state cover it too. An unreadable setting ends here with no toast.
QCoro::Task<> ReceiptScreen::autoPrint() {
    auto shown = kit::pageGuard(this);
    // Settings that cannot be read print nothing by themselves.
    auto read = container_.future(printer::printerProvider);
    kit::Outcome<PrinterSettings> settings = co_await kit::outcomeOf(std::move(read));
    // If the page was closed while the settings were read, or reading failed, nothing is printed.
    if (!shown || !settings) co_return;
    if (settings->autoPrint && settings->address) printAction_->run([this] { return _print(); });
}

// False before the action exists as well as when it is idle.
bool ReceiptScreen::printing() const { return printAction_ && printAction_->running(); }

void ReceiptScreen::onWhatsAppPressed() { platform::openUrl(result_.sale.whatsappUri()); }

// While printing, the icon is removed and the ring stands just left of the centred text. Example:
// width 120, text 40 and ring 16 put it at x = (120 − 40) / 2 − 16 − 6 = 18. It is never nearer
// the edge than 6.
void ReceiptScreen::setPrinting(bool printing) {
    print_->setIcon(printing ? QIcon() : kit::ui::icon(kit::ui::Icon::Print, ui::currentTheme().scheme.primary, 18));
    printRing_->setVisible(printing);
    if (printing) {
        const int text = print_->fontMetrics().horizontalAdvance(print_->text());
        const int x = std::max(6, (print_->width() - text) / 2 - printRing_->diameter() - 6);
        printRing_->move(x, (print_->height() - printRing_->diameter()) / 2);
    }
}

// printReceipt shows its own toasts. This method only restores the button, and only if the page
// still exists. It then rethrows, so the print action still sees the failure.
QCoro::Task<> ReceiptScreen::_print() {
    auto shown = kit::pageGuard(this);
    setPrinting(true);
    auto print = receipt_screen::printReceipt(this, container_, result_.sale);
    const kit::Outcome<void> printed = co_await kit::outcomeOf(std::move(print));
    if (shown) setPrinting(false);
    printed.rethrow();
}

// The rows go top to bottom: business header, receipt details, items, totals and payments, points,
// customer account box, footer.
ReceiptCard::ReceiptCard(Receipt receipt, QWidget* parent) : QWidget(parent), receipt_(std::move(receipt)) {
    setObjectName(QStringLiteral("receiptCard"));
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    const Receipt& r = receipt_;
    const Money money = r.money();
    ReceiptRows rows(this);

    rows.centred(r.businessName, 18, QFont::Bold)->setObjectName(QStringLiteral("businessName"));
    if (present(r.address)) rows.centred(*r.address, 12, QFont::Normal, kSmallInk);
    if (present(r.phone)) rows.centred(QStringLiteral("Tel: ") + *r.phone, 12, QFont::Normal, kSmallInk);
    if (present(r.taxNumber)) rows.centred(QStringLiteral("TIN: ") + *r.taxNumber, 12, QFont::Normal, kSmallInk);
    rows.divider();

    rows.pair(QStringLiteral("Receipt"), r.number(), true);
    rows.line(r.soldAt, true);
    if (r.cashier) rows.line(QStringLiteral("Cashier: ") + *r.cashier, true);
    if (r.customerName) rows.line(QStringLiteral("Customer: ") + *r.customerName, true);
    rows.divider();

    for (const ReceiptItem& item : r.items) {
        rows.strong(item.name);
        // One line per item: quantity, unit (blank when absent), "×" and unit price, with the line
        // total on the right.
        rows.pair(QStringLiteral("  ") + item.quantity + u' ' + item.unit.value_or(QString()) + QStringLiteral(" × ") +
                      money(item.unitPrice),
                  money(item.total), false);
        if (item.discount > 0) rows.line(QStringLiteral("  Discount -") + money(item.discount), true);
        if (!item.serials.isEmpty()) rows.line(QStringLiteral("  S/N: ") + item.serials.join(QStringLiteral(", ")), true);
    }
    rows.divider();

    rows.pair(QStringLiteral("Subtotal"), money(r.subtotal), false);
    if (r.discount > 0) rows.pair(QStringLiteral("Discount"), u'-' + money(r.discount), false);
    if (r.tax > 0) rows.pair(r.pricesIncludeTax ? QStringLiteral("Tax (included)") : QStringLiteral("Tax"), money(r.tax), false);
    rows.pair(QStringLiteral("TOTAL"), money(r.total), true);
    for (const ReceiptPayment& payment : r.payments) rows.pair(payment.method, money(payment.amount), false);
    if (r.change > 0) rows.pair(QStringLiteral("Change"), money(r.change), true);
    if (r.balanceDue > 0) rows.pair(QStringLiteral("Balance owed"), money(r.balanceDue), true);
    // Points appear only when some were earned; a missing balance reads as 0.
    if (r.earned && *r.earned > 0) {
        rows.line(QStringLiteral("Points earned: ") + QString::number(*r.earned) + QStringLiteral(" (balance ") +
                      QString::number(r.balance.value_or(0)) + u')',
                  true);
    }
    // The account rows go into the framed box through pair's into argument, not straight into the
    // card's column.
    if (r.account) {
        auto* box = new QFrame(this);
        box->setObjectName(QStringLiteral("customerAccount"));
        box->setStyleSheet(QStringLiteral("QFrame#customerAccount { border: 1px solid %1; border-radius: 6px; }").arg(kPaperRule.name()));
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(10, 8, 10, 8);
        inside->setSpacing(4);
        inside->addWidget(receiptLabel(QStringLiteral("CUSTOMER ACCOUNT"), 12, QFont::Black, kInk, box));
        for (const CustomerAccount::Row& row : r.account->rows()) rows.pair(row.label, money(row.amount), row.bold, inside);
        rows.layout()->addSpacing(6);
        rows.layout()->addWidget(box);
    }
    rows.layout()->addSpacing(8);
    // A footer that is absent or empty gives way to the default thanks.
    auto* footer = rows.centred(present(r.footer) ? *r.footer : QStringLiteral("Thank you for your patronage!"), 12, QFont::Normal,
                                kSmallInk);
    footer->setObjectName(QStringLiteral("receiptFooter"));
}

// The paper look: a rounded near-white fill with a rule-coloured edge. The card's labels draw on
// top of it.
void ReceiptCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, kPaper);
    p.setPen(kPaperRule);
    p.drawPath(path);
}

namespace receipt_screen {

// This reads the settings and toasts when they can't be read. With no printer address set, it
// opens the printer page and waits for it to close. It then prints through the provider's notifier
// and toasts the result.
QCoro::Task<> printReceipt(QWidget* context, kit::Container& container, Receipt receipt) {
    auto shown = kit::pageGuard(context);
    // The container is kept by pointer so it can be used across the waits below.
    kit::Container* box = &container;
    auto reading = box->future(printer::printerProvider);
    kit::Outcome<PrinterSettings> read = co_await kit::outcomeOf(std::move(reading));
    // The page is gone: nothing is shown and nothing is printed.
    if (!shown) co_return;
    QWidget* page = shown.get();
    if (!read) {
        toast::show(page, kUnreadableBefore + kit::errorText(read.error()) + kUnreadableAfter, true);
        co_return;
    }
    const PrinterSettings settings = *read;
    // No printer chosen yet. After the printer page closes, the settings are read again without
    // waiting. If they are not loaded or still have no address, printing ends silently.
    if (!settings.address) {
        kit::Navigator* nav = kit::Navigator::of(page);
        if (!nav) co_return;
        co_await nav->push(page, new PrinterScreen(*box));
        if (!shown) co_return;
        const kit::AsyncValue<PrinterSettings> after = box->read(printer::printerProvider);
        if (!after.valueOrNull() || !after.valueOrNull()->address) co_return;
    }
    auto print = box->notifier(printer::printerProvider).print(std::move(receipt));
    const kit::Outcome<void> printed = co_await kit::outcomeOf(std::move(print));
    if (!shown) co_return;
    // A PrinterProblem's own message comes first, then the general failure sentence; any other
    // outcome counts as success.
    if (const auto problem = printed.failure<PrinterProblem>()) toast::show(page, problem->message(), true);
    else if (!printed) toast::show(page, kNotPrinted, true);
    else toast::show(page, kPrinted);
}

QCoro::Task<> shareReceipt(const QWidget* page, Receipt receipt) {
    auto shown = kit::pageGuard(page);
    // The file name comes from the receipt before the receipt is moved into receiptPdf.
    const QString fileName = receipt_output::documentFileName(receipt);
    const QByteArray pdf = co_await receipt_output::receiptPdf(std::move(receipt), QStringLiteral("document"));
    // The save dialog is the system's, not the kit's: the same rule, asked here.
    if (!kit::mayActFor(shown.get(), "share")) co_return;
    co_await platform::service<platform::PdfShare>().share(pdf, fileName);
}

}  // namespace receipt_screen
