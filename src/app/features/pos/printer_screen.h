// The receipt printer page of this device: the printer, the paper width, the way of printing, the
// print style, automatic printing and the cash drawer (kept in the till folder's settings), the
// business's receipt logo (changed on the service), and a test receipt.
#pragma once

#include "app/pos/printer.h"
#include "app/pos/receipt.h"
#include "app/screens/provider_view.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
struct Session;

namespace kit::ui {
class Actions;
class FlowLayout;
class SegmentedChoice;
class ToggleSwitch;
}  // namespace kit::ui

class PrinterScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrinterScreen(kit::Container& container, QWidget* parent = nullptr);

    // The receipt that "Test print" prints, from the session of the moment.
    Receipt _sample() const;

private:
    // The settings shown: the provider's, or the defaults while they are not loaded.
    PrinterSettings shown() const;
    const Session* session() const;
    void render();
    void renderTiles();
    void renderPrinters();
    QWidget* printersPage(QVBoxLayout** layout) const;
    QWidget* printerRows(const QList<PairedPrinter>& paired);
    void saveChange(PrinterSettings::Change change);
    QCoro::Task<> save(PrinterSettings::Change change, std::optional<QString> chosenName = std::nullopt);
    QCoro::Task<> askPrinters();
    QCoro::Task<> chooseLogo(QString key);
    QCoro::Task<> testPrint();

    kit::Container& container_;
    QString logoChosen_;  // the tile pressed last: its ring turns while the logo group runs

    kit::ui::SegmentedChoice* paper_ = nullptr;
    kit::ui::SegmentedChoice* mode_ = nullptr;
    QLabel* modeHint_ = nullptr;
    QWidget* styleSection_ = nullptr;
    kit::ui::SegmentedChoice* style_ = nullptr;
    QLabel* styleHint_ = nullptr;
    QWidget* tiles_ = nullptr;
    kit::ui::FlowLayout* tilesLayout_ = nullptr;
    kit::ui::ToggleSwitch* autoPrint_ = nullptr;
    QWidget* drawerSection_ = nullptr;
    kit::ui::ToggleSwitch* drawer_ = nullptr;
    // The printer list: asked for when the page is built and on "Refresh".
    using Printers = OwnLoadView<QList<PairedPrinter>>;
    Printers* printers_ = nullptr;
    QPushButton* testButton_ = nullptr;
    kit::ui::Actions* testPrint_ = nullptr;    // "Test print": its running state reads "Printing…"
    kit::ui::Actions* logoActions_ = nullptr;  // the logo tiles: one PUT at a time, its running state the ring
    kit::ui::Actions* choosing_ = nullptr;     // the printer rows: one choice stored at a time
};
