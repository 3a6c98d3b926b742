// Jobs on the CUPS server, shared by the PDF printing of CupsPrinting and the raw spooler binding
// of the receipt printer. Blocking: call from a worker. Each job has its own connection.
#pragma once

#include <QByteArray>
#include <QList>

#include "platform/printing.h"

typedef struct _http_s http_t;

namespace platform::cups {

// One job with one document. It is committed only when every write and the finish succeeded;
// a job created and not finished is cancelled when it is closed or destroyed.
class Job {
public:
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() { close(); }

    // Connects and looks the printer up: false when the server cannot be reached, does not know the
    // printer, or the printer is stopped (disabled), since a job there would wait unprinted.
    bool open(const QByteArray& printer);
    // Creates the job and starts its document in that MIME type ("application/vnd.cups-raw",
    // "application/pdf"): false when the printer refuses the job.
    bool start(const QByteArray& title, const char* format);
    // Streams bytes of the document: false when the server did not take them.
    bool write(const char* data, qsizetype size);
    // Ends the document and commits the job: false when the server did not accept it.
    bool finish();
    // Cancels the job unless it was finished, and closes the connection.
    void close();

    int jobId() const { return jobId_; }

private:
    http_t* http_ = nullptr;
    QByteArray printer_;
    int jobId_ = 0;
    bool streaming_ = false;
    bool finished_ = false;
};

// The server's printers; PrintingError when the server cannot be asked.
QList<SystemPrinter> printers();

// Prints one document of that format as one job; true when the job was committed.
bool printDocument(const QByteArray& printer, const QByteArray& data, const QByteArray& title, const char* format);

}  // namespace platform::cups
