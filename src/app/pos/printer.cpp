/*
 * Maps the printer settings to and from seven keys of the till store's settings object, lists the
 * system's printers and prints receipts. build reads that object once. save and change write
 * through the store's updateSettings and replace the state only after the write completes, and
 * only while the controller is still live. print awaits the settings from printerProvider. It then
 * either renders a roll PDF for the platform printing service (mode "driver") or builds ESC/POS
 * bytes and sends them as a raw job in a worker, turning the failures it recognises into
 * PrinterProblem.
 */
#include "app/pos/printer.h"

#include "app/pos/pos_controller.h"
#include "app/pos/receipt_output.h"
#include "kit/json/read.h"
#include "platform/platform_services.h"
#include "platform/printing.h"

#include <stdexcept>

using namespace kit::json;

namespace {

// Text, or nothing for null and absent. The keys are this computer's own, so a key of another kind
// is named as such, never as data from the service.
std::optional<QString> storedText(const boost::json::object& settings, const char* key) {
    const boost::json::value* v = find(settings, key);
    // Null and absent both give nothing, so fromJson falls back to the field's default.
    if (isNullOrAbsent(v)) return std::nullopt;
    // A key of another kind fails the whole read instead of falling back to a default.
    if (!v->is_string())
        throw kit::RecordError(std::string("The receipt printer settings on this computer cannot be read: \"") + key +
                               "\" should be text, not " + kindName(*v) + ".");
    return toQString(v->get_string());
}

}  // namespace

PrinterSettings PrinterSettings::fromJson(const boost::json::object& settings) {
    PrinterSettings s;
    s.address = storedText(settings, "printer_address");
    s.name = storedText(settings, "printer_name");
    // The stored paper, mode and style are taken as they are, without checking them against the
    // known values; print treats any paper but "58mm" as the 80 mm roll.
    s.paper = storedText(settings, "printer_paper").value_or(s.paper);
    s.autoPrint = isTrue(settings, "auto_print");
    s.mode = storedText(settings, "printer_mode").value_or(s.mode);
    s.openDrawer = isTrue(settings, "open_drawer");
    s.style = storedText(settings, "print_style").value_or(s.style);
    return s;
}

boost::json::object PrinterSettings::toJson() const {
    const auto text = [](const std::optional<QString>& value) -> boost::json::value {
        // An absent address or name is written as JSON null, so all seven keys are always present.
        if (!value) return nullptr;
        return boost::json::string(value->toStdString());
    };
    boost::json::object json;
    json["printer_address"] = text(address);
    json["printer_name"] = text(name);
    json["printer_paper"] = paper.toStdString();
    json["auto_print"] = autoPrint;
    json["printer_mode"] = mode.toStdString();
    json["open_drawer"] = openDrawer;
    json["print_style"] = style.toStdString();
    return json;
}

PrinterSettings PrinterSettings::copyWith(const Change& change) const {
    PrinterSettings next = *this;
    if (change.address) next.address = change.address;
    if (change.name) next.name = change.name;
    if (change.paper) next.paper = *change.paper;
    if (change.autoPrint) next.autoPrint = *change.autoPrint;
    if (change.mode) next.mode = *change.mode;
    if (change.openDrawer) next.openDrawer = *change.openDrawer;
    if (change.style) next.style = *change.style;
    return next;
}

PrinterController::PrinterController(WindowsRawPrinter raw) : raw_(std::move(raw)) {}

QCoro::Task<PrinterSettings> PrinterController::build() {
    const auto store = ref().read(pos_controller::tillStoreProvider);
    const boost::json::object settings = co_await store->readSettings();
    co_return PrinterSettings::fromJson(settings);
}

QCoro::Task<> PrinterController::save(PrinterSettings settings) {
    // The live token is taken before the first await and checked after it, so a controller that is
    // no longer live when the write finishes sets no state.
    auto live = this->live();
    const auto store = ref().read(pos_controller::tillStoreProvider);
    const boost::json::object keys = settings.toJson();
    // The keys are captured by value; merge overwrites only these seven and leaves every other key
    // of the file.
    auto merge = [keys](boost::json::object& file) {
        for (const auto& [key, value] : keys) file[key] = value;
    };
    // If the update throws, setData is never reached and the state stays as it was.
    co_await store->updateSettings(std::move(merge));
    if (!live) co_return;
    setData(std::move(settings));
}

QCoro::Task<> PrinterController::change(PrinterSettings::Change change) {
    auto live = this->live();
    const auto store = ref().read(pos_controller::tillStoreProvider);
    // Shared, so the result computed inside the store's update, which may run after this coroutine
    // suspends, is the one set as the state.
    auto next = std::make_shared<PrinterSettings>();
    std::function<void(boost::json::object&)> apply = [change, next](boost::json::object& file) {
        PrinterSettings stored;
        try {
            // The printer keys are read from the file as it stands when the update runs, so an
            // earlier change already stored is in it.
            stored = PrinterSettings::fromJson(file);
        } catch (const kit::RecordError&) {
            // Damaged printer keys: the page shows the defaults, and the change goes on them.
        }
        *next = stored.copyWith(change);
        // All seven keys are written back, which also replaces any damaged key with the value now
        // held.
        for (const auto& [key, value] : next->toJson()) file[key] = value;
    };
    co_await store->updateSettings(std::move(apply));
    if (!live) co_return;
    setData(*next);
}

QCoro::Task<QList<PairedPrinter>> PrinterController::paired() {
    const auto printing = platform::registry().find<platform::Printing>();
    // A missing printing service is a logic_error, not a PrinterProblem, so it reaches the caller
    // unchanged.
    if (!printing) throw std::logic_error("The printing service is not registered.");
    const QList<platform::SystemPrinter> printers = co_await printing->printers();
    QList<PairedPrinter> out;
    for (const platform::SystemPrinter& p : printers)
        if (p.available) out.append({p.name, p.name, p.isDefault});
    co_return out;
}

QCoro::Task<> PrinterController::print(Receipt receipt) {
    auto live = this->live();
    // Awaiting the provider's future makes a print started while the settings load wait for them.
    const PrinterSettings settings = co_await ref().container().future(printer::printerProvider);
    // Without an address, nothing is rendered.
    if (!settings.address) throw PrinterProblem(u"Choose a receipt printer first."_qs);
    const QString job = printer::jobName(receipt);

    if (settings.mode == u"driver") {
        const auto printing = platform::registry().find<platform::Printing>();
        if (!printing) throw std::logic_error("The printing service is not registered.");
        // Only a roll goes through the driver: a paper value of another kind prints the 80 mm roll.
        const QString roll = settings.paper == u"58mm" ? u"58mm"_qs : u"80mm"_qs;
        const QByteArray pdf = co_await receipt_output::receiptPdf(receipt, roll);
        const bool printed = co_await printing->printPdf(*settings.address, pdf, job);
        if (!printed) {
            // An empty stored name counts as no name.
            const bool named = settings.name && !settings.name->isEmpty();
            throw PrinterProblem((named ? *settings.name : u"The printer"_qs) + u" did not print the receipt."_qs);
        }
        co_return;
    }

    // The final flag is true for every paper value except "58mm".
    const QByteArray bytes = co_await receipt_output::receiptEscPos(receipt, settings.openDrawer, settings.style,
                                                                    settings.paper != u"58mm");
    std::optional<QString> refused;
    // Only WindowsPrintError is caught; its message is kept and rethrown as PrinterProblem after
    // the handler, while any other failure passes unchanged.
    try {
        co_await raw_printer::send(raw_, *settings.address, bytes, job);
    } catch (const WindowsPrintError& e) {
        refused = e.message();
    }
    if (refused) throw PrinterProblem(*refused);
}

namespace printer {

QString jobName(const Receipt& receipt) { return u"Receipt "_qs + receipt.number(); }

}  // namespace printer
