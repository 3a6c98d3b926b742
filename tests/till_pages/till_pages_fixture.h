// What the tests of the till's pages share: the signed-in till over the fake service with its folder
// in a temporary folder, a printing service that records what it is given, a scripted spooler, and
// a window whose overlay host holds a shell with its own page stack (the page under test is pushed
// on it, over a first page).
#pragma once

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/pos/pos_controller.h"
#include "app/pos/printer.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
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

inline PagesJson pagesCatalog() {
    QFile file(QStringLiteral(POS_TEST_DATA "/till_catalog.json"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing tests/pos/data/till_catalog.json");
    return kit::json::parse(file.readAll()).as_object();
}

inline void pagesTheme(bool dark) {
    ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
}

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

// The signed-in till (user 7, branch 2) and a window: host > shell (a bar above its own page stack)
// > a first page > the page under test.
struct TillPages : kit_test::AppFixture {
    QTemporaryDir dir;
    std::shared_ptr<FileTillStore> store = std::make_shared<FileTillStore>(dir.path());
    std::shared_ptr<PagesPrinting> printing = std::make_shared<PagesPrinting>();
    std::shared_ptr<PagesSpool> spool = std::make_shared<PagesSpool>();
    kit::Subscription posSubscription;
    std::unique_ptr<QWidget> window;
    kit::OverlayHost* host = nullptr;
    kit::Navigator* shellArea = nullptr;
    QWidget* first = nullptr;

    // edit changes the GET "me" answer (permissions, the business's logo).
    explicit TillPages(const std::function<void(PagesJson&)>& editMe = {}) {
        signedInBefore(true);
        PagesJson me = kit_test::meAnswer("Ada", 2);
        if (editMe) editMe(me);
        service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, me));
        service.on("GET", QStringLiteral("pos/catalog"), kit_test::Answer::json(200, pagesCatalog()));
        platform::registry().set<platform::Printing>(printing);
        assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
    }
    ~TillPages() {
        window.reset();
        // The closed navigators answer their pushes on the next turn of the loop.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        posSubscription.cancel();
        authSubscription.cancel();
        container.reset();
        platform::registry().reset<platform::Printing>();
        assets::setDataDirOverride(QString());
    }

    // The container with the till folder and the spooler bound; true once the session is fresh
    // from the service and (with `till`) the till has loaded.
    bool open(bool till = true) {
        auto spoolRef = spool;
        start({pos_controller::tillStoreProvider.overrideWithValue(std::shared_ptr<TillStore>(store)),
               printer::printerProvider.overrideWith([spoolRef] {
                   return std::make_shared<PrinterController>(WindowsRawPrinter([spoolRef]() -> std::unique_ptr<raw_printer_job::Spooler> {
                       while (spoolRef->hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                       ++spoolRef->jobs;
                       return std::make_unique<fake_spooler::FakeSpooler>(spoolRef->script, spoolRef->calls);
                   }));
               })});
        if (!waitFor([&] { return session() != nullptr && !session()->fromCache; })) return false;
        if (!till) return true;
        posSubscription = container->listen(pos_controller::posProvider, [](const PosState&) {});
        return waitFor([&] { return !state().loading && state().cart; });
    }
    PosController& pos() { return container->notifier(pos_controller::posProvider); }
    const PosState& state() { return pos().state(); }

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
        column->setSpacing(0);
        shellArea = new kit::Navigator(shell);
        column->addWidget(shellArea, 1);
        host->resetTo(shell);
        first = new QWidget;
        first->setObjectName(QStringLiteral("firstPage"));
        shellArea->resetTo(first);
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (pageUnderTest) {
            shellArea->push(pageUnderTest);
            settle();
        }
    }

    // Lets entrances, exits and answers play to their end.
    void settle(qint64 ms = 400) {
        clock.advance(ms);
        QCoreApplication::processEvents();
    }

    QWidget* find(const QString& name) { return kit_test::findByName(window.get(), name); }
    template <typename T>
    T* findAs(const QString& name) { return qobject_cast<T*>(find(name)); }
    // Scrolls the control into view first, as a user would.
    bool press(const QString& name) {
        if (QWidget* w = find(name)) {
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w, 0, 0);
            QCoreApplication::processEvents();
        }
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
    // The open dialog, or null.
    kit::Modal* topModal() {
        for (kit::Navigator* nav : {static_cast<kit::Navigator*>(host), shellArea})
            if (auto* m = qobject_cast<kit::Modal*>(nav->top())) return m;
        return nullptr;
    }
    // The text of the message on screen, or empty.
    QString toast() {
        auto* bar = host->messages()->current();
        return bar ? bar->text() : QString();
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
