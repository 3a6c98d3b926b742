// Pictures of the till's dialogs, sheets, scanner page and cart panel, light and dark, written to
// the test output folder for a person to look at.
#include "app/features/pos/cart_view.h"
#include "app/features/pos/pos_dialogs.h"
#include "app/screens/scanner_screen.h"
#include "kit/ui/labels.h"
#include "test_registry.h"
#include "till_ui_fixture.h"

#include <QHBoxLayout>
#include <QPushButton>

using kit_test::Answer;
using till_ui_test::JsonObject;
using till_ui_test::TillUi;

class TillSnapshotsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pictures_data();
    void pictures();
};

namespace {

// Every picture is taken at this size, and the cart panel page at 78 is shown at it too, so all
// shots of a row line up.
constexpr QSize kSnapshotSize{1000, 760};

// The co_return makes this a coroutine, so the CartProblem is not thrown at the call but carried
// by the task and raised when the scanner screen awaits it; that is how the scanner's error state
// is reached.
QCoro::Task<QString> refusedScan(QString code) {
    throw CartProblem(QStringLiteral("No product with code ") + code + QStringLiteral("."));
    co_return QString();
}

}  // namespace

void TillSnapshotsTest::initTestCase() { QVERIFY(till_ui_test::loadIconFont()); }
// Puts the light theme back after the dark row so later tests in the run do not inherit it.
void TillSnapshotsTest::cleanupTestCase() { till_ui_test::applyTheme(false); }

// Each row runs the whole of pictures once, so every shot exists in a light and a dark version.
void TillSnapshotsTest::pictures_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TillSnapshotsTest::pictures() {
    QFETCH(bool, dark);
    till_ui_test::applyTheme(dark);
    // The suffix gives paired file names, for example till_dialog_number_light and
    // till_dialog_number_dark.
    const QString suffix = dark ? u"_dark"_qs : u"_light"_qs;
    const auto shoot = [&](TillUi& till, const QString& name) {
        // An empty result from the snapshot fails the row, so a missing picture is not silently
        // skipped.
        QVERIFY(!kit_test::snapshot(till.window.get(), kSnapshotSize, u"till_"_qs + name + suffix).isEmpty());
    };

    // The cashier's discount limit of 5 is the figure the manager approval dialog is opened with
    // at 101.
    TillUi till([](JsonObject& json) { json["cashier"].as_object()["max_discount"] = 5; });
    QVERIFY(till.open());
    // The cart edits must return a false result for the test to go on; the cart is filled once so
    // the panel and the sheets that read it show varied lines.
    QVERIFY(!till.pos().change([](Cart& c) {
        c.setCustomer(c.catalog->customerById(7));
        c.add(*c.catalog->product(101), u"base"_qs);
        c.add(*c.catalog->product(101), u"base"_qs);
        c.add(*c.catalog->product(102), u"base"_qs);
        // lines.back() is product 102's line here, so the 2.5 quantity and the 10 percent line
        // discount both land on it.
        c.setQuantity(c.lines.back(), 2.5);
        c.setLineDiscount(c.lines.back(), u"percent"_qs, 10);
        c.addSerials(*c.catalog->product(103), {u"S1"_qs, u"S2"_qs});
        c.add(*c.catalog->product(104), u"base"_qs);
        c.setPrice(c.lines.back(), 45);
        c.setSaleDiscount(u"amount"_qs, 150);
    }));
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto* grid = kit::ui::plainLabel(u"Products"_qs, page);
    grid->setAlignment(Qt::AlignCenter);
    row->addWidget(grid, 1);
    // The no-op callback is enough for a still picture; with zero margins the label takes the rest
    // of the 1000-wide row, roughly 600 beside the 400-wide cart.
    auto* view = new CartView(*till.container, [] {}, page);
    view->setFixedWidth(400);
    row->addWidget(view);
    till.show(page, kSnapshotSize);
    shoot(till, u"cart_panel"_qs);

    {
        pos_dialogs::NumberOptions options;
        options.prefix = u"₦"_qs;
        auto question = pos_dialogs::askNumber(till.page, 100, u"Price per Bag"_qs, options);
        till.settle();
        shoot(till, u"dialog_number"_qs);
        // Dismissing the modal ends the question so awaiting it returns, and settling afterwards
        // lets the page clear before the next dialog opens.
        till.topModal()->dismiss();
        kit_test::await(std::move(question));
        till.settle();
    }
    {
        auto question = pos_dialogs::askDiscount(till.page, u"₦"_qs, u"Discount on the whole sale"_qs, u"amount"_qs, 150);
        till.settle();
        shoot(till, u"dialog_discount"_qs);
        till.topModal()->dismiss();
        kit_test::await(std::move(question));
        till.settle();
    }
    {
        // A 422 answer makes the approval fail, so the picture shows the dialog's failure message
        // rather than its empty form.
        till.service.on("POST", u"pos/discount-approval"_qs, Answer::json(422, JsonObject{{"message", "These details do not belong to a manager."}}));
        auto question = pos_dialogs::askManagerApproval(till.page, *till.container, 5, till.cart().discountPercent());
        till.settle();
        QTest::keyClicks(till.findAs<QLineEdit>(u"managerLogin"_qs), u"boss@shop.ng"_qs);
        QTest::keyClicks(till.findAs<QLineEdit>(u"managerPassword"_qs), u"secret"_qs);
        QVERIFY(till.press(u"approvalApprove"_qs));
        // The failure label only appears once the service has answered, so the shot waits for it.
        QVERIFY(till.waitFor([&] { return till.find(u"approvalFailure"_qs) != nullptr; }));
        shoot(till, u"dialog_approval"_qs);
        till.topModal()->dismiss();
        kit_test::await(std::move(question));
        till.settle();
    }
    {
        auto question = pos_dialogs::askHoldLabel(till.page);
        till.settle();
        shoot(till, u"dialog_hold"_qs);
        till.topModal()->dismiss();
        kit_test::await(std::move(question));
        till.settle();
    }
    {
        // The second held sale has no label, cashier or time, so the sheet shows both a full row
        // and a bare one.
        boost::json::array held{
            JsonObject{{"uuid", "h-1"}, {"label", "Customer in the blue shirt"}, {"total", 12500}, {"cart", JsonObject{}}, {"by", "Tola"}, {"at", "9:12 AM"}},
            JsonObject{{"uuid", "h-2"}, {"total", 800}, {"cart", JsonObject{}}}};
        till.service.on("GET", u"pos/held"_qs, Answer::json(200, JsonObject{{"held", held}}));
        auto question = pos_dialogs::showHeldSales(till.page, *till.container, Money(u"₦"_qs));
        // The held list arrives from the service, so the sheet is only shot once the first row
        // exists.
        QVERIFY(till.waitFor([&] { return till.find(u"held:h-1"_qs) != nullptr; }));
        till.settle();
        shoot(till, u"sheet_held"_qs);
        till.topModal()->dismiss();
        kit_test::await(std::move(question));
        till.settle();
    }
    {
        auto question = pos_dialogs::pickSerials(till.page, till.state().catalog->product(103), {u"SN-0001-A"_qs, u"SN-0002-B"_qs, u"SN-0003-C"_qs});
        till.settle();
        // Pressing the middle serial gives the picture one chosen entry among unchosen ones.
        QVERIFY(till.press(u"serial:SN-0002-B"_qs));
        shoot(till, u"sheet_serials"_qs);
        till.topModal()->dismiss();
        kit_test::await(std::move(question));
        till.settle();
    }
    {
        auto question = pos_dialogs::pickUnit(till.page, till.state().catalog->product(101), till.state().cart, Money(u"₦"_qs));
        till.settle();
        shoot(till, u"sheet_units"_qs);
        till.topModal()->dismiss();
        kit_test::await(std::move(question));
        till.settle();
    }
    {
        auto question = pos_dialogs::pickCustomer(till.page, *till.container);
        till.settle();
        shoot(till, u"sheet_customers"_qs);
        // The same question is shot twice: the customer list, then its new-customer form with a
        // name typed in.
        QVERIFY(till.press(u"newCustomer"_qs));
        QTest::keyClicks(till.findAs<QLineEdit>(u"customerName"_qs), u"chidi eze"_qs);
        shoot(till, u"sheet_new_customer"_qs);
        till.topModal()->dismiss();
        kit_test::await(std::move(question));
        till.settle();
    }
    {
        // The scan callback reads refuse by reference at each scan, so setting it at 174 sends the
        // second code to refusedScan while the first got the success answer.
        bool refuse = false;
        auto* scanner = new ScannerScreen(*till.container, [&refuse](QString code) {
            return refuse ? refusedScan(std::move(code)) : ScannerScreen::answered(u"Rice 5kg added to the cart."_qs);
        });
        // The value returned by push is awaited at 180, after Done closes the scanner screen.
        auto closed = till.host->push(scanner);
        till.settle();
        shoot(till, u"scanner"_qs);
        auto* field = till.findAs<QLineEdit>(u"barcode"_qs);
        QTest::keyClicks(field, u"6001"_qs);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(till.waitFor([&] { return !scanner->resultText().isEmpty(); }));
        shoot(till, u"scanner_success"_qs);
        refuse = true;
        QTest::keyClicks(field, u"999"_qs);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(till.waitFor([&] { return scanner->resultIsError(); }));
        shoot(till, u"scanner_error"_qs);
        QVERIFY(till.press(u"done"_qs));
        kit_test::await(std::move(closed));
        till.settle();
    }
}

MOXA_TEST(TillSnapshotsTest);
#include "tst_till_snapshots.moc"
