// The load a cashier waits for most: the till's first catalogue load in a fresh program, and the
// reload after it, with the service in another process over loopback HTTP. Beside it, in the same
// run, the floor: a bare QNetworkAccessManager GET of the same answer, read in its readyRead
// handler and kept as pieces, in a fresh process too. A stall is the largest gap between two ticks
// of a 1 ms timer on the GUI thread, in 60 Hz frames.
//
// Each run starts new processes; the till and the floor take turns, so both meet the same machine.
// Run by hand on a Release build:
//   bench_first_load [repeats] [another build's bench_first_load]      (7 by default)
// With another build, its till takes its turn in every run too, for figures before and after a change.
// The program plays every part itself: "serve" (the service, until its input closes), "till" and
// "floor" (one fresh process each, printing their figures on stdout).
#include "app_fixture.h"
#include "await.h"
#include "bench_data.h"
#include "bench_measure.h"
#include "bench_till.h"
#include "fake_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSocketNotifier>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench_support::Figure;
using bench_support::kFrameMs;
using bench_support::Sample;
using bench_support::StallMeter;

constexpr int kProducts = 50000;
constexpr int kCustomers = 5000;

// The service's process: the catalogue and the session, served until the parent closes our input.
int servePart(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray bytes = bench_support::generateCatalogue(kProducts, kCustomers);
    kit_test::FakeService service;
    service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer("Ada", 2)));
    service.on("GET", QStringLiteral("pos/catalog"), kit_test::Answer::raw(200, bytes, "application/json"));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0) app.quit();
    });
    std::printf("%s %lld\n", qPrintable(service.url()), static_cast<long long>(bytes.size()));
    std::fflush(stdout);
    return app.exec();
}

// The till's first load from the start of its controller, then a reload.
int tillPart(int argc, char** argv) {
    QApplication app(argc, argv);
    bench_support::Till till(QString::fromLocal8Bit(argv[2]));
    StallMeter meter;
    QElapsedTimer clock;
    meter.start();
    clock.start();
    till.open();
    const Sample first{double(clock.nsecsElapsed()) / 1e6, meter.stopMs()};
    const auto before = till.pos().state().catalog;
    const Sample reload = bench_support::measure<void>([&] { return till.pos().load(); });
    if (till.pos().state().catalog == before || till.pos().state().error) qFatal("the reload did not replace the catalogue");
    std::printf("%.3f %.3f %.3f %.3f\n", first.ms, first.stall, reload.ms, reload.stall);
    return 0;
}

// The answer read bare: each readyRead takes what arrived and keeps it as a piece.
Sample bareRead(QNetworkAccessManager& network, const QString& url) {
    StallMeter meter;
    QElapsedTimer clock;
    meter.start();
    clock.start();
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url + QStringLiteral("/api/v1/pos/catalog"))));
    QByteArrayList pieces;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { pieces.append(reply->readAll()); });
    kit_test::pumpUntil([&] { return reply->isFinished(); }, 120000);
    pieces.append(reply->readAll());
    const Sample sample{double(clock.nsecsElapsed()) / 1e6, meter.stopMs()};
    reply->deleteLater();
    qsizetype size = 0;
    for (const QByteArray& piece : pieces) size += piece.size();
    if (reply->error() != QNetworkReply::NoError || size == 0) qFatal("the catalogue did not arrive");
    return sample;
}

int floorPart(int argc, char** argv) {
    QApplication app(argc, argv);
    QNetworkAccessManager network;
    const QString url = QString::fromLocal8Bit(argv[2]);
    const Sample first = bareRead(network, url);
    const Sample second = bareRead(network, url);
    // A second with nothing to do: what the machine's scheduling alone costs at this moment.
    StallMeter meter;
    QElapsedTimer clock;
    meter.start();
    clock.start();
    kit_test::pumpUntil([&] { return clock.elapsed() >= 1000; });
    const double idle = meter.stopMs();
    std::printf("%.3f %.3f %.3f %.3f %.3f\n", first.ms, first.stall, second.ms, second.stall, idle);
    return 0;
}

// One fresh process of a part (of this program or of another build of it): its figures.
std::vector<double> runPart(const QString& program, const QString& part, const QString& url, size_t count) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {part, url});
    if (!child.waitForFinished(600000) || child.exitCode() != 0) qFatal("the %s process failed", qPrintable(part));
    std::vector<double> values;
    for (const QByteArray& word : child.readAllStandardOutput().simplified().split(' ')) values.push_back(word.toDouble());
    if (values.size() != count) qFatal("the %s process printed no figures", qPrintable(part));
    return values;
}

// The figures of one build's till, run by run.
struct TillFigures {
    Figure firstStall, reloadStall, firstRatio, reloadRatio, firstMs, reloadMs;
    TillFigures(const std::string& who, double goal)
        : firstStall{who + ", first load of a fresh program: longest stall", "frames", goal, {}},
          reloadStall{who + ", reload: longest stall", "frames", goal, {}},
          firstRatio{"  its first load's stall / the floor's", "x", 0, {}},
          reloadRatio{"  its reload's stall / the second read's", "x", 0, {}},
          firstMs{who + ", first load (controller start to catalogue)", "ms", 0, {}},
          reloadMs{who + ", reload", "ms", 0, {}} {}
    void add(const std::vector<double>& till, const std::vector<double>& bare) {
        firstStall.values.push_back(till[1] / kFrameMs);
        reloadStall.values.push_back(till[3] / kFrameMs);
        firstRatio.values.push_back(till[1] / bare[1]);
        reloadRatio.values.push_back(till[3] / bare[3]);
        firstMs.values.push_back(till[0]);
        reloadMs.values.push_back(till[2]);
    }
};


}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray part = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (part == "serve") return servePart(argc, argv);
    if (part == "till" && argc > 2) return tillPart(argc, argv);
    if (part == "floor" && argc > 2) return floorPart(argc, argv);

    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QCoreApplication::applicationFilePath(), {QStringLiteral("serve")});
    if (!service.waitForStarted() || !service.waitForReadyRead(120000)) qFatal("the service did not start");
    const QList<QByteArray> line = service.readLine().simplified().split(' ');
    const QString url = QString::fromLatin1(line.value(0));
    std::printf("catalogue: %d products, %.1f MB, served by another process at %s; %d workers\n", kProducts,
                line.value(1).toDouble() / 1e6, qPrintable(url), QThreadPool::globalInstance()->maxThreadCount());
    std::printf("machine load (1, 5, 15 min) before: %s\n", bench_support::machineLoad().c_str());

    const QString self = QCoreApplication::applicationFilePath();
    const QString other = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    TillFigures ours("till", 1.0);
    TillFigures theirs("other build's till", 0);
    Figure floorFirst{"floor, bare read in a fresh program: longest stall", "frames", 0, {}};
    Figure floorSecond{"floor, second bare read: longest stall", "frames", 0, {}};
    Figure idle{"a fresh program with nothing to do, 1 s: longest stall", "frames", 0, {}};
    Figure floorMs{"floor, bare read", "ms", 0, {}};
    for (int i = 0; i < repeats; ++i) {
        // Each part in turn, starting one later every run, so that none always meets the same moment.
        std::vector<std::pair<QString, QString>> parts{{self, QStringLiteral("till")}, {self, QStringLiteral("floor")}};
        if (!other.isEmpty()) parts.emplace_back(other, QStringLiteral("till"));
        std::rotate(parts.begin(), parts.begin() + i % parts.size(), parts.end());
        std::vector<double> till, bare, otherTill;
        for (const auto& [program, part] : parts) {
            const bool floor = part == QLatin1String("floor");
            auto values = runPart(program, part, url, floor ? 5 : 4);
            (floor ? bare : program == self ? till : otherTill) = std::move(values);
        }
        std::printf("  till: first load %.0f ms (stall %.1f ms), reload %.0f ms (stall %.1f ms); floor: %.0f ms (stall "
                    "%.1f ms), again %.0f ms (stall %.1f ms); idle stall %.1f ms\n",
                    till[0], till[1], till[2], till[3], bare[0], bare[1], bare[2], bare[3], bare[4]);
        if (!otherTill.empty())
            std::printf("  other build's till: first load %.0f ms (stall %.1f ms), reload %.0f ms (stall %.1f ms)\n",
                        otherTill[0], otherTill[1], otherTill[2], otherTill[3]);
        ours.add(till, bare);
        if (!otherTill.empty()) theirs.add(otherTill, bare);
        floorFirst.values.push_back(bare[1] / kFrameMs);
        floorSecond.values.push_back(bare[3] / kFrameMs);
        idle.values.push_back(bare[4] / kFrameMs);
        floorMs.values.push_back(bare[0]);
    }
    std::printf("machine load (1, 5, 15 min) after: %s\n", bench_support::machineLoad().c_str());
    bench_support::printTable({ours.firstStall, ours.reloadStall, ours.firstRatio, ours.reloadRatio, theirs.firstStall,
                               theirs.reloadStall, theirs.firstRatio, theirs.reloadRatio, floorFirst, floorSecond, idle,
                               ours.firstMs, ours.reloadMs, theirs.firstMs, theirs.reloadMs, floorMs},
                              repeats);
    service.closeWriteChannel();
    if (!service.waitForFinished(10000)) service.kill();
    return 0;
}
