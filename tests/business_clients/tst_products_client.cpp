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

// Checks ProductsClient end to end against a kit_test::FakeService, and checks ProductDraft::body
// and ProductSuggestion::fromJson directly. Each network test builds a fresh ProductsFixture,
// registers one canned answer with service.on before any call, runs one client call through
// runProducts and compares the short text it returns. Afterwards it reads count and last on the
// service to see what was sent. The row tables come from the *_data slots, and each test slot
// reads its columns with QFETCH. The draft and suggestion tests need no service and compare the
// JSON text or field text directly.
class ProductsClientTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls each _data slot first to fill its rows, then calls the slot of the same name
    // once per row.
    void requestsSendWhatTheFormHolds_data();
    void requestsSendWhatTheFormHolds();
    void answersAreRead_data();
    void answersAreRead();
    void aPhotoThatCannotBeReadSendsNothing();
    void draftsWriteTheirBodies_data();
    void draftsWriteTheirBodies();
    void suggestionsAreReadLeniently_data();
    void suggestionsAreReadLeniently();
};

// Lets ProductDraft sit in a QTest column and come back through QFETCH; without it
// addColumn<ProductDraft> does not compile.
Q_DECLARE_METATYPE(ProductDraft)

namespace {

using kit_test::Answer;

// Members are built in the order they are declared, and that order matters here. service comes
// before api because api's initializer reads service.url(). api comes before container because the
// container overrides apiClientProvider with it. folder comes before photo, whose path is taken
// inside folder.
struct ProductsFixture {
    kit_test::FakeService service;
    // The fixture keeps the pointer it gives the container, so the constructor can set the token
    // on that same pointer after the container exists.
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(service.url());
    kit::Container container{{providers::apiClientProvider.overrideWithValue(api)}};
    // QTemporaryDir deletes its directory when the fixture is destroyed, so each fixture writes
    // its own cola.jpg and no test sees another test's file.
    QTemporaryDir folder;
    QString photo;

    // The file name "cola.jpg" and the bytes "picture bytes" are what requestsSendWhatTheFormHolds
    // expects to find in the upload's image field. QFile closes when it leaves this scope, which
    // writes the bytes to disk before any save reads the file.
    ProductsFixture() {
        api->setToken(QStringLiteral("business-token"));
        photo = folder.filePath(QStringLiteral("cola.jpg"));
        QFile file(photo);
        file.open(QIODevice::WriteOnly);
        file.write("picture bytes");
    }
};

// Writes each option as "id name" plus " short" when there is a short name, with entries joined by
// commas. {1,"Piece","pcs"} gives "1 Piece pcs" and {10,"Drinks"} gives "10 Drinks". An empty list
// gives an empty string, which is why brands read from null leave "||" in the expected text.
QString optionsText(const QList<ProductOption>& options) {
    QStringList entries;
    for (const ProductOption& o : options) entries << QString::number(o.id) + u' ' + o.name + (o.shortName ? u' ' + *o.shortName : QString());
    return entries.join(u',');
}

// "none" keeps a missing number apart from 0, so a row can tell a key that was not sent from a
// zero.
QString numberText(const std::optional<double>& n) { return n ? QString::number(*n) : QStringLiteral("none"); }

QString idText(const std::optional<qint64>& id) { return id ? QString::number(*id) : QStringLiteral("none"); }

// The product's variants and pack units as read, one ";" apart.
QString rowsText(const EditedProduct& p) {
    // An empty variant object {} prints as "none    none/none/none stock none active". The four
    // spaces come from the empty name, sku and barcode between their separators, and the defaults
    // are shown as read.
    QStringList variants;
    for (const ProductVariant& v : p.variants)
        variants << idText(v.id) + u' ' + v.name + u' ' + v.sku + u' ' + v.barcode + u' ' + numberText(v.costPrice) + u'/' +
                        numberText(v.sellingPrice) + u'/' + numberText(v.wholesalePrice) + QStringLiteral(" stock ") + numberText(v.stock) +
                        (v.isActive ? QStringLiteral(" active") : QStringLiteral(" inactive"));
    // An empty unit {} prints as "none xnone at none " with a trailing space, because its barcode
    // is empty.
    QStringList units;
    for (const ProductUnit& u : p.units)
        units << idText(u.unitId) + QStringLiteral(" x") + numberText(u.factor) + QStringLiteral(" at ") + numberText(u.sellingPrice) + u' ' + u.barcode;
    // Variants and units are each joined by ";" and the two groups are split by "|", so one
    // expected string covers both lists.
    return variants.join(u';') + u'|' + units.join(u';');
}

// The small draft the transport rows save: a product named Cola with one price.
ProductDraft colaDraft(std::optional<QString> photo) {
    // Only the name and one selling price are set. Every other key in colaBody and in the
    // multipart text is the value body writes for an untouched draft.
    ProductDraft draft;
    draft.name = QStringLiteral("Cola");
    ProductVariantDraft variant;
    variant.sellingPrice = 150;
    draft.variants = {variant};
    draft.photoFile = std::move(photo);
    return draft;
}

// Runs one call of the client: what it gave, in a few words.
QCoro::Task<QString> runProducts(ProductsFixture* f, QString call) {
    // A new client is built for each call from the fixture's container, whose api client provider
    // is overridden with the fixture's ApiClient.
    ProductsClient client(f->container);
    // The flag is true only for "options new". The answer rows show that only then are the unit,
    // tax type and tax rate defaults read.
    if (call.startsWith(u"options")) {
        auto request = client.options(call == u"options new");
        const ProductOptions o = co_await std::move(request);
        // The output is categories|brands|units|cost flag|unit id, tax type and tax rate. For an
        // edit the rows expect "none none none" here: no unit, a tax type of "none" and no rate.
        co_return optionsText(o.categories) + u'|' + optionsText(o.brands) + u'|' + optionsText(o.units) + u'|' +
            (o.seeCost ? QStringLiteral("cost") : QStringLiteral("no cost")) + u'|' + (o.unitId ? QString::number(*o.unitId) : QStringLiteral("none")) + u' ' +
            o.taxType + u' ' + numberText(o.taxRate);
    }
    // The output is name|description|tax type and rate|reorder level|active|deletable|counts. An
    // answer of {"product":{}} gives "||none none|none|active|kept|0 variants 0 units", so a
    // missing tax type reads "none", a missing active flag reads as true and a missing delete flag
    // reads as false.
    if (call == u"product") {
        auto request = client.product(5);
        const EditedProduct p = co_await std::move(request);
        co_return p.name + u'|' + p.description + u'|' + p.taxType + u' ' + numberText(p.taxRate) + u'|' + numberText(p.reorderLevel) +
            u'|' + (p.isActive ? QStringLiteral("active") : QStringLiteral("inactive")) + u'|' + (p.canDelete ? QStringLiteral("deletable") : QStringLiteral("kept")) + u'|' +
            QString::number(p.variants.size()) + QStringLiteral(" variants ") + QString::number(p.units.size()) + QStringLiteral(" units");
    }
    // This sends the same request as "product" but prints the variant and unit rows instead of the
    // summary.
    if (call == u"rows") {
        auto request = client.product(5);
        const EditedProduct p = co_await std::move(request);
        co_return rowsText(p);
    }
    // Only the save and remove branches set this. Any other call that reaches the end returns
    // "none", as does a save whose answer yields no sentence.
    std::optional<QString> sentence;
    if (call.startsWith(u"save")) {
        // "edit" in the call gives id 5, so the path gains "/5". "photo" passes the fixture's
        // file, which turns the body into a multipart upload.
        const std::optional<qint64> id = call.contains(u"edit") ? std::optional<qint64>(5) : std::nullopt;
        const std::optional<QString> photo = call.contains(u"photo") ? std::optional(f->photo) : std::nullopt;
        auto request = client.save(id, colaDraft(photo));
        sentence = co_await std::move(request);
    } else if (call == u"remove") {
        auto request = client.remove(5);
        sentence = co_await std::move(request);
    } else if (call == u"lookup") {
        // The barcode is fixed. The barcode lookup row expects it back as the single query pair
        // "code=5449000000996".
        auto request = client.lookupBarcode(QStringLiteral("5449000000996"));
        const BarcodeMatch match = co_await std::move(request);
        // A match prints "id name" for a product the business already has, then the suggestion's
        // name, split by "|". For example {"existing":{"id":9,"name":"Cola"},"suggestion":null}
        // gives "9 Cola|no suggestion".
        QString text = match.existing ? QString::number(match.existing->id) + u' ' + match.existing->name : QStringLiteral("no product");
        co_return text + u'|' + (match.suggestion ? match.suggestion->name : QStringLiteral("no suggestion"));
    } else if (call == u"suggestions") {
        // The query has a space in it. The row expects "q=Co la", so the service sees the value
        // decoded and whole.
        auto request = client.suggestions(QStringLiteral("Co la"));
        QStringList names;
        for (const ProductSuggestion& s : co_await std::move(request)) names << s.name;
        co_return names.join(u',');
    } else if (call == u"photos") {
        // The "&" in the query checks that the value arrives as one pair "q=Cola & lime" and is
        // not split into two keys.
        auto request = client.findPhotos(QStringLiteral("Cola & lime"));
        QStringList photos;
        // Each photo prints as url, thumb, source and credit, with "-" when there is no credit.
        // The photos found online row expects a null credit to come out as "-".
        for (const FoundPhoto& p : co_await std::move(request)) photos << p.url + u' ' + p.thumb + u' ' + p.source + u' ' + p.credit.value_or(QStringLiteral("-"));
        co_return photos.join(u',');
    }
    // A call name that matches no branch also ends here and returns "none".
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
    // The draft's whole body (ProductDraft::body has its own table below): an edit sends no opening stock.
    const auto colaBody = [](bool editing) {
        // The expected text is compared as written JSON, so keys must appear in the same order as
        // body writes them. boost::json::object keeps insertion order. The double 150.0 is written
        // as "150.0" and the integer 0 as "0", which matches the draft's own output.
        boost::json::object variant{{"name", nullptr}, {"sku", nullptr}, {"barcode", nullptr}, {"selling_price", 150.0},
                                    {"wholesale_price", nullptr}, {"is_active", true}};
        // Added after is_active so that it lands last in the variant, where a new product's body
        // puts it. It is null because colaDraft sets no opening quantity.
        if (!editing) variant["opening_quantity"] = nullptr;
        const boost::json::object body{{"name", "Cola"}, {"category_id", nullptr}, {"brand_id", nullptr}, {"unit_id", nullptr},
                                       {"description", nullptr}, {"tax_type", "none"}, {"tax_rate", 0}, {"reorder_level", 0},
                                       {"has_variants", false}, {"track_serials", false}, {"track_batches", false}, {"is_active", true},
                                       {"show_in_store", true}, {"variants", boost::json::array{variant}}, {"units", boost::json::array{}}};
        return QString::fromUtf8(kit::json::write(body));
    };
    // As the upload's text fields (nulls are left out, flags go as 1 and 0): a picture file is offered
    // to the catalogue.
    const QString multipart = QStringLiteral("name=Cola tax_type=none tax_rate=0 reorder_level=0 has_variants=0 track_serials=0 "
                                             "track_batches=0 is_active=1 show_in_store=1 share_to_catalog=1 "
                                             "variants[0][selling_price]=150.0 variants[0][is_active]=1");
    // A new product with no photo goes as a JSON POST, and the service's message comes back as the
    // sentence.
    QTest::newRow("a new product") << "save" << QByteArray("POST") << "inventory/products" << colaBody(false)
                                   << R"({"message":"Product added."})" << "Product added.";
    // An edit without a photo is a PUT on the product's path. A message of only spaces gives no
    // sentence, so the result is "none".
    QTest::newRow("an edit") << "save edit" << QByteArray("PUT") << "inventory/products/5" << colaBody(true) << R"({"message":"  "})" << "none";
    // With a photo the same draft goes as a multipart POST. The test also checks the file part
    // named "image".
    QTest::newRow("a new product with its photo")
        << "save photo" << QByteArray("POST") << "inventory/products" << multipart
        << R"({"message":"Added."})" << "Added.";
    // An edit with a photo is still a POST, and "_method=PUT" is the last text field. A message
    // that is a number, here 7, gives no sentence.
    QTest::newRow("an edit with its photo")
        << "save edit photo" << QByteArray("POST") << "inventory/products/5"
        << multipart + QStringLiteral(" _method=PUT") << R"({"message":7})" << "none";
    // A delete sends no query, no form and no body, so the collected text is empty.
    QTest::newRow("a delete") << "remove" << QByteArray("DELETE") << "inventory/products/5" << "" << R"({"message":"Product deleted."})"
                              << "Product deleted.";
    QTest::newRow("a barcode lookup") << "lookup" << QByteArray("GET") << "inventory/products/barcode-lookup" << "code=5449000000996"
                                      << R"({"existing":null,"suggestion":{"name":"Cola 50cl"}})" << "no product|Cola 50cl";
    // The "junk" entry in the list is skipped and the two objects are kept.
    QTest::newRow("suggestions") << "suggestions" << QByteArray("GET") << "inventory/products/suggestions" << "q=Co la"
                                 << R"({"suggestions":[{"name":"Cola"},"junk",{"name":"Cola Zero"}]})" << "Cola,Cola Zero";
    // The entry 3 is skipped, and a null credit prints as "-".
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
    // The route must be registered before the call. The same canned answer is used for the method
    // and path under test.
    f.service.on(method, path, Answer::json(200, kit::json::parse(answer.toUtf8())));
    QCOMPARE(kit_test::await(runProducts(&f, call)), result);
    // Exactly one request shows the call made no second request to that route.
    QCOMPARE(f.service.count(method, path), 1);
    const kit_test::Request request = f.service.last();
    QStringList got;
    // The query is checked first, then form fields, then the raw body. A request with none of
    // these, such as the delete, leaves the list empty and matches "".
    if (!request.query.isEmpty()) {
        for (const auto& [key, value] : request.query) got << key + u'=' + value;
    } else if (!request.form.isEmpty()) {
        // textFields gives the form's text parts, which are compared as "key=value" pairs joined
        // by spaces. The file part is checked on its own below.
        for (const auto& [key, value] : request.textFields()) got << key + u'=' + value;
        const kit_test::FormField* image = request.formField(QStringLiteral("image"));
        // QVERIFY returns from the slot when it fails, so image is not null in the lines below it.
        QVERIFY(image);
        QCOMPARE(image->fileName, QStringLiteral("cola.jpg"));
        QCOMPARE(image->data, QByteArray("picture bytes"));
    } else if (!request.body.isEmpty()) {
        got << QString::fromUtf8(request.body);
    }
    QCOMPARE(got.join(u' '), sent);

    // A refusal goes on as the service said it, field errors and all.
    ProductsFixture refused;
    // The answer carries both a message and a field error. Getting "Taken." back shows that
    // errorText gives the field error's text here, not "Check the form."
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
    // Three readings are tested at once. The "junk" category is skipped, brands given as null read
    // as an empty list, and see_cost given as the string "yes" reads as no cost.
    const QString options = QStringLiteral(
        R"({"categories":[{"id":10,"name":"Drinks"},"junk",{"id":11,"name":"Snacks"}],"brands":null,)"
        R"("units":[{"id":1,"name":"Piece","short_name":"pcs"}],"can":{"see_cost":"yes"},)"
        R"("defaults":{"unit_id":1,"tax_type":"percent","tax_rate":7.5}})");
    QTest::newRow("options of a new product") << "options new" << "inventory/products/options" << options
                                              << "10 Drinks,11 Snacks||1 Piece pcs|no cost|1 percent 7.5";
    // The same answer as the new product's, but an edit leaves the unit, tax type and tax rate
    // unread.
    QTest::newRow("options of an edit leave the defaults") << "options edit" << "inventory/products/options" << options
                                                           << "10 Drinks,11 Snacks||1 Piece pcs|no cost|none none none";
    // The tax_rate "high" would fail to read, but an edit never reads the defaults, so the answer
    // is accepted.
    QTest::newRow("an edit reads no defaults")
        << "options edit" << "inventory/products/options" << R"({"can":{"see_cost":true},"defaults":{"tax_rate":"high"}})"
        << "|||cost|none none none";
    // The same bad tax_rate read for a new product refuses the whole answer.
    QTest::newRow("defaults that do not read") << "options new" << "inventory/products/options" << R"({"defaults":{"tax_rate":"high"}})"
                                               << "refused";
    // A list entry that is not an object is skipped, but an object that lacks its id refuses the
    // whole answer.
    QTest::newRow("an option without its id") << "options new" << "inventory/products/options" << R"({"units":[{"name":"Piece"}]})"
                                              << "refused";
    // A null reorder level reads as missing ("none"), and units given as null read as an empty
    // list.
    QTest::newRow("a product") << "product" << "inventory/products/5"
                               << R"({"product":{"name":"Cola","description":"Cold","tax_type":"fixed","tax_rate":50,"reorder_level":null,)"
                                  R"("is_active":false,"can_delete":true,"variants":[{"id":1},{"id":2}],"units":null}})"
                               << "Cola|Cold|fixed 50|none|inactive|deletable|2 variants 0 units";
    QTest::newRow("a product with no keys takes the defaults") << "product" << "inventory/products/5" << R"({"product":{}})"
                                                               << "||none none|none|active|kept|0 variants 0 units";
    // Unlike the option lists, a variant that is not an object refuses the product and is not
    // skipped.
    QTest::newRow("a variant that is no object") << "product" << "inventory/products/5" << R"({"product":{"variants":[{"id":1},"x"]}})"
                                                 << "refused";
    QTest::newRow("a product's variants and pack units")
        << "rows" << "inventory/products/5"
        << R"({"product":{"variants":[{"id":71,"name":"Red","sku":"R-1","barcode":"6001","cost_price":180,"selling_price":200.5,)"
           R"("wholesale_price":null,"stock":3.5,"is_active":false},{}],"units":[{"unit_id":2,"factor":12,"selling_price":2800,)"
           R"("barcode":"96001"},{}]}})"
        << "71 Red R-1 6001 180/200.5/none stock 3.5 inactive;none    none/none/none stock none active|2 x12 at 2800 96001;none xnone at none ";
    // These rows each give one field the wrong JSON type. A number sent as text, or a barcode sent
    // as a number, refuses the read and is not converted.
    QTest::newRow("a variant's price as text") << "rows" << "inventory/products/5" << R"({"product":{"variants":[{"selling_price":"12"}]}})"
                                               << "refused";
    QTest::newRow("a variant's id as text") << "rows" << "inventory/products/5" << R"({"product":{"variants":[{"id":"71"}]}})" << "refused";
    QTest::newRow("a pack unit's factor as text") << "rows" << "inventory/products/5" << R"({"product":{"units":[{"factor":"12"}]}})"
                                                  << "refused";
    QTest::newRow("a pack unit's barcode as a number") << "rows" << "inventory/products/5" << R"({"product":{"units":[{"barcode":96001}]}})"
                                                       << "refused";
    QTest::newRow("variants that are no list") << "rows" << "inventory/products/5" << R"({"product":{"variants":{"id":1}}})" << "refused";
    QTest::newRow("no product in the answer") << "product" << "inventory/products/5" << R"({"data":[]})" << "refused";
    // A flag of the wrong type refuses the product. This is unlike see_cost in the options answer,
    // where "yes" read as no cost.
    QTest::newRow("a flag of the wrong kind") << "product" << "inventory/products/5" << R"({"product":{"can_delete":"yes"}})" << "refused";
    QTest::newRow("a barcode this business has") << "lookup" << "inventory/products/barcode-lookup"
                                                 << R"({"existing":{"id":9,"name":"Cola"},"suggestion":null})" << "9 Cola|no suggestion";
    // An empty answer reads as no product and no suggestion, not as a failure.
    QTest::newRow("a barcode nobody knows") << "lookup" << "inventory/products/barcode-lookup" << R"({})" << "no product|no suggestion";
    QTest::newRow("a known product without its id") << "lookup" << "inventory/products/barcode-lookup" << R"({"existing":{"name":"Cola"}})"
                                                    << "refused";
    // A missing suggestions key reads as an empty list, so the joined names are "".
    QTest::newRow("no suggestions") << "suggestions" << "inventory/products/suggestions" << R"({})" << "";
    QTest::newRow("suggestions that are no list") << "suggestions" << "inventory/products/suggestions" << R"({"suggestions":"Cola"})"
                                                  << "refused";
    // Photo entries with no keys are kept. Their texts print as "null" and the missing credit as
    // "-".
    QTest::newRow("photos without their keys") << "photos" << "inventory/products/image-search" << R"({"images":[{}]})"
                                               << "null null null -";
}

void ProductsClientTest::answersAreRead() {
    QFETCH(QString, call);
    QFETCH(QString, path);
    QFETCH(QString, answer);
    QFETCH(QString, result);
    ProductsFixture f;
    // Every call in this table is a GET, so the route is registered with "GET" and the path from
    // the row.
    f.service.on("GET", path, Answer::json(200, kit::json::parse(answer.toUtf8())));
    if (result == u"refused") {
        const auto error = kit_test::awaitError(runProducts(&f, call));
        // The stored exception is thrown again so the macro can check its type. A failed read has
        // to surface as kit::RecordError.
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, std::rethrow_exception(error));
        return;
    }
    QCOMPARE(kit_test::await(runProducts(&f, call)), result);
}

// A photo file that is gone by the time of the save: the sentence says so, and nothing is sent.
void ProductsClientTest::aPhotoThatCannotBeReadSendsNothing() {
    ProductsFixture f;
    // The route exists, so the zero count below shows that the client sent nothing. It does not
    // just mean the service had no matching route.
    f.service.on("POST", QStringLiteral("inventory/products"), Answer::json(200, {{"message", "Added."}}));
    // The file is removed after the fixture wrote it, so the save still gets the path but cannot
    // read the file.
    QFile::remove(f.photo);
    const auto error = kit_test::awaitError(runProducts(&f, QStringLiteral("save photo")));
    // A missing file is a kit::UserError with a non-empty text, not the RecordError of an answer
    // that fails to read.
    QVERIFY_THROWS_EXCEPTION(kit::UserError, std::rethrow_exception(error));
    QVERIFY(!kit::errorText(error).isEmpty());
    QCOMPARE(f.service.count("POST", QStringLiteral("inventory/products")), 0);
}

// What a product draft sends: the trimmed texts or null, 0 for no tax or reorder level, batches off
// under serials, the cost only to who sees it, the opening stock for a new untracked product, the
// stock with what it was for an edit that may change it, and one source of the photo.
void ProductsClientTest::draftsWriteTheirBodies_data() {
    QTest::addColumn<ProductDraft>("draft");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("body");
    // Fragments shared by the photo rows. The whole body is compared as text, so their key order
    // must match what body writes.
    const QString tail = QStringLiteral(R"("has_variants":false,"track_serials":false,"track_batches":false,"is_active":true,"show_in_store":true,)");
    const QString head = QStringLiteral(R"({"name":"Cola","category_id":null,"brand_id":null,"unit_id":null,"description":null,)"
                                        R"("tax_type":"none","tax_rate":0,"reorder_level":0,)");
    // A variant with nothing set. It has no cost_price because the draft's seeCost is off, and no
    // opening_quantity because the draft is an edit or tracks batches.
    const QString plainVariant = QStringLiteral(R"({"name":null,"sku":null,"barcode":null,"selling_price":null,"wholesale_price":null,"is_active":true})");

    // Trimming and blanks: " Cola " becomes "Cola", a description of only spaces becomes null, and
    // " C-1 " becomes "C-1". A barcode of only spaces becomes null.
    ProductDraft simple;
    simple.name = QStringLiteral(" Cola ");
    simple.unitId = 1;
    simple.categoryId = 10;
    simple.description = QStringLiteral("   ");
    simple.taxRate = 5;  // no tax: 0 goes
    // The variant name "Ignored" goes as null because hasVariants is off. In the edit row, where
    // hasVariants is on, "Red" is sent. The stockQuantity of 4 is not sent for a new product, and
    // openingQuantity 12 goes as 12.0.
    ProductVariantDraft first;
    first.name = QStringLiteral("Ignored");
    first.sku = QStringLiteral(" C-1 ");
    first.barcode = QStringLiteral("  ");
    first.costPrice = 100;  // not seen, not sent
    first.sellingPrice = 150;
    first.openingQuantity = 12;
    first.stockQuantity = 4;
    simple.variants = {first};
    QTest::newRow("a new simple product")
        << simple << false
        << QStringLiteral(R"({"name":"Cola","category_id":10,"brand_id":null,"unit_id":1,"description":null,"tax_type":"none","tax_rate":0,)"
                          R"("reorder_level":0,)") + tail +
               QStringLiteral(R"("variants":[{"name":null,"sku":"C-1","barcode":null,"selling_price":150.0,"wholesale_price":null,)"
                              R"("is_active":true,"opening_quantity":12.0}],"units":[]})");

    // With tax type "percent" and no rate set, tax_rate goes as null, not 0. trackBatches is sent
    // as false because trackSerials is on. seeCost puts cost_price into every variant, as null
    // when no cost is set.
    ProductDraft edit;
    edit.name = QStringLiteral("Cola");
    edit.description = QStringLiteral(" Cold ");
    edit.brandId = 4;
    edit.taxType = QStringLiteral("percent");
    edit.reorderLevel = 3;
    edit.hasVariants = true;
    edit.trackSerials = true;
    edit.trackBatches = true;
    edit.isActive = false;
    edit.showInStore = false;
    edit.seeCost = true;
    edit.stockEditable = true;
    // red has an id, so with stockEditable it sends its id, stock_quantity 5.0 and stock_was 3.0.
    // Its opening quantity of 1 is dropped because this is an edit.
    ProductVariantDraft red;
    red.id = 71;
    red.name = QStringLiteral(" Red ");
    red.costPrice = 180;
    red.sellingPrice = 200;
    red.isActive = false;
    red.stockWas = 3;
    red.stockQuantity = 5;
    red.openingQuantity = 1;  // an edit sends no opening stock
    ProductVariantDraft navy;
    navy.name = QStringLiteral("Navy");
    navy.stockQuantity = 9;  // a new variant has no stock to change
    // Fields are in the order unit id, factor, selling price and barcode. {2, 12, nullopt, " 96 "}
    // becomes unit_id 2, factor 12.0, selling_price null and barcode "96". The second unit's empty
    // barcode goes as null.
    ProductUnitDraft carton{2, 12, std::nullopt, QStringLiteral(" 96 ")};
    edit.variants = {red, navy};
    edit.units = {carton, ProductUnitDraft{3, std::nullopt, 2800, QString()}};
    QTest::newRow("an edit with variants, stock and pack units")
        << edit << true
        << QStringLiteral(R"({"name":"Cola","category_id":null,"brand_id":4,"unit_id":null,"description":"Cold","tax_type":"percent",)"
                          R"("tax_rate":null,"reorder_level":3.0,"has_variants":true,"track_serials":true,"track_batches":false,)"
                          R"("is_active":false,"show_in_store":false,"variants":[{"id":71,"name":"Red","sku":null,"barcode":null,)"
                          R"("cost_price":180.0,"selling_price":200.0,"wholesale_price":null,"is_active":false,"stock_quantity":5.0,)"
                          R"("stock_was":3.0},{"name":"Navy","sku":null,"barcode":null,"cost_price":null,"selling_price":null,)"
                          R"("wholesale_price":null,"is_active":true}],"units":[{"unit_id":2,"factor":12.0,"selling_price":null,)"
                          R"("barcode":"96"},{"unit_id":3,"factor":null,"selling_price":2800.0,"barcode":null}]})");

    // A copy of the edit with the stock locked, variants off and cost hidden. red keeps its id but
    // loses stock_quantity, stock_was, cost_price and its name.
    ProductDraft locked = edit;
    locked.stockEditable = false;
    locked.hasVariants = false;
    locked.seeCost = false;
    locked.variants = {red};
    locked.units = {};
    QTest::newRow("an edit that may not change the stock")
        << locked << true
        << QStringLiteral(R"({"name":"Cola","category_id":null,"brand_id":4,"unit_id":null,"description":"Cold","tax_type":"percent",)"
                          R"("tax_rate":null,"reorder_level":3.0,"has_variants":false,"track_serials":true,"track_batches":false,)"
                          R"("is_active":false,"show_in_store":false,"variants":[{"id":71,"name":null,"sku":null,"barcode":null,)"
                          R"("selling_price":200.0,"wholesale_price":null,"is_active":false}],"units":[]})");

    // Tracking batches on a new product drops the opening quantity of 5. A "fixed" tax keeps its
    // rate as 50.0.
    ProductDraft tracked;
    tracked.name = QStringLiteral("Cola");
    tracked.trackBatches = true;
    tracked.taxType = QStringLiteral("fixed");
    tracked.taxRate = 50;
    tracked.variants = {ProductVariantDraft{}};
    tracked.variants.first().openingQuantity = 5;
    QTest::newRow("a new product with batches sends no opening stock")
        << tracked << false
        << QStringLiteral(R"({"name":"Cola","category_id":null,"brand_id":null,"unit_id":null,"description":null,"tax_type":"fixed",)"
                          R"("tax_rate":50.0,"reorder_level":0,"has_variants":false,"track_serials":false,"track_batches":true,)"
                          R"("is_active":true,"show_in_store":true,"variants":[)") + plainVariant + QStringLiteral(R"(],"units":[]})");

    // All three photo sources are set at once. Each row below clears the one that won, so the next
    // one shows. The file wins first and is sent only as share_to_catalog, then photo_url, then
    // the suggestion's key. The photo key sits between show_in_store and variants.
    ProductDraft photos;
    photos.name = QStringLiteral("Cola");
    photos.photoFile = QStringLiteral("/tmp/cola.jpg");
    photos.photoUrl = QStringLiteral("https://img.example/cola.jpg");
    photos.suggestion = ProductSuggestion::fromJson(kit::json::parse(R"({"key":"s-1","name":"Cola"})").as_object());
    const QString untracked = QStringLiteral(R"("variants":[],"units":[]})");
    QTest::newRow("a picture file goes to the catalogue, alone")
        << photos << true << head + tail + QStringLiteral(R"("share_to_catalog":true,)") + untracked;
    photos.photoFile.reset();
    QTest::newRow("a photo found online goes before the suggestion's")
        << photos << true << head + tail + QString::fromUtf8(R"("photo_url":"https://img.example/cola.jpg",)") + untracked;
    photos.photoUrl.reset();
    QTest::newRow("a picked suggestion's key") << photos << true << head + tail + QStringLiteral(R"("suggestion":"s-1",)") + untracked;
    // A key that is a JSON object is written back unchanged.
    photos.suggestion = ProductSuggestion::fromJson(kit::json::parse(R"({"key":{"db":"off","code":42}})").as_object());
    QTest::newRow("a key of any kind goes as it came")
        << photos << true << head + tail + QStringLiteral(R"("suggestion":{"db":"off","code":42},)") + untracked;
    // A picked suggestion with no key still sends the suggestion key, with the value null.
    photos.suggestion = ProductSuggestion::fromJson(kit::json::parse(R"({"name":"Cola"})").as_object());
    QTest::newRow("a suggestion without its key") << photos << true << head + tail + QStringLiteral(R"("suggestion":null,)") + untracked;
}

void ProductsClientTest::draftsWriteTheirBodies() {
    QFETCH(ProductDraft, draft);
    QFETCH(bool, editing);
    QFETCH(QString, body);
    // The draft's body is written with kit::json::write and compared as text, so number forms and
    // key order count as well as the values.
    QCOMPARE(QString::fromUtf8(kit::json::write(draft.body(editing))), body);
}

// A suggestion's values read as shown: texts as they are, numbers in their text form, the barcode
// and the listed category only when they are texts, nothing for null or missing.
void ProductsClientTest::suggestionsAreReadLeniently_data() {
    QTest::addColumn<QString>("suggestion");
    QTest::addColumn<QString>("read");
    // source "catalog" sets the catalogue flag, and a text category is marked "(listed)". The
    // "CATALOG" row below reads "elsewhere", so the source is matched with its case.
    QTest::newRow("everything sent")
        << R"({"key":"s-1","name":"Cola Zero","barcode":"5449","category":"Drinks","brand":"Coca","unit":"Bottle","description":"Sugar free",)"
           R"("image_url":"/img/c.jpg","credit":"Shared by a shop","found_in":"Open Food Facts","source":"catalog"})"
        << "key=s-1 name=Cola Zero barcode=5449 category=Drinks (listed) brand=Coca unit=Bottle description=Sugar free image=/img/c.jpg "
           "credit=Shared by a shop found=Open Food Facts catalogue";
    QTest::newRow("nothing sent") << R"({})"
                                  << "key=null name= barcode=- category= brand= unit= description=- image=- credit=- found=- elsewhere";
    // The number 7 as the key and 12 as the name come back in text form, and false comes back as
    // "false". The number barcode gives nothing ("-"), and category 3 is kept as "3" but is not
    // marked as listed. The null brand is empty.
    QTest::newRow("numbers and nulls")
        << R"({"key":7,"name":12,"barcode":5449,"category":3,"brand":null,"unit":false,"description":null,"image_url":null,"source":"CATALOG"})"
        << "key=7 name=12 barcode=- category=3 brand= unit=false description=- image=- credit=- found=- elsewhere";
}

void ProductsClientTest::suggestionsAreReadLeniently() {
    QFETCH(QString, suggestion);
    QFETCH(QString, read);
    const ProductSuggestion s = ProductSuggestion::fromJson(kit::json::parse(suggestion.toUtf8()).as_object());
    // shown prints "-" for a missing optional. That keeps a field that was not read apart from an
    // empty text, such as "name=" against "description=-".
    const auto shown = [](const std::optional<QString>& text) { return text.value_or(QStringLiteral("-")); };
    const QString text = QStringLiteral("key=") + kit::json::textForm(s.key) + QStringLiteral(" name=") + s.name + QStringLiteral(" barcode=") +
                         shown(s.barcode) + QStringLiteral(" category=") + s.category + (s.categoryIsText ? QStringLiteral(" (listed)") : QString()) +
                         QStringLiteral(" brand=") + s.brand + QStringLiteral(" unit=") + s.unit + QStringLiteral(" description=") +
                         shown(s.description) + QStringLiteral(" image=") + shown(s.imageUrl) + QStringLiteral(" credit=") + shown(s.credit) +
                         QStringLiteral(" found=") + shown(s.foundIn) + (s.fromCatalog ? QStringLiteral(" catalogue") : QStringLiteral(" elsewhere"));
    QCOMPARE(text, read);
}

// The class is declared in this .cpp file, so the .moc include that follows supplies the code
// Q_OBJECT needs.
MOXA_TEST(ProductsClientTest);
#include "tst_products_client.moc"
