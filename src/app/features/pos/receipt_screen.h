// The after-sale page ("Sale complete"), the on-screen receipt, and the receipt's print and share
// actions, which the sale detail of the back office reuses for older sales.
//
// The page says what to do next (give change, collect a balance) and whether the sale reached the
// service or waits in the outbox, prints once by itself after its first frame when the printer
// settings ask for it, and offers Print, Share and WhatsApp. "New sale" closes it.
#pragma once

#include "app/pos/pos_controller.h"
#include "app/pos/receipt.h"
#include "kit/async/clock.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QWidget>

class QPushButton;

namespace kit::ui {
class Actions;
class ProgressRing;
}

class ReceiptScreen : public QWidget {
    Q_OBJECT
public:
    ReceiptScreen(kit::Container& container, SaleResult result, QWidget* parent = nullptr);

    const SaleResult& result() const { return result_; }
    // A print started from this page runs.
    bool printing() const;

    // The badge's colours: amber for a sale that waits in the outbox, green otherwise.
    static inline const QColor kAmber{0xB4, 0x53, 0x09};
    static inline const QColor kGreen{0x16, 0xA3, 0x4A};

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onWhatsAppPressed();
    void setPrinting(bool printing);
    QCoro::Task<> _print();
    QCoro::Task<> autoPrint();

    kit::Container& container_;
    SaleResult result_;
    kit::ui::Actions* printAction_ = nullptr;  // the print button's group, which the automatic print runs through too
    bool shownOnce_ = false;
    kit::Timer firstFrame_;
    QPushButton* print_ = nullptr;
    kit::ui::ProgressRing* printRing_ = nullptr;
};

// The on-screen receipt, on paper-like white whatever the theme; it only displays.
class ReceiptCard : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptCard(Receipt receipt, QWidget* parent = nullptr);
    const Receipt& receipt() const { return receipt_; }

    static constexpr int kMaxWidth = 380;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Receipt receipt_;
};

namespace receipt_screen {

// Prints with the saved printer settings, opening the printer page first when none is chosen,
// and reports every outcome as a toast on context while it is still open, settings that cannot be
// read included. Nothing reaches the caller.
QCoro::Task<> printReceipt(QWidget* context, kit::Container& container, Receipt receipt);
// Hands the receipt's document PDF to the system's share function as "receipt-<number>.pdf",
// for page: once page has left (while the PDF was made) nothing is handed over, so no save
// dialog opens over the next page. Failures of the rendering or the sharing reach the caller.
QCoro::Task<> shareReceipt(const QWidget* page, Receipt receipt);

}  // namespace receipt_screen
