// Raw print jobs: a finished byte stream (the ESC/POS bytes of a receipt) handed to the system's
// spooler as one job of data type RAW, so it reaches the printer unchanged, with no driver
// rendering it. The steps are raw_printer_job::run; the spooler behind them is winspool on
// Windows (win32/winspool_spooler) and a CUPS raw job on Linux (committed only when every write
// and the finish succeeded, cancelled otherwise).
#pragma once

#include "app/pos/raw_printer_job.h"
#include "kit/container/errors.h"
#include "platform/desktop_words.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

// The failure of a raw job, one sentence for the user.
class WindowsPrintError : public kit::UserError {
public:
    using kit::UserError::UserError;
};

class WindowsRawPrinter {
public:
    using SpoolerFactory = std::function<std::unique_ptr<raw_printer_job::Spooler>()>;

    // The system's spooler.
    WindowsRawPrinter();
    // Another spooler (tests). The factory is called inside the job, once per job.
    explicit WindowsRawPrinter(SpoolerFactory factory);

    // Blocks until the spooler has taken the whole job: never on the UI thread. Throws
    // WindowsPrintError for a step that failed, a printer that cannot be found told in the
    // desktop's words (a copy, read on the UI thread); a spooler library or function that cannot
    // be loaded fails with the platform's own error.
    void send(const QString& printer, const QByteArray& bytes, const QString& document,
              const platform::DesktopWords& words) const;

private:
    SpoolerFactory factory_;
};

namespace raw_printer {

// The system's spooler binding, made inside the worker that runs the job.
std::unique_ptr<raw_printer_job::Spooler> systemSpooler();

// Runs one job in a short-lived worker of its own, given copies (the desktop's words too, read
// here); the job's WindowsPrintError (or any other failure) reaches the co_await unchanged. Jobs
// are neither queued nor serialised.
QCoro::Task<> send(WindowsRawPrinter printer, QString name, QByteArray bytes, QString document);

}  // namespace raw_printer
