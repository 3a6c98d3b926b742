/*
 * Tests that watch and listen stop once their owning QObject is deleted. watch gets the value
 * built at first, 1, and then each change, while listen gets only changes. When the owner is gone
 * and the loop has settled, the auto-dispose provider has no notifier left in the container.
 */
#include "kit/container/watch.h"
#include "fake_clock.h"
#include "test_registry.h"

#include <QTest>

namespace {

class TicketNotifier : public kit::Notifier<int> {
public:
    int build() override { return 1; }
    void next() { setState(state() + 1); }
};
const kit::NotifierProvider<TicketNotifier> ticketProvider{"test.ticket", kit::AutoDispose};

}  // namespace

class WatchTest : public QObject {
    Q_OBJECT
private slots:
    void endsWithItsOwner() {
        kit::Container c;
        std::vector<int> watched, listened;
        auto* owner = new QObject;
        kit::watch(owner, c, ticketProvider, [&](int v) { watched.push_back(v); });
        kit::listen(owner, c, ticketProvider, [&](int v) { listened.push_back(v); });
        c.notifier(ticketProvider).next();
        QCOMPARE(watched, (std::vector<int>{1, 2}));
        QCOMPARE(listened, (std::vector<int>{2}));
        delete owner;
        kit_test::settle();
        QVERIFY(!c.exists(ticketProvider));  // nothing watches the auto-dispose provider any more
    }
};

MOXA_TEST(WatchTest);
#include "tst_watch.moc"
