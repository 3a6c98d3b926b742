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
// and the first load's rise against a bare parse of the same answer (its pieces fed to a plain
// stream parser). Then refusals: answers past a call's limit in every shape (plain, gzip, deflate,
// numbers, one long text plain and packed, nesting), each refused by a page's get() and by the
// catalogue's document in a fresh client that made one small call first; how far its memory rose,
// as a ratio to that call's limit (at most 1.5). First of all, what the catalogue's and a stock
// take's limits are derived from: the bytes one product and one line cost.
//
// Each run starts new processes; the tills and the floors take turns, so all meet the same machine.
// Run by hand on a Release build:
//   bench_first_load [repeats] [another build's bench_first_load, or -]
// (7 repeats by default). With another build, its till takes its turn in every run too, for figures
// before and after a change. The program plays every part itself: "serve [gzip]" and "serve refusal
// SHAPE" (the services, until their input closes), "till", "floor", "parse" and "refuse URL CALL"
// (one fresh process each, printing their figures on stdout).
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
#include <boost/json/stream_parser.hpp>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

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

// ---- Refusals: answers past a call's limit ----

// The largest limit a call is given: every answer of a refusal passes it.
constexpr qint64 kLargestLimit = std::max(api_client::kCatalogue.answerBytes, api_client::kStockTake.answerBytes);

// Catalogue-like products of about `bytes` (a mebibyte by default), each ending with a comma.
QByteArray productsPiece(qsizetype bytes = 1 << 20) {
    QByteArray piece;
    for (int n = 0; piece.size() < bytes; ++n)
        piece += "{\"id\":" + QByteArray::number(n) + ",\"name\":\"Product " + QByteArray::number(n * 7919 % 100003) +
                 "\",\"price\":1500,\"stock\":12,\"barcode\":\"60" + QByteArray::number(n) + "\",\"unit\":\"pcs\"},";
    return piece;
}

// One zlib stream (deflate in the zlib format) of head, `times` fillers and tail, made piece by
// piece, so that only the packed bytes are ever held.
QByteArray deflateStream(const QByteArray& head, const QByteArray& filler, qint64 times, const QByteArray& tail) {
    z_stream zs{};
    if (deflateInit(&zs, 1) != Z_OK) qFatal("deflate would not start");
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    const auto put = [&](const QByteArray& in, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs.avail_in = uInt(in.size());
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
            zs.avail_out = uInt(buffer.size());
            ::deflate(&zs, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(zs.avail_out));
        } while (zs.avail_out == 0 || (flush == Z_FINISH && zs.avail_in > 0));
    };
    put(head, Z_NO_FLUSH);
    for (qint64 i = 0; i < times; ++i) put(filler, Z_NO_FLUSH);
    put(tail, Z_FINISH);
    deflateEnd(&zs);
    return out;
}

// The answer of a refusal, by shape; each unpacks to more than the largest limit, plain ones made as
// they are sent.
kit_test::Answer refusalAnswer(const QByteArray& shape) {
    using kit_test::Answer;
    const qint64 mib = (kLargestLimit >> 20) + 64;
    const auto packed = [](QByteArray body, const char* coding) {
        return Answer::raw(200, std::move(body), "application/json").header("Content-Encoding", coding);
    };
    if (shape == "plain") return Answer::large(200, "{\"products\":[", productsPiece(), mib, "{}]}", "application/json");
    if (shape == "gzip") return packed(kit_test::gzipMembers("{\"products\":[", productsPiece(), mib, "{}]}"), "gzip");
    if (shape == "deflate") return packed(deflateStream("{\"products\":[", productsPiece(), mib, "{}]}"), "deflate");
    if (shape == "numbers") return packed(kit_test::gzipMembers("{\"x\":[", QByteArray("0,").repeated(512 * 1024), mib, "0]}"), "gzip");
    if (shape == "text") return Answer::large(200, "{\"x\":\"", QByteArray(1 << 20, 'a'), mib, "\"}", "application/json");
    if (shape == "packed text") return packed(kit_test::gzipMembers("{\"x\":\"", QByteArray(1 << 20, 'a'), mib, "\"}"), "gzip");
    if (shape == "nesting") {
        const QByteArray nest = QByteArray(60, '[') + QByteArray(60, ']') + ',';
        return packed(kit_test::gzipMembers("[", nest.repeated((1 << 20) / nest.size()), mib, "0]"), "gzip");
    }
    qFatal("no such shape: %s", shape.constData());
}

const std::vector<QByteArray> kRefusalShapes{"plain", "gzip", "deflate", "numbers", "text", "packed text", "nesting"};

// The service of one shape's refusal: "answer" is that shape; "warm", a small catalogue (read in a
// worker as it arrives, as the refusal is) read first, so that what any first request sets up is
// not counted as the refusal's.
int serveRefusalPart(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray shape = QByteArray(argv[3]).replace('_', ' ');
    kit_test::FakeService service;
    service.on("GET", QStringLiteral("answer"), refusalAnswer(shape));
    service.on("GET", QStringLiteral("warm"),
               kit_test::Answer::raw(200, "{\"products\":[" + productsPiece(256 * 1024) + "{}]}", "application/json"));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0) app.quit();
    });
    std::printf("%s\n", qPrintable(service.url()));
    std::fflush(stdout);
    return app.exec();
}

// What the till's catalogue load lifts: the products, a batch at a time, taken and let go.
class DroppingReader final : public kit::json::ElementReader {
public:
    DroppingReader() : ElementReader("products", 1024) {}
    void begin() override {}
    void take(std::size_t, std::unique_ptr<kit::json::Document>) override {}
};

// The calls a refusal is measured with: a page's get() and the catalogue's document.
api_client::Bounds boundsOf(const QByteArray& call) {
    return call == "catalogue" ? api_client::kCatalogue : api_client::kEveryCall;
}
QCoro::Task<> callFor(ApiClient& api, const QByteArray& call, const QString& path) {
    const ApiClient::Query none;
    if (call == "catalogue") {
        co_await api.getDocument(path, none, nullptr, std::make_shared<DroppingReader>(), api_client::kCatalogue);
    } else {
        co_await api.get(path, none, api_client::kEveryCall);
    }
}

// A client's refusal of the answer in a fresh process, after the warm-up: how far its memory rose,
// whether it failed with the sentence of an answer too large, how long that took, and the limit.
int refusePart(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ApiClient api(QString::fromLocal8Bit(argv[2]));
    const QByteArray call = argv[3];
    kit_test::await(callFor(api, call, QStringLiteral("warm")), 120000);
    QThreadPool::globalInstance()->waitForDone();
    bench_support::resetPeak();
    const double heldBefore = bench_support::residentMb();
    QElapsedTimer clock;
    clock.start();
    const std::exception_ptr error = kit_test::awaitError(callFor(api, call, QStringLiteral("answer")), 600000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QThreadPool::globalInstance()->waitForDone();
    const double rise = bench_support::peakResidentMb() - heldBefore;
    const qint64 limit = boundsOf(call).answerBytes;
    const bool tooLarge = error && kit::errorText(error) == api_client::answerTooLarge(limit);
    if (!tooLarge) std::fprintf(stderr, "the answer was not refused as too large: %s\n", qPrintable(kit::errorText(error)));
    std::printf("%.1f %d %.3f %.1f\n", rise, tooLarge ? 1 : 0, ms, double(limit) / (1 << 20));
    return 0;
}

// ---- What the limits are derived from ----

// A stock take of `lines` lines as the service sends one: the lines of a whole shop.
QByteArray stockTakeOf(int lines) {
    QByteArray text = "{\"stock_take\":{\"id\":5,\"reference\":\"ST-0005\",\"status\":\"counting\",\"branch\":\"Depot\","
                      "\"branch_id\":2,\"category\":null,\"items_count\":" +
                      QByteArray::number(lines) +
                      ",\"counted_count\":0,\"created_at\":\"2024-05-02T09:30:00+01:00\",\"started_by\":\"Ada\","
                      "\"with_variance\":0,\"notes\":null,\"lines\":[";
    for (int i = 1; i <= lines; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += (i > 1 ? "," : "") + QByteArray("{\"id\":") + n + ",\"product_variant_id\":" + n +
                ",\"name\":\"Product " + QByteArray::number(i * 7919 % 100003) + " of the shelf\",\"sku\":\"SKU-" + n +
                "\",\"barcode\":\"60" + n + "\",\"unit\":\"pcs\",\"allow_decimals\":" + (i % 3 ? "false" : "true") +
                ",\"track_serials\":false,\"unit_barcodes\":[{\"barcode\":\"61" + n +
                "\",\"factor\":12}],\"expected\":" + QByteArray::number(5 + i % 7) +
                ",\"counted\":null,\"counted_serials\":[],\"expected_serials\":[]}";
    }
    return text + "]}}";
}

// What reading a text costs at its peak (the budget's count of its tree and the parse), and its text.
struct Cost {
    double tree = 0;
    double text = 0;
};
Cost costOf(const QByteArray& text, std::shared_ptr<kit::json::ElementReader> lift = nullptr) {
    auto budget = std::make_shared<kit::json::Budget>(std::numeric_limits<std::uint64_t>::max());
    kit::json::DocumentParser parser(std::size_t(text.size()), kit::json::kMaxDepth, budget);
    parser.lift(std::move(lift));
    if (!parser.write(std::string_view(text.constData(), std::size_t(text.size()))) || !parser.finish())
        qFatal("the text did not read");
    return {double(budget->peak()), double(text.size())};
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

// The floor of memory: the catalogue read bare, as pieces, then parsed by a plain stream parser into
// one tree, the pieces let go; how far the process's memory rose.
int parsePart(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QNetworkAccessManager network;
    bench_support::resetPeak();
    const double heldBefore = bench_support::residentMb();
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QString::fromLocal8Bit(argv[2]) + QStringLiteral("/api/v1/pos/catalog"))));
    QByteArrayList pieces;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { pieces.append(reply->readAll()); });
    kit_test::pumpUntil([&] { return reply->isFinished(); }, 120000);
    pieces.append(reply->readAll());
    boost::json::stream_parser parser;
    for (const QByteArray& piece : std::exchange(pieces, {})) parser.write(piece.constData(), std::size_t(piece.size()));
    parser.finish();
    const boost::json::value tree = parser.release();
    if (!tree.is_object()) qFatal("the catalogue did not parse");
    std::printf("%.1f\n", bench_support::peakResidentMb() - heldBefore);
    delete reply;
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

// The service of one shape's refusal, in a process of its own so that making it costs the client
// nothing, and the figures of each call's refusal of it.
struct RefusalService {
    struct Figures {
        QByteArray call;
        Figure rise, ratio, refused, ms;
    };
    QProcess process;
    QString url;
    std::vector<Figures> calls;

    explicit RefusalService(const QByteArray& shape) {
        for (const QByteArray call : {QByteArray("page"), QByteArray("catalogue")}) {
            const std::string who = "refusal, " + shape.toStdString() + ", " +
                                    (call == "page" ? "a page's get()" : "the catalogue's document");
            calls.push_back({call,
                             {who + ": rise of the client's peak memory", "MiB", 0, {}},
                             {"  that rise / the call's limit", "x", 1.5, {}},
                             {"  failed with the too-large sentence (1: yes)", "", 0, {}},
                             {"  from the request to the failure", "ms", 0, {}}});
        }
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("serve"), QStringLiteral("refusal"), QString::fromLatin1(shape).replace(u' ', u'_')});
        if (!process.waitForStarted() || !process.waitForReadyRead(300000)) qFatal("the refusal's service did not start");
        url = QString::fromLatin1(process.readLine().trimmed());
    }
    ~RefusalService() {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) process.kill();
    }
    void run() {
        for (Figures& f : calls) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("refuse"), url, QString::fromLatin1(f.call)});
            if (!child.waitForFinished(900000) || child.exitCode() != 0) qFatal("the refusing process failed");
            const QList<QByteArray> words = child.readAllStandardOutput().simplified().split(' ');
            if (words.size() < 4) qFatal("the refusing process printed no figures");
            f.rise.values.push_back(words[0].toDouble());
            f.refused.values.push_back(words[1].toDouble());
            f.ms.values.push_back(words[2].toDouble());
            f.ratio.values.push_back(words[0].toDouble() / words[3].toDouble());
        }
    }
    std::vector<Figure> rows() const {
        std::vector<Figure> out;
        for (const Figures& f : calls)
            for (const Figure* row : {&f.rise, &f.ratio, &f.refused, &f.ms}) out.push_back(*row);
        return out;
    }
};

// The largest business the client is made for: its catalogue and a stock take of all of it.
constexpr int kLargestCatalogue = 250'000;
constexpr int kStockTakeLines = 20'000;

// What the catalogue's and a stock take's limits are derived from: what reading one product or line
// costs at its peak, and its text, for the largest business with a quarter more for room.
void printDerivation(const QByteArray& catalogue) {
    const Cost whole = costOf(catalogue);
    const Cost lifted = costOf(catalogue, std::make_shared<DroppingReader>());  // as the till reads it
    const Cost products{std::max(whole.tree, lifted.tree), whole.text};
    const Cost lines = costOf(stockTakeOf(kStockTakeLines));
    const auto perOne = [](const Cost& cost, int count) { return std::max(cost.tree, cost.text) / count; };
    const double product = perOne(products, kProducts);
    std::printf("the catalogue read whole: %.0f bytes a product; its products lifted, as the till reads them: %.0f\n",
                whole.tree / kProducts, lifted.tree / kProducts);
    const double line = perOne(lines, kStockTakeLines);
    std::printf("a product of this catalogue (with its share of the customers): %.0f bytes of text, %.0f bytes read\n",
                products.text / kProducts, products.tree / kProducts);
    std::printf("a line of a stock take: %.0f bytes of text, %.0f bytes read\n", lines.text / kStockTakeLines,
                lines.tree / kStockTakeLines);
    const auto mib = [](double bytes) { return bytes / (1 << 20); };
    std::printf("%d products: %.0f MiB, with a quarter more %.0f MiB; the catalogue's limit is %.0f MiB\n", kLargestCatalogue,
                mib(product * kLargestCatalogue), mib(product * kLargestCatalogue * 1.25),
                mib(double(api_client::kCatalogue.answerBytes)));
    std::printf("a stock take of %d lines: %.0f MiB, with a quarter more %.0f MiB; its limit is %.0f MiB\n",
                kLargestCatalogue, mib(line * kLargestCatalogue), mib(line * kLargestCatalogue * 1.25),
                mib(double(api_client::kStockTake.answerBytes)));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray part = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (part == "serve" && argc > 3 && QByteArray(argv[2]) == "refusal") return serveRefusalPart(argc, argv);
    if (part == "serve") return servePart(argc, argv);
    if (part == "refuse" && argc > 3) return refusePart(argc, argv);
    if (part == "parse" && argc > 2) return parsePart(argc, argv);
    if (part == "till" && argc > 2) return tillPart(argc, argv);
    if (part == "floor" && argc > 2) return floorPart(argc, argv);

    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is made, into a file too
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::printf("catalogue: %d products, served by other processes; %d workers\n", kProducts,
                QThreadPool::globalInstance()->maxThreadCount());
    printDerivation(bench_support::generateCatalogue(kProducts, kCustomers));
    Service plain("plain", false);
    Service packed("gzip", true);
    std::vector<std::unique_ptr<RefusalService>> refusals;
    for (const QByteArray& shape : kRefusalShapes) refusals.push_back(std::make_unique<RefusalService>(shape));
    Figure parseRise{"floor, plain: a bare parse of the catalogue, rise of its peak memory", "MiB", 0, {}};
    Figure firstOverParse{"till, plain: its first load's rise / the bare parse's", "x", 0, {}};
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
        for (auto& refusal : refusals) refusal->run();
        const double parsed = runPart(self, QStringLiteral("parse"), plain.url, 1)[0];
        parseRise.values.push_back(parsed);
        firstOverParse.values.push_back(figures[{&plain, self}][5] / parsed);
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
    rows.push_back(parseRise);
    rows.push_back(firstOverParse);
    for (const auto& refusal : refusals)
        for (const Figure& f : refusal->rows()) rows.push_back(f);
    bench_support::printTable(rows, repeats);
    return 0;
}
