// The real till controller in its container on a real till folder, and how a piece of its work is
// measured on the event loop. For benchmarks that link test_support.
#pragma once

#include "app/pos/pos_controller.h"
#include "app_fixture.h"
#include "await.h"
#include "bench_measure.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <memory>

namespace bench_support {

struct Sample {
    double ms = 0;     // wall time of the work
    double stall = 0;  // its longest stall, in milliseconds
};

// Runs the task on this event loop until it ends (and settled() holds, when given), measuring both.
template <typename T>
Sample measure(const std::function<QCoro::Task<T>()>& start, const std::function<bool()>& settled = {}) {
    StallMeter meter;
    QElapsedTimer clock;
    meter.start();
    clock.start();
    kit_test::await(start(), 120000);
    if (settled) kit_test::pumpUntil(settled, 120000);
    Sample sample;
    sample.ms = double(clock.nsecsElapsed()) / 1e6;
    sample.stall = meter.stopMs();
    return sample;
}

// A signed-in till on a real till folder; its service is the one given. The controller is built,
// and loads its catalogue, on open().
struct Till {
    kit_test::AppFixture app;
    QTemporaryDir dir;
    std::shared_ptr<FileTillStore> store = std::make_shared<FileTillStore>(dir.path());
    kit::Subscription subscription;

    explicit Till(const QString& serviceUrl) {
        app.signedInBefore(true);
        app.api->setServerUrl(serviceUrl);
        app.start({pos_controller::tillStoreProvider.overrideWithValue(std::shared_ptr<TillStore>(store))});
    }
    ~Till() {
        subscription.cancel();
        app.authSubscription.cancel();
        app.container.reset();
    }
    // Builds the controller and waits until its first load has a catalogue.
    void open() {
        subscription = app.container->listen(pos_controller::posProvider, [](const PosState&) {});
        if (!app.waitFor([&] { return pos().state().catalog != nullptr; }, 120000)) qFatal("the till did not load");
    }
    PosController& pos() { return app.container->notifier(pos_controller::posProvider); }
};

}  // namespace bench_support
