// Test data of the benchmarks: a till catalogue answer like the service's, as large as asked, and a
// receipt of a dozen lines.
#pragma once

#include "app/pos/receipt.h"

#include <QByteArray>

namespace bench_support {

// Products with units, customers, groups and special prices; the same bytes for the same sizes.
QByteArray generateCatalogue(int products, int customers);

// A sale of twelve lines with a customer, loyalty points and two payments.
Receipt sampleReceipt();

}  // namespace bench_support
