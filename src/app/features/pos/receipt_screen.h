// Stands in for the after-sale page, the on-screen receipt and the receipt's print and share
// actions until they are built; the page's own engineer replaces this file and its source.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "app/pos/pos_controller.h"
#include "app/pos/receipt.h"
#include "kit/container/container.h"

#include <QCoroTask>

class ReceiptScreen : public PlaceholderPage {
public:
    ReceiptScreen(kit::Container& container, SaleResult result, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Sale complete"), parent), result_(std::move(result)) {
        (void)container;
    }
    const SaleResult& result() const { return result_; }

private:
    SaleResult result_;
};

// The on-screen receipt; it only displays.
class ReceiptCard : public QWidget {
public:
    explicit ReceiptCard(Receipt receipt, QWidget* parent = nullptr) : QWidget(parent), receipt_(std::move(receipt)) {}
    const Receipt& receipt() const { return receipt_; }

private:
    Receipt receipt_;
};

namespace receipt_screen {

// Prints with the saved printer settings and reports every outcome as a toast on context.
QCoro::Task<> printReceipt(QWidget* context, kit::Container& container, Receipt receipt);
// Hands the receipt's document PDF to the system's share function.
QCoro::Task<> shareReceipt(Receipt receipt);

}  // namespace receipt_screen
