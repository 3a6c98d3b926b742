/*
 * Builds the benchmarks' test data as JSON text. generateCatalogue appends a till catalogue answer
 * straight into one string, with snprintf for each product and customer record, so its size grows
 * with the sizes asked. sampleReceipt parses one fixed sale through Receipt::fromServer and then
 * adds twelve item lines. A fixed seed makes equal sizes give equal bytes.
 */
#include "bench_data.h"

#include "kit/json/json.h"

#include <cstdio>
#include <random>
#include <string>

namespace bench_support {

namespace {

// Thirty-two words; every pick(32) indexes this array, so its length and that argument must stay
// equal.
const char* const words[] = {"rice",   "beans",  "orange", "apple",  "sugar",  "salt",   "butter", "bread",
                             "milk",   "tomato", "pepper", "onion",  "garri",  "yam",    "palm",   "oil",
                             "soap",   "towel",  "candle", "banana", "mango",  "cocoa",  "coffee", "tea",
                             "noodle", "pasta",  "flour",  "honey",  "juice",  "water",  "soda",   "biscuit"};

}  // namespace

QByteArray generateCatalogue(int products, int customers) {
    // The seed is fixed and the picks run in one fixed sequence, so adding, removing or moving any
    // pick changes every value drawn after it. pick(n) gives 0 to n-1, so n must be at least 1,
    // and products too, as special prices pick among them.
    std::mt19937 rng(42);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    std::string out;
    // Roughly one product record's length per product; this only spares the string its regrowth.
    out.reserve(size_t(products) * 420);
    out += R"({"generated_at":"2026-03-14T08:00:00Z","business":{"name":"Big Market","currency":"₦",)"
           R"("currency_code":"NGN","prices_include_tax":false,"require_register":true,)"
           R"("loyalty":{"enabled":true,"point_value":1,"min_redeem":100}},"branch":{"id":4,"name":"Main"},)"
           R"("cashier":{"id":9,"name":"Tola","max_discount":10,"can_discount":true},"register":{"id":3},)";
    out += R"("categories":[)";
    // Categories above 20 get parent 1 + c % 20, for example 21 gives 2 and 40 gives 1, so every
    // parent is one of the first twenty.
    for (int c = 1; c <= 200; ++c) {
        if (c > 1) out += ',';
        out += "{\"id\":" + std::to_string(c) + ",\"name\":\"Category " + std::to_string(c) + "\"";
        if (c > 20) out += ",\"parent_id\":" + std::to_string(1 + c % 20);
        out += '}';
    }
    out += R"(],"products":[)";
    // Every record written through buf must stay under 512 bytes, or snprintf cuts it short.
    char buf[512];
    for (int p = 1; p <= products; ++p) {
        if (p > 1) out += ',';
        const int price = 50 + pick(50000);
        // product_id is p / 2, so products 2 and 3 share id 1. Barcodes count up from
        // 6000000000000 and are unique. Tax is "none" unless p is divisible by 3, and
        // allow_decimals is true only when p is divisible by 7. The units array is left open here.
        std::snprintf(buf, sizeof buf,
                      R"({"id":%d,"product_id":%d,"name":"%s %s %s %dg","sku":"SKU-%06d","barcode":"%013lld",)"
                      R"("category_id":%d,"image":"https://cdn.example.test/p/%d.jpg","price":%d,)"
                      R"("wholesale_price":%d.5,"tax_type":"%s","tax_rate":7.5,"unit":"pcs","unit_name":"Piece",)"
                      R"("allow_decimals":%s,"track_serials":false,"stock":%d,"serials":[],"units":[)",
                      p, p / 2, words[pick(32)], words[pick(32)], words[pick(32)], 10 * (1 + pick(100)), p,
                      6000000000000LL + p, 1 + pick(200), p, price, price * 9 / 10, p % 3 ? "none" : "percent",
                      p % 7 ? "false" : "true", pick(500));
        out += buf;
        std::snprintf(buf, sizeof buf, R"({"key":"ctn","name":"Carton","factor":12,"price":%d,"barcode":"C%012d"})",
                      price * 11, p);
        out += buf;
        // Even products add a second unit with a null price after the carton.
        if (p % 2 == 0) {
            std::snprintf(buf, sizeof buf, R"(,{"key":"pack","name":"Pack","factor":6,"price":null,"barcode":"K%012d"})", p);
            out += buf;
        }
        // Closes the units array and the product.
        out += "]}";
    }
    out += R"(],"customers":[)";
    for (int c = 1; c <= customers; ++c) {
        if (c > 1) out += ',';
        // Phones are 080 followed by 10000000 + c, and groups cycle through 1 to 20, matching the
        // twenty groups below.
        std::snprintf(buf, sizeof buf,
                      R"({"id":%d,"name":"Customer %s %d","phone":"080%08d","customer_group_id":%d,)"
                      R"("loyalty_points":%d,"store_credit":%d.25,"credit_limit":5000})",
                      c, words[pick(32)], c, 10000000 + c, 1 + c % 20, pick(3000), pick(1000));
        out += buf;
    }
    out += R"(],"groups":[)";
    for (int g = 1; g <= 20; ++g) {
        if (g > 1) out += ',';
        out += "{\"id\":" + std::to_string(g) + ",\"name\":\"Group " + std::to_string(g) +
               "\",\"price_level\":\"" + (g % 4 ? "retail" : "wholesale") + "\",\"discount_percent\":" +
               std::to_string(g % 5) + "}";
    }
    out += R"(],"special_prices":{"customers":{)";
    // Always 500 customers with ten prices each, however many customers were asked for.
    for (int c = 1; c <= 500; ++c) {
        if (c > 1) out += ',';
        out += "\"" + std::to_string(c) + "\":{";
        for (int k = 0; k < 10; ++k) {
            if (k) out += ',';
            out += "\"" + std::to_string(1 + pick(products)) + "\":" + std::to_string(100 + pick(900));
        }
        out += '}';
    }
    out += R"(},"groups":{)";
    for (int g = 1; g <= 20; ++g) {
        if (g > 1) out += ',';
        out += "\"" + std::to_string(g) + "\":{";
        for (int k = 0; k < 500; ++k) {
            if (k) out += ',';
            out += "\"" + std::to_string(1 + pick(products)) + "\":" + std::to_string(100 + pick(900)) + ".5";
        }
        out += '}';
    }
    // Closes special_prices, adds the payment accounts, and ends the document.
    out += R"(}},"payment_accounts":{"cash":[{"id":11,"name":"Till"}],"transfer":[{"id":12,"name":"Bank"}]}})";
    return QByteArray(out.data(), qsizetype(out.size()));
}

Receipt sampleReceipt() {
    const char* sale = R"({"uuid":"b1","receipt_number":"R-000123","sold_at":"3 Mar 2026, 4:05 PM",
        "business":{"name":"Cafe Soleil","address":"12 Marina Road, Lagos","phone":"+234 801 234 5678"},
        "cashier":"Ada Obi","customer":{"name":"Tunde Bello"},
        "subtotal":187500,"discount":500,"total":187000,"change":500,"loyalty":{"earned":18,"balance":240},
        "payments":[{"method":"Cash","amount":100000},{"method":"Bank transfer","amount":87500,"reference":"TRX-55"}]})";
    Receipt receipt = Receipt::fromServer(kit::json::parse(QByteArray(sale)).as_object());
    for (int i = 0; i < 12; ++i)
        receipt.items.push_back({u"Network Cable Cat 6, 305 Meters"_qs, u"2"_qs, u"box"_qs, 87500, i % 3 ? 0.0 : 500.0,
                                 175000, i % 4 ? QStringList() : QStringList{u"SN-1"_qs, u"SN-2"_qs}});
    return receipt;
}

}  // namespace bench_support
