// The expenses pages: the month shown and its range, the summary of page 1, the rows, recording
// an expense with and without a photo of its receipt, and one expense with its picture and void.
#include "accounts_fixture.h"
#include "app/features/business/expense_detail_screen.h"
#include "app/features/business/expense_form_screen.h"
#include "app/features/business/expenses_screen.h"
#include "app/widgets/activity_tile.h"
#include "kit/format/format.h"
#include "kit/ui/elided_label.h"
#include "list_rows.h"
#include "platform/image_picker.h"
#include "platform/platform_services.h"
#include "test_registry.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>

#include <atomic>
#include <chrono>
#include <thread>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using accounts_test::AccountsUi;

namespace {

// Hands the form a file chosen by the test, as the user picking it would.
class HandedPhoto final : public platform::ImagePicker {
public:
    // The file the next pick hands back; an empty value is a pick that yields nothing, which
    // removedPhotoIsNotSent uses to show that the form then keeps no photo.
    std::optional<QString> path;
    // Counts every pickImage call, so a test can tell that a press on Gallery reached the picker
    // even when nothing came back.
    int asks = 0;
    // The arguments are ignored; each call returns whatever path holds at that moment, so a test
    // may change it between presses.
    QCoro::Task<std::optional<QString>> pickImage(QString, int, int) override {
        ++asks;
        co_return path;
    }
};

// Builds one list row with a fixed date and an amount of 1500; payee and category are left out
// entirely when not given, so the screens see absent keys rather than nulls. For example
// expenseRow(3, nullopt, nullopt) gives only reference "EXP-3", and the list then titles it by
// that reference.
boost::json::object expenseRow(qint64 id, std::optional<const char*> payee, std::optional<const char*> category, bool voided = false) {
    boost::json::object row{{"id", id}, {"reference", "EXP-" + std::to_string(id)}, {"expense_date", "2024-02-03"}, {"amount", 1500}};
    if (payee) row["payee"] = *payee;
    if (category) row["category"] = *category;
    // The comma operator sets both the status and the flag in one statement, so a voided row
    // always carries both.
    if (voided) row["status"] = "voided", row["voided"] = true;
    return row;
}

// A null total or byCategory leaves the key out of the page, which is how the tests reach the
// "absent" branches. has_more is false, so each answer is the whole month.
boost::json::object expensesPage(boost::json::array items, boost::json::value total, boost::json::value byCategory) {
    boost::json::object page{{"items", std::move(items)}, {"has_more", false}, {"page", 1}};
    if (!total.is_null()) page["total"] = total;
    if (!byCategory.is_null()) page["by_category"] = byCategory;
    return page;
}

// The bank account comes first and the cash one second, so a form that starts on the cash account
// can be told apart from one that takes the first. Categories 7 and 8 sit at box indexes 0 and 1,
// which is why a choice at index 1 sends expense_category_id 8.
boost::json::object expenseOptions(bool withCash = true) {
    boost::json::array accounts{{{"id", 2}, {"name", "GTB"}, {"type", "bank"}}};
    if (withCash) accounts.push_back({{"id", 1}, {"name", "Till"}, {"type", "cash"}});
    return {{"categories", boost::json::array{{{"id", 7}, {"name", "Fuel"}}, {{"id", 8}, {"name", "Rent"}}}}, {"accounts", accounts}};
}

// Encodes a solid-colour PNG of the given size. savedAsAFormWithAPhoto compares the uploaded bytes
// with a fresh call, so two calls with the same size must give equal bytes.
QByteArray pngBytes(QSize size = {40, 30}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Setting the index from code does not emit activated, which Qt only sends for a user's choice, so
// the signal is raised by hand to reach the form's handlers as a real pick would.
void chooseIn(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The clock is set before the screen is built because the month shown and its range come from it.
// The helper then waits for the first page request and for the list to leave its loading state
// before handing the screen back.
ExpensesScreen* openExpenses(AccountsUi& ui, const QDateTime& now) {
    ui.app.clock.setNow(now);
    auto* page = ui.open(new ExpensesScreen(ui.container()));
    ui.waitForRequests("GET", "expenses", 1);
    ui.waitFor([&] { return !page->list()->state().loading; });
    return page;
}

// The options answer is registered before the form is built because the form asks for them as it
// opens; otherwise that first request would get no prepared answer.
ExpenseFormScreen* openExpenseForm(AccountsUi& ui, boost::json::object options = expenseOptions()) {
    ui.app.service.on("GET", QStringLiteral("expenses/options"), kit_test::Answer::json(200, options));
    auto* form = ui.open(new ExpenseFormScreen(ui.container()));
    ui.waitForRequests("GET", "expenses/options", 1);
    ui.app.waitForAnswers();  // the options have reached the form, not only the service
    // A short pass lets the form fill its boxes from the options before the test starts typing.
    ui.pass(50);
    return form;
}

}  // namespace

class ExpensesListTest : public QObject {
    Q_OBJECT
private slots:
    // Each row is read against a "now" of 2024-02-10 at noon. The month in progress stops at today
    // (Feb 1 to Feb 10), while a past month runs to its last day, so February 2023 ends on the
    // 28th.
    void monthRange_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("the running month ends today") << QDate(2024, 2, 1) << "2024-02-01" << "2024-02-10";
        QTest::newRow("a past month ends on its last day") << QDate(2024, 1, 1) << "2024-01-01" << "2024-01-31";
        QTest::newRow("no leap day in 2023") << QDate(2023, 2, 1) << "2023-02-01" << "2023-02-28";
    }
    void monthRange() {
        QFETCH(QDate, month);
        QFETCH(QString, from);
        QFETCH(QString, to);
        const auto range = expenses_screen::monthRange(month, QDateTime(QDate(2024, 2, 10), QTime(12, 0)));
        QCOMPARE(range.first.toString(Qt::ISODate), from);
        QCOMPARE(range.second.toString(Qt::ISODate), to);
    }

    // With the clock on 2024-01-15, January is the newest month. Next month must send nothing,
    // Previous month must load December in full, and Next month again must come back to January.
    // Each query is compared in order: page, from, to.
    void monthsMoveButNeverPastThisOne() {
        AccountsUi ui;
        ui.app.service.on("GET", QStringLiteral("expenses"), kit_test::Answer::json(200, expensesPage({}, 0, nullptr)));
        auto* page = openExpenses(ui, QDateTime(QDate(2024, 1, 15), QTime(12, 0)));
        QCOMPARE(accounts_test::textOf(page, "monthShown"), QStringLiteral("January 2024"));
        QCOMPARE(ui.app.service.last().query,
                 (QList<std::pair<QString, QString>>{{"page", "1"}, {"from", "2024-01-01"}, {"to", "2024-01-15"}}));

        // Already on the running month, so this press is expected to send no request; the count
        // below stays at one.
        QVERIFY(ui.press(QStringLiteral("Next month")));
        ui.pass(50);
        QCOMPARE(ui.count("GET", "expenses"), 1);

        QVERIFY(ui.press(QStringLiteral("Previous month")));
        QVERIFY(ui.waitForRequests("GET", "expenses", 2));
        QCOMPARE(accounts_test::textOf(page, "monthShown"), QStringLiteral("December 2023"));
        QCOMPARE(ui.app.service.last().query,
                 (QList<std::pair<QString, QString>>{{"page", "1"}, {"from", "2023-12-01"}, {"to", "2023-12-31"}}));

        QVERIFY(ui.press(QStringLiteral("Next month")));
        QVERIFY(ui.waitForRequests("GET", "expenses", 3));
        // The screen keeps the month as its first day, whatever day "now" was.
        QCOMPARE(page->month(), QDate(2024, 1, 1));
    }

    // Bars are filled relative to the first category, not to the largest. For 200 and 50 the fills
    // are 1.0 and 200→50 gives 0.25. With a first total of 0, every bar reads 0, even the one of
    // 5, and only five bars are drawn for six categories. A category named by a number and a null
    // count are accepted.
    void summaryOfPageOne_data() {
        QTest::addColumn<QString>("total");          // JSON, or "" for absent
        QTest::addColumn<QString>("byCategory");     // JSON, or "" for absent
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QList<double>>("fills");
        QTest::newRow("no total reads 0") << "" << "" << "₦0.00" << QList<double>{};
        QTest::newRow("one category is full") << "900" << "[{\"name\":\"Fuel\",\"total\":900,\"count\":3}]" << "₦900.00" << QList<double>{1.0};
        QTest::newRow("a quarter of the first") << "250" << "[{\"name\":\"Fuel\",\"total\":200},{\"name\":7,\"total\":50,\"count\":null}]"
                                                << "₦250.00" << QList<double>{1.0, 0.25};
        QTest::newRow("only the first five, empty bars after a zero first")
            << "0" << "[{\"total\":0},{\"total\":5},{\"total\":1},{\"total\":1},{\"total\":1},{\"total\":1}]" << "₦0.00"
            << QList<double>{0, 0, 0, 0, 0};
    }
    // The first answer never comes, so the total is checked in its loading form ("—"). The answer
    // is then swapped and the list reloaded to see the summary drawn from page 1.
    void summaryOfPageOne() {
        QFETCH(QString, total);
        QFETCH(QString, byCategory);
        QFETCH(QString, shown);
        QFETCH(QList<double>, fills);
        AccountsUi ui;
        ui.app.service.on("GET", QStringLiteral("expenses"), kit_test::Answer::hang());
        ui.app.clock.setNow(QDateTime(QDate(2024, 2, 10), QTime(12, 0)));
        auto* page = ui.open(new ExpensesScreen(ui.container()));
        QVERIFY(ui.waitForRequests("GET", "expenses", 1));
        QCOMPARE(accounts_test::textOf(page, "monthTotal"), QStringLiteral("—"));

        boost::json::object answer{{"items", boost::json::array()}, {"has_more", false}, {"page", 1}};
        if (!total.isEmpty()) answer["total"] = kit::json::parse(total.toUtf8());
        if (!byCategory.isEmpty()) answer["by_category"] = kit::json::parse(byCategory.toUtf8());
        // The hanging answer is cleared first, so the reload gets the JSON answer and not the one
        // that never ends.
        ui.app.service.clear("GET", QStringLiteral("expenses"));
        ui.app.service.on("GET", QStringLiteral("expenses"), kit_test::Answer::json(200, answer));
        kit_test::await(page->list()->reload());
        // Lets the labels and bars take the values the reload has just delivered before they are
        // read.
        QCoreApplication::processEvents();
        QCOMPARE(accounts_test::textOf(page, "monthTotal"), shown);
        QCOMPARE(page->barFills(), fills);
        // The items array is empty in every row, so the empty text must show alongside the
        // summary.
        QCOMPARE(page->list()->emptyLabel()->text(), QStringLiteral("No expenses this month."));
    }

    // A category with no total makes the whole page fail, not just its bar. The month total stays
    // "—" even though the answer carried a valid total of 100.
    void badSummaryFailsThePage() {
        AccountsUi ui;
        ui.app.service.on("GET", QStringLiteral("expenses"),
                          kit_test::Answer::json(200, expensesPage({}, 100, boost::json::array{{{"name", "Fuel"}}})));
        auto* page = openExpenses(ui, QDateTime(QDate(2024, 2, 10), QTime(12, 0)));
        QVERIFY(ui.waitFor([&] { return page->list()->errorView() != nullptr; }));
        QCOMPARE(accounts_test::textOf(page, "monthTotal"), QStringLiteral("—"));
    }

    // Titles fall back from payee to category to reference. A voided row adds "· voided" to its
    // second line, and its amount loses the negative colour for the plain one. For example, row 2
    // has no payee, so it is titled "Rent". The attachment flag on row 0 leaves its text
    // unchanged.
    void rowsTitleFallBack() {
        AccountsUi ui;
        boost::json::array rows{expenseRow(1, "Total filling station", "Fuel"), expenseRow(2, std::nullopt, "Rent", true),
                                expenseRow(3, std::nullopt, std::nullopt)};
        rows[0].as_object()["has_attachment"] = true;
        ui.app.service.on("GET", QStringLiteral("expenses"), kit_test::Answer::json(200, expensesPage(rows, 4500, nullptr)));
        auto* page = openExpenses(ui, QDateTime(QDate(2024, 2, 10), QTime(12, 0)));
        QVERIFY(ui.waitFor([&] { return page->list()->rowCount() == 3; }));
        QCOMPARE(kit_test::listRows(page, QStringLiteral("Expenses")),
                 (QStringList{"Total filling station, Fuel · 2024-02-03, -₦1,500.00", "Rent, Rent · 2024-02-03 · voided, -₦1,500.00",
                              "EXP-3, 2024-02-03, -₦1,500.00"}));
        // An expense of 1500 is shown as -₦1,500.00 in the negative colour. Once voided, the same
        // amount takes the theme's ordinary text colour instead.
        QCOMPARE(page->list()->lookOf(0).end.front().color, ActivityTile::kNegativeColor);
        QCOMPARE(page->list()->lookOf(1).end.front().color, ui::currentTheme().scheme.onSurface);

        // A closed detail page brings page 1 again.
        ui.app.service.on("GET", QStringLiteral("expenses/3"), kit_test::Answer::json(200, {{"expense", expenseRow(3, std::nullopt, std::nullopt)}}));
        QVERIFY(kit_test::pressRow(page, QStringLiteral("Expenses"), QStringLiteral("EXP-3")));
        // Gives the detail page time to open and come to the top before it is looked up.
        ui.pass(300);
        auto* detail = qobject_cast<ExpenseDetailScreen*>(ui.top());
        QVERIFY(detail);
        // Closing the detail page must fetch page 1 again, which shows as the second GET of
        // expenses.
        ui.host->closePage(detail);
        QVERIFY(ui.waitForRequests("GET", "expenses", 2));
    }

    // A user allowed only to view expenses gets no record button on the list.
    void recordButtonNeedsThePermission() {
        AccountsUi ui(accounts_test::meAllowed({"expenses.view"}));
        ui.app.service.on("GET", QStringLiteral("expenses"), kit_test::Answer::json(200, expensesPage({}, 0, nullptr)));
        auto* page = openExpenses(ui, QDateTime(QDate(2024, 2, 10), QTime(12, 0)));
        QVERIFY(!page->recordButton());
    }

    // Draws the list in both themes. The long category name gives the summary a label too wide for
    // its place. The theme is put back to light at the end of each pass so that later tests start
    // from the light one.
    void pictures() {
        for (const bool dark : {false, true}) {
            AccountsUi ui;
            accounts_test::applyAccountsTheme(dark);
            boost::json::array categories{{{"name", "Fuel"}, {"total", 200}}, {{"name", "Rent and a very long category name that is cut"}, {"total", 50}}};
            ui.app.service.on("GET", QStringLiteral("expenses"),
                              kit_test::Answer::json(200, expensesPage({expenseRow(1, "Total filling station", "Fuel"),
                                                                        expenseRow(2, std::nullopt, "Rent", true)},
                                                                       250, categories)));
            auto* page = openExpenses(ui, QDateTime(QDate(2024, 2, 10), QTime(12, 0)));
            QVERIFY(ui.waitFor([&] { return page->list()->rowCount() == 2; }));
            ui.pass(100);
            QVERIFY(ui.find(QStringLiteral("Expenses")));
            QVERIFY(kit_test::rowStartingWith(page, QStringLiteral("Expenses"), QStringLiteral("Total filling station")) == 0);
            QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 760}, dark ? "expenses_dark" : "expenses_light").isEmpty());
            accounts_test::applyAccountsTheme(false);
        }
    }
};

class ExpenseFormTest : public QObject {
    Q_OBJECT
private slots:
    // With a cash account in the options, the form starts on it ("Till"); without one, it starts
    // on the first account ("GTB").
    void chosenAccountStartsAtCash_data() {
        QTest::addColumn<bool>("withCash");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("the cash account") << true << "Till";
        QTest::newRow("else the first") << false << "GTB";
    }
    void chosenAccountStartsAtCash() {
        QFETCH(bool, withCash);
        QFETCH(QString, chosen);
        AccountsUi ui;
        auto* form = openExpenseForm(ui, expenseOptions(withCash));
        QCOMPARE(form->accountBox()->currentText(), chosen);
        // No category is chosen when the form opens, so the user must pick one.
        QVERIFY(!form->category());
    }

    // An empty amount and an amount of 0 get the same message. A valid amount with no category
    // gets the combined one. Each refusal comes before any request is sent.
    void refusedOnThePage_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("category");
        QTest::addColumn<QString>("toast");
        QTest::newRow("empty amount") << "" << true << "Enter the amount.";
        QTest::newRow("zero") << "0" << true << "Enter the amount.";
        QTest::newRow("no category") << "12" << false << "Choose the category and where the money came from.";
    }
    void refusedOnThePage() {
        QFETCH(QString, amount);
        QFETCH(bool, category);
        QFETCH(QString, toast);
        AccountsUi ui;
        auto* form = openExpenseForm(ui);
        QTest::keyClicks(form->amountField(), amount);
        if (category) chooseIn(form->categoryBox(), 0);
        form->saveButton()->click();
        QCOMPARE(ui.toast(), toast);
        QCOMPARE(ui.count("POST", "expenses"), 0);
    }

    // The date starts at today as a long, readable date. The typed "1500" is sent as the number
    // 1500.0, and the payee is trimmed of its spaces. The description was never filled, so it is
    // left out of the body. The account is the cash one (id 1) that the form started on, and index
    // 1 is Rent, id 8.
    void savedAsJsonWithoutAPhoto() {
        AccountsUi ui;
        ui.app.service.on("POST", QStringLiteral("expenses"), kit_test::Answer::json(201, boost::json::object{}));
        ui.app.clock.setNow(QDateTime(QDate(2024, 2, 10), QTime(12, 0)));
        auto* form = openExpenseForm(ui);
        QCOMPARE(accounts_test::textOf(form, "expenseDate"), QStringLiteral("Saturday, 10 February 2024"));
        QTest::keyClicks(form->amountField(), QStringLiteral("1500"));
        chooseIn(form->categoryBox(), 1);
        form->setExpenseDate(QDate(2024, 2, 3));
        QTest::keyClicks(form->payeeField(), QStringLiteral(" Landlord "));
        form->saveButton()->click();
        QVERIFY(ui.waitForRequests("POST", "expenses", 1));
        QCOMPARE(ui.lastBody("POST", "expenses"),
                 QStringLiteral("{\"branch_id\":2,\"expense_category_id\":8,\"money_account_id\":1,\"expense_date\":\"2024-02-03\","
                                "\"amount\":1500.0,\"payee\":\"Landlord\"}"));
        // The POST answer carries no message, so the form shows its own text; the photo test below
        // shows a message from the server being used instead.
        QCOMPARE(ui.toast(), QStringLiteral("Expense recorded."));
    }

    // A real PNG is written to a temporary folder and handed over through the registered picker.
    // With a photo, the expense goes as a multipart form: the same values as text fields, in the
    // same order, plus the file under "attachment" with its base name. The clock is not set here,
    // so the expected date is taken from the fixture's own clock.
    void savedAsAFormWithAPhoto() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("receipt.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngBytes());
        file.close();
        auto picker = std::make_shared<HandedPhoto>();
        picker->path = path;
        platform::registry().set<platform::ImagePicker>(picker);

        AccountsUi ui;
        ui.app.service.on("POST", QStringLiteral("expenses"), kit_test::Answer::json(201, {{"message", "Expense EXP-9 recorded."}}));
        auto* form = openExpenseForm(ui);
        QVERIFY(ui.press(QStringLiteral("Gallery")));
        ui.pass(50);
        QCOMPARE(form->photo(), std::optional<QString>(path));
        // The remove button appears only once a photo is held.
        QVERIFY(ui.find(QStringLiteral("Remove photo")));
        QTest::keyClicks(form->amountField(), QStringLiteral("1500"));
        chooseIn(form->categoryBox(), 0);
        QTest::keyClicks(form->descriptionField(), QStringLiteral("Diesel"));
        form->saveButton()->click();
        QVERIFY(ui.waitForRequests("POST", "expenses", 1));
        const kit_test::Request sent = ui.app.service.last();
        // Formats the clock's date in the same yyyy-MM-dd form the form sends.
        const QString today = kit::format::date(ui.app.clock.now().date(), u"yyyy-MM-dd");
        QCOMPARE(sent.textFields(), (QList<std::pair<QString, QString>>{{"branch_id", "2"},
                                                                        {"expense_category_id", "7"},
                                                                        {"money_account_id", "1"},
                                                                        {"expense_date", today},
                                                                        {"amount", "1500.0"},
                                                                        {"description", "Diesel"}}));
        const auto* attachment = sent.formField(QStringLiteral("attachment"));
        QVERIFY(attachment);
        QCOMPARE(attachment->fileName, QStringLiteral("receipt.png"));
        QCOMPARE(attachment->data, pngBytes());
        QCOMPARE(ui.toast(), QStringLiteral("Expense EXP-9 recorded."));
        platform::registry().reset<platform::ImagePicker>();
    }

    // The picked photo is read in a worker: the window goes on while its bytes are still coming
    // (here through a pipe that the test fills only once it has seen that). A tall receipt keeps
    // its middle, no taller than wide, as the box shows it.
    void pickedPhotoIsReadInAWorker() {
#ifndef Q_OS_UNIX
        // The test needs a named pipe, which only Unix-like systems provide here.
        QSKIP("needs a named pipe");
#else
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("receipt.png"));
        // Reading from a FIFO waits until a writer sends bytes, so if the picture were read on the
        // window's thread, the press on Gallery below would not return.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        auto picker = std::make_shared<HandedPhoto>();
        picker->path = path;
        platform::registry().set<platform::ImagePicker>(picker);
        // A 40×400 picture, ten times taller than wide, so the cropped result can be checked.
        const QByteArray tall = pngBytes({40, 400});
        // go tells the writer it may start; written is set once the writer is done, whether or not
        // its bytes went through.
        std::atomic<bool> go{false};
        std::atomic<bool> written{false};
        std::thread writer([&] {
            // Waits for the test's word and for a reader; the limits only keep a blocked window (or
            // a reader that never came) from hanging the run.
            const QByteArray name = QFile::encodeName(path);
            // Waits up to 2000 × 10 ms, about 20 s, for the test's word.
            for (int i = 0; i < 2000 && !go; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            int fd = -1;
            // A non-blocking open for writing fails on a FIFO while nobody has it open for
            // reading, so this retries until the worker opens it, again for up to about 20 s.
            for (int i = 0; i < 2000 && fd < 0; ++i) {
                fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (fd >= 0) {
                ::fcntl(fd, F_SETFL, 0);
                // write may take only part of the buffer, so the loop goes on from where it
                // stopped and gives up on an error or a zero result.
                for (qsizetype at = 0; at < tall.size();) {
                    const ssize_t n = ::write(fd, tall.constData() + at, size_t(tall.size() - at));
                    if (n <= 0) break;
                    at += n;
                }
                ::close(fd);
            }
            written = true;
        });
        // Runs on every way out, including an early return from a failed check. It releases the
        // writer, joins it before the locals it holds by reference go away, and removes the picker
        // from the registry.
        const auto finish = qScopeGuard([&] {
            go = true;
            writer.join();
            platform::registry().reset<platform::ImagePicker>();
        });

        AccountsUi ui;
        auto* form = openExpenseForm(ui);
        QVERIFY(ui.press(QStringLiteral("Gallery")));
        ui.pass(50);
        // The writer cannot send anything before go is set, so written can only already be true if
        // the press blocked until the writer's 20 s wait ran out and it fed the pipe.
        QVERIFY2(!written, "the window waited for the picture");
        // The path is taken at once, before its bytes are read, so a save at this moment would
        // already carry the photo.
        QCOMPARE(form->photo(), std::optional<QString>(path));  // it goes with the expense already
        go = true;
        // The long timeout covers a slow worker on a busy machine.
        QVERIFY(ui.waitFor([&] { return !form->photoPicture().isNull(); }, 20000));
        // The tall picture keeps its middle part no taller than wide: 40×400 becomes 40×40.
        QCOMPARE(form->photoPicture().size(), QSize(40, 40));
#endif
    }

    // The path names no real file, yet the pick still gives the form a photo and a remove button.
    // After removal the Gallery button is back. A second pick that yields nothing leaves the form
    // without a photo, and the picker must have been asked twice.
    void removedPhotoIsNotSent() {
        auto picker = std::make_shared<HandedPhoto>();
        picker->path = QStringLiteral("/nowhere/receipt.jpg");
        platform::registry().set<platform::ImagePicker>(picker);
        AccountsUi ui;
        ui.app.service.on("POST", QStringLiteral("expenses"), kit_test::Answer::json(201, boost::json::object{}));
        auto* form = openExpenseForm(ui);
        QVERIFY(ui.press(QStringLiteral("Gallery")));
        ui.pass(50);
        QVERIFY(ui.press(QStringLiteral("Remove photo")));
        QVERIFY(!form->photo());
        QVERIFY(ui.find(QStringLiteral("Gallery")));
        picker->path.reset();
        QVERIFY(ui.press(QStringLiteral("Gallery")));
        ui.pass(50);
        QVERIFY(!form->photo());
        QCOMPARE(picker->asks, 2);
        platform::registry().reset<platform::ImagePicker>();
    }

    // A 422 answer with field errors puts the first field error in the toast rather than the
    // general message. Each error goes in its own "<field>Error" label. The typed amount stays,
    // and the button comes back with its usual text.
    void refusalShowsFieldErrors() {
        AccountsUi ui;
        boost::json::object refusal{{"message", "Check the expense."},
                                    {"errors", {{"amount", {"Too large."}}, {"expense_date", {"The date cannot be in the future."}}}}};
        ui.app.service.on("POST", QStringLiteral("expenses"), kit_test::Answer::json(422, refusal));
        auto* form = openExpenseForm(ui);
        QTest::keyClicks(form->amountField(), QStringLiteral("99999999"));
        chooseIn(form->categoryBox(), 0);
        form->saveButton()->click();
        QVERIFY(ui.waitForRequests("POST", "expenses", 1));
        // Waits for the save button to be enabled again, which marks the request as finished.
        QVERIFY(ui.waitFor([&] { return form->saveButton()->isEnabled(); }));
        QCOMPARE(ui.toast(), QStringLiteral("Too large."));
        QCOMPARE(accounts_test::textOf(form, "amountError"), QStringLiteral("Too large."));
        QCOMPARE(accounts_test::textOf(form, "expense_dateError"), QStringLiteral("The date cannot be in the future."));
        QCOMPARE(form->amountField()->text(), QStringLiteral("99999999"));
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Save expense"));
    }

    // When the options fail, the server's message is shown. A later save with an amount still
    // stops at the category message, since there is nothing to choose from.
    void failedOptionsStopEverySave() {
        AccountsUi ui;
        ui.app.service.on("GET", QStringLiteral("expenses/options"), kit_test::Answer::json(500, {{"message", "Options are down."}}));
        auto* form = ui.open(new ExpenseFormScreen(ui.container()));
        QVERIFY(ui.waitForRequests("GET", "expenses/options", 1));
        QCOMPARE(ui.toast(), QStringLiteral("Options are down."));
        QTest::keyClicks(form->amountField(), QStringLiteral("12"));
        form->saveButton()->click();
        QCOMPARE(ui.toast(), QStringLiteral("Choose the category and where the money came from."));
    }

    // Draws the empty form in both themes and checks that its title and the account label are
    // present first.
    void pictures() {
        for (const bool dark : {false, true}) {
            AccountsUi ui;
            accounts_test::applyAccountsTheme(dark);
            openExpenseForm(ui);
            ui.pass(100);
            QVERIFY(ui.find(QStringLiteral("Record expense")));
            QVERIFY(ui.find(QStringLiteral("Paid from")));
            QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 900}, dark ? "expense_form_dark" : "expense_form_light").isEmpty());
            accounts_test::applyAccountsTheme(false);
        }
    }
};

class ExpenseDetailTest : public QObject {
    Q_OBJECT
private slots:
    // A reason of only spaces sends nothing and leaves the void button in place. A reason with
    // spaces around it is sent trimmed.
    void voidAsksForAReason_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("sent");
        QTest::newRow("spaces only send nothing") << "   " << 0;
        QTest::newRow("a reason voids it") << " Entered twice " << 1;
    }
    // The void answer carries the expense in its voided state. The page must show that state from
    // the answer itself, so expenses/5 is fetched only once.
    void voidAsksForAReason() {
        QFETCH(QString, reason);
        QFETCH(int, sent);
        AccountsUi ui;
        auto expense = expenseRow(5, "Landlord", "Rent");
        expense["can_void"] = true;
        auto voided = expense;
        voided["voided"] = true;
        voided["status"] = "voided";
        voided["void_reason"] = "Entered twice";
        voided["can_void"] = false;
        ui.app.service.on("GET", QStringLiteral("expenses/5"), kit_test::Answer::json(200, {{"expense", expense}}));
        ui.app.service.on("POST", QStringLiteral("expenses/5/void"), kit_test::Answer::json(200, {{"expense", voided}}));
        auto* page = ui.open(new ExpenseDetailScreen(ui.container(), 5));
        // loaded() holds the fetched expense once it has arrived; the test waits for it before
        // pressing anything.
        QVERIFY(ui.waitFor([&] { return page->loaded()->value().has_value(); }));
        QVERIFY(ui.find(QStringLiteral("EXP-5")));
        QVERIFY(ui.press(QStringLiteral("Void this expense")));
        ui.pass(300);
        QVERIFY(ui.find(QStringLiteral("Void EXP-5?")));
        // The dialog puts focus in its reason editor, which is how the test finds the field to
        // type into.
        auto* editor = qobject_cast<QTextEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, reason);
        QVERIFY(ui.press(QStringLiteral("Void")));
        ui.pass(300);
        if (!sent) {
            QCOMPARE(ui.count("POST", "expenses/5/void"), 0);
            QVERIFY(page->voidButton());
            return;
        }
        QVERIFY(ui.waitForRequests("POST", "expenses/5/void", 1));
        QCOMPARE(ui.lastBody("POST", "expenses/5/void"), QStringLiteral("{\"reason\":\"Entered twice\"}"));
        QVERIFY(ui.waitFor([&] { return page->loaded()->value()->voided; }));
        QCOMPARE(ui.toast(), QStringLiteral("Voided."));
        QVERIFY(ui.find(QStringLiteral("Voided")));
        QVERIFY(ui.find(QStringLiteral("Why voided: Entered twice")));
        QVERIFY(!page->voidButton());
        QCOMPARE(ui.count("GET", "expenses/5"), 1);
    }

    // A 403 shows the server's message, and the expense stays as it was, with its void button.
    void refusedVoidKeepsTheExpense() {
        AccountsUi ui;
        auto expense = expenseRow(5, "Landlord", "Rent");
        expense["can_void"] = true;
        ui.app.service.on("GET", QStringLiteral("expenses/5"), kit_test::Answer::json(200, {{"expense", expense}}));
        ui.app.service.on("POST", QStringLiteral("expenses/5/void"), kit_test::Answer::json(403, {{"message", "Only owners may void."}}));
        auto* page = ui.open(new ExpenseDetailScreen(ui.container(), 5));
        QVERIFY(ui.waitFor([&] { return page->loaded()->value().has_value(); }));
        QVERIFY(ui.press(QStringLiteral("Void this expense")));
        ui.pass(300);
        QTest::keyClicks(qobject_cast<QTextEdit*>(QApplication::focusWidget()), QStringLiteral("Wrong"));
        QVERIFY(ui.press(QStringLiteral("Void")));
        QVERIFY(ui.waitForRequests("POST", "expenses/5/void", 1));
        // Waits until a message is actually up before reading the toast, since the refusal arrives
        // after the request.
        QVERIFY(ui.waitFor([&] { return ui.host->messages()->current() != nullptr; }));
        QCOMPARE(ui.toast(), QStringLiteral("Only owners may void."));
        QVERIFY(!page->loaded()->value()->voided);
        QVERIFY(page->voidButton());
    }

    // A PNG answer is drawn as the receipt. PDF bytes with their type give no picture, and the
    // page notes the receipt as unavailable instead.
    void receiptPicture_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a picture") << pngBytes() << QByteArray("image/png") << true;
        QTest::newRow("a PDF") << QByteArray("%PDF-1.4\n1 0 obj\n") << QByteArray("application/pdf") << false;
    }
    // The attachment is fetched with a Bearer token and the branch header. The wait ends on either
    // outcome, so both data rows share one path.
    void receiptPicture() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, type);
        QFETCH(bool, shown);
        AccountsUi ui;
        auto expense = expenseRow(5, "Landlord", "Rent");
        expense["has_attachment"] = true;
        ui.app.service.on("GET", QStringLiteral("expenses/5"), kit_test::Answer::json(200, {{"expense", expense}}));
        ui.app.service.on("GET", QStringLiteral("expenses/5/attachment"), kit_test::Answer::raw(200, bytes, type));
        auto* page = ui.open(new ExpenseDetailScreen(ui.container(), 5));
        QVERIFY(ui.waitForRequests("GET", "expenses/5/attachment", 1));
        QVERIFY(ui.waitFor([&] { return !page->receiptPicture().isNull() || page->receiptUnavailable(); }));
        const auto fetched = ui.app.service.requests("GET", QStringLiteral("expenses/5/attachment")).last();
        QVERIFY(fetched.header("Authorization").startsWith("Bearer "));
        QCOMPARE(fetched.header("X-Branch-Id"), QByteArray("2"));
        QCOMPARE(!page->receiptPicture().isNull(), shown);
        QCOMPARE(page->receiptUnavailable(), !shown);
        if (!shown) QVERIFY(ui.find(QStringLiteral("The receipt is a PDF or could not be shown here.")));
        QVERIFY(ui.find(QStringLiteral("Receipt")));
    }

    // An "expense" that is a string and not an object fails the load, and the page offers Try
    // again.
    void failedLoadShowsTryAgain() {
        AccountsUi ui;
        ui.app.service.on("GET", QStringLiteral("expenses/5"), kit_test::Answer::json(200, {{"expense", "gone"}}));
        auto* page = ui.open(new ExpenseDetailScreen(ui.container(), 5));
        QVERIFY(ui.waitFor([&] { return page->loaded()->errorView() != nullptr; }));
        QVERIFY(ui.find(QStringLiteral("Try again")));
    }

    // Draws a voided expense with every optional field filled, including its receipt, in both
    // themes, once the picture has arrived.
    void pictures() {
        for (const bool dark : {false, true}) {
            AccountsUi ui;
            accounts_test::applyAccountsTheme(dark);
            auto expense = expenseRow(5, "Total filling station", "Fuel", true);
            expense["has_attachment"] = true;
            expense["account"] = "Till";
            expense["recorded_by"] = "Ada";
            expense["void_reason"] = "Entered twice";
            ui.app.service.on("GET", QStringLiteral("expenses/5"), kit_test::Answer::json(200, {{"expense", expense}}));
            ui.app.service.on("GET", QStringLiteral("expenses/5/attachment"), kit_test::Answer::raw(200, pngBytes(), "image/png"));
            auto* page = ui.open(new ExpenseDetailScreen(ui.container(), 5));
            QVERIFY(ui.waitFor([&] { return !page->receiptPicture().isNull(); }));
            ui.pass(100);
            QVERIFY(ui.find(QStringLiteral("EXP-5")));
            QVERIFY(ui.find(QStringLiteral("Why voided: Entered twice")));
            QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 760}, dark ? "expense_detail_dark" : "expense_detail_light").isEmpty());
            accounts_test::applyAccountsTheme(false);
        }
    }
};

MOXA_TEST(ExpensesListTest);
MOXA_TEST(ExpenseFormTest);
MOXA_TEST(ExpenseDetailTest);
#include "tst_expenses.moc"
