// How long the window stops answering while the till does its heavy work, and how long a large
// catalogue load takes. A stall is the largest gap between two ticks of a 1 ms timer on the event
// loop, as a share of one 60 Hz frame. The load of a 50,000-product catalogue through the till
// controller, from its answer's bytes to the till's state with the new catalogue (the whole load less
// the transfer of the same bytes alone, both timed here), is compared with a bare boost::json::parse
// of the same bytes with the default allocator, timed in the same run.
//
// The machine is shared and noisy: every figure is measured several times in one run and printed
// as a range, in one table with its goal. Run by hand on a Release build:
//   bench_responsiveness [repeats] [load|sale|print|stock]   (all four by default)
#include "app/core/assets.h"
#include "app/features/inventory/inventory_screen.h"
#include "app/pos/pos_controller.h"
#include "app/pos/receipt_output.h"
#include "app_fixture.h"
#include "await.h"
#include "bench_data.h"
#include "bench_measure.h"
#include "bench_till.h"
#include "fake_service.h"
#include "page_fixture.h"
#include "platform/printing.h"
#include "platform/platform_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench_support::Figure;
using bench_support::kFrameMs;
using bench_support::measure;
using bench_support::Sample;
using bench_support::Till;

// The answer's bytes alone over the same loopback connection, taken in pieces as the client takes
// them: what the load spends before it has the answer.
double transferMs(QNetworkAccessManager& network, const QString& url) {
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url + QStringLiteral("/api/v1/pos/catalog"))));
    qint64 received = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        while (reply->bytesAvailable() > 0) received += reply->read(64 * 1024).size();
    });
    kit_test::pumpUntil([&] { return reply->isFinished(); }, 120000);
    received += reply->readAll().size();
    reply->deleteLater();
    if (received == 0) qFatal("the catalogue did not arrive");
    return double(clock.nsecsElapsed()) / 1e6;
}

void catalogueLoad(int repeats, Figure& ratio, Figure& rawRatio, Figure& stall) {
    const QByteArray bytes = bench_support::generateCatalogue(50000, 5000);
    std::printf("catalogue: %.1f MB; %d workers\n", double(bytes.size()) / 1e6, QThreadPool::globalInstance()->maxThreadCount());
    kit_test::ServiceThread service;
    service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer("Ada", 2)));
    service.on("GET", QStringLiteral("pos/catalog"), kit_test::Answer::raw(200, bytes, "application/json"));
    Till till(service.url());
    till.open();
    QNetworkAccessManager network;
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer clock;
        clock.start();
        std::optional<boost::json::value> bare(boost::json::parse(text));
        const double parseMs = double(clock.nsecsElapsed()) / 1e6;
        bare.reset();

        const double transfer = transferMs(network, service.url());
        const auto before = till.pos().state().catalog;
        const Sample load = measure<void>([&] { return till.pos().load(); });
        if (till.pos().state().catalog == before || till.pos().state().error) qFatal("the load did not replace the catalogue");
        std::printf("  load %.0f ms (transfer alone %.0f ms), bare parse %.0f ms, stall %.1f ms\n", load.ms, transfer,
                    parseMs, load.stall);
        ratio.values.push_back(std::max(load.ms - transfer, 0.0) / parseMs);
        rawRatio.values.push_back(load.ms / parseMs);
        stall.values.push_back(load.stall / kFrameMs);
    }
}

std::vector<OutboxEntry> thousandSales(const std::shared_ptr<Catalog>& catalog) {
    std::vector<OutboxEntry> entries;
    for (int n = 0; n < 1000; ++n) {
        Cart cart(catalog);
        for (const auto& product : catalog->products) cart.add(*product, QStringLiteral("base"));
        cart.startPayment();
        entries.push_back({cart.uuid, cart.payload(true, QStringLiteral("OFF-AB2C-%1").arg(n, 4, 10, QLatin1Char('0'))),
                           QDateTime::currentDateTime(), std::nullopt, 0});
    }
    return entries;
}

void offlineSale(int repeats, Figure& stall) {
    const char* catalogue = R"({"business":{"name":"Big Market","allow_negative_stock":true,"require_register":true},
"branch":{"id":2,"name":"Main"},"cashier":{"name":"Tola","max_discount":10},"register":{"id":3},
"products":[{"id":1,"name":"Rice","sku":"R1","price":100,"stock":null},
            {"id":2,"name":"Beans","sku":"B1","price":250.5,"stock":null},
            {"id":3,"name":"Oil","sku":"O1","price":1200,"stock":null}]})";
    kit_test::ServiceThread service;
    service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer("Ada", 2)));
    service.on("GET", QStringLiteral("pos/catalog"), kit_test::Answer::raw(200, catalogue, "application/json"));
    Till till(service.url());
    till.open();
    till.app.api->setServerUrl(kit_test::refusedUrl());  // every sale goes to the outbox
    const auto queued = thousandSales(till.pos().state().catalog);
    for (int i = 0; i < repeats; ++i) {
        kit_test::await(till.store->writeOutbox(queued));
        till.pos().change([](Cart& cart) {
            for (const auto& product : cart.catalog->products) cart.add(*product, QStringLiteral("base"));
            cart.startPayment();
        });
        const Sample sale = measure<SaleResult>([&] { return till.pos().complete(); });
        std::printf("  offline sale %.1f ms, stall %.1f ms\n", sale.ms, sale.stall);
        stall.values.push_back(sale.stall / kFrameMs);
    }
}

// The longest gap with nothing to do: what the machine's own scheduling adds to every figure.
void idle(int repeats, Figure& stall) {
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer clock;
        const auto wait = [&]() -> QCoro::Task<> {
            clock.start();
            co_return;
        };
        const Sample sample = measure<void>(wait, [&] { return clock.elapsed() >= 1000; });
        stall.values.push_back(sample.stall / kFrameMs);
    }
}

void printing(int repeats, Figure& pdf, Figure& picture) {
    platform::registry().set<platform::Printing>(platform::makeSystemPrinting());
    const Receipt receipt = bench_support::sampleReceipt();
    for (int i = 0; i < repeats; ++i) {
        const Sample roll = measure<QByteArray>([&] { return receipt_output::receiptPdf(receipt, u"80mm"_qs); });
        const Sample dots = measure<QByteArray>(
            [&] { return receipt_output::receiptEscPos(receipt, false, u"picture"_qs, true); });
        std::printf("  roll PDF %.0f ms (stall %.1f ms), picture %.0f ms (stall %.1f ms)\n", roll.ms, roll.stall,
                    dots.ms, dots.stall);
        pdf.values.push_back(roll.stall / kFrameMs);
        picture.values.push_back(dots.stall / kFrameMs);
    }
    platform::registry().reset<platform::Printing>();
}

boost::json::object stockPage(int rows) {
    boost::json::array items;
    for (int i = 1; i <= rows; ++i) {
        const std::string name = "Stock line " + std::to_string(i);
        items.push_back({{"id", i}, {"product_id", i * 10}, {"name", name}, {"sku", "SKU-" + std::to_string(i)},
                         {"quantity", i % 17}, {"level", i % 17 ? "in" : "out"}, {"selling_price", 1500.0 + i},
                         {"unit", "pcs"}, {"category", "Drinks"}});
    }
    return {{"items", items},
            {"has_more", false},
            {"summary", {{"cost", nullptr}, {"retail", 125000.0}, {"low", 4}, {"out", 2}}},
            {"categories", boost::json::array{{{"id", 1}, {"name", "Drinks"}}}}};
}

void stockList(int repeats, Figure& stall) {
    kit_test::ServiceThread service;
    service.on("GET", QStringLiteral("inventory/stock"), kit_test::Answer::json(200, stockPage(1000)));
    kit_test::PageFixture ui(kit_test::meWithPermissions({"stock.view"}));
    if (!ui.signedIn) qFatal("the stock page's user did not sign in");
    ui.app.api->setServerUrl(service.url());
    for (int i = 0; i < repeats; ++i) {
        InventoryScreen* screen = nullptr;
        QElapsedTimer settledFor;
        const auto open = [&]() -> QCoro::Task<> {
            screen = ui.show(new InventoryScreen(ui.container()));
            co_return;
        };
        // Open until all rows are in and the loop has stayed free for a while after (layout, paint).
        const auto shown = [&] {
            const bool full = screen->list() && screen->list()->rowCount() == 1000;
            if (!full) return false;
            if (!settledFor.isValid()) settledFor.start();
            return settledFor.elapsed() > 150;
        };
        const Sample sample = measure<void>(open, shown);
        std::printf("  stock list %.0f ms, stall %.1f ms\n", sample.ms, sample.stall);
        stall.values.push_back(sample.stall / kFrameMs);
        ui.show(new QWidget);
        kit_test::PageFixture::flushDeletes();
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    assets::setDataDirOverride(QStringLiteral(MOXA_BUNDLE_DATA));
    platform::setModuleDirOverride(QStringLiteral(MOXA_BUNDLE_DATA));
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto runs = [&](const char* part) { return only.isEmpty() || only == QLatin1String(part); };

    Figure floor{"longest stall with nothing to do (the machine's floor)", "frames", 0, {}};
    Figure loadRatio{"50k catalogue load after its bytes / bare parse", "x", 1.0, {}};
    Figure loadRawRatio{"  the same with the transfer", "x", 0, {}};
    Figure loadStall{"longest stall during that load", "frames", 1.0, {}};
    Figure saleStall{"longest stall: offline sale with 1,000 queued", "frames", 1.0, {}};
    Figure pdfStall{"longest stall: receipt as roll PDF", "frames", 1.0, {}};
    Figure pictureStall{"longest stall: receipt as ESC/POS picture", "frames", 1.0, {}};
    Figure stockStall{"longest stall: opening the stock list, 1,000 rows", "frames", 1.0, {}};

    idle(repeats, floor);
    if (runs("load")) catalogueLoad(repeats, loadRatio, loadRawRatio, loadStall);
    if (runs("sale")) offlineSale(repeats, saleStall);
    if (runs("print")) printing(repeats, pdfStall, pictureStall);
    if (runs("stock")) stockList(repeats, stockStall);
    bench_support::printTable({floor, loadRatio, loadRawRatio, loadStall, saleStall, pdfStall, pictureStall, stockStall}, repeats);
    return 0;
}
