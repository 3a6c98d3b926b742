/*
 * Builds the frame shared by the menu and account pages. PageTopBar holds its page by a guarded
 * pointer and closes that page through the navigator when Back is pressed. build() gives the page
 * a zero-margin column, puts the bar first and, when scrolling, adds a scroll area holding
 * centredColumn()'s width-limited column, then ties the bar's style to the scroll position through
 * followScrolling(). replaceContent() swaps one section of a page for a fresh widget in the same
 * place. mutedLabel() makes wrapped text in the secondary colour.
 */
#include "app/screens/page_frame.h"

#include "app/widgets/menu_icons.h"
#include "app/widgets/ui.h"
#include "kit/nav/navigator.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

PageTopBar::PageTopBar(QWidget* page, const QString& title, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("topBar"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(4);

    back_ = new QToolButton(this);
    back_->setAccessibleName(QStringLiteral("Back"));
    back_->setToolTip(QStringLiteral("Back"));
    back_->setIcon(kit::ui::icon(menu_icons::arrowBack.codepoint, ui::currentTheme().topBarForeground, 24));
    back_->setIconSize(QSize(24, 24));
    back_->setFixedSize(40, 40);
    // Shown by showEvent only when the page lies over another one in its stack.
    back_->hide();
    connect(back_, &QToolButton::clicked, this, [this] {
        kit::Navigator::close(page_);
    });
    row->addWidget(back_);

    title_ = kit::ui::plainLabel(title, this);
    title_->setObjectName(QStringLiteral("topBarTitle"));
    row->addWidget(title_, 1);

    // A nested row after the title, so text actions line up at the bar's end.
    actions_ = new QHBoxLayout;
    actions_->setSpacing(4);
    row->addLayout(actions_);
    setMinimumHeight(56);
}

QToolButton* PageTopBar::addTextAction(const QString& text) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setAccessibleName(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCursor(Qt::PointingHandCursor);
    ui::setTextStyle(button, 14, QFont::DemiBold, ui::currentTheme().scheme.primary);
    actions_->addWidget(button);
    return button;
}

void PageTopBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A page that lies over another one in its stack can go back to it.
    auto* nav = page_ ? kit::Navigator::of(page_) : nullptr;
    // A page that has been deleted leaves page_ null, and then Back stays hidden.
    back_->setVisible(nav && nav->pages().indexOf(page_.data()) > 0);
}

namespace page_frame {

QWidget* centredColumn(QVBoxLayout** column) {
    auto* body = new QWidget;
    body->setProperty("role", QStringLiteral("page"));
    body->setAttribute(Qt::WA_StyledBackground);
    auto* centring = new QHBoxLayout(body);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget(body);
    inner->setMaximumWidth(kColumnWidth);
    // The column takes the width up to its maximum; the two ends take what is left.
    centring->addStretch(1);
    // Stretch 1000 against 1 and 1: in a 1000 px window the column stops at 720 and the two ends
    // split the 280 left, 140 each. Below 720 px the column takes nearly all the width.
    centring->addWidget(inner, 1000);
    centring->addStretch(1);
    *column = new QVBoxLayout(inner);
    (*column)->setContentsMargins(16, 8, 16, 24);
    (*column)->setSpacing(0);
    return body;
}

Frame build(QWidget* page, const QString& title, bool scrolling) {
    page->setProperty("role", QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground);
    Frame frame;
    frame.outer = new QVBoxLayout(page);
    frame.outer->setContentsMargins(0, 0, 0, 0);
    frame.outer->setSpacing(0);
    frame.bar = new PageTopBar(page, title, page);
    frame.outer->addWidget(frame.bar);
    // Without scrolling, scroll and column stay null and the page adds its own body to outer.
    if (!scrolling) return frame;

    frame.scroll = new QScrollArea(page);
    frame.scroll->setFrameShape(QFrame::NoFrame);
    // The column widget follows the viewport's width, and horizontal scrolling is off, so only
    // vertical scrolling happens.
    frame.scroll->setWidgetResizable(true);
    frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame.scroll->setWidget(centredColumn(&frame.column));
    frame.outer->addWidget(frame.scroll, 1);
    followScrolling(frame.bar, frame.scroll);
    return frame;
}

void followScrolling(PageTopBar* bar, QAbstractScrollArea* scroll) {
    // The bar takes its raised colour while content scrolls under it.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, bar, [bar](int value) {
        const bool scrolled = value > 0;
        // valueChanged fires on every scroll step; the bar is re-polished only when it crosses
        // between the top and a scrolled position.
        if (bar->property("scrolled").toBool() == scrolled) return;
        // Stored as the strings "true" and "false" for style sheet selectors; QVariant reads the
        // string "false" as false, so the check above still works.
        bar->setProperty("scrolled", scrolled ? QStringLiteral("true") : QStringLiteral("false"));
        bar->style()->unpolish(bar);
        // Unpolish then polish makes the style sheet apply again for the new property value.
        bar->style()->polish(bar);
    });
}

QVBoxLayout* replaceContent(QPointer<QWidget>& current, QVBoxLayout* into) {
    auto* fresh = new QWidget;
    // The index is read before the old widget goes. With no current widget the fresh one goes
    // first; an index of -1, for a widget not in into, makes insertWidget append.
    const int at = current ? into->indexOf(current.data()) : 0;
    if (current) {
        current->hide();
        current->deleteLater();
    }
    into->insertWidget(at, fresh);
    current = fresh;
    auto* layout = new QVBoxLayout(fresh);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QLabel* mutedLabel(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = kit::ui::plainLabel(text, parent);
    label->setWordWrap(true);
    // Word wrap is on, so long muted text breaks over lines instead of widening the page.
    ui::setTextStyle(label, pixelSize, QFont::Normal, ui::secondaryTextColor());
    return label;
}

}  // namespace page_frame
