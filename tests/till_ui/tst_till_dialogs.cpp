// The till's dialogs: the number, the discount, the manager approval and the hold label.
#include "app/features/pos/pos_dialogs.h"
#include "app/widgets/pos_fields.h"
#include "kit/ui/segmented_choice.h"
#include "test_registry.h"
#include "till_ui_fixture.h"

#include <QPushButton>

using kit_test::Answer;
using till_ui_test::JsonObject;
using till_ui_test::TillUi;

class TillDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void askNumberAnswers_data();
    void askNumberAnswers();
    void askNumberShowsItsTexts();
    void numberParsing_data();
    void numberParsing();
    void askDiscountAnswers_data();
    void askDiscountAnswers();
    void managerApprovalSendsItsBody();
    void managerApprovalOffline();
    void managerApprovalCancelled();
    void holdLabelAnswers_data();
    void holdLabelAnswers();
};

namespace {

// How a question is left.
enum class Leave { Confirm, Enter, Cancel, Scrim, Escape };

// Leaves the open number dialog in one of five ways. Scrim clicks at (5, 5) in the window, outside
// the dialog. A failing QVERIFY here returns only from this helper; the calling test goes on.
void leaveNumber(TillUi& till, Leave how) {
    auto* field = till.findAs<QLineEdit>(u"numberField"_qs);
    QVERIFY(field);
    switch (how) {
    case Leave::Confirm: QVERIFY(till.press(u"numberConfirm"_qs)); break;
    case Leave::Enter: QTest::keyClick(field, Qt::Key_Return); break;
    case Leave::Cancel: QVERIFY(till.press(u"numberCancel"_qs)); break;
    case Leave::Scrim: kit_test::clickAt(till.window.get(), {5, 5}); break;
    case Leave::Escape: QTest::keyClick(field, Qt::Key_Escape); break;
    }
}

}  // namespace

void TillDialogsTest::initTestCase() {
    QVERIFY(till_ui_test::loadIconFont());
    till_ui_test::applyTheme(false);
}

// Leave is stored as an int so the column needs no registered enum type; askNumberAnswers casts it
// back with Leave(leave).
void TillDialogsTest::askNumberAnswers_data() {
    QTest::addColumn<bool>("decimals");
    QTest::addColumn<QString>("typed");  // typed key by key; "paste:" puts the rest in at once
    QTest::addColumn<int>("leave");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("expected");  // -1: none

    const int confirm = int(Leave::Confirm);
    QTest::newRow("typed") << true << u"12.5"_qs << confirm << u"12.5"_qs << 12.5;
    // Worked case: "-", "a" and "," are rejected key by key, so "-1a2,5.0" shows "125.0" and
    // answers 125.
    QTest::newRow("letters and signs are dropped") << true << u"-1a2,5.0"_qs << confirm << u"125.0"_qs << 125.0;
    // A paste filters the same way: "₦", the space and the comma go, leaving "1234.5".
    QTest::newRow("a paste keeps its digits") << true << u"paste:₦ 1,234.5"_qs << confirm << u"1234.5"_qs << 1234.5;
    // With decimals off the point is rejected as a key, so "2.5" becomes "25".
    QTest::newRow("no decimals: the point is dropped") << false << u"2.5"_qs << confirm << u"25"_qs << 25.0;
    QTest::newRow("Enter confirms") << true << u"3"_qs << int(Leave::Enter) << u"3"_qs << 3.0;
    QTest::newRow("empty gives none") << true << QString() << confirm << QString() << -1.0;
    // A lone point or two points are still shown as typed, but they do not parse, so confirming
    // answers none.
    QTest::newRow("a lone point gives none") << true << u"."_qs << confirm << u"."_qs << -1.0;
    QTest::newRow("two points give none") << true << u"1.2.3"_qs << confirm << u"1.2.3"_qs << -1.0;
    QTest::newRow("cancelled") << true << u"7"_qs << int(Leave::Cancel) << u"7"_qs << -1.0;
    QTest::newRow("dismissed outside") << true << u"7"_qs << int(Leave::Scrim) << u"7"_qs << -1.0;
    QTest::newRow("dismissed with Esc") << true << u"7"_qs << int(Leave::Escape) << u"7"_qs << -1.0;
}

// The dialog is opened as a task and settled, and must give the field focus before anything is
// typed. The answer is awaited only after the dialog is left, and no modal may remain afterwards.
void TillDialogsTest::askNumberAnswers() {
    QFETCH(bool, decimals);
    QFETCH(QString, typed);
    QFETCH(int, leave);
    QFETCH(QString, shown);
    QFETCH(double, expected);
    TillUi till;
    till.show();
    pos_dialogs::NumberOptions options;
    options.decimals = decimals;
    auto task = pos_dialogs::askNumber(till.page, std::nullopt, u"Quantity (Bag)"_qs, options);
    till.settle();
    auto* field = till.findAs<QLineEdit>(u"numberField"_qs);
    QVERIFY(field);
    QVERIFY(field->hasFocus());
    // mid(6) skips the six characters of "paste:"; insert puts the rest in at once rather than key
    // by key.
    if (typed.startsWith(u"paste:")) field->insert(typed.mid(6));
    else QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), shown);
    leaveNumber(till, Leave(leave));
    const std::optional<double> answer = kit_test::await(std::move(task));
    if (expected < 0) QCOMPARE(answer, std::optional<double>());
    else QCOMPARE(answer, std::optional<double>(expected));
    till.settle();
    QVERIFY(!till.topModal());
}

// Each pass opens a dialog with an initial value, checks how it is shown, confirms it unchanged
// and expects the initial value back. 3.0 shows as "3" with no trailing zero, and no initial value
// shows an empty field and answers none.
void TillDialogsTest::askNumberShowsItsTexts() {
    TillUi till;
    till.show();
    struct Case {
        std::optional<double> initial;
        QString text;
    };
    for (const Case& c : {Case{2.5, u"2.5"_qs}, Case{3.0, u"3"_qs}, Case{std::nullopt, QString()}, Case{0.125, u"0.125"_qs}}) {
        pos_dialogs::NumberOptions options;
        options.action = u"Save count"_qs;
        options.prefix = u"₦"_qs;
        options.suffix = u"pcs"_qs;
        auto task = pos_dialogs::askNumber(till.page, c.initial, u"Counted"_qs, options);
        till.settle();
        auto* field = qobject_cast<AffixField*>(till.find(u"numberField"_qs));
        QVERIFY(field);
        QCOMPARE(field->text(), c.text);
        QCOMPARE(field->prefix(), u"₦"_qs);
        QCOMPARE(field->suffix(), u"pcs"_qs);
        QCOMPARE(till.textOf(u"numberConfirm"_qs), u"Save count"_qs);
        QCOMPARE(till.textOf(u"questionTitle"_qs), u"Counted"_qs);
        QVERIFY(till.press(u"numberConfirm"_qs));
        QCOMPARE(kit_test::await(std::move(task)), c.initial);
        till.settle();
    }
    // The default action is "Save".
    auto task = pos_dialogs::askNumber(till.page, 1.0, u"Price per Bag"_qs);
    till.settle();
    // Without an action in the options, the confirm button reads "Save". Cancel then answers none.
    QCOMPARE(till.textOf(u"numberConfirm"_qs), u"Save"_qs);
    QVERIFY(till.press(u"numberCancel"_qs));
    QCOMPARE(kit_test::await(std::move(task)), std::optional<double>());
}

void TillDialogsTest::numberParsing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");  // -1: none
    QTest::newRow("whole") << u"12"_qs << 12.0;
    QTest::newRow("trailing point") << u"5."_qs << 5.0;
    QTest::newRow("leading point") << u".5"_qs << 0.5;
    QTest::newRow("zero") << u"0"_qs << 0.0;
    QTest::newRow("empty") << QString() << -1.0;
    QTest::newRow("lone point") << u"."_qs << -1.0;
    QTest::newRow("two points") << u"1..2"_qs << -1.0;
    // 400 nines form a number far beyond the largest double (about 1.8e308), so parsing gives none
    // instead of infinity.
    QTest::newRow("too large to hold") << QString(400, u'9') << -1.0;
}

// Tests parseNumber directly, without a dialog; -1 in the table stands for none, as in
// askNumberAnswers.
void TillDialogsTest::numberParsing() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    const auto value = pos_fields::parseNumber(text);
    if (expected < 0) QCOMPARE(value, std::optional<double>());
    else QCOMPARE(value, std::optional<double>(expected));
}

void TillDialogsTest::askDiscountAnswers_data() {
    QTest::addColumn<QString>("type");  // empty: none
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<bool>("switchType");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answerType");  // empty: no answer
    QTest::addColumn<double>("answerValue");

    // With no type given the dialog starts on percent. Apply on an empty field answers 0, not
    // none.
    QTest::newRow("no type starts on percent; empty Apply gives 0")
        << QString() << 0.0 << QString() << false << QString() << u"discountApply"_qs << u"percent"_qs << 0.0;
    QTest::newRow("typed percent") << QString() << 0.0 << QString() << false << u"12.5"_qs << u"discountApply"_qs << u"percent"_qs << 12.5;
    QTest::newRow("switching to amount keeps the text")
        << u"percent"_qs << 10.0 << u"10"_qs << true << QString() << u"discountApply"_qs << u"amount"_qs << 10.0;
    QTest::newRow("present amount shown") << u"amount"_qs << 2.5 << u"2.5"_qs << false << QString() << u"discountApply"_qs << u"amount"_qs << 2.5;
    QTest::newRow("a value of 0 shows an empty field")
        << u"amount"_qs << 0.0 << QString() << false << u"50"_qs << u"discountApply"_qs << u"amount"_qs << 50.0;
    // Remove answers 0 with the dialog's current type, whatever the field holds.
    QTest::newRow("Remove answers 0 whatever was typed")
        << u"amount"_qs << 50.0 << u"50"_qs << false << u"0"_qs << u"discountRemove"_qs << u"amount"_qs << 0.0;
    QTest::newRow("Cancel answers none") << u"percent"_qs << 5.0 << u"5"_qs << false << u"1"_qs << u"discountCancel"_qs << QString() << 0.0;
}

// Opens the discount dialog with a given type and value, checks how both are shown, optionally
// switches the type and retypes, then presses one button and compares the answer. Amount puts the
// currency "₦" in front as a prefix; percent puts "%" after as a suffix.
void TillDialogsTest::askDiscountAnswers() {
    QFETCH(QString, type);
    QFETCH(double, value);
    QFETCH(QString, shownText);
    QFETCH(bool, switchType);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QString, answerType);
    QFETCH(double, answerValue);
    TillUi till;
    till.show();
    // An empty type in the table means askDiscount gets no type at all.
    const std::optional<QString> given = type.isEmpty() ? std::nullopt : std::optional(type);
    auto task = pos_dialogs::askDiscount(till.page, u"₦"_qs, u"Discount on the whole sale"_qs, given, value);
    till.settle();
    auto* choice = till.findAs<kit::ui::SegmentedChoice>(u"discountType"_qs);
    auto* field = qobject_cast<AffixField*>(till.find(u"discountField"_qs));
    QVERIFY(choice && field);
    QVERIFY(field->hasFocus());
    QCOMPARE(choice->segment(0)->text(), u"Percent %"_qs);
    QCOMPARE(choice->segment(1)->text(), u"Amount ₦"_qs);
    // Only "amount" selects the second segment. No type and "percent" both select the first.
    QCOMPARE(choice->currentIndex(), type == u"amount" ? 1 : 0);
    QCOMPARE(field->text(), shownText);
    QCOMPARE(field->placeholderText(), u"0"_qs);
    const bool amount = choice->currentIndex() == 1;
    QCOMPARE(field->prefix(), amount ? u"₦"_qs : QString());
    QCOMPARE(field->suffix(), amount ? QString() : u"%"_qs);
    // Switching to amount changes the prefix and suffix but leaves the typed text unchanged.
    if (switchType) {
        choice->setCurrentIndex(1);
        QCOMPARE(field->prefix(), u"₦"_qs);
        QCOMPARE(field->suffix(), QString());
        QCOMPARE(field->text(), shownText);
    }
    // A null QString means the field is not touched. Otherwise the field is cleared first, so the
    // typed text replaces what was shown.
    if (!typed.isNull()) {
        field->clear();
        QTest::keyClicks(field, typed);
    }
    QVERIFY(till.press(button));
    const auto answer = kit_test::await(std::move(task));
    if (answerType.isEmpty()) QCOMPARE(answer, std::optional<pos_dialogs::Discount>());
    else QCOMPARE(answer, std::optional(pos_dialogs::Discount{answerType, answerValue}));
}

// change returning false here means the edit went through. The test then checks that the cart
// needs approval before the dialog opens.
void TillDialogsTest::managerApprovalSendsItsBody() {
    TillUi till;
    QVERIFY(till.open());
    // 20 % off a sale of 100: above the cashier's 10 %.
    QVERIFY(!till.pos().change([](Cart& c) {
        c.add(*c.catalog->product(101), u"base"_qs);
        c.setSaleDiscount(u"percent"_qs, 20);
    }));
    QVERIFY(till.cart().needsApproval());
    till.show();
    // The refusal is held back until release, so the dialog can be checked while the request is
    // still in flight.
    auto hold = kit_test::Hold::make();
    till.service.on("POST", u"pos/discount-approval"_qs,
                    Answer::json(422, JsonObject{{"message", "These details do not belong to a manager."}}).heldBy(hold));
    auto task = pos_dialogs::askManagerApproval(till.page, *till.container, 10, 20);
    till.settle();
    QCOMPARE(till.textOf(u"questionTitle"_qs), u"Manager approval"_qs);
    QCOMPARE(till.textOf(u"approvalSentence"_qs),
             u"This discount is 20%. Your limit is 10%. A manager must sign in to approve it."_qs);
    auto* login = till.findAs<QLineEdit>(u"managerLogin"_qs);
    auto* password = till.findAs<QLineEdit>(u"managerPassword"_qs);
    QVERIFY(login && password);
    QVERIFY(login->hasFocus());
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // Both fields are padded with spaces. The request body carries the login trimmed but the
    // password exactly as typed.
    QTest::keyClicks(login, u"  boss@shop.ng "_qs);
    QTest::keyClicks(password, u" pa ss "_qs);

    // A refusal shows in the dialog; the button cannot be pressed twice while it is checked.
    QVERIFY(till.press(u"approvalApprove"_qs));
    auto* approve = till.findAs<QPushButton>(u"approvalApprove"_qs);
    QCOMPARE(approve->text(), u"Checking…"_qs);
    QVERIFY(!approve->isEnabled());
    QVERIFY(hold->waitForRequest());
    // A click on the disabled button must not send again; the count of 1 below confirms it.
    approve->click();
    hold->release();
    QVERIFY(till.waitFor([&] { return approve->isEnabled(); }));
    QVERIFY(till.waitForAnswers());
    QCOMPARE(till.service.count("POST", u"pos/discount-approval"_qs), 1);
    QCOMPARE(approve->text(), u"Approve"_qs);
    QCOMPARE(till.textOf(u"approvalFailure"_qs), u"These details do not belong to a manager."_qs);
    QVERIFY(till.find(u"approvalFailure"_qs));
    QVERIFY(till.topModal());
    // After a refusal the login field keeps what was typed, spaces included, so the manager can
    // retry.
    QCOMPARE(login->text(), u"  boss@shop.ng "_qs);
    QVERIFY(!till.cart().discountApproval);

    // Tried again: granted, stored in the cart, the dialog answers true.
    till.service.on("POST", u"pos/discount-approval"_qs, Answer::json(200, JsonObject{{"token", "APPROVED-1"}}));
    QVERIFY(till.press(u"approvalApprove"_qs));
    QVERIFY(!till.find(u"approvalFailure"_qs));  // cleared while the check runs
    QCOMPARE(kit_test::await(std::move(task)), true);
    QCOMPARE(till.cart().discountApproval, std::optional(u"APPROVED-1"_qs));
    QVERIFY(!till.cart().needsApproval());
    const auto body = till.service.last().jsonObject();
    // The body ties the approval to this cart by its uuid and carries the requested percent, 20.
    QCOMPARE(body.at("uuid"), kit::json::fromQString(till.cart().uuid));
    QCOMPARE(body.at("login"), "boss@shop.ng");
    QCOMPARE(body.at("password"), " pa ss ");
    QCOMPARE(body.at("percent").to_number<double>(), 20.0);
}

// The server URL is switched to one that refuses connections only after the dialog is open. The
// failure must read as needing internet, leave Approve enabled and store nothing. Cancel then
// answers false.
void TillDialogsTest::managerApprovalOffline() {
    TillUi till;
    QVERIFY(till.open());
    QVERIFY(!till.pos().change([](Cart& c) {
        c.add(*c.catalog->product(101), u"base"_qs);
        c.setSaleDiscount(u"percent"_qs, 20);
    }));
    till.show();
    auto task = pos_dialogs::askManagerApproval(till.page, *till.container, 10, 20);
    till.settle();
    till.api->setServerUrl(kit_test::refusedUrl());
    QTest::keyClicks(till.findAs<QLineEdit>(u"managerLogin"_qs), u"boss"_qs);
    QTest::keyClicks(till.findAs<QLineEdit>(u"managerPassword"_qs), u"secret"_qs);
    QVERIFY(till.press(u"approvalApprove"_qs));
    QVERIFY(till.waitFor([&] { return till.find(u"approvalFailure"_qs) != nullptr; }));
    QCOMPARE(till.textOf(u"approvalFailure"_qs), u"A manager approval needs an internet connection."_qs);
    QVERIFY(till.findAs<QPushButton>(u"approvalApprove"_qs)->isEnabled());
    QVERIFY(!till.cart().discountApproval);
    QVERIFY(till.press(u"approvalCancel"_qs));
    QCOMPARE(kit_test::await(std::move(task)), false);
}

// No cart discount is set here. The sentence is built from the limit and the discount passed in,
// so 12.5 shows as "12.5%" and 5 as "5%". No request is ever sent.
void TillDialogsTest::managerApprovalCancelled() {
    TillUi till;
    QVERIFY(till.open());
    till.show();
    // A tap outside answers false, like "Cancel".
    auto task = pos_dialogs::askManagerApproval(till.page, *till.container, 5, 12.5);
    till.settle();
    QCOMPARE(till.textOf(u"approvalSentence"_qs),
             u"This discount is 12.5%. Your limit is 5%. A manager must sign in to approve it."_qs);
    kit_test::clickAt(till.window.get(), {5, 5});
    QCOMPARE(kit_test::await(std::move(task)), false);
    QCOMPARE(till.service.count("POST", u"pos/discount-approval"_qs), 0);
}

void TillDialogsTest::holdLabelAnswers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("answered");
    QTest::newRow("nothing typed answers the empty text") << QString() << u"holdConfirm"_qs << true;
    QTest::newRow("as typed") << u" Blue shirt "_qs << u"holdConfirm"_qs << true;
    QTest::newRow("cancelled") << u"Blue"_qs << u"holdCancel"_qs << false;
}

// Return in the label field neither confirms nor closes the dialog; only the buttons answer it.
void TillDialogsTest::holdLabelAnswers() {
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(bool, answered);
    TillUi till;
    till.show();
    auto task = pos_dialogs::askHoldLabel(till.page);
    till.settle();
    QCOMPARE(till.textOf(u"questionTitle"_qs), u"Hold this sale"_qs);
    auto* field = till.findAs<QLineEdit>(u"holdLabel"_qs);
    QVERIFY(field && field->hasFocus());
    QCOMPARE(field->placeholderText(), u"e.g. Customer in the blue shirt"_qs);
    QCOMPARE(field->accessibleName(), u"Name it (optional)"_qs);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);  // does nothing of its own
    QVERIFY(till.topModal());
    QVERIFY(till.press(button));
    const auto answer = kit_test::await(std::move(task));
    QCOMPARE(answer.has_value(), answered);
    // A confirmed answer is never a null QString. Nothing typed gives an empty text, and " Blue
    // shirt " comes back with its spaces kept.
    if (answered) {
        QVERIFY(!answer->isNull());
        QCOMPARE(*answer, typed.isNull() ? QString(u""_qs) : typed);
    }
}

MOXA_TEST(TillDialogsTest);
#include "tst_till_dialogs.moc"
