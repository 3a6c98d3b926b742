// The load a cashier waits for most: the till's first catalogue load in a fresh program, and the
// reload after it, with the service in another process over loopback HTTP: once as it is, and once
// packed with gzip as a web server in front of it sends it (Content-Encoding, chunked). Beside it,
// in the same run, the floor: a bare QNetworkAccessManager GET of the same answer, read in its
// readyRead handler and kept as pieces, in a fresh process too (Qt unpacks the packed one itself, on
// the GUI thread). A stall is the largest gap between two ticks of a 1 ms timer on the GUI thread,
// in 60 Hz frames.
//
// Beside the stalls, memory: the till process's peak during the first load and the reload, against
// what it was before answers were bounded (when the whole unpacked text was kept beside its tree),
// and a client's read of a packed bomb of numbers that unpacks past the client's limit: how far
// its memory rose, against twice the limit.
//
// Each run starts new processes; the tills and the floors take turns, so all meet the same machine.
// Run by hand on a Release build:
//   bench_first_load [repeats] [another build's bench_first_load, or -] [the bomb's MiB unpacked]
// (7 repeats by default; the bomb just past the limit). With another build, its till takes its turn
// in every run too, for figures before and after a change. The program plays every part itself:
// "serve [gzip]" and "serve bomb MiB" (the services, until their input closes), "till", "floor" and
// "bomb" (one fresh process each, printing their figures on stdout).
#include "app/core/api_client.h"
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
#include <map>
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

// The service's process: the catalogue and the session, served until the parent closes our input;
// with "gzip", the catalogue is packed for a request that accepts it (packed once, beforehand).
int servePart(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray bytes = bench_support::generateCatalogue(kProducts, kCustomers);
    kit_test::FakeService service;
    service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer("Ada", 2)));
    kit_test::Answer catalogue = kit_test::Answer::raw(200, bytes, "application/json");
    if (argc > 2 && QByteArray(argv[2]) == "gzip") catalogue.compressed(kit_test::Compression::Gzip);
    service.on("GET", QStringLiteral("pos/catalog"), catalogue);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0) app.quit();
    });
    const qsizetype sent = catalogue.packed ? catalogue.packed->size() : bytes.size();
    std::printf("%s %lld %lld\n", qPrintable(service.url()), static_cast<long long>(bytes.size()),
                static_cast<long long>(sent));
    std::fflush(stdout);
    return app.exec();
}

// The till's first load from the start of its controller, then a reload; with the process's peak
// memory during each and how far it rose above what the process held before it.
int tillPart(int argc, char** argv) {
    QApplication app(argc, argv);
    bench_support::Till till(QString::fromLocal8Bit(argv[2]));
    bench_support::resetPeak();
    const double heldBefore = bench_support::residentMb();
    StallMeter meter;
    QElapsedTimer clock;
    meter.start();
    clock.start();
    till.open();
    const Sample first{double(clock.nsecsElapsed()) / 1e6, meter.stopMs()};
    const double firstPeak = bench_support::peakResidentMb();
    const auto before = till.pos().state().catalog;
    bench_support::resetPeak();
    const double heldBeforeReload = bench_support::residentMb();
    const Sample reload = bench_support::measure<void>([&] { return till.pos().load(); });
    const double reloadPeak = bench_support::peakResidentMb();
    if (till.pos().state().catalog == before || till.pos().state().error) qFatal("the reload did not replace the catalogue");
    std::printf("%.3f %.3f %.3f %.3f %.1f %.1f %.1f %.1f\n", first.ms, first.stall, reload.ms, reload.stall, firstPeak,
                firstPeak - heldBefore, reloadPeak, reloadPeak - heldBeforeReload);
    return 0;
}

// A packed answer of numbers, {"x":[0,0,0,...]}, that unpacks to `mib` MiB: about a thousand to one.
QByteArray numbersBomb(qint64 mib) {
    const QByteArray filler = QByteArray("0,").repeated(512 * 1024);  // 1 MiB a member
    return kit_test::gzipMembers("{\"x\":[", filler, mib, "0]}");
}

// The service of the bomb: the catalogue's route answers it, packed, to every request.
int serveBombPart(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 3 ? QByteArray(argv[3]).toLongLong() : 0;
    const QByteArray packed = numbersBomb(mib);
    kit_test::FakeService service;
    service.on("GET", QStringLiteral("pos/catalog"),
               kit_test::Answer::raw(200, packed, "application/json").header("Content-Encoding", "gzip"));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0) app.quit();
    });
    std::printf("%s %lld %lld\n", qPrintable(service.url()), static_cast<long long>(mib << 20),
                static_cast<long long>(packed.size()));
    std::fflush(stdout);
    return app.exec();
}

// The client's read of the bomb in a fresh process: how far its memory rose, whether it failed
// with the sentence of an answer too large, how long until it did, and the client's limit.
int bombPart(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ApiClient api(QString::fromLocal8Bit(argv[2]));
    bench_support::resetPeak();
    const double heldBefore = bench_support::residentMb();
    QElapsedTimer clock;
    clock.start();
    const ApiClient::Query none;
    const std::exception_ptr error = kit_test::awaitError(api.getDocument(QStringLiteral("pos/catalog"), none), 600000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const double growth = bench_support::peakResidentMb() - heldBefore;
    const QString limit = api_client::answerTooLarge(ApiClient::kAnswerLimitBytes);
    const bool tooLarge = error && kit::errorText(error) == limit;
    if (error && !tooLarge) std::fprintf(stderr, "the bomb failed otherwise: %s\n", qPrintable(kit::errorText(error)));
    std::printf("%.1f %d %.3f %.1f\n", growth, tooLarge ? 1 : 0, ms, double(ApiClient::kAnswerLimitBytes) / (1 << 20));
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

// One fresh process of a part (of this program or of another build of it): its figures, at least
// `count` of them (an older build prints fewer).
std::vector<double> runPart(const QString& program, const QString& part, const QString& url, size_t count) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {part, url});
    if (!child.waitForFinished(600000) || child.exitCode() != 0) qFatal("the %s process failed", qPrintable(part));
    std::vector<double> values;
    for (const QByteArray& word : child.readAllStandardOutput().simplified().split(' ')) values.push_back(word.toDouble());
    if (values.size() < count) qFatal("the %s process printed no figures", qPrintable(part));
    return values;
}

// The figures of one build's till against one service, run by run.
struct TillFigures {
    Figure firstStall, reloadStall, firstRatio, reloadRatio, firstMs, reloadMs;
    Figure firstPeak, firstGrowth, reloadPeak, reloadGrowth;
    TillFigures(const std::string& who, double goal, double peakGoal)
        : firstStall{who + ", first load of a fresh program: longest stall", "frames", goal, {}},
          reloadStall{who + ", reload: longest stall", "frames", goal, {}},
          firstRatio{"  its first load's stall / the floor's", "x", 0, {}},
          reloadRatio{"  its reload's stall / the second read's", "x", 0, {}},
          firstMs{who + ", first load (controller start to catalogue)", "ms", 0, {}},
          reloadMs{who + ", reload", "ms", 0, {}},
          firstPeak{who + ", first load: peak memory of the process", "MiB", peakGoal, {}},
          firstGrowth{"  its rise above what the process held before", "MiB", 0, {}},
          reloadPeak{who + ", reload: peak memory of the process", "MiB", 0, {}},
          reloadGrowth{"  its rise above what the process held before", "MiB", 0, {}} {}
    void add(const std::vector<double>& till, const std::vector<double>& bare) {
        firstStall.values.push_back(till[1] / kFrameMs);
        reloadStall.values.push_back(till[3] / kFrameMs);
        firstRatio.values.push_back(till[1] / bare[1]);
        reloadRatio.values.push_back(till[3] / bare[3]);
        firstMs.values.push_back(till[0]);
        reloadMs.values.push_back(till[2]);
        if (till.size() < 8) return;  // an older build says nothing of its memory
        firstPeak.values.push_back(till[4]);
        firstGrowth.values.push_back(till[5]);
        reloadPeak.values.push_back(till[6]);
        reloadGrowth.values.push_back(till[7]);
    }
    std::vector<Figure> memory() const { return {firstPeak, firstGrowth, reloadPeak, reloadGrowth}; }
};

// The peak memory of the till's first load of this catalogue before answers were bounded by what
// they build (the whole unpacked text was kept beside the tree), in MiB, as bench_first_load
// measured it then: the goal is to stay at or below it.
constexpr double kPeakBeforePlainMb = 122.5;
constexpr double kPeakBeforePackedMb = 122.0;

// One service process, as it is or packed, and the figures of every part that read from it.
struct Service {
    QProcess process;
    QString url;
    std::string name;
    TillFigures ours, theirs;
    Figure floorFirst, floorSecond, floorMs;

    Service(const std::string& kind, bool packed)
        : name(kind),
          ours("till, " + kind, 1.0, packed ? kPeakBeforePackedMb : kPeakBeforePlainMb),
          theirs("other build's till, " + kind, 0, 0),
          floorFirst{"floor, " + kind + ", bare read in a fresh program: longest stall", "frames", 0, {}},
          floorSecond{"floor, " + kind + ", second bare read: longest stall", "frames", 0, {}},
          floorMs{"floor, " + kind + ", bare read", "ms", 0, {}} {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("serve")};
        if (packed) arguments << QStringLiteral("gzip");
        process.start(QCoreApplication::applicationFilePath(), arguments);
        if (!process.waitForStarted() || !process.waitForReadyRead(120000)) qFatal("the service did not start");
        const QList<QByteArray> line = process.readLine().simplified().split(' ');
        url = QString::fromLatin1(line.value(0));
        std::printf("%s service at %s: the catalogue of %.1f MB goes as %.1f MB\n", kind.c_str(), qPrintable(url),
                    line.value(1).toDouble() / 1e6, line.value(2).toDouble() / 1e6);
    }
    ~Service() {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) process.kill();
    }
    std::vector<Figure> stalls() const {
        return {ours.firstStall, ours.reloadStall, ours.firstRatio, ours.reloadRatio, theirs.firstStall,
                theirs.reloadStall, theirs.firstRatio, theirs.reloadRatio, floorFirst, floorSecond};
    }
    std::vector<Figure> times() const { return {ours.firstMs, ours.reloadMs, theirs.firstMs, theirs.reloadMs, floorMs}; }
    std::vector<Figure> memory() const {
        std::vector<Figure> rows = ours.memory();
        for (const Figure& f : theirs.memory()) rows.push_back(f);
        return rows;
    }
};

// The service of a bomb, in a process of its own so that making it costs the client nothing, and
// the figures of the client's read of it.
struct BombService {
    QProcess process;
    QString url;
    Figure growth, ratio, refused, ms;

    explicit BombService(qint64 mib)
        : growth{"client, a packed bomb of numbers: rise of its peak memory", "MiB", 0, {}},
          ratio{"  that rise / the client's limit", "x", 2.0, {}},
          refused{"  failed with the too-large sentence (1: yes)", "", 0, {}},
          ms{"  from the request to the failure", "ms", 0, {}} {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("serve"), QStringLiteral("bomb"), QString::number(mib)});
        if (!process.waitForStarted() || !process.waitForReadyRead(120000)) qFatal("the bomb's service did not start");
        const QList<QByteArray> line = process.readLine().simplified().split(' ');
        url = QString::fromLatin1(line.value(0));
        std::printf("bomb service at %s: {\"x\":[0,0,...]} of %.1f MB goes as %.1f MB\n", qPrintable(url),
                    line.value(1).toDouble() / 1e6, line.value(2).toDouble() / 1e6);
    }
    ~BombService() {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) process.kill();
    }
    void add(const std::vector<double>& figures) {
        growth.values.push_back(figures[0]);
        refused.values.push_back(figures[1]);
        ms.values.push_back(figures[2]);
        ratio.values.push_back(figures[0] / figures[3]);
    }
    std::vector<Figure> rows() const { return {growth, ratio, refused, ms}; }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray part = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (part == "serve" && argc > 2 && QByteArray(argv[2]) == "bomb") return serveBombPart(argc, argv);
    if (part == "serve") return servePart(argc, argv);
    if (part == "bomb" && argc > 2) return bombPart(argc, argv);
    if (part == "till" && argc > 2) return tillPart(argc, argv);
    if (part == "floor" && argc > 2) return floorPart(argc, argv);

    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::printf("catalogue: %d products, served by other processes; %d workers\n", kProducts,
                QThreadPool::globalInstance()->maxThreadCount());
    Service plain("plain", false);
    Service packed("gzip", true);
    // Just past the limit unpacked, so that whatever the client counts, the bomb passes it.
    const qint64 bombMib = argc > 3 ? std::max(1LL, std::atoll(argv[3])) : (ApiClient::kAnswerLimitBytes >> 20) + 64;
    BombService bomb(bombMib);
    std::printf("machine load (1, 5, 15 min) before: %s\n", bench_support::machineLoad().c_str());

    const QString self = QCoreApplication::applicationFilePath();
    const QString other = argc > 2 && QByteArray(argv[2]) != "-" ? QString::fromLocal8Bit(argv[2]) : QString();
    Figure packedFirst{"till, gzip / plain: first load's stall", "x", 0, {}};
    Figure packedReload{"till, gzip / plain: reload's stall", "x", 0, {}};
    Figure idle{"a fresh program with nothing to do, 1 s: longest stall", "frames", 0, {}};
    struct Part {
        QString program, part;
        Service* service;
    };
    for (int i = 0; i < repeats; ++i) {
        // Each part in turn, starting one later every run, so that none always meets the same moment.
        std::vector<Part> parts;
        for (Service* service : {&plain, &packed}) {
            parts.push_back({self, QStringLiteral("till"), service});
            parts.push_back({self, QStringLiteral("floor"), service});
            if (!other.isEmpty()) parts.push_back({other, QStringLiteral("till"), service});
        }
        std::rotate(parts.begin(), parts.begin() + i % parts.size(), parts.end());
        std::map<std::pair<Service*, QString>, std::vector<double>> figures;  // by service and program ("" for the floor)
        for (const Part& p : parts) {
            const bool floor = p.part == QLatin1String("floor");
            figures[{p.service, floor ? QString() : p.program}] = runPart(p.program, p.part, p.service->url, floor ? 5 : 4);
        }
        bomb.add(runPart(self, QStringLiteral("bomb"), bomb.url, 4));
        for (Service* service : {&plain, &packed}) {
            const auto& till = figures[{service, self}];
            const auto& bare = figures[{service, QString()}];
            std::printf("  %s: till first load %.0f ms (stall %.1f ms), reload %.0f ms (stall %.1f ms); floor %.0f ms "
                        "(stall %.1f ms), again %.0f ms (stall %.1f ms); idle stall %.1f ms\n",
                        service->name.c_str(), till[0], till[1], till[2], till[3], bare[0], bare[1], bare[2], bare[3],
                        bare[4]);
            service->ours.add(till, bare);
            if (!other.isEmpty()) {
                const auto& theirs = figures[{service, other}];
                std::printf("  %s: other build's till first load %.0f ms (stall %.1f ms), reload %.0f ms (stall %.1f ms)\n",
                            service->name.c_str(), theirs[0], theirs[1], theirs[2], theirs[3]);
                service->theirs.add(theirs, bare);
            }
            service->floorFirst.values.push_back(bare[1] / kFrameMs);
            service->floorSecond.values.push_back(bare[3] / kFrameMs);
            service->floorMs.values.push_back(bare[0]);
            idle.values.push_back(bare[4] / kFrameMs);
        }
        packedFirst.values.push_back(figures[{&packed, self}][1] / figures[{&plain, self}][1]);
        packedReload.values.push_back(figures[{&packed, self}][3] / figures[{&plain, self}][3]);
    }
    std::printf("machine load (1, 5, 15 min) after: %s\n", bench_support::machineLoad().c_str());
    std::vector<Figure> rows = plain.stalls();
    for (const Figure& f : packed.stalls()) rows.push_back(f);
    rows.push_back(packedFirst);
    rows.push_back(packedReload);
    rows.push_back(idle);
    for (const Service* service : {&plain, &packed})
        for (const Figure& f : service->times()) rows.push_back(f);
    for (const Service* service : {&plain, &packed})
        for (const Figure& f : service->memory()) rows.push_back(f);
    for (const Figure& f : bomb.rows()) rows.push_back(f);
    bench_support::printTable(rows, repeats);
    return 0;
}
