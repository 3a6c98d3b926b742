// The product form's client over the fake service, without widgets: what each request sends and
// how its answer is read.
#include "app/core/providers.h"
#include "app/inventory/products_client.h"
#include "await.h"
#include "fake_service.h"
#include "kit/container/errors.h"
#include "kit/json/json.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

class ProductsClientTest : public QObject {
    Q_OBJECT
private slots:
    void requestsSendWhatTheFormHolds_data();
    void requestsSendWhatTheFormHolds();
    void answersAreRead_data();
    void answersAreRead();
    void aPhotoThatCannotBeReadSendsNothing();
};

namespace {

using kit_test::Answer;

struct ProductsFixture {
    kit_test::FakeService service;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(service.url());
    kit::Container container{{providers::apiClientProvider.overrideWithValue(api)}};
    QTemporaryDir folder;
    QString photo;

    ProductsFixture() {
        api->setToken(QStringLiteral("business-token"));
        photo = folder.filePath(QStringLiteral("cola.jpg"));
        QFile file(photo);
        file.open(QIODevice::WriteOnly);
        file.write("picture bytes");
    }
};

QString optionsText(const QList<ProductOption>& options) {
    QStringList entries;
    for (const ProductOption& o : options) entries << QString::number(o.id) + u' ' + o.name + (o.shortName ? u' ' + *o.shortName : QString());
    return entries.join(u',');
}

QString numberText(const std::optional<double>& n) { return n ? QString::number(*n) : QStringLiteral("none"); }

// Runs one call of the client: what it gave, in a few words.
QCoro::Task<QString> runProducts(ProductsFixture* f, QString call) {
    ProductsClient client(f->container);
    if (call.startsWith(u"options")) {
        auto request = client.options(call == u"options new");
        const ProductOptions o = co_await std::move(request);
        co_return optionsText(o.categories) + u'|' + optionsText(o.brands) + u'|' + optionsText(o.units) + u'|' +
            (o.seeCost ? QStringLiteral("cost") : QStringLiteral("no cost")) + u'|' + (o.unitId ? QString::number(*o.unitId) : QStringLiteral("none")) + u' ' +
            o.taxType + u' ' + numberText(o.taxRate);
    }
    if (call == u"product") {
        auto request = client.product(5);
        const EditedProduct p = co_await std::move(request);
        co_return p.name + u'|' + p.description + u'|' + p.taxType + u' ' + numberText(p.taxRate) + u'|' + numberText(p.reorderLevel) +
            u'|' + (p.isActive ? QStringLiteral("active") : QStringLiteral("inactive")) + u'|' + (p.canDelete ? QStringLiteral("deletable") : QStringLiteral("kept")) + u'|' +
            QString::number(p.variants.size()) + QStringLiteral(" variants ") + QString::number(p.units.size()) + QStringLiteral(" units");
    }
    std::optional<QString> sentence;
    if (call.startsWith(u"save")) {
        const std::optional<qint64> id = call.contains(u"edit") ? std::optional<qint64>(5) : std::nullopt;
        const std::optional<QString> photo = call.contains(u"photo") ? std::optional(f->photo) : std::nullopt;
        const boost::json::object body{{"name", "Cola"}, {"has_variants", false}, {"variants", boost::json::array{{{"selling_price", 150.0}}}}};
        auto request = client.save(id, body, photo);
        sentence = co_await std::move(request);
    } else if (call == u"remove") {
        auto request = client.remove(5);
        sentence = co_await std::move(request);
    } else if (call == u"lookup") {
        auto request = client.lookupBarcode(QStringLiteral("5449000000996"));
        const BarcodeMatch match = co_await std::move(request);
        QString text = match.existing ? QString::number(match.existing->id) + u' ' + match.existing->name : QStringLiteral("no product");
        co_return text + u'|' + (match.suggestion ? kit::json::textFormOf(*match.suggestion, "name") : QStringLiteral("no suggestion"));
    } else if (call == u"suggestions") {
        auto request = client.suggestions(QStringLiteral("Co la"));
        QStringList names;
        for (const boost::json::object& s : co_await std::move(request)) names << kit::json::textFormOf(s, "name");
        co_return names.join(u',');
    } else if (call == u"photos") {
        auto request = client.findPhotos(QStringLiteral("Cola & lime"));
        QStringList photos;
        for (const FoundPhoto& p : co_await std::move(request)) photos << p.url + u' ' + p.thumb + u' ' + p.source + u' ' + p.credit.value_or(QStringLiteral("-"));
        co_return photos.join(u',');
    }
    co_return sentence.value_or(QStringLiteral("none"));
}

}  // namespace

// Each request: its method and path, its query or body, and the answer it gives back.
void ProductsClientTest::requestsSendWhatTheFormHolds_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sent");  // the query's "key=value", the JSON body, or the form's text fields
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("result");
    const boost::json::object sentBody{{"name", "Cola"}, {"has_variants", false}, {"variants", boost::json::array{{{"selling_price", 150.0}}}}};
    const QString body = QString::fromUtf8(kit::json::write(sentBody));
    QTest::newRow("a new product") << "save" << QByteArray("POST") << "inventory/products" << body << R"({"message":"Product added."})"
                                   << "Product added.";
    QTest::newRow("an edit") << "save edit" << QByteArray("PUT") << "inventory/products/5" << body << R"({"message":"  "})" << "none";
    QTest::newRow("a new product with its photo")
        << "save photo" << QByteArray("POST") << "inventory/products" << "name=Cola has_variants=0 variants[0][selling_price]=150.0"
        << R"({"message":"Added."})" << "Added.";
    QTest::newRow("an edit with its photo")
        << "save edit photo" << QByteArray("POST") << "inventory/products/5"
        << "name=Cola has_variants=0 variants[0][selling_price]=150.0 _method=PUT" << R"({"message":7})" << "none";
    QTest::newRow("a delete") << "remove" << QByteArray("DELETE") << "inventory/products/5" << "" << R"({"message":"Product deleted."})"
                              << "Product deleted.";
    QTest::newRow("a barcode lookup") << "lookup" << QByteArray("GET") << "inventory/products/barcode-lookup" << "code=5449000000996"
                                      << R"({"existing":null,"suggestion":{"name":"Cola 50cl"}})" << "no product|Cola 50cl";
    QTest::newRow("suggestions") << "suggestions" << QByteArray("GET") << "inventory/products/suggestions" << "q=Co la"
                                 << R"({"suggestions":[{"name":"Cola"},"junk",{"name":"Cola Zero"}]})" << "Cola,Cola Zero";
    QTest::newRow("photos found online") << "photos" << QByteArray("GET") << "inventory/products/image-search" << "q=Cola & lime"
                                         << R"({"images":[{"url":"u1","thumb":"t1","source":"Web","credit":"By Ann"},3,{"url":"u2","thumb":"t2","source":"Shop","credit":null}]})"
                                         << "u1 t1 Web By Ann,u2 t2 Shop -";
}

void ProductsClientTest::requestsSendWhatTheFormHolds() {
    QFETCH(QString, call);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, sent);
    QFETCH(QString, answer);
    QFETCH(QString, result);
    ProductsFixture f;
    f.service.on(method, path, Answer::json(200, kit::json::parse(answer.toUtf8())));
    QCOMPARE(kit_test::await(runProducts(&f, call)), result);
    QCOMPARE(f.service.count(method, path), 1);
    const kit_test::Request request = f.service.last();
    QStringList got;
    if (!request.query.isEmpty()) {
        for (const auto& [key, value] : request.query) got << key + u'=' + value;
    } else if (!request.form.isEmpty()) {
        for (const auto& [key, value] : request.textFields()) got << key + u'=' + value;
        const kit_test::FormField* image = request.formField(QStringLiteral("image"));
        QVERIFY(image);
        QCOMPARE(image->fileName, QStringLiteral("cola.jpg"));
        QCOMPARE(image->data, QByteArray("picture bytes"));
    } else if (!request.body.isEmpty()) {
        got << QString::fromUtf8(request.body);
    }
    QCOMPARE(got.join(u' '), sent);

    // A refusal goes on as the service said it, field errors and all.
    ProductsFixture refused;
    refused.service.on(method, path, Answer::json(422, {{"message", "Check the form."}, {"errors", {{"name", {"Taken."}}}}}));
    const auto error = kit_test::awaitError(runProducts(&refused, call));
    QCOMPARE(kit::errorText(error), QStringLiteral("Taken."));
}

// How the form's loads and aids read their answers: what they skip, default and refuse.
void ProductsClientTest::answersAreRead_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("result");  // or "refused: " and the text of the read's failure
    const QString options = QStringLiteral(
        R"({"categories":[{"id":10,"name":"Drinks"},"junk",{"id":11,"name":"Snacks"}],"brands":null,)"
        R"("units":[{"id":1,"name":"Piece","short_name":"pcs"}],"can":{"see_cost":"yes"},)"
        R"("defaults":{"unit_id":1,"tax_type":"percent","tax_rate":7.5}})");
    QTest::newRow("options of a new product") << "options new" << "inventory/products/options" << options
                                              << "10 Drinks,11 Snacks||1 Piece pcs|no cost|1 percent 7.5";
    QTest::newRow("options of an edit leave the defaults") << "options edit" << "inventory/products/options" << options
                                                           << "10 Drinks,11 Snacks||1 Piece pcs|no cost|none none none";
    QTest::newRow("an edit reads no defaults")
        << "options edit" << "inventory/products/options" << R"({"can":{"see_cost":true},"defaults":{"tax_rate":"high"}})"
        << "|||cost|none none none";
    QTest::newRow("defaults that do not read") << "options new" << "inventory/products/options" << R"({"defaults":{"tax_rate":"high"}})"
                                               << "refused";
    QTest::newRow("an option without its id") << "options new" << "inventory/products/options" << R"({"units":[{"name":"Piece"}]})"
                                              << "refused";
    QTest::newRow("a product") << "product" << "inventory/products/5"
                               << R"({"product":{"name":"Cola","description":"Cold","tax_type":"fixed","tax_rate":50,"reorder_level":null,)"
                                  R"("is_active":false,"can_delete":true,"variants":[{"id":1},{"id":2}],"units":null}})"
                               << "Cola|Cold|fixed 50|none|inactive|deletable|2 variants 0 units";
    QTest::newRow("a product with no keys takes the defaults") << "product" << "inventory/products/5" << R"({"product":{}})"
                                                               << "||none none|none|active|kept|0 variants 0 units";
    QTest::newRow("a variant that is no object") << "product" << "inventory/products/5" << R"({"product":{"variants":[{"id":1},"x"]}})"
                                                 << "refused";
    QTest::newRow("no product in the answer") << "product" << "inventory/products/5" << R"({"data":[]})" << "refused";
    QTest::newRow("a flag of the wrong kind") << "product" << "inventory/products/5" << R"({"product":{"can_delete":"yes"}})" << "refused";
    QTest::newRow("a barcode this business has") << "lookup" << "inventory/products/barcode-lookup"
                                                 << R"({"existing":{"id":9,"name":"Cola"},"suggestion":null})" << "9 Cola|no suggestion";
    QTest::newRow("a barcode nobody knows") << "lookup" << "inventory/products/barcode-lookup" << R"({})" << "no product|no suggestion";
    QTest::newRow("a known product without its id") << "lookup" << "inventory/products/barcode-lookup" << R"({"existing":{"name":"Cola"}})"
                                                    << "refused";
    QTest::newRow("no suggestions") << "suggestions" << "inventory/products/suggestions" << R"({})" << "";
    QTest::newRow("suggestions that are no list") << "suggestions" << "inventory/products/suggestions" << R"({"suggestions":"Cola"})"
                                                  << "refused";
    QTest::newRow("photos without their keys") << "photos" << "inventory/products/image-search" << R"({"images":[{}]})"
                                               << "null null null -";
}

void ProductsClientTest::answersAreRead() {
    QFETCH(QString, call);
    QFETCH(QString, path);
    QFETCH(QString, answer);
    QFETCH(QString, result);
    ProductsFixture f;
    f.service.on("GET", path, Answer::json(200, kit::json::parse(answer.toUtf8())));
    if (result == u"refused") {
        const auto error = kit_test::awaitError(runProducts(&f, call));
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, std::rethrow_exception(error));
        return;
    }
    QCOMPARE(kit_test::await(runProducts(&f, call)), result);
}

// A photo file that is gone by the time of the save: the sentence says so, and nothing is sent.
void ProductsClientTest::aPhotoThatCannotBeReadSendsNothing() {
    ProductsFixture f;
    f.service.on("POST", QStringLiteral("inventory/products"), Answer::json(200, {{"message", "Added."}}));
    QFile::remove(f.photo);
    const auto error = kit_test::awaitError(runProducts(&f, QStringLiteral("save photo")));
    QVERIFY_THROWS_EXCEPTION(kit::UserError, std::rethrow_exception(error));
    QVERIFY(!kit::errorText(error).isEmpty());
    QCOMPARE(f.service.count("POST", QStringLiteral("inventory/products")), 0);
}

MOXA_TEST(ProductsClientTest);
#include "tst_products_client.moc"
