/*
 * Builds the roll receipt as PDF bytes. The faces are read from the assets and registered once per
 * run, and rollBlocks turns the receipt into a top-to-bottom list of layout blocks. writePdf lays
 * those blocks out on a page of fixed width and open height. The local Roll helper derives every
 * text style, rule and row from one base size, so the narrow and wide rolls differ only in that
 * number and the logo width. Amounts go through the picture money of receipt_output, and a logo
 * whose bytes do not decode is left out.
 */
#include "app/pos/receipt_pdf.h"

#include "app/core/assets.h"
#include "app/pos/receipt_output.h"
#include "kit/container/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <numeric>

using namespace receipt_layout;

namespace receipt_pdf {

namespace {

// A failed open leaves bytes empty, so this one check covers a missing file, a read error and an
// empty file alike; each throws the same message, naming only the file name.
QByteArray readFont(const QString& name) {
    QFile file(assets::path(name));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    if (bytes.isEmpty() || file.error() != QFileDevice::NoError)
        throw kit::UserError(u"The receipt font "_qs + QFileInfo(name).fileName() + u" could not be read."_qs);
    return bytes;
}

// A UserError from readFont passes through unchanged, and any other standard exception from
// registerFont becomes the same user-facing message, so callers see one error kind for every font
// failure.
Face registered(const QString& name, int weight) {
    try {
        return {registerFont(readFont(name)), weight};
    } catch (const kit::UserError&) {
        throw;
    } catch (const std::exception&) {
        throw kit::UserError(u"The receipt font "_qs + QFileInfo(name).fileName() + u" could not be read."_qs);
    }
}

// The pieces of the roll page, at base size v.
struct Roll {
    // Roll holds references, so it must not outlive the receipt and assets it was made from;
    // rollBlocks keeps it local.
    const Receipt& receipt;
    const Faces& faces;
    // The base size; the other sizes are offsets from it. For example, a narrow 7.6 gives 6.4 for
    // headings and 6.2 for item notes.
    double v;

    TextStyle regular(double size) const { return {faces.regular, size}; }
    TextStyle bold(double size) const { return {faces.bold, size}; }
    TextStyle spaced(double size, double spacing) const { return {faces.bold, size, spacing}; }

    BlockPtr centred(const QString& s, TextStyle style) const { return text(s, std::move(style), Align::Center); }

    BlockPtr dashed() const { return rule({.thickness = 0.8, .dash = 3, .dashGap = 3, .lineBox = 1, .above = 4, .below = 4}); }

    BlockPtr meta(const QString& label, const QString& value) const {
        // The label stays on one line at its natural width, while the value takes all the
        // remaining width (weight 1) and aligns right, 6 points apart.
        return box(row({{text(label, regular(v), Align::Left, Wrap::OneLine)}, {text(value, bold(v), Align::Right), 1}}, 6),
                   {.padding = QMarginsF(0, 0.8, 0, 0.8)});
    }

    BlockPtr amountRow(const QString& label, const QString& value, bool isBold = false, std::optional<double> size = {}) const {
        // The size defaults to the base size; TOTAL passes v + 5.
        const double s = size.value_or(v);
        const TextStyle style = isBold ? bold(s) : regular(s);
        // The opposite of meta: the label takes the free width and may wrap, while the value stays
        // on one line, so an amount is never broken across lines.
        return box(row({{text(label, style), 1}, {text(value, style, Align::Left, Wrap::OneLine)}}, 6),
                   {.padding = QMarginsF(0, 1.2, 0, 1.2)});
    }

    BlockPtr framed(std::vector<BlockPtr> content) const {
        return box(column(std::move(content)), {.padding = QMarginsF(5, 3, 5, 3), .margin = QMarginsF(0, 5, 0, 0),
                                                .border = 1.1, .radius = 3});
    }

    static BlockPtr cell(BlockPtr content) { return box(std::move(content), {.padding = QMarginsF(0, 3, 0, 3)}); }

    // Four columns, 37 : 10 : 25 : 28; the name wraps, the others shrink to one line at the right.
    std::vector<BlockPtr> itemsTable() const {
        // The ratios add up to 100, so each one reads as a percentage of the row: the name cell
        // gets 37 of every 100 points.
        const std::array<double, 4> ratio{37, 10, 25, 28};
        const auto line = [&](std::array<BlockPtr, 4> cells) {
            std::vector<RowItem> items;
            for (size_t i = 0; i < cells.size(); ++i) items.push_back({cell(cells[i]), ratio[i]});
            return row(std::move(items), 0, CrossAlign::Top);
        };
        // Quantity and amount cells shrink their text rather than wrap, so a long price stays on
        // one line inside its 25 or 28 share.
        const auto right = [](const QString& s, TextStyle style) { return text(s, std::move(style), Align::Right, Wrap::ShrinkToFit); };

        std::vector<BlockPtr> blocks;
        const TextStyle head = bold(v - 1.2);
        blocks.push_back(line({text(u"Item"_qs, head), right(u"Qty"_qs, head), right(u"Price"_qs, head), right(u"Amount"_qs, head)}));
        blocks.push_back(rule({.thickness = 0.9}));
        for (size_t i = 0; i < receipt.items.size(); ++i) {
            const ReceiptItem& item = receipt.items[i];
            // A thin dotted rule goes only between items, because the heavier rule under the
            // heading already sits above the first item.
            if (i > 0) blocks.push_back(rule({.thickness = 0.4, .dash = 1, .dashGap = 1}));
            std::vector<BlockPtr> name{text(item.name, bold(v))};
            // The discount and serial lines appear under the name only when present, at v - 1.4.
            if (item.discount > 0) name.push_back(text(u"Discount -"_qs + shortAmount(receipt, item.discount), regular(v - 1.4)));
            if (!item.serials.isEmpty()) name.push_back(text(u"S/N: "_qs + item.serials.join(u", "_qs), regular(v - 1.4)));
            blocks.push_back(line({column(std::move(name)), right(item.quantity, regular(v)),
                                   right(shortAmount(receipt, item.unitPrice), regular(v)),
                                   right(shortAmount(receipt, item.total), bold(v))}));
        }
        return blocks;
    }
};

}  // namespace

QImage Assets::image() const {
    // No bytes or empty bytes give a null image without decoding; bytes that fail to decode also
    // end as a null image, which rollBlocks treats as no logo.
    if (!logo || logo->isEmpty()) return {};
    return QImage::fromData(*logo);
}

Faces faces() {
    // The result is stored only after all three faces register. If one throws, nothing is kept,
    // and the next call starts again from the regular face.
    static std::optional<Faces> loaded;
    if (!loaded) {
        Faces f;
        f.regular = registered(kRegularFont, QFont::Normal);
        f.bold = registered(kBoldFont, QFont::Bold);
        f.mono = registered(kMonoFont, QFont::Normal);
        loaded = f;
    }
    return *loaded;
}

QString amount(const Receipt& receipt, double value) { return receipt_output::_pictureMoney(receipt)(value); }

QString shortAmount(const Receipt& receipt, double value) {
    QString text = amount(receipt, value);
    // Only a finite whole value loses its cents: 1500 gives "1,500" after the symbol, while 2.999
    // prints as "3.00" but is not whole, so it keeps ".00".
    if (std::isfinite(value) && value == std::floor(value) && text.endsWith(u".00"_qs)) text.chop(3);
    return text;
}

SaleTime splitSoldAt(const QString& soldAt) {
    static const QRegularExpression comma(QStringLiteral(",\\s*"));
    const QStringList pieces = soldAt.split(comma);
    // "A, B, C" gives date "A" and time "B, C" with split true. A text without a comma is one
    // piece: it becomes the date, and the time stays empty.
    const bool split = pieces.size() >= 2;
    return {pieces.value(0), split ? pieces.mid(1).join(u", "_qs) : QString(), split};
}

DocumentInfo documentInfo(const Receipt& receipt) { return {u"Receipt "_qs + receipt.number(), receipt.businessName}; }

bool present(const std::optional<QString>& text) { return text && !text->isEmpty(); }

std::vector<BlockPtr> rollBlocks(const Receipt& receipt, const Assets& assets, bool narrow) {
    const Roll r{receipt, assets.faces, narrow ? 7.6 : 9.0};
    const double v = r.v;
    const QString number = receipt.number();
    std::vector<BlockPtr> blocks;
    const auto add = [&](BlockPtr block) { blocks.push_back(std::move(block)); };

    // The logo is 42 wide on the narrow roll and 52 on the wide one, followed by a 4-point gap.
    if (const QImage logo = assets.image(); !logo.isNull()) {
        add(image(logo, narrow ? 42 : 52));
        add(gap(4));
    }
    add(r.centred(receipt.businessName.toUpper(), r.bold(v + 3.4)));
    if (present(receipt.address)) add(r.centred(*receipt.address, r.regular(v)));
    if (present(receipt.phone)) add(r.centred(u"Tel: "_qs + *receipt.phone, r.regular(v)));
    if (present(receipt.taxNumber)) add(r.centred(u"TIN: "_qs + *receipt.taxNumber, r.regular(v)));
    add(gap(5));
    // hug shrinks the bordered box to its text, and align centres that box on the page.
    add(box(text(u"SALES RECEIPT"_qs, r.spaced(v - 1.2, 1), Align::Left, Wrap::OneLine),
            {.padding = QMarginsF(6, 2, 6, 2), .border = 1.1, .radius = 3, .hug = true, .align = Align::Center}));
    add(r.dashed());

    const SaleTime time = splitSoldAt(receipt.soldAt);
    // Rows with an empty value are skipped, so a missing date, time, cashier or branch leaves no
    // row; the customer always shows, with a walk-in fallback.
    const auto meta = [&](const QString& label, const QString& value) {
        if (!value.isEmpty()) add(r.meta(label, value));
    };
    meta(u"Receipt No."_qs, number);
    meta(u"Date"_qs, time.date);
    meta(u"Time"_qs, time.time);
    meta(u"Cashier"_qs, receipt.cashier.value_or(QString()));
    meta(u"Customer"_qs, present(receipt.customerName) ? *receipt.customerName : u"Walk-in customer"_qs);
    meta(u"Branch"_qs, receipt.branch.value_or(QString()));
    if (receipt.isLocal) add(r.centred(u"Saved offline. It will be numbered when it uploads."_qs, r.regular(v - 1)));
    add(r.dashed());

    add(text(u"ITEMS PURCHASED"_qs, r.spaced(v - 1.2, 1)));
    add(gap(2));
    for (auto& block : r.itemsTable()) add(std::move(block));
    add(gap(5));

    const auto money = [&](double value) { return amount(receipt, value); };
    add(r.amountRow(u"Subtotal"_qs, money(receipt.subtotal), true));
    if (receipt.discount > 0) add(r.amountRow(u"Discount"_qs, u"-"_qs + money(receipt.discount)));
    if (receipt.tax > 0) add(r.amountRow(receipt.pricesIncludeTax ? u"Includes tax"_qs : u"Tax"_qs, money(receipt.tax)));
    add(rule({.thickness = 1.1, .above = 4, .below = 3}));
    add(r.amountRow(u"TOTAL"_qs, money(receipt.total), true, v + 5));
    add(rule({.thickness = 1.1, .above = 3, .below = 4}));
    for (const ReceiptPayment& payment : receipt.payments) {
        const QString label = payment.method + (payment.reference ? u" ("_qs + *payment.reference + u")"_qs : QString());
        add(r.amountRow(label, money(payment.amount), true));
    }
    // AMOUNT PAID is the sum of the payments, not the total. Payments of 3000 and 2000 show 5000
    // even against a 4500 total, with the change on its own row.
    const double paid = std::accumulate(receipt.payments.begin(), receipt.payments.end(), 0.0,
                                        [](double sum, const ReceiptPayment& p) { return sum + p.amount; });
    add(r.framed({r.amountRow(u"AMOUNT PAID"_qs, money(paid), true)}));
    if (receipt.change > 0) add(r.amountRow(u"Change"_qs, money(receipt.change), true));
    const bool owing = receipt.balanceDue > 0;
    // The balance row always prints: "Balance owed" with the amount when positive, otherwise
    // "Balance due" with 0, even for a negative balanceDue. The due date follows only when owing.
    add(r.amountRow(owing ? u"Balance owed"_qs : u"Balance due"_qs, money(owing ? receipt.balanceDue : 0), true));
    if (owing && receipt.dueDate) add(r.amountRow(u"Due date"_qs, *receipt.dueDate));
    // The points rows appear only for a positive number of earned points, with a missing balance
    // shown as 0.
    if (receipt.earned && *receipt.earned > 0) {
        add(r.amountRow(u"Points earned"_qs, QString::number(*receipt.earned)));
        add(r.amountRow(u"Points balance"_qs, QString::number(receipt.balance.value_or(0))));
    }
    if (receipt.account) {
        std::vector<BlockPtr> account{r.centred(u"CUSTOMER ACCOUNT"_qs, r.spaced(v, 1))};
        for (const CustomerAccount::Row& line : receipt.account->rows()) account.push_back(r.amountRow(line.label, money(line.amount), line.bold));
        add(r.framed(std::move(account)));
    }
    add(r.dashed());

    add(r.centred(present(receipt.footer) ? *receipt.footer : u"Thank you for your patronage!"_qs, r.bold(v + 1)));
    add(gap(4));
    // The number is printed in the mono face with spacing 2, between asterisks.
    add(r.centred(u"* "_qs + number + u" *"_qs, {assets.faces.mono, v + 2, 2}));
    add(gap(3));
    add(r.centred(u"Please keep this receipt for your records."_qs, r.regular(v - 1)));
    if (present(receipt.poweredBy)) {
        add(gap(6));
        add(r.centred(u"POWERED BY "_qs + receipt.poweredBy->toUpper(), r.spaced(v - 1.2, 1)));
    }
    return blocks;
}

QByteArray buildRoll(const Receipt& receipt, const Assets& assets, bool narrow, double marginMm, double widthMm) {
    // Millimetres to points at 72 per inch: a 4 mm margin is about 11.34 points, applied to all
    // four sides. The page height is left open so the roll grows with its blocks.
    const double margin = marginMm * 72 / 25.4;
    const Page page{double(pointsOfMm(widthMm)), std::nullopt, QMarginsF(margin, margin, margin, margin)};
    return writePdf(rollBlocks(receipt, assets, narrow), page, documentInfo(receipt));
}

}  // namespace receipt_pdf
