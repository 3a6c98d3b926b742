// The view of a provider's state: what shows after a first load, a reload and "Try again" under
// each failed-reload policy, and loads of the page's own.
#include "app/core/api_client.h"
#include "app/core/providers.h"
#include "app/inventory/models.h"
#include "app/screens/provider_view.h"
#include "app/widgets/error_view.h"
#include "inventory_ui_fixture.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/ui/progress_ring.h"
#include "test_registry.h"

#include <QPushButton>

using inventory_ui_test::InventoryUi;

namespace {

// Each load reads the API client from the ref and turns the "thing" answer into an IdName.
// Invalidating thingProvider runs it again.
QCoro::Task<IdName> loadThing(kit::Ref ref) {
    auto api = ref.read(providers::apiClientProvider);
    const boost::json::object answer = co_await api->get(QStringLiteral("thing"));
    co_return IdName::fromJson(answer);
}

const kit::FutureProvider<IdName> thingProvider{"tst_provider_view.thingProvider", loadThing, kit::AutoDispose};

// The label is named "thingValue" so that seen() can find it. Its text is "name #id", for example
// "Widget #2".
QLabel* thingLabel(const IdName& thing) {
    auto* label = new QLabel(thing.name + QStringLiteral(" #") + QString::number(thing.id));
    label->setObjectName(QStringLiteral("thingValue"));
    return label;
}

// What a user sees in the view: "spinner", "failure" (ErrorView with "Try again") or the value's text.
QString seen(QWidget* view) {
    // Order matters: a visible error is reported before a visible spinner, and both before the
    // value. An error without a visible retry button reads "failure, no retry".
    for (auto* error : view->findChildren<ErrorView*>()) {
        if (error->isVisible()) return error->retryButton()->isVisible() ? QStringLiteral("failure") : QStringLiteral("failure, no retry");
    }
    for (auto* ring : view->findChildren<kit::ui::ProgressRing*>()) {
        if (ring->isVisible()) return QStringLiteral("spinner");
    }
    for (auto* label : view->findChildren<QLabel*>(QStringLiteral("thingValue"))) {
        if (label->isVisible()) return label->text();
    }
    return QStringLiteral("nothing");
}

}  // namespace

class ProviderViewTest : public QObject {
    Q_OBJECT
private slots:
    // Each step after the first load ("reload" the provider, or press "Try again") holds its answer
    // and notes what shows while it runs and once it has come.
    void showsWhatThePolicySays_data() {
        // statuses gives the answer status of each call in turn, and shown holds one entry after
        // the first load and then two per step: while the step runs and once it has settled.
        QTest::addColumn<bool>("showFailure");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("shown");
        // Under both policies a failed first load shows the failure. "Try again" shows the spinner
        // and then the second call's value, whose id is 2.
        for (const bool showFailure : {false, true}) {
            const QString policy = showFailure ? QStringLiteral("the dashboard's way: ") : QString();
            QTest::newRow(qPrintable(policy + QStringLiteral("the first load fails")))
                << showFailure << QList<int>{500, 200} << QStringList{QStringLiteral("retry")}
                << QStringList{QStringLiteral("failure"), QStringLiteral("spinner"), QStringLiteral("Widget #2")};
        }
        // With KeepValue a failed reload never shows a spinner or a failure: "Widget #1" stays
        // through all three looks.
        QTest::newRow("data, then a failed reload")
            << false << QList<int>{200, 500} << QStringList{QStringLiteral("reload")}
            << QStringList{QStringLiteral("Widget #1"), QStringLiteral("Widget #1"), QStringLiteral("Widget #1")};
        // With ShowFailure the reload shows a spinner and then the failure, and "Try again" shows
        // a spinner again and then the third call's value, "Widget #3".
        QTest::newRow("the dashboard's way: data, then a failed reload")
            << true << QList<int>{200, 500, 200} << QStringList{QStringLiteral("reload"), QStringLiteral("retry")}
            << QStringList{QStringLiteral("Widget #1"), QStringLiteral("spinner"), QStringLiteral("failure"),
                           QStringLiteral("spinner"), QStringLiteral("Widget #3")};
    }
    void showsWhatThePolicySays() {
        QFETCH(bool, showFailure);
        QFETCH(QList<int>, statuses);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, shown);
        InventoryUi ui;
        int calls = 0;
        auto hold = kit_test::Hold::make();
        // The id is the call count after the increment, so call n answers "Widget #n". Calls past
        // the end of statuses answer 500. Only the first call is answered at once; later ones wait
        // on hold, which is taken by reference, so each step's new hold applies.
        ui.app.service.on("GET", QStringLiteral("thing"), [&](const kit_test::Request&) {
            const int status = statuses.value(calls++, 500);
            kit_test::Answer answer = status == 200 ? kit_test::Answer::json(200, boost::json::object{{"id", calls}, {"name", "Widget"}})
                                                    : kit_test::Answer::json(status, boost::json::object{});
            return calls == 1 ? answer : answer.heldBy(hold);
        });
        kit::Container& container = ui.container();
        ProviderView::Options options;
        options.failedReload = showFailure ? ProviderView::FailedReload::ShowFailure : ProviderView::FailedReload::KeepValue;
        options.state = [&container] { return LoadState::of(container, thingProvider); };
        options.content = [&container] { return thingLabel(*container.read(thingProvider).valueOrNull()); };
        options.retry = [&container] { container.invalidate(thingProvider); };
        auto* view = ui.show(new ProviderView(std::move(options)));
        // Redraws the view whenever the provider's state changes, whether from an invalidation or
        // from an answer.
        kit::watch(view, container, thingProvider, [view](const auto&) { view->redraw(); });

        QStringList saw;
        // The load has ended (a failure's retry waits for the clock, which stands still).
        const auto settled = [&] { return !LoadState::of(container, thingProvider).loading; };
        QVERIFY(ui.waitFor(settled));
        saw << seen(view);
        for (const QString& step : steps) {
            hold = kit_test::Hold::make();
            // The count before the step, so the wait below ends only once the step's own request
            // has reached the service.
            const int asked = calls;
            if (step == u"reload") {
                container.invalidate(thingProvider);
            } else {
                auto* error = view->findChild<ErrorView*>();
                QVERIFY(error);
                QCOMPARE(error->retryButton()->text(), QStringLiteral("Try again"));
                error->retryButton()->click();
            }
            QVERIFY(ui.waitFor([&] { return calls > asked; }));
            saw << seen(view);
            // Released only after the look while running has been noted, so that look is always
            // taken before the answer.
            hold->release();
            QVERIFY(ui.waitFor(settled));
            saw << seen(view);
        }
        QCOMPARE(saw, shown);
    }

    // Loads of the page's own: a spinner while one runs (what showed goes), and only the answer of
    // the last one asked shows, whichever comes first.
    void ownLoadsShowTheLastAsked() {
        // The first request waits on first and the second on second. second is released before
        // first, so the answers arrive in the reverse order of asking.
        InventoryUi ui;
        auto first = kit_test::Hold::make();
        auto second = kit_test::Hold::make();
        int calls = 0;
        ui.app.service.on("GET", QStringLiteral("thing"), [&](const kit_test::Request&) {
            ++calls;
            return kit_test::Answer::json(200, boost::json::object{{"id", calls}, {"name", "Widget"}}).heldBy(calls == 1 ? first : second);
        });
        auto api = ui.container().read(providers::apiClientProvider);
        const auto ask = [api]() -> QCoro::Task<IdName> {
            const boost::json::object answer = co_await api->get(QStringLiteral("thing"));
            co_return IdName::fromJson(answer);
        };
        auto* view = ui.show(new OwnLoadView<IdName>({}, thingLabel));
        kit::spawn(view->load(ask()));
        QVERIFY(first->waitForRequest());
        // While the first load runs the view shows a spinner.
        QCOMPARE(seen(view), QStringLiteral("spinner"));
        kit::spawn(view->load(ask()));
        QVERIFY(second->waitForRequest());
        second->release();
        QVERIFY(ui.waitFor([&] { return seen(view) == u"Widget #2"; }));
        // The older answer arrives last. The view keeps "Widget #2" and has exactly one value
        // label, so the late answer added nothing.
        first->release();
        QVERIFY(ui.settleAnswers());
        QCOMPARE(seen(view), QStringLiteral("Widget #2"));
        QCOMPARE(view->findChildren<QLabel*>(QStringLiteral("thingValue")).size(), 1);
    }
};

MOXA_TEST(ProviderViewTest);
#include "tst_provider_view.moc"
