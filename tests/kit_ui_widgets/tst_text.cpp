/*
 * Checks a growing text input and an elided label. The input is tested for its height in lines
 * between a minimum and a maximum, its character cap with a used/cap counter, how a paste is cut
 * at whole characters, and plain-text handling. The label is checked for the lines it shows, its
 * ellipsis and its height, and each case is compared with the free function elideToLines, which
 * must give the same lines for the same font and width. Form puts an input above a stretch and
 * reads its editor height after flushing events so layout changes have landed.
 */
#include "kit/ui/elided_label.h"
#include "kit/ui/growing_text_input.h"
#include "test_registry.h"
#include "widget_support.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QString lines(int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i) out << QStringLiteral("line %1").arg(i);
    return out.join(QLatin1Char('\n'));
}

struct Form {
    QWidget window;
    kit::ui::GrowingTextInput* input;
    Form() {
        auto* layout = new QVBoxLayout(&window);
        input = new kit::ui::GrowingTextInput;
        layout->addWidget(input);
        // The stretch keeps the layout from growing the input, so its height is its own.
        layout->addStretch();
        window.resize(320, 400);
    }
    int height() {
        // Pending layout work is flushed before the height is read.
        QCoreApplication::processEvents();
        return input->editor()->height();
    }
};

}  // namespace

class TextTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(widget_support::loadIconFont()); }

    // The input is minLines high when empty, one line higher per line, and stops at maxLines.
    void inputGrowsUpToMaxLines() {
        Form form;
        form.input->setMinLines(2);
        form.input->setMaxLines(4);
        // The comma operator shows the window, then passes its address.
        QVERIFY(QTest::qWaitForWindowExposed((form.window.show(), &form.window)));
        const int empty = form.height();
        form.input->setText(lines(2));
        // Two lines fit within minLines 2, so the height does not change.
        QCOMPARE(form.height(), empty);
        form.input->setText(lines(3));
        const int three = form.height();
        QVERIFY(three > empty);
        form.input->setText(lines(4));
        const int four = form.height();
        // Equal steps show each added line costs the same height.
        QCOMPARE(four - three, three - empty);
        form.input->setText(lines(12));
        // Twelve lines stop at maxLines 4.
        QCOMPARE(form.height(), four);
        form.input->setText(QString());
        QCOMPARE(form.height(), empty);

        // A long line wraps and counts as the lines it takes.
        form.input->setText(QString(200, QLatin1Char('w')));
        QVERIFY(form.height() > empty);
    }

    void capStopsTyping() {
        Form form;
        form.input->setMaxLength(10);
        QVERIFY(QTest::qWaitForWindowExposed((form.window.show(), &form.window)));
        // Setting a cap shows the counter as used/cap.
        QVERIFY(form.input->counter()->isVisible());
        QCOMPARE(form.input->counter()->text(), QStringLiteral("0/10"));
        QSignalSpy changed(form.input, &kit::ui::GrowingTextInput::textChanged);
        // Thirteen characters are typed; only the first ten are kept.
        QTest::keyClicks(form.input->editor(), QStringLiteral("hello world!!"));
        QCOMPARE(form.input->text(), QStringLiteral("hello worl"));
        QCOMPARE(form.input->counter()->text(), QStringLiteral("10/10"));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("hello worl"));
        // No textChanged emission ever carried more than the cap.
        for (const auto& args : changed) QVERIFY(args.at(0).toString().size() <= 10);
    }

    // Over the cap, the end of what was pasted is dropped and the text after the caret stays.
    void capCutsTheInsertion_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("cap");
        QTest::addColumn<QString>("after");
        // Eight characters with cap 10 leave room for two: XY goes in at position 3, ZW is
        // dropped, and defgh stays after it.
        QTest::newRow("middle") << "abcdefgh" << 3 << "XYZW" << 10 << "abcXYdefgh";
        // Three characters with cap 5 leave room for de; fgh is dropped.
        QTest::newRow("end") << "abc" << 3 << "defgh" << 5 << "abcde";
        QTest::newRow("nothing fits") << "abcde" << 0 << "XY" << 5 << "abcde";
        // An emoji with a skin tone is one character of four code units: kept whole or dropped whole.
        QTest::newRow("emoji kept whole") << "ab" << 2 << u"\U0001F44D\U0001F3FDxy"_qs << 3 << u"ab\U0001F44D\U0001F3FD"_qs;
        // abc already fills cap 3, so none of the emoji's four code units goes in.
        QTest::newRow("emoji dropped whole") << "abc" << 3 << u"\U0001F44D\U0001F3FD"_qs << 3 << "abc";
    }
    void capCutsTheInsertion() {
        QFETCH(QString, before);
        QFETCH(int, caret);
        QFETCH(QString, pasted);
        QFETCH(int, cap);
        QFETCH(QString, after);
        Form form;
        form.input->setMaxLength(cap);
        // In every row, the starting text is within the cap set just before it.
        form.input->setText(before);
        QTextCursor cursor = form.input->editor()->textCursor();
        cursor.setPosition(caret);
        form.input->editor()->setTextCursor(cursor);
        form.input->editor()->insertPlainText(pasted);
        QCOMPARE(form.input->text(), after);
        // The length stays at or below the cap.
        QCOMPARE(form.input->length(), std::min(cap, form.input->length()));
        // The caret stays where the kept part of the paste ends.
        QCOMPARE(form.input->editor()->textCursor().position(), caret + int(after.size() - before.size()));
    }

    void capOnSetTextAndLoweredCap() {
        Form form;
        form.input->setText(QStringLiteral("abcdef"));
        // Lowering the cap below the current length cuts the text to the new cap.
        form.input->setMaxLength(4);
        QCOMPARE(form.input->text(), QStringLiteral("abcd"));
        // setText is cut to the cap as well.
        form.input->setText(QStringLiteral("0123456789"));
        QCOMPARE(form.input->text(), QStringLiteral("0123"));
        form.input->setMaxLength(0);
        // A cap of 0 hides the counter; isVisibleTo is used because the window is never shown.
        QVERIFY(!form.input->counter()->isVisibleTo(&form.window));
        form.input->setText(QStringLiteral("0123456789"));
        // With the cap removed, all ten characters stay.
        QCOMPARE(form.input->length(), 10);
    }

    void inputIsPlainText() {
        Form form;
        form.input->editor()->insertHtml(QStringLiteral("<b>bold</b>"));
        form.input->setText(QStringLiteral("<b>x</b>"));
        // Markup passed to setText stays literal text.
        QCOMPARE(form.input->text(), QStringLiteral("<b>x</b>"));
        QVERIFY(!form.input->editor()->acceptRichText());
    }

    void elidedText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        // A shown value of -1 skips the line-count check, since only positive values are compared.
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("elided");
        const QString longText = QStringLiteral("Fresh orange juice, cold pressed every morning from hand-picked fruit, "
                                                "one litre bottle with a resealable cap");
        QTest::newRow("short") << "Juice" << 2 << 1 << false;
        QTest::newRow("long in two lines") << longText << 2 << 2 << true;
        QTest::newRow("long in one line") << longText << 1 << 1 << true;
        QTest::newRow("long with room") << longText << 20 << -1 << false;
        // Three paragraphs in two lines must cut the third.
        QTest::newRow("more paragraphs than lines") << "a\nb\nc" << 2 << 2 << true;
        QTest::newRow("paragraphs that fit") << "a\nb" << 2 << 2 << false;
        QTest::newRow("markup stays text") << "<b>bold</b>" << 1 << 1 << false;
    }
    void elidedText() {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(int, shown);
        QFETCH(bool, elided);
        kit::ui::ElidedLabel label(text, maxLines);
        // Width 180 is used again for elideToLines and the width checks.
        label.resize(180, 200);
        const QStringList visible = label.shownLines();
        if (shown > 0) QCOMPARE(visible.size(), shown);
        QVERIFY(visible.size() <= maxLines);
        QCOMPARE(label.isElided(), elided);
        // The last line ends in U+2026 exactly when the text is elided.
        QCOMPARE(visible.last().endsWith(QChar(0x2026)), elided);
        // Row painters draw the same lines without a label.
        const kit::ui::ElidedLines painted = kit::ui::elideToLines(text, label.font(), 180, maxLines);
        QCOMPARE(painted.lines, visible);
        QCOMPARE(painted.elided, elided);
        const QFontMetrics fm(label.font());
        // Each line is trimmed first, so spaces left at a wrap point do not count against the
        // width.
        for (const auto& line : visible) QVERIFY2(fm.horizontalAdvance(line.trimmed()) <= 180, qPrintable(line));
        // Height is lines times line spacing: two lines give 2 * lineSpacing.
        QCOMPARE(label.heightForWidth(180), int(visible.size()) * fm.lineSpacing());
        // When nothing is elided, the lines hold all the text once spaces and newlines are removed
        // from both sides.
        if (!elided) QCOMPARE(visible.join(QString()).remove(QLatin1Char(' ')),
                              QString(text).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')));
    }

    void textSnapshot() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* input = new kit::ui::GrowingTextInput;
        input->setMaxLength(120);
        input->setMaxLines(3);
        // The note has two lines and stays under both the 120-character cap and 3 lines.
        input->setText(QStringLiteral("Left at the front desk.\nCall before delivery."));
        layout->addWidget(input);
        auto* name = new kit::ui::ElidedLabel(QStringLiteral("Fresh orange juice, cold pressed every morning from "
                                                             "hand-picked fruit, one litre bottle"),
                                              2);
        layout->addWidget(name);
        window.resize(260, 200);
        QVERIFY(QTest::qWaitForWindowExposed((window.show(), &window)));
        // The long name shows cut in its two lines; the note keeps both of its lines.
        QVERIFY(name->isElided());
        QCOMPARE(name->shownLines().size(), 2);
        // The cut is marked by the ellipsis character at the end of the second line.
        QVERIFY(name->shownLines().last().endsWith(u'…'));
        QCOMPARE(input->text(), QStringLiteral("Left at the front desk.\nCall before delivery."));
        widget_support::snapshot(&window, QStringLiteral("kit_ui_text"));
    }
};

MOXA_TEST(TextTest);
#include "tst_text.moc"
