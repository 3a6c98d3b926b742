#include "app/features/pos/receipt_screen.h"

namespace receipt_screen {

QCoro::Task<> printReceipt(QWidget* context, kit::Container& container, Receipt receipt) {
    (void)context;
    (void)container;
    (void)receipt;
    co_return;
}

QCoro::Task<> shareReceipt(Receipt receipt) {
    (void)receipt;
    co_return;
}

}  // namespace receipt_screen
