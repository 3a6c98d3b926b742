/*
 * Builds the bar at the top of a page: a back button that closes the bar's own page through its
 * navigator, a title label, and icon buttons added after it. The bar finds its page when needed by
 * searching the navigator's pages for one that contains it, so it keeps no page pointer. Showing
 * the bar decides whether Back appears. Icons take the current theme's bar colour in restyle(),
 * which runs at construction, after each added action and on every theme change, so each action's
 * glyph is kept in actions_ for repainting.
 */
#include "app/screens/page_bar.h"

#include "kit/nav/navigator.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

PageBar::PageBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("topBar"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    back_ = new QToolButton(this);
    back_->setAccessibleName(QStringLiteral("Back"));
    back_->setToolTip(QStringLiteral("Back"));
    back_->setIconSize(QSize(24, 24));
    // Stays hidden until showEvent finds the page lies over another one in its navigator.
    back_->hide();
    connect(back_, &QToolButton::clicked, this, [this] {
        // Looked up at each press rather than stored, so the bar needs no pointer to its page.
        QWidget* p = page();
        kit::Navigator::close(p);
    });
    layout->addWidget(back_);
    layout->addSpacing(8);
    title_ = kit::ui::plainLabel(title, this);
    title_->setObjectName(QStringLiteral("topBarTitle"));
    layout->addWidget(title_, 1);
    setMinimumHeight(56);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

void PageBar::setTitle(const QString& title) { kit::ui::setPlainText(title_, title); }

QToolButton* PageBar::addAction(ui::Glyph icon, const QString& tooltip, std::function<void()> onPress) {
    auto* button = new QToolButton(this);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIconSize(QSize(24, 24));
    connect(button, &QToolButton::clicked, this, [onPress = std::move(onPress)] {
        if (onPress) onPress();
    });
    layout()->addWidget(button);
    actions_.append({button, icon});
    // Gives the new button its icon at once in the theme's current colour.
    restyle();
    return button;
}

// The page of the navigator that holds this bar.
QWidget* PageBar::page() const {
    auto* nav = kit::Navigator::of(this);
    if (!nav) return nullptr;
    for (QWidget* p : nav->pages()) {
        // The first page that contains the bar is its page; a bar in no page of the navigator gets
        // null.
        if (p->isAncestorOf(this)) return p;
    }
    return nullptr;
}

void PageBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* p = page();
    auto* nav = p ? kit::Navigator::of(p) : nullptr;
    // Example: with pages [list, detail], the detail's bar finds index 1 and shows Back, the
    // list's bar finds 0 and hides it, and a bar outside any navigator also hides it.
    back_->setVisible(nav && nav->pages().indexOf(p) > 0);
}

void PageBar::restyle() {
    const QColor ink = ui::currentTheme().topBarForeground;
    back_->setIcon(kit::ui::icon(kit::ui::Icon::ArrowBack, ink, 24));
    for (const auto& [button, glyph] : std::as_const(actions_)) button->setIcon(kit::ui::icon(glyph.codepoint, ink, 24));
}

namespace page_bar {

PageBar* setUpPage(QWidget* page, const QString& title) {
    page->setProperty("role", QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new PageBar(title, page);
    layout->addWidget(bar);
    return bar;
}

}  // namespace page_bar
