#include "app/features/account/about_screen.h"

#include "app/core/api_client.h"
#include "app/core/app_update.h"
#include "app/core/providers.h"
#include "app/screens/page_frame.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/menu_icons.h"
#include "app/widgets/menu_tile.h"
#include "app/widgets/section_card.h"
#include "app/widgets/ui.h"
#include "app/widgets/update_progress_dialog.h"
#include "kit/async/clock.h"
#include "kit/container/watch.h"
#include "kit/ui/action.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "platform/desktop_words.h"
#include "platform/url_launcher.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace about_screen {

// Any of CRLF, CR or LF ends a line. Example: "- Faster sync\r\n\r\n• Fix totals\n*  New report\n-
// A\n- B" gives "Faster sync", "Fix totals", "New report" and "A". The blank line is dropped and
// the fifth line is never read. The bullet is removed before trimming, so a bullet that has blanks
// in front of it stays.
QStringList noteLines(const QString& notes) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression bullet(QStringLiteral("^[-\u2022*]\\s*"));
    QStringList lines;
    for (QString line : notes.split(lineBreak)) {
        line.remove(bullet);
        line = line.trimmed();
        if (line.isEmpty()) continue;
        lines << line;
        // Only kept lines count toward the four, so a blank line or a line holding only a bullet
        // does not use up a place.
        if (lines.size() == 4) break;
    }
    return lines;
}

}  // namespace about_screen

namespace {

const QColor kVerifiedGreen(0x16, 0xA3, 0x4A);

// Wrapped plain text with a line height of its own (the description paragraph).
class AboutParagraph : public QWidget {
public:
    // The text is kept in a private QTextDocument at 14 px with no document margin. The widget
    // paints from that document, and its accessible name is the whole text.
    AboutParagraph(const QString& text, qreal lineHeight, QWidget* parent) : QWidget(parent) {
        setAccessibleName(text);
        QFont font = this->font();
        font.setPixelSize(14);
        document_.setDefaultFont(font);
        document_.setDocumentMargin(0);
        QTextCursor cursor(&document_);
        QTextBlockFormat block;
        // The line height is proportional: a lineHeight of 1.45 becomes 145 % of the normal line
        // spacing.
        block.setLineHeight(lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        cursor.setBlockFormat(block);
        QTextCharFormat chars;
        chars.setForeground(ui::secondaryTextColor());
        cursor.insertText(text, chars);  // text, never markup
        // Height-for-width lets a vertical layout give the paragraph as many lines as its width
        // needs.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QString text() const { return document_.toPlainText(); }
    bool hasHeightForWidth() const override { return true; }
    // Lays the document out at the width asked for and rounds its height up, so a fractional last
    // line is never cut off. The document is mutable because this const query changes its text
    // width.
    int heightForWidth(int width) const override {
        document_.setTextWidth(width);
        return int(std::ceil(document_.size().height()));
    }
    // Before any width is known, the hint measures the text at 320 px.
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The document is laid out again at the widget's own width before painting, because a
        // height-for-width query may have left it at another width.
        document_.setTextWidth(width());
        document_.drawContents(&p);
    }

private:
    mutable QTextDocument document_;
};

// A row of the version card: an icon, a label and, at its end, a value.
QWidget* aboutInfoRow(QWidget* parent, ui::Glyph icon, const QColor& iconColor, const QString& label,
                 const std::optional<QString>& value, const char* valueName = nullptr) {
    // The label takes the layout's stretch, which pushes the value to the end of the row. Without
    // a value the row has only the icon and the label. valueName becomes the value label's object
    // name when it is given.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    auto* mark = new QLabel(row);
    // The icon pixmap is drawn at 22 px and is given the row's device pixel ratio.
    mark->setPixmap(kit::ui::iconPixmap(icon.codepoint, iconColor, 22, row->devicePixelRatioF()));
    layout->addWidget(mark);
    auto* text = kit::ui::plainLabel(label, row);
    ui::setTextStyle(text, 14, QFont::Medium, ui::currentTheme().scheme.onSurface);
    layout->addWidget(text, 1);
    if (value) {
        auto* end = page_frame::mutedLabel(*value, 14, row);
        // The value stays on one line.
        end->setWordWrap(false);
        if (valueName) end->setObjectName(QString::fromLatin1(valueName));
        layout->addWidget(end);
    }
    return row;
}

}  // namespace

// Once built, the page follows four providers and the theme. The first render is called directly
// here instead of waiting for a change.
AboutScreen::AboutScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    const page_frame::Frame frame = page_frame::build(this, QStringLiteral("About"));
    column_ = frame.column;
    column_->addStretch(1);
    // The lambda ignores the provider's new value, so the same lambda serves all four listeners.
    const auto redraw = [this](const auto&) { redraw_.request(); };
    kit::listen(this, container_, providers::platformProvider, redraw);
    kit::listen(this, container_, app_update::installedAppProvider, redraw);
    kit::listen(this, container_, app_update::latestAppProvider, redraw);
    kit::listen(this, container_, app_update::updateAvailableProvider, redraw);
    ui::onThemeChanged(this, [this] { redraw_.request(); });
    render();
}

void AboutScreen::render() {
    // Every render builds into the layout that replaceContent returns for content_. All the
    // widgets below are made again each time.
    QVBoxLayout* layout = page_frame::replaceContent(content_, column_);
    QWidget* content = content_;
    layout->setContentsMargins(0, 8, 0, 0);

    const Platform platform = container_.read(providers::platformProvider);
    // The logo for dark backgrounds on the dark page: the one for light ones would not be seen.
    auto* logo = new BrandLogo(container_, ui::currentTheme().isDark(), 44, content);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    // The tagline and the space after it appear only when the platform has a tagline and it is not
    // empty.
    if (platform.tagline && !platform.tagline->isEmpty()) {
        auto* tagline = page_frame::mutedLabel(*platform.tagline, 14, content);
        tagline->setObjectName(QStringLiteral("tagline"));
        tagline->setAlignment(Qt::AlignCenter);
        layout->addWidget(tagline);
        layout->addSpacing(16);
    }

    auto* about = new QWidget;
    auto* aboutLayout = new QVBoxLayout(about);
    aboutLayout->setContentsMargins(0, 0, 0, 0);
    aboutLayout->setSpacing(8);
    auto* heading = kit::ui::plainLabel(QStringLiteral("About ") + platform.name, about);
    heading->setObjectName(QStringLiteral("aboutHeading"));
    ui::setTextStyle(heading, 16, QFont::Bold, ui::currentTheme().scheme.onSurface);
    aboutLayout->addWidget(heading);
    // The description starts with the platform's name and is drawn at 1.45 times the normal line
    // height.
    auto* paragraph = new AboutParagraph(
        platform.name +
            QStringLiteral(" is an all-in-one app for running a business: a fast point of sale that works even offline, "
                           "stock and inventory, staff and branches, customers and credit, expenses, reports and an "
                           "online store, with ready-made tools for restaurants and hotels. For businesses everywhere, "
                           "in your own currency, on Android, Windows and the web."),
        1.45, about);
    paragraph->setObjectName(QStringLiteral("aboutParagraph"));
    aboutLayout->addWidget(paragraph);
    layout->addWidget(new SectionCard(about));

    // Only the links card gives its own margins: 12 px at the sides and 6 px at the top and
    // bottom.
    layout->addWidget(new SectionCard(versionCard()));
    layout->addWidget(new SectionCard(linksCard(), QMargins(12, 6, 12, 6)));

    // The year is read on every render, so a redraw after the year changes shows the new year.
    const QString year = QString::number(kit::now().date().year());
    auto* footer = page_frame::mutedLabel(QStringLiteral("\u00A9 ") + year + u' ' + platform.name, 12, content);
    footer->setObjectName(QStringLiteral("aboutFooter"));
    footer->setAlignment(Qt::AlignCenter);
    layout->addWidget(footer);
}

QWidget* AboutScreen::versionCard() {
    auto* card = new QWidget;
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const auto installed = container_.read(app_update::installedAppProvider);
    // An ellipsis is shown while the installed app is still being read. "Unknown" is shown once
    // the read has failed and is no longer loading. Otherwise the version is shown with the build
    // number in parentheses, for example "2.4.1 (87)".
    QString version = QStringLiteral("\u2026");
    if (const InstalledApp* app = installed.valueOrNull()) {
        version = app->version + QStringLiteral(" (") + app->buildNumber + u')';
    } else if (installed.hasError() && !installed.isLoading()) {  // the lookup gave up
        version = QStringLiteral("Unknown");
    }
    const QColor iconColor = ui::secondaryTextColor();
    layout->addWidget(aboutInfoRow(card, menu_icons::info, iconColor, QStringLiteral("Version"), version, "versionValue"));
    layout->addWidget(aboutInfoRow(card, menu_icons::downloadDone, iconColor, QStringLiteral("Installed from"),
                                   platform::desktopWords().installedFrom));
    // The update box and the "latest version" row never show together; whether an update is
    // available decides which one appears.
    if (container_.read(app_update::updateAvailableProvider)) {
        layout->addSpacing(8);
        layout->addWidget(updateBox());
    } else {
        layout->addWidget(aboutInfoRow(card, menu_icons::verified, kVerifiedGreen, QStringLiteral("You have the latest version"),
                                  std::nullopt));
    }
    return card;
}

QWidget* AboutScreen::updateBox() {
    // With no latest release known, the title is just "Update available: " and no note rows are
    // shown.
    const std::optional<LatestApp> latest = container_.read(app_update::latestAppProvider);
    const QColor primary = ui::currentTheme().scheme.primary;

    auto* box = new ui::CardFrame;
    box->setObjectName(QStringLiteral("updateBox"));
    box->setRadius(14);
    box->setBackground(ui::withOpacity(primary, 0.08));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* mark = new QLabel(box);
    mark->setPixmap(kit::ui::iconPixmap(menu_icons::systemUpdate.codepoint, primary, 22, box->devicePixelRatioF()));
    head->addWidget(mark);
    auto* title = kit::ui::plainLabel(QStringLiteral("Update available: ") + (latest ? latest->label() : QString()), box);
    title->setObjectName(QStringLiteral("updateTitle"));
    title->setWordWrap(true);
    ui::setTextStyle(title, 15, QFont::Bold, ui::currentTheme().scheme.onSurface);
    head->addWidget(title, 1);
    layout->addLayout(head);

    // At most four note lines are shown, each as a row of a bullet and a label. The bullet is
    // aligned to the top, so it stays beside the first line of a note that wraps.
    if (latest && latest->notes) {
        for (const QString& line : about_screen::noteLines(*latest->notes)) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* dot = page_frame::mutedLabel(QStringLiteral("\u2022"), 13, box);
            dot->setWordWrap(false);
            row->addWidget(dot, 0, Qt::AlignTop);
            auto* text = page_frame::mutedLabel(line, 13, box);
            text->setObjectName(QStringLiteral("noteLine"));
            row->addWidget(text, 1);
            layout->addLayout(row);
        }
    }
    layout->addSpacing(6);
    auto* update = new QPushButton(QStringLiteral("Update now"), box);
    update->setProperty("role", QStringLiteral("filled"));
    // The icon is drawn in on-primary, the scheme's colour for content drawn over primary.
    update->setIcon(kit::ui::icon(menu_icons::download.codepoint, ui::currentTheme().scheme.onPrimary, 20));
    // The latest release is read again at the moment of the press and not taken from this render,
    // so the update starts with what the provider holds then.
    kit::ui::onPress(update, [this] { return update_progress_dialog::runUpdate(this, container_.read(app_update::latestAppProvider)); });
    layout->addWidget(update);
    return box;
}

// All three links come from the API client's web URL: the site from an empty path, and the others
// from "terms" and "privacy". The website tile shows the site's host as its subtitle.
QWidget* AboutScreen::linksCard() {
    auto* card = new QWidget;
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto api = container_.read(providers::apiClientProvider);
    const QUrl site = api->webUrl(QString());
    const QUrl terms = api->webUrl(QStringLiteral("terms"));
    const QUrl privacy = api->webUrl(QStringLiteral("privacy"));
    const QColor color = ui::currentTheme().scheme.primary;
    // Each tile's lambda holds its own copy of its URL, so the press does not depend on the locals
    // here.
    layout->addWidget(new MenuTile(menu_icons::globe, color, QStringLiteral("Website"), site.host(), std::nullopt, true,
                                   [site] { platform::openUrl(site); }, card));
    layout->addWidget(new MenuTile(menu_icons::factCheck, color, QStringLiteral("Terms of service"), std::nullopt,
                                   std::nullopt, true, [terms] { platform::openUrl(terms); }, card));
    layout->addWidget(new MenuTile(menu_icons::lock, color, QStringLiteral("Privacy policy"), std::nullopt, std::nullopt,
                                   true, [privacy] { platform::openUrl(privacy); }, card));
    return card;
}
