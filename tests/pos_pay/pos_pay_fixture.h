// What the payment and after-sale page tests share: the signed-in till over the fake service with
// its folder in a temporary folder, a window whose overlay host is the root navigator (full-screen
// pages go there) holding a shell with its own page area, and the printing, sharing and URL
// services registered with recording fakes.
#pragma once

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/pos/pos_controller.h"
#include "app/pos/printer.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "await.h"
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
inline JsonObject tillCatalogJson() { return readJsonFile(QStringLiteral(POS_TEST_DATA "/till_catalog.json")); }
inline JsonObject saleJson(const QString& name) { return readJsonFile(QStringLiteral(RECEIPTS_TEST_DATA "/") + name); }

inline void applyPayTheme(bool dark) {
    ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
}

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

// Saving a shared PDF: records the offered name and the bytes; answers as the test says.
class PayPdfShare final : public platform::PdfShare {
public:
    QCoro::Task<std::optional<QString>> share(QByteArray pdf, QString fileName) override {
        names.append(fileName);
        last = pdf;
        if (fails) throw platform::PdfShareError(QStringLiteral("The file could not be saved."));
        co_return QStringLiteral("/tmp/") + fileName;
    }
    QStringList names;
    QByteArray last;
    bool fails = false;
};

// The signed-in till (user 7, branch 2) and a window: host (root navigator) > shell (a bar above
// its own page area) > the sales page stand-in. Full-screen pages are pushed on the host.
struct PayTill : kit_test::AppFixture {
    QTemporaryDir dir;
    std::shared_ptr<FileTillStore> store = std::make_shared<FileTillStore>(dir.path());
    std::shared_ptr<PayPrinting> printing = std::make_shared<PayPrinting>();
    std::shared_ptr<PayPdfShare> sharing = std::make_shared<PayPdfShare>();
    std::shared_ptr<kit_test::FakeUrlLauncher> urls = std::make_shared<kit_test::FakeUrlLauncher>();
    kit::Subscription posSubscription;
    std::unique_ptr<QWidget> window;
    kit::OverlayHost* host = nullptr;
    kit::Navigator* shellArea = nullptr;
    QWidget* salesPage = nullptr;

    explicit PayTill(const std::function<void(JsonObject&)>& edit = {}) {
        signedInBefore(true);
        service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer("Ada", 2)));
        JsonObject json = tillCatalogJson();
        if (edit) edit(json);
        service.on("GET", QStringLiteral("pos/catalog"), kit_test::Answer::json(200, json));
        platform::registry().set<platform::Printing>(printing);
        platform::registry().set<platform::PdfShare>(sharing);
        platform::registry().set<platform::UrlLauncher>(urls);
        assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
    }
    ~PayTill() {
        // Every open page answers none, so nothing waits on it once the window has gone.
        if (host) host->resetTo(new QWidget);
        QCoreApplication::processEvents();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        posSubscription.cancel();
        authSubscription.cancel();
        container.reset();
        platform::registry().reset<platform::Printing>();
        platform::registry().reset<platform::PdfShare>();
        platform::registry().reset<platform::UrlLauncher>();
        assets::setDataDirOverride(QString());
    }

    // The container with the till folder bound; true once the till has loaded.
    bool open() {
        start({pos_controller::tillStoreProvider.overrideWithValue(std::shared_ptr<TillStore>(store))});
        if (!waitFor([&] { return session() != nullptr; })) return false;
        posSubscription = container->listen(pos_controller::posProvider, [](const PosState&) {});
        return waitFor([&] { return !state().loading && state().cart; });
    }
    PosController& pos() { return container->notifier(pos_controller::posProvider); }
    const PosState& state() { return pos().state(); }
    Cart& cart() { return *state().cart; }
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
        window = std::make_unique<QWidget>();
        auto* outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        host = new kit::OverlayHost(window.get());
        outer->addWidget(host);
        auto* shell = new QWidget;
        shell->setProperty("role", QStringLiteral("page"));
        shell->setAttribute(Qt::WA_StyledBackground);
        auto* column = new QVBoxLayout(shell);
        column->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QLabel(QStringLiteral("Shell"), shell);
        bar->setFixedHeight(48);
        column->addWidget(bar);
        shellArea = new kit::Navigator(shell);
        column->addWidget(shellArea, 1);
        host->resetTo(shell);
        salesPage = new QLabel(QStringLiteral("Sales"));
        salesPage->setObjectName(QStringLiteral("salesPage"));
        shellArea->resetTo(salesPage);
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Opens a full-screen page over the shell, as the sales page opens the payment page.
    void openFullScreen(QWidget* page) {
        kit::spawn(host->push(page));
        settle();
    }

    // Lets entrances, exits and the first frame's work play to their end.
    void settle(qint64 ms = 400) {
        clock.advance(ms);
        QCoreApplication::processEvents();
        clock.advance(ms);
        QCoreApplication::processEvents();
    }

    QWidget* find(const QString& name) { return kit_test::findByName(window.get(), name); }
    template <typename T>
    T* findAs(const QString& name) { return qobject_cast<T*>(find(name)); }
    bool press(const QString& name) {
        const bool ok = kit_test::press(window.get(), name);
        QCoreApplication::processEvents();
        return ok;
    }
    QString textOf(const QString& name) {
        if (auto* label = findAs<QLabel>(name)) return label->text();
        if (auto* button = findAs<QAbstractButton>(name)) return button->text();
        if (auto* field = findAs<QLineEdit>(name)) return field->text();
        return QStringLiteral("<no %1>").arg(name);
    }
    bool shows(const QString& name) {
        QWidget* w = find(name);
        return w && w->isVisibleTo(window.get());
    }
    kit::Modal* topModal() { return qobject_cast<kit::Modal*>(host->top()); }
    QString toast() {
        auto* bar = host->messages()->current();
        return bar ? bar->text() : QString();
    }
};

}  // namespace pos_pay_test
