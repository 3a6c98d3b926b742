// The document receipt: the PDF of a receipt that is shared as a file, on a 105 mm page as tall as
// its content (or on A4), with a dark header band, the sale's details, the items, the totals, the
// payments, an owed balance, the customer's account and a footer.
#pragma once

#include "app/pos/receipt_pdf.h"

namespace receipt_document {

// The blocks of the page, top to bottom.
std::vector<receipt_layout::BlockPtr> blocks(const Receipt& receipt, const receipt_pdf::Assets& assets);

// The PDF: 105 mm wide with margins of 14, or A4 with margins of 36 (top, bottom) and 120 (sides).
// Blocking: run it in a worker.
QByteArray build(const Receipt& receipt, const receipt_pdf::Assets& assets, bool a4);

}  // namespace receipt_document
