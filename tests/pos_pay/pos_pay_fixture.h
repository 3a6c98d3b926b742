// What the payment and after-sale page tests share: the till fixture of tests/support/gui (the
// signed-in till, its folder and a window whose overlay host is the root navigator, where
// full-screen pages go, holding a shell with its own page area), and the printing, sharing and URL
// services registered with recording fakes.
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
#include "fake_pdf_share.h"
#include "fake_url_launcher.h"
#include "kit/async/spawn.h"
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "platform/pdf_share.h"
#include "platform/platform_services.h"
#include "platform/printing.h"
#include "snapshot.h"
#include "till_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace pos_pay_test {

using JsonObject = boost::json::object;

inline JsonObject readJsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing %s", qPrintable(path));
    return kit::json::parse(file.readAll()).as_object();
}
inline JsonObject saleJson(const QString& name) { return readJsonFile(QStringLiteral(RECEIPTS_TEST_DATA "/") + name); }

inline void applyPayTheme(bool dark) { kit_test::applyAppTheme(dark); }

// The printing service's part the receipt printer uses (driver mode), recording each job.
class PayPrinting final : public platform::Printing {
public:
    QCoro::Task<QList<platform::SystemPrinter>> printers() override { co_return QList<platform::SystemPrinter>{}; }
    QCoro::Task<bool> printPdf(QString printer, QByteArray pdf, QString jobName) override {
        if (throws) throw platform::PrintingError("the server went away");
        jobs.append(printer + u'|' + jobName);
        (void)pdf;
        co_return accepts;
    }
    QCoro::Task<QList<platform::RasterImage>> rasterise(QByteArray pdf, double dpi) override {
        co_return platform::rasterisePdf(pdf, dpi);
    }
    bool accepts = true;
    bool throws = false;
    QStringList jobs;  // "printer|job name"
};

// The shared till (user 7, branch 2) and a window: host (root navigator) > shell (a bar above
// its own page area) > the sales page stand-in. Full-screen pages are pushed on the host.
struct PayTill : kit_test::TillFixture {
    std::shared_ptr<PayPrinting> printing = std::make_shared<PayPrinting>();
    std::shared_ptr<kit_test::FakePdfShare> sharing = std::make_shared<kit_test::FakePdfShare>();
    std::shared_ptr<kit_test::FakeUrlLauncher> urls = std::make_shared<kit_test::FakeUrlLauncher>();
    QWidget* salesPage = nullptr;

    explicit PayTill(const std::function<void(JsonObject&)>& edit = {})
        : TillFixture(kit_test::meAnswer("Ada", 2), kit_test::tillCatalogJson(edit)) {
        provide<platform::Printing>(printing);
        provide<platform::PdfShare>(sharing);
        provide<platform::UrlLauncher>(urls);
        useBundleData();
    }

    // The container with the till folder bound; true once the till has loaded.
    bool open() { return startTill() && loadTill(); }
    const Catalog& catalog() { return *state().catalog; }
    // Runs a cart change the way the pages do; fails the test on a refusal.
    void change(const std::function<void(Cart&)>& fn) { QCOMPARE(pos().change(fn), std::optional<QString>()); }
    // Puts `quantity` of a catalogue product in the cart.
    void add(qint64 productId, double quantity = 1) {
        change([&](Cart& c) {
            auto line = c.add(*c.catalog->product(productId), QStringLiteral("base"));
            if (quantity != 1) c.setQuantity(line, quantity);
        });
    }

    // Printer settings saved in the till folder (driver mode, so the recording printing service prints).
    void choosePrinter(bool autoPrint) {
        PrinterSettings settings = PrinterSettings{}.copyWith(
            {.address = u"counter-1"_qs, .name = u"Counter 1"_qs, .autoPrint = autoPrint, .mode = u"driver"_qs});
        kit_test::await(container->notifier(printer::printerProvider).save(settings));
    }

    // Shows the window with the shell and its sales page.
    void show(QSize size = {1000, 760}) {
        salesPage = new QLabel(QStringLiteral("Sales"));
        salesPage->setObjectName(QStringLiteral("salesPage"));
        QVERIFY(showShell(salesPage, size, true));
    }
    // Opens a full-screen page over the shell, as the sales page opens the payment page.
    void openFullScreen(QWidget* page) {
        kit::spawn(host->push(page));
        settle();
    }

    // Lets entrances, exits and the first frame's work play to their end.
    void settle(qint64 ms = 400) {
        TillFixture::settle(ms);
        TillFixture::settle(ms);
    }

    bool shows(const QString& name) {
        QWidget* w = find(name);
        return w && w->isVisibleTo(window.get());
    }
};

}  // namespace pos_pay_test
