/*
 * Drives CUPS for the printer list and for one-document jobs, each opening its own connection to
 * cupsServer(). A Job goes through open, start, write and finish in that order, each step refusing
 * when an earlier one did not succeed. close, also run by the destructor, cancels a job that was
 * created but not finished.
 */
#include "platform/printing_cups.h"

#include <cups/cups.h>

#include <cstring>

namespace platform::cups {

namespace {

// IPP success codes are the lowest ones, up to OK_EVENTS_COMPLETE; any higher code is not counted
// as success.
bool succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

http_t* connectToServer() {
    // A blocking connection that gives up after 30 seconds.
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
}

QByteArray optionOf(const cups_dest_t* dest, const char* name) {
    const char* value = cupsGetOption(name, dest->num_options, dest->options);
    return value ? QByteArray(value) : QByteArray();
}

// IPP printer-state 5: stopped (cupsdisable, or a backend failure under the stop-printer policy).
bool isStopped(const cups_dest_t* dest) { return optionOf(dest, "printer-state") == "5"; }

// A printer that does not report the attribute counts as accepting; only "false" or "0" refuse.
bool isAccepting(const cups_dest_t* dest) {
    const QByteArray value = optionOf(dest, "printer-is-accepting-jobs");
    return value.isEmpty() || (value != "false" && value != "0");
}

}  // namespace

bool Job::open(const QByteArray& printer) {
    // Reopening first closes the current job, cancelling it if unfinished.
    close();
    // An empty name would ask for the default printer.
    if (printer.isEmpty()) return false;
    http_ = connectToServer();
    if (!http_) return false;
    cups_dest_t* dest = cupsGetNamedDest(http_, printer.constData(), nullptr);
    if (!dest) return false;
    const bool stopped = isStopped(dest);
    cupsFreeDests(1, dest);
    if (stopped) return false;
    printer_ = printer;
    return true;
}

bool Job::start(const QByteArray& title, const char* format) {
    // Requires a successful open and no job yet, so one Job creates at most one job per open.
    if (!http_ || printer_.isEmpty() || jobId_ != 0) return false;
    jobId_ = cupsCreateJob(http_, printer_.constData(), title.constData(), 0, nullptr);
    if (jobId_ == 0) return false;
    // The final 1 marks this as the job's last document; CONTINUE means the server is waiting for
    // its bytes.
    const http_status_t status = cupsStartDocument(http_, printer_.constData(), jobId_, title.constData(), format, 1);
    streaming_ = status == HTTP_STATUS_CONTINUE;
    return streaming_;
}

bool Job::write(const char* data, qsizetype size) {
    if (!streaming_ || finished_) return false;
    if (size == 0) return true;
    return cupsWriteRequestData(http_, data, size_t(size)) == HTTP_STATUS_CONTINUE;
}

bool Job::finish() {
    if (!streaming_ || finished_) return false;
    // Cleared first so a second finish, or a write after a failed finish, is refused.
    streaming_ = false;
    finished_ = succeeded(cupsFinishDocument(http_, printer_.constData()));
    return finished_;
}

void Job::close() {
    // The cancel needs the connection, so it comes before httpClose; a job whose finish failed is
    // cancelled too.
    if (http_ && jobId_ != 0 && !finished_) cupsCancelJob2(http_, printer_.constData(), jobId_, 0);
    if (http_) httpClose(http_);
    http_ = nullptr;
    printer_.clear();
    jobId_ = 0;
    streaming_ = false;
    finished_ = false;
}

QList<SystemPrinter> printers() {
    http_t* http = connectToServer();
    if (!http) throw PrintingError("The CUPS server cannot be reached.");
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http, &dests);
    // The error is taken right after the listing, before the connection is closed.
    const ipp_status_t status = cupsLastError();
    const QByteArray reason = cupsLastErrorString();
    httpClose(http);
    // A server without printers answers "not found".
    if (count == 0 && !succeeded(status) && status != IPP_STATUS_ERROR_NOT_FOUND) {
        cupsFreeDests(count, dests);
        throw PrintingError("The CUPS server did not list its printers: " + reason.toStdString());
    }
    QList<SystemPrinter> result;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t* dest = &dests[i];
        if (dest->instance) continue;  // lpoptions variants of a printer listed on its own
        SystemPrinter printer;
        printer.name = QString::fromUtf8(dest->name);
        printer.isDefault = dest->is_default != 0;
        printer.available = !isStopped(dest) && isAccepting(dest);
        result.append(printer);
    }
    cupsFreeDests(count, dests);
    return result;
}

// When any step fails after the job was created, job's destructor cancels it.
bool printDocument(const QByteArray& printer, const QByteArray& data, const QByteArray& title, const char* format) {
    Job job;
    if (!job.open(printer) || !job.start(title, format)) return false;
    return job.write(data.constData(), data.size()) && job.finish();
}

}  // namespace platform::cups
