/*
 * Lays out the document receipt of one Receipt as a top-to-bottom list of layout blocks and writes
 * them out as a PDF. The local Document struct holds references to the receipt and the font faces,
 * and it offers style helpers and builders for the header, the details rows, the items table, the
 * totals rows and the payment lines. blocks() calls these builders in page order and adds the
 * optional sections: the offline note, the payments, the owed balance, the account box and
 * "powered by". build() only picks the page geometry and passes the blocks and the document info
 * to writePdf.
 */
#include "app/pos/receipt_document.h"

#include <numeric>

using namespace receipt_layout;
using receipt_pdf::amount;
using receipt_pdf::present;
using receipt_pdf::shortAmount;

namespace receipt_document {

namespace {

// The fixed palette shared by every fill, rule and text style below.
const QColor kNavy(0x0F, 0x25, 0x37);
const QColor kAccent(0x3F, 0xC1, 0xA5);
const QColor kLight(0xD6, 0xE2, 0xEC);
const QColor kTeal(0x0B, 0x7A, 0x6B);
const QColor kRule(0xE2, 0xE8, 0xF0);
const QColor kStripe(0xF4, 0xF6, 0xF9);
const QColor kGrey(0x64, 0x74, 0x8B);
const QColor kSlate(0x47, 0x55, 0x69);
const QColor kMint(0xE8, 0xF5, 0xF1);
const QColor kPink(0xFD, 0xF0, 0xEF);
const QColor kRed(0x8A, 0x1C, 0x12);
const QColor kLineRule(0xF1, 0xF5, 0xF9);
const QColor kPale(0x94, 0xA3, 0xB8);
const QColor kWhite(0xFF, 0xFF, 0xFF);

struct Document {
    const Receipt& receipt;
    const receipt_pdf::Faces& faces;

    // Regular text never gets extra letter spacing; only bold text takes the spacing argument,
    // which is used for the spaced-out capital headings.
    TextStyle regular(double size, QColor color) const { return {faces.regular, size, 0, color}; }
    TextStyle bold(double size, QColor color, double spacing = 0) const { return {faces.bold, size, spacing, color}; }

    // Padding and margin are both applied through a plain box with no fill.
    static BlockPtr padded(BlockPtr content, QMarginsF padding) { return box(std::move(content), {.padding = padding}); }
    static BlockPtr spaced(BlockPtr content, double above, double below) {
        return box(std::move(content), {.margin = QMarginsF(0, above, 0, below)});
    }

    // A label taking the free width and a value after it on one line.
    static BlockPtr pair(BlockPtr label, BlockPtr value) { return row({{std::move(label), 1}, {std::move(value)}}, 6); }
    // Amounts and the receipt number use this style, so they stay on a single line instead of
    // wrapping.
    static BlockPtr oneLine(const QString& s, TextStyle style) { return text(s, std::move(style), Align::Left, Wrap::OneLine); }

    // The logo is shown only when an image was loaded, inside a white rounded box. A short accent
    // bar separates the name from the contact lines, and each contact line appears only when its
    // text is present.
    BlockPtr header(const QImage& logo) const {
        std::vector<BlockPtr> content;
        if (!logo.isNull())
            content.push_back(box(image(logo, 36), {.padding = QMarginsF(5, 5, 5, 5), .margin = QMarginsF(0, 0, 0, 7), .fill = kWhite,
                                                    .radius = 9, .hug = true, .align = Align::Center}));
        content.push_back(text(receipt.businessName, bold(16, kWhite), Align::Center));
        content.push_back(box(row({{gap(2.4), 0, 50}}), {.margin = QMarginsF(0, 7, 0, 7), .fill = kAccent, .radius = 2,
                                                         .hug = true, .align = Align::Center}));
        const auto contact = [&](const QString& s) { content.push_back(text(s, regular(8.2, kLight), Align::Center)); };
        if (present(receipt.address)) contact(*receipt.address);
        if (present(receipt.phone)) contact(u"Tel: "_qs + *receipt.phone);
        if (present(receipt.taxNumber)) contact(u"TIN: "_qs + *receipt.taxNumber);
        return box(column(std::move(content)), {.padding = QMarginsF(12, 14, 12, 13), .fill = kNavy, .radius = 11});
    }

    // DATE always comes first. It is shown as "date · time" when splitSoldAt can split the text,
    // and otherwise as the raw text. CUSTOMER needs only a name, and the phone is appended when it
    // is present. SALES REF. appears only when both numbers exist, because number() already shows
    // the client reference when there is no receipt number.
    std::vector<std::pair<QString, QString>> details() const {
        const receipt_pdf::SaleTime time = receipt_pdf::splitSoldAt(receipt.soldAt);
        const QString shown = time.split ? time.date + u" · "_qs + time.time : receipt.soldAt;
        std::vector<std::pair<QString, QString>> rows{{u"DATE"_qs, shown}};
        if (present(receipt.branch)) rows.emplace_back(u"BRANCH"_qs, *receipt.branch);
        if (present(receipt.cashier)) rows.emplace_back(u"CASHIER"_qs, *receipt.cashier);
        if (receipt.customerName) {
            QString customer = *receipt.customerName;
            if (present(receipt.customerPhone)) customer += u" · "_qs + *receipt.customerPhone;
            rows.emplace_back(u"CUSTOMER"_qs, customer);
        }
        if (receipt.receiptNumber && receipt.clientReference) rows.emplace_back(u"SALES REF."_qs, *receipt.clientReference);
        return rows;
    }

    std::vector<BlockPtr> itemsTable() const {
        // Column weights for item, quantity, price and amount, adding up to 100.
        const std::array<double, 4> ratio{42, 15, 20, 23};
        const QMarginsF wide(5, 6, 5, 6), narrow(3, 6, 3, 6);
        const auto line = [&](std::array<BlockPtr, 4> cells, QColor fill) {
            std::vector<RowItem> items;
            for (size_t i = 0; i < cells.size(); ++i) items.push_back({cells[i], ratio[i]});
            return box(row(std::move(items), 0, CrossAlign::Top), {.fill = fill});
        };
        std::vector<BlockPtr> blocks;
        const TextStyle head = bold(7.4, kWhite, 0.5);
        blocks.push_back(line({padded(text(u"ITEM"_qs, head), wide), padded(text(u"QTY"_qs, head, Align::Center), wide),
                               padded(text(u"PRICE"_qs, head, Align::Right), wide),
                               padded(text(u"AMOUNT"_qs, head, Align::Right), wide)},
                              kTeal));
        // Each item row stacks its name with an optional discount line and serials line, and a
        // thin rule follows every row. Price and amount shrink to fit rather than wrap.
        for (const ReceiptItem& item : receipt.items) {
            std::vector<BlockPtr> name{text(item.name, bold(8.6, kNavy))};
            if (item.discount > 0) name.push_back(text(u"Discount -"_qs + shortAmount(receipt, item.discount), regular(7.2, kGrey)));
            if (!item.serials.isEmpty()) name.push_back(text(u"S/N: "_qs + item.serials.join(u", "_qs), regular(7.2, kGrey)));
            const QString quantity = item.quantity + (item.unit ? u" "_qs + *item.unit : QString());
            blocks.push_back(line({padded(column(std::move(name)), wide),
                                   padded(text(quantity, regular(8.6, kNavy), Align::Center), narrow),
                                   padded(text(shortAmount(receipt, item.unitPrice), regular(8.6, kSlate), Align::Right, Wrap::ShrinkToFit), narrow),
                                   padded(text(shortAmount(receipt, item.total), bold(8.6, kNavy), Align::Right, Wrap::ShrinkToFit), wide)},
                                  QColor()));
            blocks.push_back(rule({.thickness = 0.8, .color = kRule}));
        }
        return blocks;
    }

    BlockPtr totalsRow(const QString& label, const QString& value) const {
        return padded(pair(text(label, regular(8.6, kGrey)), oneLine(value, regular(8.6, kGrey))), QMarginsF(5, 2, 5, 2));
    }

    // Returns a row and its thin rule together, so callers add both through addAll.
    std::vector<BlockPtr> paymentLine(const QString& label, const QString& value, bool boldLabel = false) const {
        return {padded(pair(text(label, boldLabel ? bold(8.6, kNavy) : regular(8.6, kNavy)), oneLine(value, bold(8.6, kNavy))),
                       QMarginsF(5, 4, 5, 4)),
                rule({.thickness = 0.8, .color = kLineRule})};
    }

    BlockPtr heading(const QString& s) const { return spaced(text(s, bold(8.8, kNavy, 0.8)), 12, 6); }
};

}  // namespace

// The owing flag drives the total's label, the "Amount paid" line and the balance box. The
// payments' sum is printed only as "Amount paid" while owing.
std::vector<BlockPtr> blocks(const Receipt& receipt, const receipt_pdf::Assets& assets) {
    const Document d{receipt, assets.faces};
    const QString number = receipt.number();
    const bool owing = receipt.balanceDue > 0;
    const double paid = std::accumulate(receipt.payments.begin(), receipt.payments.end(), 0.0,
                                        [](double sum, const ReceiptPayment& p) { return sum + p.amount; });
    const auto money = [&](double value) { return amount(receipt, value); };
    std::vector<BlockPtr> out;
    const auto add = [&](BlockPtr block) { out.push_back(std::move(block)); };
    const auto addAll = [&](std::vector<BlockPtr> blocks) {
        for (auto& block : blocks) out.push_back(std::move(block));
    };

    add(d.header(assets.image()));
    add(Document::padded(Document::pair(text(u"SALES RECEIPT"_qs, d.bold(11.5, kTeal, 0.5)), Document::oneLine(number, d.bold(10, kNavy))),
                         QMarginsF(3, 11, 3, 6)));
    add(rule({.thickness = 1.2, .color = kRule}));
    add(gap(6));

    const auto details = d.details();
    // Rows alternate stripes starting with DATE, so rows 0, 2 and so on are filled.
    for (size_t i = 0; i < details.size(); ++i) {
        const BlockPtr line = row({{text(details[i].first, d.bold(7.4, kGrey, 0.7)), 0, 70},
                                   {text(details[i].second, d.bold(8.6, kNavy), Align::Right), 1}});
        add(box(line, {.padding = QMarginsF(8, 5, 8, 5), .fill = i % 2 == 0 ? kStripe : QColor()}));
    }
    // Only a locally built receipt carries this note.
    if (receipt.isLocal)
        add(Document::spaced(text(u"Saved offline. It will be numbered when it uploads."_qs, d.regular(7.6, kGrey), Align::Center), 5, 0));

    add(d.heading(u"PURCHASE DETAILS"_qs));
    addAll(d.itemsTable());
    add(gap(6));

    add(d.totalsRow(u"Subtotal"_qs, money(receipt.subtotal)));
    // Discount and tax appear only when positive. The tax label depends on whether prices already
    // include it.
    if (receipt.discount > 0) add(d.totalsRow(u"Discount"_qs, u"-"_qs + money(receipt.discount)));
    if (receipt.tax > 0) add(d.totalsRow(receipt.pricesIncludeTax ? u"Includes tax"_qs : u"Tax"_qs, money(receipt.tax)));
    add(box(Document::pair(text(owing ? u"TOTAL"_qs : u"TOTAL PAID"_qs, d.bold(9.5, kTeal, 0.5)),
                           Document::oneLine(money(receipt.total), d.bold(17, kNavy))),
            {.padding = QMarginsF(11, 10, 11, 10), .margin = QMarginsF(0, 8, 0, 0), .fill = kMint, .radius = 10}));

    // Change and loyalty points are nested in this section, so a receipt without payments shows
    // neither.
    if (!receipt.payments.empty()) {
        add(d.heading(u"PAYMENT BREAKDOWN"_qs));
        for (const ReceiptPayment& payment : receipt.payments) {
            const QString label = payment.method + (payment.reference ? u" ("_qs + *payment.reference + u")"_qs : QString());
            addAll(d.paymentLine(label, money(payment.amount)));
        }
        if (owing) addAll(d.paymentLine(u"Amount paid"_qs, money(paid), true));
        if (receipt.change > 0) addAll(d.paymentLine(u"Change"_qs, money(receipt.change)));
        if (receipt.earned && *receipt.earned > 0) {
            addAll(d.paymentLine(u"Loyalty points earned"_qs, QString::number(*receipt.earned)));
            // A missing points balance prints as 0.
            addAll(d.paymentLine(u"Points balance"_qs, QString::number(receipt.balance.value_or(0))));
        }
    }

    // The red box carries the due date only when one was given.
    if (owing) {
        std::vector<BlockPtr> left{text(u"BALANCE OWED"_qs, d.bold(8.6, kRed))};
        if (receipt.dueDate) left.push_back(text(u"Due by "_qs + *receipt.dueDate, d.regular(7.6, kRed)));
        add(box(Document::pair(column(std::move(left)), Document::oneLine(money(receipt.balanceDue), d.bold(13, kRed))),
                {.padding = QMarginsF(11, 8, 11, 8), .margin = QMarginsF(0, 8, 0, 0), .fill = kPink, .radius = 10}));
    }

    // rows() puts the bold total row last, after the three regular rows.
    if (receipt.account) {
        QString title = u"CUSTOMER ACCOUNT"_qs;
        if (receipt.customerName) title += u": "_qs + receipt.customerName->toUpper();
        std::vector<BlockPtr> account{text(title, d.bold(7.8, kTeal, 0.7)), gap(4)};
        for (const CustomerAccount::Row& line : receipt.account->rows()) {
            const TextStyle style = line.bold ? d.bold(9.4, kNavy) : d.regular(8.6, kNavy);
            account.push_back(Document::padded(Document::pair(text(line.label, style), Document::oneLine(money(line.amount), style)),
                                               QMarginsF(0, 2.5, 0, 2.5)));
        }
        add(box(column(std::move(account)), {.padding = QMarginsF(9, 8, 9, 6), .margin = QMarginsF(0, 10, 0, 0), .border = 1.2,
                                             .borderColor = kNavy, .radius = 10}));
    }

    add(rule({.thickness = 1.6, .color = kTeal, .above = 14, .below = 11}));
    // A footer that is missing or not present falls back to the standard thanks line.
    add(text(present(receipt.footer) ? *receipt.footer : u"Thank you for your patronage!"_qs, d.bold(10, kNavy), Align::Center));
    add(gap(3));
    add(text(u"We look forward to serving you again."_qs, d.regular(8.2, kGrey), Align::Center));
    add(gap(6));
    // The receipt number repeats in the mono face with wide spacing.
    add(text(number, {assets.faces.mono, 9.5, 3, kNavy}, Align::Center));
    add(gap(4));
    add(text(u"Please keep this receipt for your records."_qs, d.regular(7.4, kGrey), Align::Center));
    if (present(receipt.poweredBy)) {
        add(gap(6));
        add(text(u"POWERED BY "_qs + receipt.poweredBy->toUpper(), d.bold(6.6, kPale, 1.4), Align::Center));
    }
    return out;
}

// A4 is 595 by 842 points. The narrow page is 105 mm wide and has no set height, so its height
// follows the content.
QByteArray build(const Receipt& receipt, const receipt_pdf::Assets& assets, bool a4) {
    const Page page = a4 ? Page{595, 842, QMarginsF(120, 36, 120, 36)}
                         : Page{double(pointsOfMm(105)), std::nullopt, QMarginsF(14, 14, 14, 14)};
    return writePdf(blocks(receipt, assets), page, receipt_pdf::documentInfo(receipt));
}

}  // namespace receipt_document
