// The roll receipt: one narrow page of unbounded height for thermal paper (58 or 80 mm through a
// driver, 48 or 72 mm for the picture style of the ESC/POS receipts), and the conventions it
// shares with the document receipt (receipt_document.h): the faces, amounts, the number as printed,
// the split sale time and the document information.
#pragma once

#include "app/core/money.h"
#include "app/pos/receipt.h"
#include "app/pos/receipt_layout.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace receipt_pdf {

// The asset names of the receipt faces.
inline const QString kRegularFont = QStringLiteral("assets/brand/Roboto-Regular.ttf");
inline const QString kBoldFont = QStringLiteral("assets/brand/Roboto-Bold.ttf");
inline const QString kMonoFont = QStringLiteral("assets/fonts/NimbusMonoPS-Regular.otf");

// The registered faces of the receipts: regular and bold Roboto, and the Courier-metric mono.
struct Faces {
    receipt_layout::Face regular;
    receipt_layout::Face bold;
    receipt_layout::Face mono;
};

// What a layout needs besides the receipt: the faces and the logo file's bytes, if any.
struct Assets {
    Faces faces;
    std::optional<QByteArray> logo;

    // The logo decoded, or a null image for no logo or bytes that are no picture.
    QImage image() const;
};

// The faces, read from the assets and registered on the first call of the run, then reused.
// UI thread only. A face that cannot be read throws kit::UserError (and is tried again next time).
Faces faces();

// Amounts of the rendered receipts: "-", the picture symbol, the absolute value in "#,##0.00".
QString amount(const Receipt& receipt, double value);
// The same without a final ".00" for a whole amount (item prices, totals and discounts).
QString shortAmount(const Receipt& receipt, double value);
// The sale time cut at every comma and the spaces after it: the date, and the rest joined with
// ", " as the time (empty when there was no comma).
struct SaleTime {
    QString date;
    QString time;
    bool split = false;  // there was a comma: two pieces or more
};
SaleTime splitSoldAt(const QString& soldAt);
// Author: the business; title: "Receipt " and the number as printed.
receipt_layout::DocumentInfo documentInfo(const Receipt& receipt);
// Whether an optional text is there and not empty.
bool present(const std::optional<QString>& text);

// The blocks of the roll page, top to bottom, at the narrow (7.6) or wide (9.0) base size.
std::vector<receipt_layout::BlockPtr> rollBlocks(const Receipt& receipt, const Assets& assets, bool narrow);

// The roll PDF: its width and margins (all four sides) in millimetres. Blocking: run it in a worker.
QByteArray buildRoll(const Receipt& receipt, const Assets& assets, bool narrow, double marginMm, double widthMm);

}  // namespace receipt_pdf
