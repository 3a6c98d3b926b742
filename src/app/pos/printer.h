// The receipt printer of this device: its settings (kept among the till folder's settings, beside
// the till's own keys), the printers the system offers, and printing a receipt with them: raw
// ESC/POS bytes through the spooler ("escpos"), or a roll PDF through the printer's driver ("driver").
#pragma once

#include "app/pos/raw_printer.h"
#include "app/pos/receipt.h"
#include "kit/container/container.h"
#include "kit/container/errors.h"
#include "kit/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

struct PrinterSettings {
    std::optional<QString> address;  // the name the system knows the printer by
    std::optional<QString> name;     // for display and messages
    QString paper = QStringLiteral("80mm");   // "80mm" or "58mm"
    bool autoPrint = false;
    QString mode = QStringLiteral("escpos");  // "escpos" or "driver"
    bool openDrawer = false;
    QString style = QStringLiteral("fast");   // "fast", "picture" or "text"

    // The printer keys of the settings file. A printer key of another kind than text (null is
    // absent) throws kit::RecordError; the two flags are true only for the literal true.
    static PrinterSettings fromJson(const boost::json::object& settings);
    // The seven keys in order; an absent address or name is null.
    boost::json::object toJson() const;

    // What copyWith changes: a field left empty keeps its value (so address and name cannot be
    // cleared once set; choosing another printer replaces them).
    struct Change {
        std::optional<QString> address{};
        std::optional<QString> name{};
        std::optional<QString> paper{};
        std::optional<bool> autoPrint{};
        std::optional<QString> mode{};
        std::optional<bool> openDrawer{};
        std::optional<QString> style{};
    };
    PrinterSettings copyWith(const Change& change) const;

    bool operator==(const PrinterSettings&) const = default;
};

// One printer the system offers.
struct PairedPrinter {
    QString name;
    QString address;  // equal to the name: what PrinterSettings::address stores
    bool isDefault = false;
    bool operator==(const PairedPrinter&) const = default;
};

// A printing failure the printer controller knows, one sentence for the user.
class PrinterProblem : public kit::UserError {
public:
    using kit::UserError::UserError;
};

class PrinterController : public kit::AsyncNotifier<PrinterSettings> {
public:
    // The raw jobs go through this printer binding (the system's spooler unless a test gives one).
    explicit PrinterController(WindowsRawPrinter raw = WindowsRawPrinter());

    // The settings of the till folder's settings file (defaults when it is missing or unreadable).
    QCoro::Task<PrinterSettings> build() override;
    // Writes the seven keys into the settings file, keeping every other key, and only then makes
    // them the state. A failure reaches the caller and leaves the state as it was.
    QCoro::Task<> save(PrinterSettings settings);
    // Applies one change to the printer settings as the file holds them when its turn comes (in
    // the till store's one-at-a-time update), so that a second change made before the first is
    // stored keeps the first; then the result is the state. A file whose printer keys cannot be
    // read takes the change on the defaults.
    QCoro::Task<> change(PrinterSettings::Change change);
    // The printers the system offers that take jobs, in its order. Asks again on every call.
    QCoro::Task<QList<PairedPrinter>> paired();
    // Prints the receipt with the current settings (awaiting them while they load). Throws
    // PrinterProblem for the failures it knows; others pass unchanged.
    QCoro::Task<> print(Receipt receipt);

private:
    WindowsRawPrinter raw_;
};

namespace printer {

inline const kit::AsyncNotifierProvider<PrinterController> printerProvider{"printer.printerProvider"};

// "Receipt " and the receipt's number: the spooler's document and the driver job's name.
QString jobName(const Receipt& receipt);

}  // namespace printer
