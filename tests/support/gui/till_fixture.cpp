/*
 * Sets up a till for screen tests on top of AppFixture. The constructor signs in and fakes the
 * answers to GET me and GET pos/catalog; startTill binds the store in the temporary folder into
 * the container; loadTill keeps the POS controller listened to; and showShell puts a page under a
 * navigator inside an overlay host. closeAll takes this down in a set order: it first replaces the
 * pages so awaiting continuations end, then runs deferred deletes, cancels the subscriptions,
 * drops the container, and last runs the teardown callbacks. The destructor calls closeAll.
 */
#include "till_fixture.h"

#include "app/models/session.h"
#include "app_look.h"
#include "kit/json/json.h"
#include "kit/overlay/messages.h"
#include "list_rows.h"
#include "snapshot.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace kit_test {

boost::json::object tillCatalogJson(const std::function<void(boost::json::object&)>& edit) {
    QFile file(QStringLiteral(POS_TEST_DATA "/till_catalog.json"));
    // A missing data file stops the whole test run through qFatal, not just the one test.
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing tests/pos/data/till_catalog.json");
    boost::json::object json = kit::json::parse(file.readAll()).as_object();
    if (edit) edit(json);
    return json;
}

TillFixture::TillFixture(const boost::json::object& me, const boost::json::object& catalog) {
    signedInBefore(true);
    service.on("GET", QStringLiteral("me"), Answer::json(200, me));
    service.on("GET", QStringLiteral("pos/catalog"), Answer::json(200, catalog));
}

TillFixture::~TillFixture() { closeAll(); }

void TillFixture::useBundleData() {
    useAppDataDir();
    atTeardown([] { useAppDataDir(false); });
}

bool TillFixture::startTill(std::vector<kit::Override> extra, bool fresh) {
    // The fixture's store, held in the temporary folder, is bound through the till store provider
    // ahead of any extra overrides; the container shares ownership of it with the fixture.
    extra.insert(extra.begin(), pos_controller::tillStoreProvider.overrideWithValue(std::shared_ptr<TillStore>(store)));
    start(std::move(extra));
    // With fresh, a session read from the cache is not enough, and the wait goes on until a
    // session comes from the service.
    return waitFor([&] { return session() != nullptr && (!fresh || !session()->fromCache); });
}

bool TillFixture::waitForTill() {
    return waitFor([&] { return !state().loading && state().cart; });
}

bool TillFixture::loadTill() {
    // The listener ignores each state; the subscription only keeps the POS provider listened to
    // until closeAll cancels it.
    posSubscription = container->listen(pos_controller::posProvider, [](const PosState&) {});
    return waitForTill();
}

PosController& TillFixture::pos() { return container->notifier(pos_controller::posProvider); }
const PosState& TillFixture::state() { return pos().state(); }
Cart& TillFixture::cart() { return *state().cart; }

bool TillFixture::showShell(QWidget* page, QSize size, bool withBar, bool activate) {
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
    if (withBar) {
        auto* bar = new QLabel(QStringLiteral("Shell"), shell);
        bar->setObjectName(QStringLiteral("shellBar"));
        bar->setFixedHeight(48);
        column->addWidget(bar);
    }
    shellArea = new kit::Navigator(shell);
    column->addWidget(shellArea, 1);
    host->resetTo(shell);
    shellArea->resetTo(page);
    window->resize(size);
    window->show();
    if (!activate) return QTest::qWaitForWindowExposed(window.get());
    window->activateWindow();
    return QTest::qWaitForWindowExposed(window.get()) && QTest::qWaitForWindowActive(window.get());
}

void TillFixture::closeAll() {
    if (host) {
        // A navigator destroyed with pages on it leaves their awaiting coroutines suspended.
        shellArea->resetTo(new QWidget);
        host->resetTo(new QWidget);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    window.reset();
    host = nullptr;
    shellArea = nullptr;
    // The closed navigators answer their pushes on the next turn of the loop.
    QCoreApplication::processEvents();
    // Widgets handed to deleteLater are destroyed here, because processEvents alone does not run
    // deferred deletes outside an event loop; this happens before the subscriptions and the
    // container go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    posSubscription.cancel();
    authSubscription.cancel();
    container.reset();
    // The list is moved out first, so a callback that calls atTeardown adds to an empty list
    // rather than the one being run; callbacks run in the order they were registered.
    auto undo = std::move(teardown_);
    teardown_.clear();
    for (auto& fn : undo) fn();
}

void TillFixture::settle(qint64 ms) {
    // The fake clock moves before the loop runs, so the loop handles whatever became due within
    // ms.
    clock.advance(ms);
    QCoreApplication::processEvents();
}

QWidget* TillFixture::find(const QString& name) { return findByName(window.get(), name); }

bool TillFixture::press(const QString& name) {
    const bool ok = kit_test::press(window.get(), name);
    QCoreApplication::processEvents();
    return ok;
}

QString TillFixture::textOf(const QString& name) {
    // The same named widget is tried as a label, then as a button, then as a field; a widget of
    // any other kind gives '<no name>', just as a missing one does.
    if (auto* label = findAs<QLabel>(name)) return label->text();
    if (auto* button = findAs<QAbstractButton>(name)) return button->text();
    if (auto* field = findAs<QLineEdit>(name)) return field->text();
    return QStringLiteral("<no %1>").arg(name);
}

kit::Modal* TillFixture::topModal() {
    if (!host) return nullptr;
    // The overlay host is checked before the shell's page area, so a dialog standing above
    // everything is found before a sheet inside the shell.
    for (kit::Navigator* nav : {static_cast<kit::Navigator*>(host), shellArea})
        if (auto* m = qobject_cast<kit::Modal*>(nav->top())) return m;
    return nullptr;
}

QString TillFixture::tileOf(qint64 productId) {
    const auto product = state().catalog ? state().catalog->product(productId) : nullptr;
    if (!product) return {};
    // A tile matches when its row text starts with the product name and a comma, so for 'Espresso'
    // the prefix 'Espresso, ' does not match a tile 'Espresso Large, ...'.
    const int place = rowStartingWith(window.get(), QStringLiteral("productGrid"), product->name + QStringLiteral(", "));
    return place < 0 ? QString() : listRows(window.get(), QStringLiteral("productGrid")).at(place);
}

bool TillFixture::tapProduct(qint64 productId) {
    const auto product = state().catalog ? state().catalog->product(productId) : nullptr;
    // With no catalogue or no such product there is no click and the result is false; events are
    // processed in either case.
    const bool ok = product && pressRow(window.get(), QStringLiteral("productGrid"), product->name + QStringLiteral(", "));
    QCoreApplication::processEvents();
    return ok;
}

QString TillFixture::toast() {
    auto* bar = host ? host->messages()->current() : nullptr;
    return bar ? bar->text() : QString();
}

}  // namespace kit_test
