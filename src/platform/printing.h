// The printing service: the system's printers, a PDF printed on a named printer without a dialog
// (the printer's driver renders it), and the pages of a PDF rasterised into RGBA pixels.
//
// Registered in platform::registry() by the window program; tests register their own. On Linux
// CupsPrinting talks to the CUPS server (cupsServer(): CUPS_SERVER, client.conf or the local
// socket). The blocking CUPS and rendering calls run in short-lived workers.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

namespace platform {

struct SystemPrinter {
    QString name;
    bool isDefault = false;
    // Takes jobs and is not stopped (disabled).
    bool available = false;

    bool operator==(const SystemPrinter&) const = default;
};

// One rasterised page: RGBA, four bytes a pixel, row after row from the top, colours not
// premultiplied (a spot the page leaves unpainted is transparent).
struct RasterImage {
    QByteArray rgba;
    int width = 0;
    int height = 0;
};

// The printing service could not do what was asked (no server, not a PDF). Not a sentence for the
// user: the callers show their own.
class PrintingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Printing {
public:
    virtual ~Printing() = default;
    // The system's printers in the system's order. Throws PrintingError when they cannot be listed.
    virtual QCoro::Task<QList<SystemPrinter>> printers() = 0;
    // Prints the PDF on the printer of that name under the job name; answers whether the printer
    // took the whole job (false when it is unknown, stopped, refusing, or the transfer failed).
    virtual QCoro::Task<bool> printPdf(QString printer, QByteArray pdf, QString jobName) = 0;
    // Every page of the PDF at that resolution (dots per inch). Throws PrintingError for a document
    // that cannot be read.
    virtual QCoro::Task<QList<RasterImage>> rasterise(QByteArray pdf, double dpi) = 0;
};

// Through the CUPS server.
class CupsPrinting final : public Printing {
public:
    QCoro::Task<QList<SystemPrinter>> printers() override;
    QCoro::Task<bool> printPdf(QString printer, QByteArray pdf, QString jobName) override;
    QCoro::Task<QList<RasterImage>> rasterise(QByteArray pdf, double dpi) override;
};

std::shared_ptr<Printing> makeSystemPrinting();

// Blocking forms, run inside the workers (and by any backend that shares them). The renderer is a
// library of its own (libmoxa_pdf_raster.so in the program's data folder), loaded at the first
// rasterising; without it, rasterising throws PrintingError.
QList<RasterImage> rasterisePdf(const QByteArray& pdf, double dpi);
// Where that library is looked for instead of the data folder (tests: the build's); empty restores it.
void setModuleDirOverride(const QString& dir);

// The pixels of a 32-bit image (RGBA8888 or its premultiplied form) with rows packed tight.
QByteArray packedPixels(const QImage& image);

}  // namespace platform
