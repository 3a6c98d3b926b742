#include "app/pos/raw_printer.h"

#include "kit/async/spawn.h"

#ifdef _WIN32
#include "app/pos/win32/winspool_spooler.h"
#else
#include "platform/printing_cups.h"

#include <cups/cups.h>
#endif

namespace {

#ifndef _WIN32
// A CUPS raw job in the spooler's steps. The job takes its bytes in one write, so that write
// streams them and finishes the document: the job is committed only then, and cancelled when it
// ends any other way.
class CupsSpooler final : public raw_printer_job::Spooler {
public:
    int open(raw_printer_job::Arena&, const char16_t* printer) override {
        return job_.open(QString::fromUtf16(printer).toUtf8()) ? 1 : 0;
    }
    std::uint32_t startDocument(raw_printer_job::Arena&, const char16_t* document, const char16_t* dataType) override {
        Q_UNUSED(dataType);  // always RAW, the CUPS raw format
        if (!job_.start(QString::fromUtf16(document).toUtf8(), CUPS_FORMAT_RAW)) return 0;
        return std::uint32_t(job_.jobId());
    }
    int startPage() override { return 1; }
    int write(const unsigned char* block, std::uint32_t count, std::uint32_t* written) override {
        *written = 0;
        if (!job_.write(reinterpret_cast<const char*>(block), qsizetype(count)) || !job_.finish()) return 0;
        *written = count;
        return 1;
    }
    int endPage() override { return 1; }
    int endDocument() override { return 1; }
    int close() override {
        job_.close();
        return 1;
    }

private:
    platform::cups::Job job_;
};
#endif

}  // namespace

WindowsRawPrinter::WindowsRawPrinter() : factory_(raw_printer::systemSpooler) {}

WindowsRawPrinter::WindowsRawPrinter(SpoolerFactory factory) : factory_(std::move(factory)) {}

void WindowsRawPrinter::send(const QString& printer, const QByteArray& bytes, const QString& document,
                             const platform::DesktopWords& words) const {
    const std::unique_ptr<raw_printer_job::Spooler> spooler = factory_();
    try {
        raw_printer_job::run(*spooler, printer.toStdU16String(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                             std::size_t(bytes.size()), document.toStdU16String());
    } catch (const raw_printer_job::JobError& failure) {
        // The steps speak Windows' words; who finds the printer is the desktop's own.
        if (failure.failure() == raw_printer_job::Failure::PrinterNotFound)
            throw WindowsPrintError(words.printerNotFound.arg(u'"' + printer + u'"'));
        throw WindowsPrintError(QString::fromStdU16String(failure.message()));
    }
}

namespace raw_printer {

std::unique_ptr<raw_printer_job::Spooler> systemSpooler() {
#ifdef _WIN32
    return winspool_spooler::make();
#else
    return std::make_unique<CupsSpooler>();
#endif
}

QCoro::Task<> send(WindowsRawPrinter printer, QString name, QByteArray bytes, QString document) {
    auto job = [printer = std::move(printer), name = std::move(name), bytes = std::move(bytes),
                document = std::move(document), words = platform::desktopWords()] { printer.send(name, bytes, document, words); };
    co_await kit::runInWorker(std::move(job));
}

}  // namespace raw_printer
