/*
 * Provides the parts of a chat screen: a top bar with an optional back button, a title and a
 * subtitle; message bubbles sized to their text up to a width limit; a reusable row view; a
 * factory for the message column; a round send button with a busy ring; the composer bar's
 * background; and afterSent for the composer's text. makeChatColumn fills a ChatColumn with
 * ChatRowViews, each of which is reused through showRow for whichever message it is given. A row
 * places its bubble left, right or centre using stretches, and limits the bubble to a share of the
 * window's width whenever it resizes. Colours come from the current theme and are reapplied on
 * theme changes.
 */
#include "app/widgets/chat_parts.h"

#include "app/widgets/ui.h"
#include "kit/ui/action.h"
#include "kit/ui/button_support.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace chat_parts {

namespace {

constexpr int kBubbleRadius = 14;
constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 8;
constexpr int kBubbleGap = 4;  // above and below each bubble
constexpr int kLabelSize = 11;
// This is also the list's top and bottom margin: the 8-pixel header and footer plus a row's
// 4-pixel gap give 12.
constexpr int kListEdge = 12;
constexpr double kBubbleShare = 0.8;  // of the window's width
constexpr int kBarIconSize = 24;

// The widest line of text when wrapped at most at width.
int naturalWidth(const QLabel* label, int width) {
    // Hidden and empty labels count as 0, so they never widen the bubble.
    if (label->isHidden() || label->text().isEmpty()) return 0;
    // The very tall box stops height from limiting the measurement, so only the wrap width
    // matters.
    const QFontMetrics metrics(label->font());
    // A pixel or two of slack: the label wraps by its own measure and must not break again.
    return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, label->text()).width() + 2;
}

}  // namespace

QToolButton* barButton(char32_t glyph, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    // The icon is drawn in the theme's top-bar foreground and rebuilt on each theme change below.
    button->setIcon(kit::ui::icon(glyph, ui::currentTheme().topBarForeground, kBarIconSize));
    button->setIconSize(QSize(kBarIconSize, kBarIconSize));
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    // Strong focus lets an auto-raised tool button still be reached with Tab.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setFixedSize(40, 40);
    ui::onThemeChanged(button, [button, glyph] {
        button->setIcon(kit::ui::icon(glyph, ui::currentTheme().topBarForeground, kBarIconSize));
    });
    return button;
}

// --- TopBar ------------------------------------------------------------------------------------

TopBar::TopBar(const QString& title, bool withBack, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("topBar"));
    setAttribute(Qt::WA_StyledBackground);
    setMinimumHeight(64);
    row_ = new QHBoxLayout(this);
    // Without a back button the title is 16 pixels from the left edge. With one, the button sits 4
    // pixels in and the titles another 4 pixels past it.
    row_->setContentsMargins(withBack ? 4 : 16, 8, 8, 8);
    row_->setSpacing(4);
    if (withBack) {
        back_ = barButton(char32_t(kit::ui::Icon::ArrowBack), QStringLiteral("Back"), this);
        connect(back_, &QToolButton::clicked, this, &TopBar::backPressed);
        row_->addWidget(back_);
    }
    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(withBack ? 4 : 0, 0, 0, 0);
    titles->setSpacing(0);
    title_ = new kit::ui::ElidedLabel(title, 1, this);
    title_->setObjectName(QStringLiteral("topBarTitle"));
    subtitle_ = new kit::ui::ElidedLabel(QString(), 1, this);
    subtitle_->setObjectName(QStringLiteral("topBarSubtitle"));
    // The subtitle stays hidden until setSubtitle gives it text.
    subtitle_->hide();
    // The stretches above and below centre the one or two title lines vertically in the bar.
    titles->addStretch(1);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    titles->addStretch(1);
    row_->addLayout(titles, 1);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

void TopBar::setTitle(const QString& title) {
    if (title == title_->text()) return;  // a poll repeats it
    title_->setText(title);
    title_->setAccessibleName(title);
}

QString TopBar::title() const { return title_->text(); }

void TopBar::setSubtitle(const QString& subtitle) {
    // Returns early only when both the text and the visibility already match; for example, an
    // empty subtitle that is still visible gets hidden.
    if (subtitle == subtitle_->text() && subtitle_->isHidden() == subtitle.isEmpty()) return;
    subtitle_->setText(subtitle);
    subtitle_->setAccessibleName(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

QString TopBar::subtitle() const { return subtitle_->text(); }

// Actions come after the stretching title column, so they line up at the right end of the bar.
void TopBar::addAction(QWidget* action) { row_->addWidget(action); }

void TopBar::restyle() {
    const auto& t = ui::currentTheme();
    // A bar with two lines takes a smaller title, so both fit the bar's height.
    ui::setTextStyle(title_, 20, t.topBarTitleWeight, t.scheme.onSurface);
    ui::setTextStyle(subtitle_, 12, QFont::Normal, t.secondaryTextColor);
}

// --- ChatBubble --------------------------------------------------------------------------------

ChatBubble::ChatBubble(const QString& label, const QString& body, std::function<BubbleLook()> look, QWidget* parent)
    : QWidget(parent), lookOf_(std::move(look)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBubblePadX, kBubblePadY, kBubblePadX, kBubblePadY);
    layout->setSpacing(2);
    label_ = kit::ui::plainLabel(label, this);
    label_->setObjectName(QStringLiteral("bubbleLabel"));
    label_->setWordWrap(true);
    label_->setVisible(!label.isEmpty());
    body_ = kit::ui::plainLabel(body, this);
    body_->setObjectName(QStringLiteral("bubbleBody"));
    body_->setWordWrap(true);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label_);
    layout->addWidget(body_);
    // Maximum lets the bubble shrink below its hint but never grow past it, so a short message
    // stays narrow.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // Screen readers get "label: body", or only the body when there is no label.
    setAccessibleName(label.isEmpty() ? body : label + QStringLiteral(": ") + body);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

void ChatBubble::setLook(std::function<BubbleLook()> look) {
    lookOf_ = std::move(look);
    restyle();
}

QString ChatBubble::label() const { return label_->text(); }

void ChatBubble::setLabel(const QString& label) {
    if (label == label_->text()) return;
    label_->setText(label);
    label_->setVisible(!label.isEmpty());
    setAccessibleName(label.isEmpty() ? body() : label + QStringLiteral(": ") + body());
    updateGeometry();
}

QString ChatBubble::body() const { return body_->text(); }

void ChatBubble::setBody(const QString& body) {
    if (body == body_->text()) return;
    body_->setText(body);
    setAccessibleName(label().isEmpty() ? body : label() + QStringLiteral(": ") + body);
    updateGeometry();
}

void ChatBubble::setWidthLimit(int width) {
    // The limit never goes below 64 pixels (2 × 12 + 40). For example, a 50-pixel window would
    // give 40, which is raised to 64.
    widthLimit_ = std::max(2 * kBubblePadX + 40, width);
    setMaximumWidth(widthLimit_);
    updateGeometry();
}

QSize ChatBubble::sizeHint() const {
    // The width is the widest wrapped line (at least 8) plus the padding, and the height follows
    // from that width. For example, with a limit of 400 the inner width is 376, and a body
    // measuring 120 gives a width of 144.
    const int inner = widthLimit_ - 2 * kBubblePadX;
    const int text = std::max({naturalWidth(label_, inner), naturalWidth(body_, inner), 8});
    const int width = std::min(text, inner) + 2 * kBubblePadX;
    return {width, heightForWidth(width)};
}

QSize ChatBubble::minimumSizeHint() const { return {2 * kBubblePadX + 40, 0}; }

// Asks the layout so that wrapped labels make the bubble taller at narrow widths.
int ChatBubble::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void ChatBubble::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres so it is not clipped at the
    // edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kBubbleRadius, kBubbleRadius);
    p.fillPath(shape, look_.background);
    if (look_.border.isValid()) {
        p.setPen(QPen(look_.border, 1));
        p.drawPath(shape);
    }
}

void ChatBubble::restyle() {
    // The look is asked for again on every restyle, so a theme change reaches the bubble's
    // colours.
    look_ = lookOf_();
    ui::setTextStyle(label_, kLabelSize, QFont::Bold, look_.label);
    ui::setTextStyle(body_, look_.bodySize, QFont::Normal, look_.text);
    updateGeometry();
    update();
}

// --- ChatRowView --------------------------------------------------------------------------------

ChatRowView::ChatRowView(LookOf lookOf, std::function<void(QAbstractButton*)> bindSendAgain, QWidget* parent)
    : QWidget(parent), lookOf_(std::move(lookOf)), bindSendAgain_(std::move(bindSendAgain)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kListEdge, kBubbleGap, kListEdge, kBubbleGap);
    column->setSpacing(2);
    line_ = new QHBoxLayout;
    line_->setContentsMargins(0, 0, 0, 0);
    line_->setSpacing(0);
    // Stretches at index 0 and 2 surround the bubble at index 1; showRow sets their factors.
    line_->addStretch(0);
    // A default look has an invalid background, which forces the first showRow to set the real
    // look.
    bubble_ = new ChatBubble(QString(), QString(), [] { return BubbleLook{}; }, this);
    line_->addWidget(bubble_);
    line_->addStretch(1);
    column->addLayout(line_);
}

void ChatRowView::showRow(const ChatRow& row) {
    // Resets the look when the kind changes, or when no real look has been set yet.
    if (row.kind != kind_ || !bubble_->look().background.isValid()) {
        kind_ = row.kind;
        bubble_->setLook([look = lookOf_, kind = row.kind] { return look(kind); });
        // Left, right or in the middle, by the stretch on either side.
        const Qt::Alignment placement = bubble_->placement();
        // Right or centre puts a stretch on the left, and left or centre puts one on the right, so
        // a centred bubble gets equal stretch on both sides.
        line_->setStretch(0, placement & (Qt::AlignRight | Qt::AlignHCenter) ? 1 : 0);
        line_->setStretch(2, placement & (Qt::AlignLeft | Qt::AlignHCenter) ? 1 : 0);
    }
    bubble_->setLabel(row.label);
    bubble_->setBody(row.body);
    // The mark line is created only the first time a row has a mark, so rows that are never marked
    // skip it.
    if (row.mark != ChatRow::Mark::None && !markLine_) makeMarkLine();
    if (row.mark == mark_) return;
    mark_ = row.mark;
    markLine_->setVisible(mark_ != ChatRow::Mark::None);
    if (mark_ == ChatRow::Mark::None) return;
    kit::ui::setPlainText(state_, mark_ == ChatRow::Mark::Sending ? QStringLiteral("Sending…") : QStringLiteral("Not sent"));
    // Send again is offered only for a message that was not sent.
    again_->setVisible(mark_ == ChatRow::Mark::NotSent);
    restyleMark();
}

QAbstractButton* ChatRowView::sendAgainButton() const { return again_; }

// Gives an empty string when there is no mark line or it is hidden.
QString ChatRowView::state() const { return markLine_ && !markLine_->isHidden() ? state_->text() : QString(); }

void ChatRowView::makeMarkLine() {
    markLine_ = new QWidget(this);
    auto* line = new QHBoxLayout(markLine_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addStretch(1);
    state_ = kit::ui::plainLabel(QString(), markLine_);
    state_->setObjectName(QStringLiteral("unsentState"));
    line->addWidget(state_);
    again_ = new QPushButton(QStringLiteral("Send again"), markLine_);
    again_->setObjectName(QStringLiteral("sendAgain"));
    again_->setAccessibleName(QStringLiteral("Send again"));
    again_->setProperty("role", QStringLiteral("text"));
    line->addWidget(again_);
    // Appends the mark line below the bubble's line in the row's column.
    layout()->addWidget(markLine_);
    markLine_->hide();
    ui::onThemeChanged(markLine_, [this] { restyleMark(); });
    // The button is handed to the binder once, when it is created.
    bindSendAgain_(again_);
}

void ChatRowView::restyleMark() {
    // Does nothing until the mark line exists.
    if (!state_) return;
    const auto& t = ui::currentTheme();
    // Sending is shown in the secondary text colour and Not sent in the error colour.
    ui::setTextStyle(state_, 12, QFont::Medium, mark_ == ChatRow::Mark::Sending ? t.secondaryTextColor : t.scheme.error);
}

void ChatRowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Measured once placed: the widest a bubble may be follows the window.
    const QWidget* outer = window();
    // For example, a 500-wide window gives bubbles a limit of 400. Without a window, the row's own
    // width is used.
    bubble_->setWidthLimit(int((outer ? outer->width() : width()) * kBubbleShare));
}

ChatColumn* makeChatColumn(LookOf lookOf, std::function<void(QAbstractButton*)> bindSendAgain, QWidget* parent) {
    auto* column = new ChatColumn({.make = [lookOf, bindSendAgain] { return new ChatRowView(lookOf, bindSendAgain); },
                                   .show = [](ChatRowView& view, const ChatRow& row) { view.showRow(row); }},
                                  {.spareRows = 8, .anchor = ChatColumn::Anchor::Bottom}, parent);
    column->setObjectName(QStringLiteral("chatMessages"));
    auto* top = new QWidget;
    // The header and footer are 8 high; with a row's 4-pixel gap the first and last bubble sit 12
    // from the edges, like the sides.
    top->setFixedHeight(kListEdge - kBubbleGap);
    column->setHeader(top);
    auto* bottom = new QWidget;
    bottom->setFixedHeight(kListEdge - kBubbleGap);
    column->setFooter(bottom);
    return column;
}

// --- SendButton --------------------------------------------------------------------------------

SendButton::SendButton(const QString& name, QWidget* parent) : QAbstractButton(parent), ring_(new kit::ui::ProgressRing(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setName(name);
    ring_->setDiameter(18);
    ring_->setStrokeWidth(2);
    // Centres the 18-pixel ring in the button.
    ring_->move((width() - 18) / 2, (height() - 18) / 2);
    ring_->hide();
}

void SendButton::setName(const QString& name) {
    setToolTip(name);
    setAccessibleName(name);
}

void SendButton::showBusyOf(const kit::ui::Actions* group) {
    busyOf_ = group;
    // The ring takes the primary colour each time the running state changes, and the repaint hides
    // or shows the icon to match.
    connect(group, &kit::ui::Actions::runningChanged, this, [this](bool running) {
        ring_->setColor(ui::currentTheme().scheme.primary);
        ring_->setVisible(running);
        update();
    });
}

// Until showBusyOf is called there is no group, so the button is never busy.
bool SendButton::isBusy() const { return busyOf_ && busyOf_->running(); }

void SendButton::paintEvent(QPaintEvent*) {
    const auto& s = ui::currentTheme().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    // A disabled button is filled with the text colour at 12 %.
    p.setBrush(isEnabled() ? s.primary : ui::withOpacity(s.onSurface, 0.12));
    p.drawEllipse(circle);
    // Hovering adds an 8 % overlay and pressing a 10 % one, only while enabled.
    if (isEnabled() && (underMouse() || isDown())) {
        p.setBrush(ui::withOpacity(s.onPrimary, isDown() ? 0.10 : 0.08));
        p.drawEllipse(circle);
    }
    // The focus ring is 2 pixels wide and drawn 1 pixel inside the filled circle.
    if (hasFocus()) {
        p.setPen(QPen(s.onSurface, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    // While busy, the icon is left out so the ring shows alone.
    if (!isBusy()) {
        const QColor ink = isEnabled() ? s.onPrimary : ui::withOpacity(s.onSurface, 0.38);
        kit::ui::paintIcon(p, QRectF(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22), kSendGlyph, ink);
    }
}

void SendButton::keyPressEvent(QKeyEvent* event) {
    // Enter clicks the button when clickOnEnter handles the key; every other key gets the default
    // handling.
    if (!kit::ui::button_support::clickOnEnter(this, event)) QAbstractButton::keyPressEvent(event);
}

// --- ComposerBar -------------------------------------------------------------------------------

ComposerBar::ComposerBar(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("composerBar")); }

void ComposerBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::currentTheme().pageBackground);
    // A 1-pixel line along the top separates the bar from the messages above.
    p.fillRect(QRect(0, 0, width(), 1), ui::thinBorderColor());
}

// --- the composer -------------------------------------------------------------------------------

QString afterSent(const QString& now, const QString& sent) {
    // Text that no longer starts with the sent text is returned unchanged. Otherwise the sent
    // prefix and any whitespace after it are removed. For example, "hi there  more" after sending
    // "hi there" gives "more", and text equal to what was sent gives an empty string.
    if (!now.startsWith(sent)) return now;
    QString rest = now.mid(sent.size());
    qsizetype blank = 0;
    while (blank < rest.size() && rest.at(blank).isSpace()) ++blank;
    return rest.mid(blank);
}

}  // namespace chat_parts
