// Shared pieces of the receipt tests: sample receipts, a printing service and a spooler that
// record what they are given, PDF text read back with QtPdf, and files for a person to look at.
#pragma once

#include "app/core/assets.h"
#include "app/pos/raw_printer.h"
#include "app/pos/receipt.h"
#include "fake_spooler.h"
#include "kit/json/json.h"
#include "platform/platform_services.h"
#include "platform/printing.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace receipts_test {

// Whether the failure is of that kind.
template <typename E>
bool isError(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

inline QByteArray readData(const QString& name) {
    QFile file(QStringLiteral(RECEIPTS_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing test data %s", qPrintable(name));
    return file.readAll();
}

inline boost::json::object saleJson(const QString& name) { return kit::json::parse(readData(name)).as_object(); }
inline Receipt sample(const QString& name = u"sale.json"_qs) { return Receipt::fromServer(saleJson(name)); }

// The fonts come from the bundle's asset folder (the build copies them there).
inline void useBundleAssets() { assets::setDataDirOverride(QStringLiteral(MOXA_BUNDLE_DATA)); }

// Writes a file under $MOXA_TEST_OUTPUT/receipts for a person to look at.
inline void keep(const QString& name, const QByteArray& bytes) {
    const QString root = qEnvironmentVariable("MOXA_TEST_OUTPUT");
    if (root.isEmpty()) return;
    QDir().mkpath(root + u"/receipts"_qs);
    QFile file(root + u"/receipts/"_qs + name);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

struct PdfRead {
    int pages = 0;
    QSizeF size;  // of the first page, in points
    QString title;
    QString author;
    QString text;  // of every page
};

// Qt 6.4 leaks pdfium's text page when a page has no text: leave `text` off for such pages.
inline PdfRead readPdf(const QByteArray& pdf, bool text = true) {
    QBuffer source;
    source.setData(pdf);
    source.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&source);
    PdfRead read;
    if (document.status() != QPdfDocument::Status::Ready) return read;
    read.pages = document.pageCount();
    read.size = document.pagePointSize(0);
    read.title = document.metaData(QPdfDocument::MetaDataField::Title).toString();
    read.author = document.metaData(QPdfDocument::MetaDataField::Author).toString();
    for (int page = 0; text && page < read.pages; ++page) read.text += document.getAllText(page).text() + u'\n';
    return read;
}

// Without any white space: letter-spaced text comes back from the PDF with spaces between letters.
inline QString squeezed(const QString& text) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(text).remove(space);
}

// Where the texts stop appearing in this order: the first one missing, or an empty text.
inline QString firstOutOfOrder(const QString& text, const QStringList& expected) {
    const QString haystack = squeezed(text);
    qsizetype at = 0;
    for (const QString& item : expected) {
        const qsizetype found = haystack.indexOf(squeezed(item), at);
        if (found < 0) return item;
        at = found + squeezed(item).size();
    }
    return {};
}

// The printing service's part that the receipts use, recording what it is given.
class FakePrinting final : public platform::Printing {
public:
    struct Printed {
        QString printer;
        QByteArray pdf;
        QString job;
    };

    QCoro::Task<QList<platform::SystemPrinter>> printers() override {
        ++listCalls;
        if (listFails) throw platform::PrintingError("no server");
        co_return list;
    }
    QCoro::Task<bool> printPdf(QString printer, QByteArray pdf, QString jobName) override {
        printed.append({printer, pdf, jobName});
        co_return printResult;
    }
    QCoro::Task<QList<platform::RasterImage>> rasterise(QByteArray pdf, double dpi) override {
        ++rasterised;
        dpis.append(dpi);
        if (rasteriseFails) throw platform::PrintingError("The PDF could not be read.");
        co_return platform::rasterisePdf(pdf, dpi);
    }

    QList<platform::SystemPrinter> list;
    bool listFails = false;
    int listCalls = 0;
    bool printResult = true;
    QList<Printed> printed;
    bool rasteriseFails = false;
    int rasterised = 0;
    QList<double> dpis;
};

// Registers a FakePrinting for the life of the object.
struct PrintingScope {
    std::shared_ptr<FakePrinting> printing = std::make_shared<FakePrinting>();
    PrintingScope() { platform::registry().set<platform::Printing>(printing); }
    ~PrintingScope() { platform::registry().reset<platform::Printing>(); }
    FakePrinting* operator->() const { return printing.get(); }
};

// What the raw jobs handed to the spooler: its calls, the printer, the document and the bytes.
struct SpoolRecord {
    fake_spooler::Log calls;
    QString printer;
    QString document;
    QByteArray bytes;
    int jobs = 0;
};

class RecordingSpooler final : public raw_printer_job::Spooler {
public:
    RecordingSpooler(fake_spooler::Script script, std::shared_ptr<SpoolRecord> record)
        : record_(std::move(record)), fake_(script, record_->calls) {}
    ~RecordingSpooler() override {
        record_->printer = QString::fromStdU16String(fake_.printer);
        record_->document = QString::fromStdU16String(fake_.document);
        for (const auto& block : fake_.bytes) record_->bytes.append(reinterpret_cast<const char*>(block.data()), qsizetype(block.size()));
    }

    int open(raw_printer_job::Arena& arena, const char16_t* name) override { return fake_.open(arena, name); }
    std::uint32_t startDocument(raw_printer_job::Arena& arena, const char16_t* name, const char16_t* type) override {
        return fake_.startDocument(arena, name, type);
    }
    int startPage() override { return fake_.startPage(); }
    int write(const unsigned char* block, std::uint32_t count, std::uint32_t* written) override {
        return fake_.write(block, count, written);
    }
    int endPage() override { return fake_.endPage(); }
    int endDocument() override { return fake_.endDocument(); }
    int close() override { return fake_.close(); }

private:
    std::shared_ptr<SpoolRecord> record_;
    fake_spooler::FakeSpooler fake_;
};

inline WindowsRawPrinter recordingPrinter(std::shared_ptr<SpoolRecord> record, fake_spooler::Script script = {}) {
    return WindowsRawPrinter([record, script]() -> std::unique_ptr<raw_printer_job::Spooler> {
        ++record->jobs;
        return std::make_unique<RecordingSpooler>(script, record);
    });
}

}  // namespace receipts_test

Q_DECLARE_METATYPE(std::optional<QString>)
