// What the tests of the till's pages share: the till fixture of tests/support/gui (the signed-in
// till, its folder and a window whose overlay host holds a shell with its own page stack, where the
// page under test is pushed over a first page), a printing service that records what it is given,
// and a scripted spooler.
#pragma once

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/pos/pos_controller.h"
#include "app/pos/printer.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "app_look.h"
#include "await.h"
#include "fake_spooler.h"

#include <atomic>
#include <chrono>
#include <thread>
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "platform/platform_services.h"
#include "platform/printing.h"
#include "snapshot.h"
#include "till_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace till_pages_test {

using PagesJson = boost::json::object;

inline PagesJson pagesCatalog() { return kit_test::tillCatalogJson(); }
inline void pagesTheme(bool dark) { kit_test::applyAppTheme(dark); }

// An outbox entry as the till folder keeps it; without a reference the payload has no
// "client_reference".
inline PagesJson queuedSale(const char* uuid, const char* reference, double amount, qint64 attempts = 0,
                            const char* error = nullptr) {
    PagesJson payload{{"uuid", uuid}, {"payments", boost::json::array{{{"method", "cash"}, {"amount", amount}}}}};
    if (reference) payload["client_reference"] = reference;
    PagesJson entry{{"uuid", uuid}, {"payload", payload}, {"queued_at", "2026-03-14T09:05:00.000"}, {"attempts", attempts}};
    if (error) entry["error"] = error;
    else entry["error"] = nullptr;
    return entry;
}

// The printing service's printer list and PDF jobs, recorded.
class PagesPrinting final : public platform::Printing {
public:
    QCoro::Task<QList<platform::SystemPrinter>> printers() override {
        ++listCalls;
        if (listFails) throw platform::PrintingError("no server");
        co_return list;
    }
    QCoro::Task<bool> printPdf(QString printer, QByteArray pdf, QString jobName) override {
        printed.append({printer, jobName});
        (void)pdf;
        co_return printResult;
    }
    QCoro::Task<QList<platform::RasterImage>> rasterise(QByteArray pdf, double dpi) override {
        co_return platform::rasterisePdf(pdf, dpi);
    }

    QList<platform::SystemPrinter> list;
    bool listFails = false;
    int listCalls = 0;
    bool printResult = true;
    QList<std::pair<QString, QString>> printed;  // (printer, job)
};

// The raw jobs: how many ran, with the spooler's answers scripted.
struct PagesSpool {
    fake_spooler::Script script;
    fake_spooler::Log calls;
    std::atomic<int> jobs = 0;
    // While set, a job waits on its worker before it starts (so a test can see the page busy).
    std::atomic<bool> hold = false;
};

// The shared till (user 7, branch 2) and a window: host > shell (its own page stack) > a first
// page > the page under test.
struct TillPages : kit_test::TillFixture {
    std::shared_ptr<PagesPrinting> printing = std::make_shared<PagesPrinting>();
    std::shared_ptr<PagesSpool> spool = std::make_shared<PagesSpool>();
    QWidget* first = nullptr;

    // editMe changes the GET "me" answer (permissions, the business's logo).
    explicit TillPages(const std::function<void(PagesJson&)>& editMe = {})
        : TillFixture(meEditedBy(editMe), kit_test::tillCatalogJson()) {
        provide<platform::Printing>(printing);
        useBundleData();
    }
    static PagesJson meEditedBy(const std::function<void(PagesJson&)>& editMe) {
        PagesJson me = kit_test::meAnswer("Ada", 2);
        if (editMe) editMe(me);
        return me;
    }

    // The container with the till folder and the spooler bound; true once the session is fresh
    // from the service and (with `till`) the till has loaded.
    bool open(bool till = true) {
        auto spoolRef = spool;
        auto printerOnSpooler = printer::printerProvider.overrideWith([spoolRef] {
            return std::make_shared<PrinterController>(WindowsRawPrinter([spoolRef]() -> std::unique_ptr<raw_printer_job::Spooler> {
                while (spoolRef->hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++spoolRef->jobs;
                return std::make_unique<fake_spooler::FakeSpooler>(spoolRef->script, spoolRef->calls);
            }));
        });
        if (!startTill({printerOnSpooler}, true)) return false;
        return !till || loadTill();
    }

    // Puts sales in the outbox file before the till reads it.
    void queue(const QList<PagesJson>& entries) {
        boost::json::array list;
        for (const auto& e : entries) list.push_back(e);
        QFile file(dir.filePath(QStringLiteral("outbox.json")));
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the outbox");
        file.write(kit::json::write(list));
    }
    // Reads a file of the till folder.
    PagesJson fileObject(const QString& name) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const auto value = kit::json::tryParse(file.readAll());
        return value && value->is_object() ? value->as_object() : PagesJson{};
    }

    // Shows the window with the page pushed over a first page of the shell's stack.
    void show(QWidget* pageUnderTest, QSize size = {900, 900}) {
        first = new QWidget;
        first->setObjectName(QStringLiteral("firstPage"));
        QVERIFY(showShell(first, size, false));
        if (pageUnderTest) {
            shellArea->push(pageUnderTest);
            settle();
        }
    }

    // Scrolls the control into view first, as a user would.
    bool press(const QString& name) {
        if (QWidget* w = find(name)) {
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w, 0, 0);
            QCoreApplication::processEvents();
        }
        return TillFixture::press(name);
    }
    // The bodies that route got, in order.
    QList<PagesJson> bodies(const char* method, const QString& route) {
        QList<PagesJson> out;
        for (const auto& r : service.requests(method, route)) out.append(r.jsonObject());
        return out;
    }
};

}  // namespace till_pages_test

Q_DECLARE_METATYPE(QList<boost::json::object>)
