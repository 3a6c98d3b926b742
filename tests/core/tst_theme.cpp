/*
 * Tests theme::buildTheme, which turns a brand colour and a brightness into a colour scheme, extra
 * surface colours, a QPalette and a Qt style sheet. The cases fix the label colour chosen from the
 * brand's relative luminance, the exact hex of the generated roles for the default blue, the
 * translucent accents, the palette mapping and every style sheet setting. Those settings are read
 * back by a small parser that maps selector and property to value. A last case checks the sheet's
 * shape, since Qt drops a sheet that does not parse.
 */
#include "app/core/theme.h"
#include "test_registry.h"

#include <QMap>
#include <QTest>

using theme::Brightness;

// Lets Brightness be stored in QTest data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(Brightness)

namespace {

// Uppercase #RRGGBB without alpha, so colours compare as text with the expected rows, and
// translucent colours compare by their RGB alone.
QString hex(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

// selector -> property -> value, read from the generated style sheet (later rules win).
QMap<QString, QMap<QString, QString>> rulesOf(const QString& qss) {
    // Splitting on '}' gives one block per rule. The text before '{' is the selector list, split
    // on commas, and each "property: value" after it is stored under every selector. A later rule
    // overwrites the same selector and property. This relies on the flat shape that
    // styleSheetIsWellFormed checks.
    QMap<QString, QMap<QString, QString>> rules;
    for (const QString& block : qss.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        const int open = block.indexOf(QLatin1Char('{'));
        // Text after the last '}', such as a trailing newline, has no '{' and is skipped.
        if (open < 0) continue;
        const QStringList selectors = block.left(open).trimmed().split(QLatin1Char(','));
        for (const QString& declaration : block.mid(open + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // Only the first colon splits, so a value that contains colons stays whole.
            const int colon = declaration.indexOf(QLatin1Char(':'));
            if (colon < 0) continue;
            for (const QString& selector : selectors)
                rules[selector.trimmed()][declaration.left(colon).trimmed()] = declaration.mid(colon + 1).trimmed();
        }
    }
    return rules;
}

}  // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    // The brand is used as primary unchanged, and onPrimary is black or white by the brand's
    // luminance. The two greys straddle the boundary.
    void onPrimaryFollowsTheBrandsLuminance_data() {
        QTest::addColumn<QColor>("brand");
        QTest::addColumn<QColor>("onPrimary");
        QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("dark navy") << QColor(0x0B, 0x1F, 0x4D) << QColor(Qt::white);
        QTest::newRow("default blue") << QColor(0x14, 0x63, 0xE6) << QColor(Qt::white);
        QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("yellow") << QColor(0xFF, 0xEB, 0x3B) << QColor(Qt::black);
        // (L + 0.05)^2 is 0.1499 for #9D9D9D and 0.1536 for #9E9E9E: the boundary lies between.
        QTest::newRow("grey just dark") << QColor(0x9D, 0x9D, 0x9D) << QColor(Qt::white);
        QTest::newRow("grey just light") << QColor(0x9E, 0x9E, 0x9E) << QColor(Qt::black);
    }
    void onPrimaryFollowsTheBrandsLuminance() {
        QFETCH(QColor, brand);
        QFETCH(QColor, onPrimary);
        // onPrimary depends on the brand alone, so both brightnesses must agree.
        for (auto brightness : {Brightness::Light, Brightness::Dark}) {
            const auto t = theme::buildTheme(brand, brightness);
            QCOMPARE(hex(t.scheme.primary), hex(brand));
            QCOMPARE(hex(t.scheme.onPrimary), hex(onPrimary));
        }
    }

    // These values follow sRGB relative luminance. Pure red gives its coefficient, 0.2126, and a
    // channel as low as 10/255 lies on the linear segment, so it is divided by 12.92 instead of
    // raised to a power.
    void relativeLuminance_data() {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("luminance");
        QTest::newRow("black") << QColor(Qt::black) << 0.0;
        QTest::newRow("white") << QColor(Qt::white) << 1.0;
        QTest::newRow("red") << QColor(Qt::red) << 0.2126;
        QTest::newRow("low channel is linear") << QColor(10, 10, 10) << 10 / 255.0 / 12.92;
        QTest::newRow("mid grey") << QColor(0x9D, 0x9D, 0x9D) << 0.337164;
    }
    void relativeLuminance() {
        QFETCH(QColor, color);
        QFETCH(double, luminance);
        // Compared within 1e-6; the failure message prints the value actually computed.
        QVERIFY2(std::abs(theme::relativeLuminance(color) - luminance) < 1e-6, qPrintable(QString::number(theme::relativeLuminance(color))));
    }

    // The default platform's brand colour: the generated roles stay, primary is the brand itself.
    void defaultBrandColour_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QStringList>("expected");  // role=hex
        QTest::newRow("light") << Brightness::Light
                               << QStringList{"primary=#1463E6", "onPrimary=#FFFFFF", "primaryContainer=#DAE2FF",
                                              "surface=#FAF8FF", "onSurface=#1A1B21", "onSurfaceVariant=#45464F",
                                              "outlineVariant=#C5C6D0", "error=#BA1A1A", "page=#F3F5FA", "card=#FFFFFF",
                                              "field=#FFFFFF", "nav=#FFFFFF", "secondaryText=#45464F"};
        QTest::newRow("dark") << Brightness::Dark
                              << QStringList{"primary=#1463E6", "onPrimary=#FFFFFF", "primaryContainer=#304578",
                                             "surface=#121318", "onSurface=#E2E2E9", "onSurfaceVariant=#C5C6D0",
                                             "outlineVariant=#45464F", "error=#FFB4AB", "page=#121318", "card=#282A2F",
                                             "field=#33343A", "nav=#1E1F25", "secondaryText=#C5C6D0"};
    }
    void defaultBrandColour() {
        QFETCH(Brightness, brightness);
        QFETCH(QStringList, expected);
        const auto t = theme::buildTheme(QColor(0x14, 0x63, 0xE6), brightness);
        const QMap<QString, QColor> got{{"primary", t.scheme.primary},
                                        {"onPrimary", t.scheme.onPrimary},
                                        {"primaryContainer", t.scheme.primaryContainer},
                                        {"surface", t.scheme.surface},
                                        {"onSurface", t.scheme.onSurface},
                                        {"onSurfaceVariant", t.scheme.onSurfaceVariant},
                                        {"outlineVariant", t.scheme.outlineVariant},
                                        {"error", t.scheme.error},
                                        {"page", t.pageBackground},
                                        {"card", t.cardColor},
                                        {"field", t.fieldFill},
                                        {"nav", t.navBarBackground},
                                        {"secondaryText", t.secondaryTextColor}};
        // Each pair is split at '=' and its role looked up; a role missing from got fails by name
        // before its colour is read.
        for (const QString& pair : expected) {
            const QString role = pair.section(QLatin1Char('='), 0, 0);
            QVERIFY2(got.contains(role), qPrintable(role));
            QCOMPARE(role + QLatin1Char('=') + hex(got[role]), pair);
        }
        QCOMPARE(t.isDark(), brightness == Brightness::Dark);
        // The top bar uses the page background.
        QCOMPARE(t.topBarBackground, t.pageBackground);
    }

    // The light page and card colours are the same for every brand, while dark ones are tinted by
    // the brand. The page colour is also the palette's Window.
    void pageBackgroundAndCardColour_data() {
        QTest::addColumn<QColor>("brand");
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("card");
        QTest::newRow("purple light") << QColor(0x67, 0x50, 0xA4) << Brightness::Light << "#F3F5FA" << "#FFFFFF";
        QTest::newRow("purple dark") << QColor(0x67, 0x50, 0xA4) << Brightness::Dark << "#141218" << "#2B292F";
        QTest::newRow("green light") << QColor(0x16, 0xA3, 0x4A) << Brightness::Light << "#F3F5FA" << "#FFFFFF";
        QTest::newRow("green dark") << QColor(0x16, 0xA3, 0x4A) << Brightness::Dark << "#101510" << "#262B26";
    }
    void pageBackgroundAndCardColour() {
        QFETCH(QColor, brand);
        QFETCH(Brightness, brightness);
        QFETCH(QString, page);
        QFETCH(QString, card);
        const auto t = theme::buildTheme(brand, brightness);
        QCOMPARE(hex(t.pageBackground), page);
        QCOMPARE(hex(t.cardColor), card);
        QCOMPARE(hex(t.palette.color(QPalette::Window)), page);
    }

    // Alphas are percentages of 255, rounded: 12 % is 30.6, giving 31; 28 % is 71.4, giving 71; 60
    // % is 153; 50 % is 127.5, giving 128.
    void translucentSettings() {
        const QColor brand(0x14, 0x63, 0xE6);
        const auto light = theme::buildTheme(brand, Brightness::Light);
        const auto dark = theme::buildTheme(brand, Brightness::Dark);
        QCOMPARE(hex(light.navIndicator), QStringLiteral("#1463E6"));
        QCOMPARE(light.navIndicator.alpha(), 31);  // 12 %
        QCOMPARE(dark.navIndicator.alpha(), 71);   // 28 %
        QCOMPARE(hex(light.cardBorder), hex(light.scheme.outlineVariant));
        QCOMPARE(light.cardBorder.alpha(), 153);  // 60 %
        QCOMPARE(hex(dark.thinBorderColor), hex(dark.scheme.outlineVariant));
        QCOMPARE(dark.thinBorderColor.alpha(), 128);  // 50 %
    }

    // A brand with alpha 0x40 is made opaque before use, so its primary container equals the
    // opaque default blue's #DAE2FF.
    void translucentBrandBecomesOpaque() {
        const auto t = theme::buildTheme(QColor(0x14, 0x63, 0xE6, 0x40), Brightness::Light);
        QCOMPARE(t.brandColor.alpha(), 255);
        QCOMPARE(t.scheme.primary.alpha(), 255);
        QCOMPARE(hex(t.scheme.primaryContainer), QStringLiteral("#DAE2FF"));
    }

    // Maps theme roles onto QPalette roles. Highlighted text is white for this dark navy brand,
    // and disabled text alpha is 38 % of 255, 96.9, rounded to 97.
    void palette() {
        const auto t = theme::buildTheme(QColor(0x0B, 0x1F, 0x4D), Brightness::Dark);
        QCOMPARE(t.palette.color(QPalette::Base), t.fieldFill);
        QCOMPARE(t.palette.color(QPalette::Text), t.scheme.onSurface);
        QCOMPARE(t.palette.color(QPalette::WindowText), t.scheme.onSurface);
        QCOMPARE(t.palette.color(QPalette::Highlight), t.brandColor);
        QCOMPARE(t.palette.color(QPalette::HighlightedText), QColor(Qt::white));
        QCOMPARE(t.palette.color(QPalette::PlaceholderText), t.scheme.onSurfaceVariant);
        QCOMPARE(t.palette.color(QPalette::Disabled, QPalette::Text).alpha(), 97);  // 38 %
    }

    void styleSheetHoldsEverySetting_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("value");
        // Each row gives one selector's property for light and for dark. The card border's alpha
        // of 153 is the 60 % checked in translucentSettings.
        const struct {
            const char* selector;
            const char* property;
            const char* light;
            const char* dark;
        } rows[] = {
            {"QWidget[role=\"page\"]", "background-color", "#F3F5FA", "#121318"},
            {"#topBar", "background-color", "#F3F5FA", "#121318"},
            {"#topBar", "color", "#1A1B21", "#E2E2E9"},
            {"#topBar", "border", "none", "none"},
            {"#topBarTitle", "font-size", "22px", "22px"},
            {"#topBarTitle", "font-weight", "800", "800"},
            {"#topBarTitle", "color", "#1A1B21", "#E2E2E9"},
            {"QFrame[role=\"card\"]", "background-color", "#FFFFFF", "#282A2F"},
            {"QFrame[role=\"card\"]", "border", "1px solid rgba(197, 198, 208, 153)", "1px solid rgba(69, 70, 79, 153)"},
            {"QFrame[role=\"card\"]", "border-radius", "12px", "12px"},
            {"QFrame[role=\"card\"]", "margin", "0px", "0px"},
            {"QLineEdit", "background-color", "#FFFFFF", "#33343A"},
            {"QLineEdit", "padding", "16px", "16px"},
            {"QLineEdit", "border", "1px solid #C5C6D0", "1px solid #45464F"},
            {"QLineEdit", "border-radius", "12px", "12px"},
            {"QTextEdit", "padding", "16px", "16px"},
            {"QPlainTextEdit", "background-color", "#FFFFFF", "#33343A"},
            {"QLineEdit:focus", "border", "2px solid #1463E6", "2px solid #1463E6"},
            {"QLineEdit[error=\"true\"]", "border-color", "#BA1A1A", "#FFB4AB"},
            {"QComboBox QLineEdit:focus", "border", "none", "none"},
            {"QPushButton[role=\"filled\"]", "background-color", "#1463E6", "#1463E6"},
            {"QPushButton[role=\"filled\"]", "color", "#FFFFFF", "#FFFFFF"},
            {"QPushButton[role=\"filled\"]", "min-height", "52px", "52px"},
            {"QPushButton[role=\"filled\"]", "border", "none", "none"},
            {"QPushButton[role=\"filled\"]", "border-radius", "12px", "12px"},
            {"QPushButton[role=\"filled\"]", "font-size", "16px", "16px"},
            {"QPushButton[role=\"filled\"]", "font-weight", "600", "600"},
            // 46 inside a one-pixel border: 48 in all.
            {"QPushButton[role=\"outlined\"]", "min-height", "46px", "46px"},
            {"QPushButton[role=\"outlined\"]", "border", "1px solid #757780", "1px solid #8F9099"},
            {"QPushButton[role=\"outlined\"]", "border-radius", "12px", "12px"},
            {"QPushButton[role=\"chip\"]", "border-radius", "16px", "16px"},
            {"QToolButton[role=\"chip\"]", "border-radius", "16px", "16px"},
            {"#bottomNav", "background-color", "#FFFFFF", "#1E1F25"},
            {"#bottomNav", "border", "none", "none"},
            {"#bottomNav QToolButton", "font-size", "12px", "12px"},
            {"#bottomNav QToolButton", "font-weight", "500", "500"},
            {"#bottomNav QToolButton", "color", "#45464F", "#C5C6D0"},
            {"#bottomNav QToolButton:checked", "font-weight", "700", "700"},
            {"#bottomNav QToolButton:checked", "color", "#1A1B21", "#E2E2E9"},
            {"#bottomNav QToolButton:checked", "background-color", "rgba(20, 99, 230, 31)", "rgba(20, 99, 230, 71)"},
            {"QLabel[role=\"secondary\"]", "color", "#45464F", "#C5C6D0"},
        };
        // Every row becomes two test rows, named by brightness, selector and property, so a
        // failure names the exact setting.
        for (const auto& row : rows) {
            QTest::addRow("light %s %s", row.selector, row.property) << Brightness::Light << row.selector << row.property << row.light;
            QTest::addRow("dark %s %s", row.selector, row.property) << Brightness::Dark << row.selector << row.property << row.dark;
        }
    }
    void styleSheetHoldsEverySetting() {
        QFETCH(Brightness, brightness);
        QFETCH(QString, selector);
        QFETCH(QString, property);
        QFETCH(QString, value);
        // A missing selector fails with its name; a missing property reads as an empty string and
        // fails the comparison.
        const auto rules = rulesOf(theme::buildTheme(QColor(0x14, 0x63, 0xE6), brightness).styleSheet);
        QVERIFY2(rules.contains(selector), qPrintable(selector));
        QCOMPARE(rules[selector].value(property), value);
    }

    // A light brand colour takes black labels on filled buttons.
    void filledButtonOfALightBrand() {
        // White has high luminance, so the filled button label is black, written #000000.
        const auto rules = rulesOf(theme::buildTheme(QColor(Qt::white), Brightness::Light).styleSheet);
        QCOMPARE(rules[QStringLiteral("QPushButton[role=\"filled\"]")].value(QStringLiteral("color")), QStringLiteral("#000000"));
    }

    // Every declaration ends in a semicolon and every brace is closed: Qt drops a style sheet
    // that does not parse, with only a warning.
    void styleSheetIsWellFormed() {
        const QString qss = theme::buildTheme(QColor(0x14, 0x63, 0xE6), Brightness::Light).styleSheet;
        QCOMPARE(qss.count(QLatin1Char('{')), qss.count(QLatin1Char('}')));
        // The depth must stay 0 or 1 throughout, so no rule nests and no '}' comes before its '{'.
        int depth = 0;
        for (QChar c : qss) {
            if (c == QLatin1Char('{')) ++depth;
            if (c == QLatin1Char('}')) --depth;
            QVERIFY(depth == 0 || depth == 1);
        }
        // Each non-empty line must be a selector line ending in '{', a declaration ending in ';',
        // or a lone '}'. This holds the sheet to one item per line.
        for (const QString& line : qss.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(line.endsWith(QLatin1Char('{')) || line.endsWith(QLatin1Char(';')) || line == QLatin1String("}"), qPrintable(line));
    }
};

MOXA_TEST(ThemeTest);
#include "tst_theme.moc"
