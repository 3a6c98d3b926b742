#include "kit/async/clock.h"
#include "kit/overlay/modal.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/action.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/search_field.h"
#include "kit/ui/segmented_choice.h"
#include "kit/ui/tap_card.h"
#include "kit/ui/toggle_switch.h"
#include "accessible_tree.h"
#include "await.h"
#include "fake_clock.h"
#include "test_registry.h"
#include "widget_support.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using widget_support::findAccessible;

namespace {

// A window like a till page's filter row: a filter chip, a row of category choices, a period
// segmented choice, a switch, a ring and a cut text.
struct Page {
    QWidget window;
    kit::ui::Chip* wholesale;
    kit::ui::Chip* all;
    kit::ui::Chip* drinks;
    kit::ui::Chip* disabled;
    QButtonGroup* categories;
    kit::ui::SegmentedChoice* period;
    kit::ui::ToggleSwitch* autoPrint;
    kit::ui::ProgressRing* ring;
    kit::ui::ElidedLabel* note;

    Page() {
        auto* layout = new QVBoxLayout(&window);
        auto* row = new QHBoxLayout;
        layout->addLayout(row);
        wholesale = new kit::ui::Chip(QStringLiteral("Wholesale"));
        wholesale->setCheckable(true);
        wholesale->setToolTip(QStringLiteral("Sell at wholesale prices"));
        all = new kit::ui::Chip(QStringLiteral("All"));
        drinks = new kit::ui::Chip(QStringLiteral("Food & Drinks"));
        disabled = new kit::ui::Chip(QStringLiteral("Closed"));
        disabled->setEnabled(false);
        categories = new QButtonGroup(&window);
        for (auto* chip : {all, drinks}) {
            chip->setCheckable(true);
            categories->addButton(chip);
        }
        all->setChecked(true);
        for (auto* chip : {wholesale, all, drinks, disabled}) row->addWidget(chip);
        period = new kit::ui::SegmentedChoice;
        period->setAccessibleName(QStringLiteral("Period"));
        period->setSegments({QStringLiteral("Today"), QStringLiteral("Week"), QStringLiteral("Month")});
        layout->addWidget(period);
        autoPrint = new kit::ui::ToggleSwitch(QStringLiteral("Print automatically"));
        layout->addWidget(autoPrint);
        ring = new kit::ui::ProgressRing;
        ring->setAccessibleName(QStringLiteral("Upload"));
        ring->setValue(0.4);
        layout->addWidget(ring);
        note = new kit::ui::ElidedLabel(QStringLiteral("A rather long note about this sale that will not fit on the "
                                                       "one line it is given, so it ends in an ellipsis"),
                                        1);
        note->setFixedWidth(160);
        layout->addWidget(note);
    }
};

QAccessibleActionInterface* actions(QAccessibleInterface* iface) { return iface ? iface->actionInterface() : nullptr; }

// Work that takes 100 ms of the fake clock and counts how often it began.
QCoro::Task<> slowWork(int* began) {
    ++*began;
    co_await kit::sleep(100);
}

void pressBy(const QString& how, QPushButton* button) {
    if (how == u"click") {
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (how == u"enter") {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    } else if (how == u"accessible") {
        auto* iface = QAccessible::queryAccessibleInterface(button);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(kit_test::pumpUntil([button] { return !button->isDown(); }));  // an animated click
    } else {
        button->click();
    }
}

// One control of each kind the kit answers for, with a name, a value or a child where it has one;
// gone runs while it is being deleted. It is made in holder, connected before anything makes the control's
// interface (a text or a name set makes one), so it runs before the interface goes.
QWidget* makeControl(const QString& kind, QWidget* holder, const std::function<void()>& gone) {
    const QHash<QString, std::function<QWidget*()>> make{
        {u"chip"_qs, [] { return new kit::ui::Chip; }},
        {u"segment"_qs, [] { return new kit::ui::SegmentButton(QString()); }},
        {u"switch"_qs, [] { return new kit::ui::ToggleSwitch; }},
        {u"tap card"_qs, [] { return new kit::ui::TapCard; }},
        {u"button given a role"_qs, [] { return new QPushButton; }},
        {u"drop-down"_qs, [] { return new QComboBox; }},
        {u"ring"_qs, [] { return new kit::ui::ProgressRing; }},
        {u"cut text"_qs, [] { return new kit::ui::ElidedLabel; }},
        {u"plain widget"_qs, [] { return new QWidget; }},
        {u"segmented choice"_qs, [] { return new kit::ui::SegmentedChoice; }},
        {u"row given a role"_qs, [] { return new QWidget; }},
        {u"dialog card"_qs, [] { return new kit::DialogCard(nullptr); }},
    };
    QWidget* control = make.value(kind)();
    control->setParent(holder);
    QObject::connect(control, &QObject::destroyed, gone);
    if (kind == u"button given a role") kit::ui::setAccessibleRole(control, QAccessible::PageTab);
    if (kind == u"row given a role") kit::ui::setAccessibleRole(control, QAccessible::PageTabList);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(QStringLiteral("Week"));
    if (auto* label = qobject_cast<kit::ui::ElidedLabel*>(control)) label->setText(QStringLiteral("A note"));
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        box->setEditable(true);
        box->addItems({QStringLiteral("Cash"), QStringLiteral("Card")});
    }
    if (auto* ring = qobject_cast<kit::ui::ProgressRing*>(control)) ring->setValue(0.4);
    if (auto* choice = qobject_cast<kit::ui::SegmentedChoice*>(control))
        choice->setSegments({QStringLiteral("Today"), QStringLiteral("Week")});
    control->setAccessibleName(QStringLiteral("Named"));
    control->setFocusPolicy(Qt::StrongFocus);
    return control;
}

// What an interface answers, in one line: name, value, whether it is invalid, its children, its
// actions and its value as a number.
QString answerOf(QAccessibleInterface* iface) {
    const auto* actions = iface->actionInterface();
    const auto* value = iface->valueInterface();
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(iface->text(QAccessible::Name), iface->text(QAccessible::Value))
        .arg(iface->state().invalid)
        .arg(iface->childCount())
        .arg(actions ? actions->actionNames().join(u',') : QString())
        .arg(value ? value->currentValue().toDouble() : 0.0);
}

QString gone() { return QStringLiteral("||1|0||0"); }

}  // namespace

class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(widget_support::loadIconFont()); }

    // Every painted control can be found by role and name and pressed through its interface.
    void accessibilityFindsAndPresses() {
        Page page;
        QVERIFY(widget_support::showActive(&page.window));

        auto* wholesale = findAccessible(&page.window, QAccessible::CheckBox, QStringLiteral("Wholesale"));
        QVERIFY(wholesale);
        QVERIFY(wholesale->state().checkable);
        QVERIFY(wholesale->state().focusable);
        QVERIFY(!wholesale->state().checked);
        QCOMPARE(wholesale->text(QAccessible::Description), QStringLiteral("Sell at wholesale prices"));
        QVERIFY(actions(wholesale)->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        actions(wholesale)->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(page.wholesale->isChecked());
        QVERIFY(wholesale->state().checked);

        // Exclusive chips are radio buttons; "&" is part of the name, not a mnemonic.
        auto* drinks = findAccessible(&page.window, QAccessible::RadioButton, QStringLiteral("Food & Drinks"));
        QVERIFY(drinks);
        actions(drinks)->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(page.drinks->isChecked());
        QVERIFY(!page.all->isChecked());

        auto* closed = findAccessible(&page.window, QAccessible::Button, QStringLiteral("Closed"));
        QVERIFY(closed);
        QVERIFY(closed->state().disabled);
        QVERIFY(actions(closed)->actionNames().isEmpty());
        QSignalSpy closedClicks(page.disabled, &QAbstractButton::clicked);
        actions(closed)->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(closedClicks.count(), 0);

        auto* period = findAccessible(&page.window, QAccessible::Grouping, QStringLiteral("Period"));
        QVERIFY(period);
        QCOMPARE(period->childCount(), 3);
        auto* week = findAccessible(period, QAccessible::RadioButton, QStringLiteral("Week"));
        QVERIFY(week);
        actions(week)->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(page.period->currentIndex(), 1);
        QVERIFY(week->state().checked);

        auto* autoPrint = findAccessible(&page.window, QAccessible::CheckBox, QStringLiteral("Print automatically"));
        QVERIFY(autoPrint);
        actions(autoPrint)->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(page.autoPrint->isChecked());

        auto* ring = findAccessible(&page.window, QAccessible::ProgressBar, QStringLiteral("Upload"));
        QVERIFY(ring);
        QVERIFY(ring->valueInterface());
        QCOMPARE(ring->valueInterface()->currentValue().toDouble(), 40.0);
        QCOMPARE(ring->valueInterface()->maximumValue().toDouble(), 100.0);
        page.ring->setIndeterminate(true);
        QCOMPARE(ring->valueInterface()->maximumValue().toDouble(), 0.0);

        // A cut text still reads whole.
        QVERIFY(page.note->isElided());
        QVERIFY(findAccessible(&page.window, QAccessible::StaticText, page.note->text()));
    }

    // A reader holding a control's interface that asks while the control is being deleted hears
    // that it is gone: no name, value, children or actions, an invalid state.
    void answersForALiveControlOnly_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"chip", "segment", "switch", "tap card", "button given a role", "drop-down",
                                 "ring", "cut text", "plain widget", "segmented choice", "row given a role", "dialog card"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void answersForALiveControlOnly() {
        QFETCH(QString, kind);
        QWidget holder;
        QAccessibleInterface* iface = nullptr;
        QString heard;
        QWidget* control = makeControl(kind, &holder, [&] { heard = answerOf(iface); });
        iface = QAccessible::queryAccessibleInterface(control);
        QVERIFY(iface && iface->isValid());
        QVERIFY(answerOf(iface) != gone());
        delete control;
        QCOMPARE(heard, gone());
    }

    // One press, one action: from the press to the end of its work every control of the group is
    // disabled and a second press of any kind does nothing; a page's setEnabled meanwhile is kept
    // for the end, not shown.
    void onePressOneAction_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << u"click"_qs;
        QTest::newRow("keyboard") << u"enter"_qs;
        QTest::newRow("accessible press") << u"accessible"_qs;
        QTest::newRow("code") << u"code"_qs;
    }
    void onePressOneAction() {
        QFETCH(QString, how);
        kit_test::FakeClock clock;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* approve = new QPushButton(u"Approve"_qs);
        auto* reject = new QPushButton(u"Reject"_qs);
        auto* print = new QPushButton(u"Print"_qs);
        for (auto* b : {approve, reject, print}) layout->addWidget(b);
        auto* group = new kit::ui::Actions(&window);
        int approved = 0, rejected = 0, printed = 0;
        group->bind(approve, [&] { return slowWork(&approved); });
        group->bind(reject, [&] { return slowWork(&rejected); });
        kit::ui::onPress(print, [&] { return slowWork(&printed); });
        QVERIFY(widget_support::showActive(&window));

        pressBy(how, approve);
        QCOMPARE(approved, 1);
        QVERIFY(group->running());
        QVERIFY(!approve->isEnabled() && !reject->isEnabled());
        QVERIFY(print->isEnabled());  // a group of its own
        pressBy(how, approve);
        pressBy(how, reject);
        group->trigger(approve);
        QVERIFY(!group->run([&] { return slowWork(&approved); }));
        QCOMPARE(approved, 1);
        QCOMPARE(rejected, 0);

        // A busy(false) of the page before the work ended: remembered, not shown.
        approve->setEnabled(true);
        reject->setEnabled(false);
        QVERIFY(!approve->isEnabled());
        pressBy(how, approve);
        QCOMPARE(approved, 1);

        clock.advance(100);
        QVERIFY(!group->running());
        QVERIFY(approve->isEnabled());
        QVERIFY(!reject->isEnabled());
        // The keyboard is back on the control it pressed (Qt moved it on while it was disabled).
        if (how == u"enter") QCOMPARE(window.focusWidget(), approve);
        pressBy(how, approve);
        QCOMPARE(approved, 2);
        clock.advance(100);
        pressBy(how, print);
        pressBy(how, print);
        QCOMPARE(printed, 1);
        clock.advance(100);
        QVERIFY(print->isEnabled());
    }

    // A keyboard press of a control that is the only one of its group: the second Enter or Space
    // (the key held, or pressed again at once) reaches no other control, and once the work has
    // ended the focus is back on the pressed control.
    void aSecondKeyPressReachesNoOtherControl() {
        kit_test::FakeClock clock;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* print = new QPushButton(u"Print"_qs);
        auto* share = new QPushButton(u"Share"_qs);
        layout->addWidget(print);
        layout->addWidget(share);
        int printed = 0;
        QSignalSpy shared(share, &QAbstractButton::clicked);
        kit::ui::onPress(print, [&] { return slowWork(&printed); });
        QVERIFY(widget_support::showActive(&window));

        print->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(printed, 1);
        QVERIFY(!print->isEnabled());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(shared.count(), 0);
        QCOMPARE(printed, 1);

        clock.advance(100);
        QVERIFY(print->isEnabled());
        QCOMPARE(QApplication::focusWidget(), print);

        // Focus moved on by the user meanwhile stays where it went.
        QTest::keyClick(print, Qt::Key_Space);
        QCOMPARE(printed, 2);
        share->setFocus();
        clock.advance(100);
        QCOMPARE(QApplication::focusWidget(), share);
    }

    void filterChipByMouseAndKeyboard_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << "click";
        QTest::newRow("space") << "space";
        QTest::newRow("enter") << "enter";
    }
    void filterChipByMouseAndKeyboard() {
        QFETCH(QString, how);
        Page page;
        QVERIFY(widget_support::showActive(&page.window));
        QSignalSpy toggled(page.wholesale, &QAbstractButton::toggled);
        auto press = [&] {
            if (how == u"click") QTest::mouseClick(page.wholesale, Qt::LeftButton);
            if (how == u"space") QTest::keyClick(page.wholesale, Qt::Key_Space);
            if (how == u"enter") QTest::keyClick(page.wholesale, Qt::Key_Return);
        };
        page.wholesale->setFocus();
        press();
        QVERIFY(page.wholesale->isChecked());
        press();
        QVERIFY(!page.wholesale->isChecked());
        QCOMPARE(toggled.count(), 2);
    }

    // In an exclusive row, choosing the chosen chip keeps it; the arrow keys move the choice.
    void choiceChipsStayExclusive() {
        Page page;
        QVERIFY(widget_support::showActive(&page.window));
        QTest::mouseClick(page.all, Qt::LeftButton);
        QVERIFY(page.all->isChecked());
        QTest::mouseClick(page.drinks, Qt::LeftButton);
        QVERIFY(page.drinks->isChecked());
        QVERIFY(!page.all->isChecked());
        QTest::mouseClick(page.drinks, Qt::LeftButton);
        QVERIFY(page.drinks->isChecked());

        page.drinks->setFocus();
        QTest::keyClick(page.drinks, Qt::Key_Left);
        QVERIFY(page.all->isChecked());
        QVERIFY(page.all->hasFocus());
        QTest::keyClick(page.all, Qt::Key_Right);
        QVERIFY(page.drinks->isChecked());
    }

    // A label from the service with "&" in it grabs no Alt shortcut (a mnemonic button next to it does).
    void ampersandIsNoMnemonic() {
        Page page;
        auto* save = new QPushButton(QStringLiteral("&Save"), &page.window);
        page.window.layout()->addWidget(save);
        QVERIFY(widget_support::showActive(&page.window));
        QSignalSpy saved(save, &QAbstractButton::clicked);
        QSignalSpy drinks(page.drinks, &QAbstractButton::clicked);
        QTest::keyClick(&page.window, Qt::Key_D, Qt::AltModifier);
        QTest::keyClick(&page.window, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(saved.count(), 1);  // a mnemonic clicks after a short animation
        QCOMPARE(drinks.count(), 0);
        QCOMPARE(page.drinks->text(), QStringLiteral("Food & Drinks"));
    }

    void segmentsByMouseAndKeyboard() {
        Page page;
        QVERIFY(widget_support::showActive(&page.window));
        QCOMPARE(page.period->currentIndex(), 0);
        QSignalSpy changed(page.period, &kit::ui::SegmentedChoice::currentIndexChanged);
        QTest::mouseClick(page.period->segment(2), Qt::LeftButton);
        QCOMPARE(page.period->currentIndex(), 2);
        QTest::mouseClick(page.period->segment(2), Qt::LeftButton);  // the chosen one stays chosen
        QCOMPARE(page.period->currentIndex(), 2);
        page.period->segment(2)->setFocus();
        QTest::keyClick(page.period->segment(2), Qt::Key_Left);
        QCOMPARE(page.period->currentIndex(), 1);
        QVERIFY(page.period->segment(1)->hasFocus());
        QTest::keyClick(page.period->segment(1), Qt::Key_Right);
        QCOMPARE(page.period->currentIndex(), 2);
        // Like radio buttons, the row is one stop of the Tab chain: Tab leaves it.
        QTest::keyClick(page.period->segment(2), Qt::Key_Tab);
        QVERIFY(page.autoPrint->hasFocus());
        QTest::keyClick(page.autoPrint, Qt::Key_Backtab);
        QVERIFY(page.period->segment(2)->hasFocus());
        QTest::mouseClick(page.period->segment(0), Qt::LeftButton);
        QTest::keyClick(page.period->segment(0), Qt::Key_Space);
        QCOMPARE(page.period->currentIndex(), 0);
        QCOMPARE(changed.count(), 4);
        QCOMPARE(changed.last().at(0).toInt(), 0);

        page.period->setSegments({QStringLiteral("Cash"), QStringLiteral("Card")});
        QCOMPARE(page.period->count(), 2);
        QCOMPARE(page.period->currentIndex(), 0);
        QCOMPARE(page.period->segment(1)->text(), QStringLiteral("Card"));
    }

    void switchByMouseAndKeyboard() {
        Page page;
        QVERIFY(widget_support::showActive(&page.window));
        QTest::mouseClick(page.autoPrint, Qt::LeftButton);
        QVERIFY(page.autoPrint->isChecked());
        page.autoPrint->setFocus();
        QTest::keyClick(page.autoPrint, Qt::Key_Space);
        QVERIFY(!page.autoPrint->isChecked());
        page.autoPrint->setEnabled(false);
        QTest::mouseClick(page.autoPrint, Qt::LeftButton);
        QVERIFY(!page.autoPrint->isChecked());
    }

    // A card that acts as a button: named by its labels, pressed by click (also on a label), keys
    // and its accessibility action.
    void tapCard() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* card = new kit::ui::TapCard;
        auto* row = new QHBoxLayout(card);
        auto* title = new QLabel(QStringLiteral("Offline sales"));
        auto* hidden = new QLabel(QStringLiteral("hidden"));
        hidden->hide();
        auto* badge = new QLabel(QStringLiteral("3"));
        row->addWidget(title);
        row->addWidget(hidden);
        row->addWidget(badge);
        layout->addWidget(card);
        QVERIFY(widget_support::showActive(&window));
        QSignalSpy clicked(card, &QAbstractButton::clicked);

        auto* iface = findAccessible(&window, QAccessible::Button, QStringLiteral("Offline sales, 3"));
        QVERIFY(iface);
        QVERIFY(iface->state().focusable);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 1);
        QTest::mouseClick(title, Qt::LeftButton);
        QCOMPARE(clicked.count(), 2);
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Return);
        QTest::keyClick(card, Qt::Key_Space);
        QCOMPARE(clicked.count(), 4);
        card->setAccessibleName(QStringLiteral("Open offline sales"));
        QVERIFY(findAccessible(&window, QAccessible::Button, QStringLiteral("Open offline sales")));
    }

    void searchField() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new kit::ui::SearchField(QStringLiteral("Search or type a barcode"));
        layout->addWidget(field);
        QVERIFY(widget_support::showActive(&window));
        QVERIFY(findAccessible(&window, QAccessible::EditableText, QStringLiteral("Search or type a barcode")));
        // The search sign is a picture in the field, not a button without a name.
        QCOMPARE(kit_test::unnamedControls(&window), QStringList());
        QVERIFY(!field->clearAction()->isVisible());
        QSignalSpy submitted(field, &QLineEdit::returnPressed);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("cola"));
        QVERIFY(field->clearAction()->isVisible());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        QVERIFY(field->hasFocus());
        // The cross that acts is a button named by what it does, pressed as a screen reader does.
        QCOMPARE(kit_test::unnamedControls(&window), QStringList());
        QAccessibleInterface* clear = findAccessible(&window, QAccessible::Button, QStringLiteral("Clear"));
        QVERIFY(clear);
        QVERIFY(kit_test::activate(clear));
        QVERIFY(kit_test::pumpUntil([&] { return field->text().isEmpty(); }));
        QTest::keyClicks(field, QStringLiteral("tea"));
        field->clearAction()->trigger();
        QCOMPARE(field->text(), QString());
        QVERIFY(!field->clearAction()->isVisible());
        QVERIFY(field->hasFocus());
        widget_support::snapshot(&window, QStringLiteral("kit_ui_search"));
    }

    void gallerySnapshot() {
        Page page;
        page.wholesale->setChecked(true);
        page.wholesale->setFocus();
        page.autoPrint->setChecked(true);
        page.period->setCurrentIndex(1);
        page.ring->setValue(0.65);
        auto* icons = new kit::ui::Chip(QStringLiteral("Walk-in customer"));
        icons->setIcon(kit::ui::icon(kit::ui::Icon::PersonAdd, Qt::black, 18));
        page.window.layout()->addWidget(icons);
        page.window.resize(520, 260);
        QVERIFY(widget_support::showActive(&page.window));
        QVERIFY(page.wholesale->isChecked() && page.wholesale->hasFocus());
        QVERIFY(icons->isVisible());
        widget_support::snapshot(&page.window, QStringLiteral("kit_ui_controls"));
    }
};

MOXA_TEST(ControlsTest);
#include "tst_controls.moc"
