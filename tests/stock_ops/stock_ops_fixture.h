// What the stock-operation page tests share: the page fixture of tests/support/gui (a signed-in
// client on the fake service with the permissions a case needs, the fake clock and a shown window
// whose content is an overlay host), presses that let their animation end, and the messages the
// pages show.
#pragma once

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/inventory/pending_counts.h"
#include "app/models/session.h"
#include "app/screens/scanner_screen.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "app_look.h"
#include "await.h"
#include "kit/async/pending_saves.h"
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "page_fixture.h"
#include "platform/version_info.h"
#include "snapshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>
#include <QVBoxLayout>
#include <initializer_list>
#include <memory>

namespace stock_ops_test {

// GET "me" of a user with these permissions; branches 1 "Main" and 2 "Depot", the active one 2.
inline boost::json::object meHolding(std::initializer_list<const char*> permissions) {
    return kit_test::meWithPermissions(permissions, nullptr);
}

class StockOpsUi : public kit_test::PageFixture {
public:
    explicit StockOpsUi(boost::json::object me = meHolding({"stock.take", "stock.transfer"}), bool dark = false)
        : PageFixture(std::move(me), {420, 800}, dark) {
        // The till folder (counts kept on this computer) is a folder of the test's own.
        platform::setAppSupportDirOverride(support.path());
        atTeardown([] { platform::setAppSupportDirOverride(QString()); });
    }
    // The pages go while their till folder is still there, as at the program's end: what they hold
    // unsaved is kept at once, not sent, and the saves and changes of kept counts on their way end
    // before the folder goes (a save the service never answers is given a moment only).
    ~StockOpsUi() {
        kit::pendingSaves().setEnding(true);
        window.reset();
        flushDeletes();
        auto store = container().read(pending_counts::storeProvider);
        waitFor([&] { return app.api->underWay() == 0; }, kTeardownWaitMs);
        waitFor([&] { return !store->changing(); });
        QThreadPool::globalInstance()->waitForDone();
        kit_test::settle();
        kit::pendingSaves().setEnding(false);
    }
    static constexpr int kTeardownWaitMs = 1000;

    // The till folder of this test.
    QString tillFolder() const { return support.filePath(QStringLiteral("till")); }

    bool waitForCount(const char* method, const QString& route, int n) { return waitForRequests(method, route, n); }

    // Presses the control and lets its animation end.
    bool press(const QString& name) {
        const bool pressed = PageFixture::press(name);
        pass(300);
        return pressed;
    }

    // The message on screen (waiting for one to come), once the one it cut short has left.
    QString toast() {
        waitFor([this] { return host->messages()->current() != nullptr; });
        pass(200);
        return PageFixture::toast();
    }

    void snapshot(const QString& name, int height = 800) {
        pass(300);
        QVERIFY(!kit_test::snapshot(window.get(), {420, height}, name).isEmpty());
    }

    QTemporaryDir support;
};

// Types a code into the scanner page as a keyboard-wedge scanner does: the code, then Enter.
inline void typeScan(ScannerScreen* scanner, const QString& code) {
    auto* field = scanner->findChild<QLineEdit*>(QStringLiteral("barcode"));
    QTest::keyClicks(field, code);
    QTest::keyClick(field, Qt::Key_Return);
    kit_test::settle();
}

// Texts of the labels with this object name under root, in order.
inline QStringList textsNamed(QWidget* root, const QString& name) {
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>(name)) {
        if (label->isVisibleTo(root)) texts << label->text();
    }
    return texts;
}

}  // namespace stock_ops_test
