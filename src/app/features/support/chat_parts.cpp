/*
 * Builds the pieces the chat pages share: a top bar, message bubbles sized to their own text, a
 * scrolling list of them, an unsent-message row, a round send button, the composer's bar, a
 * stacked page body, a text helper and a menu sheet. ChatList holds each message's build function
 * under its key, and make() calls it only when the bubble is needed, inserts its row, fits it to
 * 80 % of the window and adds its height to builtHeight_. buildAbove() walks firstBuilt_ down
 * until enough pixels are built, then moves the scroll bar by as much as the bubble on show was
 * pushed down. Each widget restyles itself through ui::onThemeChanged, so colours follow the theme
 * of the moment.
 */
#include "app/features/support/chat_parts.h"

#include "app/widgets/error_view.h"
#include "app/widgets/ui.h"
#include "kit/overlay/modal.h"
#include "kit/ui/button_support.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace chat_parts {

namespace {

constexpr int kBubbleRadius = 14;
constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 8;
// Each row takes this gap above and below, so two bubbles stand 8 pixels apart.
constexpr int kBubbleGap = 4;  // above and below each bubble
constexpr int kLabelSize = 11;
constexpr int kListEdge = 12;
// Applied to the window's width in fit(): a 1000-pixel window lets each bubble be at most 800
// pixels wide.
constexpr double kBubbleShare = 0.8;  // of the window's width
constexpr int kGlideMs = 250;
constexpr int kBarIconSize = 24;

// The widest line of text when wrapped at most at width.
int naturalWidth(const QLabel* label, int width) {
    // A hidden or empty label takes no width, so sizeHint is decided by the other label or by the
    // 8-pixel floor.
    if (label->isHidden() || label->text().isEmpty()) return 0;
    // The rectangle is made very tall so that only its width limits the wrapping.
    const QFontMetrics metrics(label->font());
    // A pixel or two of slack: the label wraps by its own measure and must not break again.
    return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, label->text()).width() + 2;
}

}  // namespace

QToolButton* barButton(char32_t glyph, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(kit::ui::icon(glyph, ui::currentTheme().topBarForeground, kBarIconSize));
    button->setIconSize(QSize(kBarIconSize, kBarIconSize));
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setFixedSize(40, 40);
    // The icon was painted in the old theme's colour, so a theme change paints it again with the
    // same glyph.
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
    // With a back button the button's own 40-pixel box gives room, so the left margin shrinks from
    // 16 to 4.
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
    subtitle_->hide();
    // The stretches above and below keep the one or two title lines centred in the bar's height.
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
    // Returns early only when both the text and its visibility already match, so an empty subtitle
    // stays hidden and a new one shows.
    if (subtitle == subtitle_->text() && subtitle_->isHidden() == subtitle.isEmpty()) return;
    subtitle_->setText(subtitle);
    subtitle_->setAccessibleName(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

QString TopBar::subtitle() const { return subtitle_->text(); }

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
    // The same padding is subtracted twice in sizeHint and minimumSizeHint, so they must change
    // together.
    layout->setContentsMargins(kBubblePadX, kBubblePadY, kBubblePadX, kBubblePadY);
    layout->setSpacing(2);
    label_ = kit::ui::plainLabel(label, this);
    label_->setObjectName(QStringLiteral("bubbleLabel"));
    label_->setWordWrap(true);
    // An empty label is hidden, so it takes no line in the bubble and no width in naturalWidth.
    label_->setVisible(!label.isEmpty());
    body_ = kit::ui::plainLabel(body, this);
    body_->setObjectName(QStringLiteral("bubbleBody"));
    body_->setWordWrap(true);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label_);
    layout->addWidget(body_);
    // Maximum keeps the bubble no wider than its sizeHint, so a short message makes a narrow
    // bubble and the row's stretch takes the rest.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // Screen readers get the label and the body as one name, or just the body when there is no
    // label.
    setAccessibleName(label.isEmpty() ? body : label + QStringLiteral(": ") + body);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

QString ChatBubble::label() const { return label_->text(); }

void ChatBubble::setLabel(const QString& label) {
    label_->setText(label);
    label_->setVisible(!label.isEmpty());
    setAccessibleName(label.isEmpty() ? body() : label + QStringLiteral(": ") + body());
    // New text changes sizeHint, so the row's layout is told to ask again.
    updateGeometry();
}

QString ChatBubble::body() const { return body_->text(); }

void ChatBubble::setBody(const QString& body) {
    body_->setText(body);
    setAccessibleName(label().isEmpty() ? body : label() + QStringLiteral(": ") + body);
    updateGeometry();
}

void ChatBubble::setWidthLimit(int width) {
    // Never below 64 pixels (two paddings of 12 plus 40 for text), which matches minimumSizeHint.
    widthLimit_ = std::max(2 * kBubblePadX + 40, width);
    setMaximumWidth(widthLimit_);
    updateGeometry();
}

QSize ChatBubble::sizeHint() const {
    // Example: limit 480 gives 456 for text; a body measuring 122 makes the bubble 146 wide, while
    // a 600-pixel line is cut to 456 and the bubble to 480.
    const int inner = widthLimit_ - 2 * kBubblePadX;
    // The 8-pixel floor keeps a bubble with empty text from collapsing to its padding.
    const int text = std::max({naturalWidth(label_, inner), naturalWidth(body_, inner), 8});
    const int width = std::min(text, inner) + 2 * kBubblePadX;
    return {width, heightForWidth(width)};
}

QSize ChatBubble::minimumSizeHint() const { return {2 * kBubblePadX + 40, 0}; }

// The layout's total height includes the 8-pixel padding above and below the labels.
int ChatBubble::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void ChatBubble::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on pixel centres, so its edges are not
    // clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kBubbleRadius, kBubbleRadius);
    // look_ is the one taken at the last restyle, not asked afresh at each paint.
    p.fillPath(shape, look_.background);
    if (look_.border.isValid()) {
        p.setPen(QPen(look_.border, 1));
        p.drawPath(shape);
    }
}

void ChatBubble::restyle() {
    // The look function is asked again here, so a theme change gives new colours, size and
    // placement.
    look_ = lookOf_();
    ui::setTextStyle(label_, kLabelSize, QFont::Bold, look_.label);
    ui::setTextStyle(body_, look_.bodySize, QFont::Normal, look_.text);
    updateGeometry();
    update();
}

// --- ChatList ----------------------------------------------------------------------------------

namespace {

// How many screens of history the first messages build, and how much more a scroll towards the
// top builds.
constexpr int kScreensBuilt = 3;
constexpr int kScreensPerStep = 2;
// Pixels from the end that still count as reading at the end.
constexpr int kEndSlack = 24;

// Placement picks the stretches: right puts one before the bubble, left one after, centred one on
// each side.
QHBoxLayout* bubbleRow(ChatBubble* bubble) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, kBubbleGap, 0, kBubbleGap);
    row->setSpacing(0);
    const Qt::Alignment placement = bubble->placement();
    if (placement & (Qt::AlignRight | Qt::AlignHCenter)) row->addStretch(1);
    row->addWidget(bubble);
    if (placement & (Qt::AlignLeft | Qt::AlignHCenter)) row->addStretch(1);
    return row;
}

}  // namespace

ChatList::ChatList(QWidget* parent)
    : QScrollArea(parent), content_(new QWidget), fillSoon_(this, [this] { fill(); }) {
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, and no horizontal bar is ever shown.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_->setObjectName(QStringLiteral("chatContent"));
    column_ = new QVBoxLayout(content_);
    // The rows bring their own gap, so the top and bottom margins lose it and the first bubble
    // still sits 12 pixels from the edge.
    column_->setContentsMargins(kListEdge, kListEdge - kBubbleGap, kListEdge, kListEdge - kBubbleGap);
    column_->setSpacing(0);
    // This stretch stays last: bubbles go in before it by rowOf and trailing widgets just before
    // it, so a short history sits at the top.
    column_->addStretch(1);
    setWidget(content_);
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    // Near the top of what is built, the older messages are built.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Asks only while older messages are held but not built, no build is running, and the view
        // is within one screen of the top.
        if (firstBuilt_ > 0 && !building_ && value < viewport()->height()) fillSoon_.request();
    });
}

void ChatList::setLeading(ChatBubble* bubble) {
    leading_ = bubble;
    leadingRow_ = new QWidget(content_);
    auto* row = bubbleRow(bubble);
    row->setContentsMargins(0, kBubbleGap, 0, kBubbleGap);
    leadingRow_->setLayout(row);
    // The leading row is always row 0, which is why rowOf counts one more row when it is set.
    column_->insertWidget(0, leadingRow_);
    fit(bubble);
    // It shows only while every held message is built; until then it would sit above a gap in the
    // history.
    leadingRow_->setVisible(firstBuilt_ == 0);
}

// Example: with a leading row and firstBuilt_ 5, entry 7 goes to row 1 + 7 - 5 = 3, after the
// leading row and two built bubbles.
int ChatList::rowOf(int index) const { return (leadingRow_ ? 1 : 0) + index - firstBuilt_; }

void ChatList::make(int index) {
    Entry& entry = entries_[std::size_t(index)];
    // The build function runs exactly once per entry; later calls use the bubble kept here.
    entry.bubble = entry.build();
    entry.build = nullptr;  // what it captured goes
    column_->insertLayout(rowOf(index), bubbleRow(entry.bubble));
    fit(entry.bubble);
    // Shown now, not on the layout's later turn, so it takes its room at once.
    entry.bubble->show();
    // builtHeight_ is an estimate from sizeHint plus both gaps; buildAbove and fill measure in it.
    builtHeight_ += entry.bubble->sizeHint().height() + 2 * kBubbleGap;
}

int ChatList::add(std::vector<Message> messages) {
    // Nothing built yet: the messages are held and only the newest are built, from the end up.
    const bool first = firstBuilt_ == count();
    int added = 0;
    for (Message& message : messages) {
        // Keys already held are skipped, including a repeat within the same batch, and are not
        // counted in the answer.
        if (keys_.contains(message.key)) continue;
        keys_.insert(message.key);
        entries_.push_back({message.key, std::move(message.build), nullptr});
        ++added;
        // Once bubbles exist, each new message is built at once at the end.
        if (!first) make(count() - 1);
    }
    if (first && added) {
        // Everything is held and nothing built yet; buildAbove then builds from the newest
        // upwards, for instance 1800 pixels of a 600-pixel view.
        firstBuilt_ = count();
        if (leadingRow_) leadingRow_->hide();
        buildAbove(viewport()->height() * kScreensBuilt);
    }
    return added;
}

QList<ChatBubble*> ChatList::bubbles() const {
    QList<ChatBubble*> out;
    if (leading_ && firstBuilt_ == 0) out << leading_;
    for (int i = firstBuilt_; i < count(); ++i) out << entries_[std::size_t(i)].bubble;
    return out;
}

void ChatList::buildAbove(int wanted) {
    // Guards against running again from the scroll its own moves cause, and stops when the oldest
    // message is built.
    if (building_ || firstBuilt_ == 0) return;
    // A hidden view of height 0 would ask for 0 pixels; this still builds the newest message.
    wanted = std::max(wanted, 1);  // the newest message at least
    building_ = true;
    // The message at the top of what is built stays where the reader sees it.
    ChatBubble* anchor = firstBuilt_ < count() ? entries_[std::size_t(firstBuilt_)].bubble : nullptr;
    // Positions are only measured while the list shows; a hidden list builds without moving the
    // view.
    const bool keepPlace = anchor && isVisible();
    const int anchorY = keepPlace ? anchor->mapTo(viewport(), QPoint()).y() : 0;
    const int before = builtHeight_;
    // Each message built adds at least its two gaps to builtHeight_, so the loop ends once wanted
    // is reached or the history runs out.
    while (firstBuilt_ > 0 && builtHeight_ - before < wanted) {
        --firstBuilt_;
        make(firstBuilt_);
    }
    // The leading bubble appears only once the oldest message has been built.
    if (leadingRow_ && firstBuilt_ == 0) leadingRow_->show();
    if (keepPlace) {
        // The content takes its new height now, so the view can be moved by what was put above.
        column_->activate();
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
        QScrollBar* bar = verticalScrollBar();
        // Example: the anchor was at y 40 and is at 940 after 900 pixels were put above it, so the
        // bar moves down 900 and the reader sees the same message.
        bar->setValue(bar->value() + anchor->mapTo(viewport(), QPoint()).y() - anchorY);
    }
    building_ = false;
}

void ChatList::fill() {
    const int screen = viewport()->height();
    // Near the top two more screens are built; otherwise only the shortfall to three screens, e.g.
    // 800 pixels when 1000 of 1800 exist.
    if (verticalScrollBar()->value() < screen) buildAbove(screen * kScreensPerStep);
    else if (builtHeight_ < screen * kScreensBuilt) buildAbove(screen * kScreensBuilt - builtHeight_);
}

// The last item of the column is the stretch, so each trailing widget goes after the bubbles and
// earlier trailing widgets.
void ChatList::addTrailing(QWidget* widget) { column_->insertWidget(column_->count() - 1, widget); }

void ChatList::fitAlso(ChatBubble* bubble) {
    // Pointers to extra bubbles that have since been deleted are dropped before the new one is
    // kept.
    others_.removeAll(nullptr);
    others_.append(bubble);
    fit(bubble);
}

bool ChatList::atEnd() const {
    const QScrollBar* bar = verticalScrollBar();
    // A pending or running scroll counts as at the end, so a message arriving mid-glide still
    // makes the list follow.
    return nextFrame_.isActive() || glide_.isRunning() || bar->value() >= bar->maximum() - kEndSlack;
}

void ChatList::toBottom() {
    // Counted whether or not the list ends up moving.
    ++scrollRequests_;
    nextFrame_ = kit::singleShot(0, [this] {
        // A hidden list does not scroll at all.
        if (!isVisible()) return;
        const int from = verticalScrollBar()->value();
        // The end is read at every step: the rows just added may still be growing into place.
        glide_.start(kGlideMs, [this, from](double progress) {
            QScrollBar* bar = verticalScrollBar();
            // Example: from 100 with a maximum of 1100, halfway through the glide the bar is at
            // 600.
            bar->setValue(from + int(std::lround((bar->maximum() - from) * progress)));
        });
    });
}

void ChatList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (leading_) fit(leading_);
    // Only built bubbles are refitted; unbuilt ones are fitted when make() builds them.
    for (int i = firstBuilt_; i < count(); ++i) fit(entries_[std::size_t(i)].bubble);
    for (const auto& other : std::as_const(others_))
        if (other) fit(other);
    // A taller view may now have room for more history, so older messages are asked for.
    if (firstBuilt_ > 0 && builtHeight_ < viewport()->height() * kScreensBuilt) fillSoon_.request();
}

void ChatList::fit(ChatBubble* bubble) {
    // The limit follows the window rather than the viewport, so all bubbles in a window share the
    // same 80 % width.
    const int windowWidth = window() ? window()->width() : width();
    bubble->setWidthLimit(int(windowWidth * kBubbleShare));
}

// --- UnsentMessage ------------------------------------------------------------------------------

UnsentMessage::UnsentMessage(QString text, std::function<BubbleLook()> look, QWidget* parent)
    : QWidget(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("unsentMessage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kBubbleGap, 0, kBubbleGap);
    column->setSpacing(2);
    bubble_ = new ChatBubble(QString(), text_, std::move(look), this);
    auto* row = bubbleRow(bubble_);
    // The outer column already gives the gaps, so the bubble's row takes none of its own.
    row->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addStretch(1);
    state_ = kit::ui::plainLabel(QString(), this);
    state_->setObjectName(QStringLiteral("unsentState"));
    line->addWidget(state_);
    again_ = new QPushButton(QStringLiteral("Send again"), this);
    again_->setObjectName(QStringLiteral("sendAgain"));
    again_->setAccessibleName(QStringLiteral("Send again"));
    again_->setProperty("role", QStringLiteral("text"));
    line->addWidget(again_);
    column->addLayout(line);
    // Sets the starting state: "Not sent" in the error colour with the button shown.
    setSending(false);
    ui::onThemeChanged(this, [this] { restyle(); });
}

void UnsentMessage::setSending(bool sending) {
    sending_ = sending;
    kit::ui::setPlainText(state_, sending ? QStringLiteral("Sending…") : QStringLiteral("Not sent"));
    again_->setVisible(!sending);
    restyle();
}

void UnsentMessage::restyle() {
    const auto& t = ui::currentTheme();
    // The state line is muted while sending and in the error colour once it failed again.
    ui::setTextStyle(state_, 12, QFont::Medium, sending_ ? t.secondaryTextColor : t.scheme.error);
}

// --- SendButton --------------------------------------------------------------------------------

SendButton::SendButton(const QString& name, QWidget* parent) : QAbstractButton(parent), ring_(new kit::ui::ProgressRing(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Fixed at the 48 by 48 of sizeHint, which the ring's centring below relies on.
    setFixedSize(sizeHint());
    setName(name);
    ring_->setDiameter(18);
    ring_->setStrokeWidth(2);
    // Centres the 18-pixel ring: (48 - 18) / 2 = 15 on each axis.
    ring_->move((width() - 18) / 2, (height() - 18) / 2);
    ring_->hide();
}

void SendButton::setName(const QString& name) {
    setToolTip(name);
    setAccessibleName(name);
}

void SendButton::setBusy(bool busy) {
    busy_ = busy;
    // Disabled while busy, so the button takes no click until setBusy(false).
    setEnabled(!busy);
    // The ring's colour is taken now, from the theme of the moment.
    ring_->setColor(ui::currentTheme().scheme.primary);
    ring_->setVisible(busy);
    update();
}

void SendButton::paintEvent(QPaintEvent*) {
    const auto& s = ui::currentTheme().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    // A disabled button gets a faint fill in place of the primary colour.
    p.setBrush(isEnabled() ? s.primary : ui::withOpacity(s.onSurface, 0.12));
    p.drawEllipse(circle);
    // Hover and press lay a light overlay on the fill, a little stronger while pressed.
    if (isEnabled() && (underMouse() || isDown())) {
        p.setBrush(ui::withOpacity(s.onPrimary, isDown() ? 0.10 : 0.08));
        p.drawEllipse(circle);
    }
    // The focus ring is drawn one pixel inside the circle's edge.
    if (hasFocus()) {
        p.setPen(QPen(s.onSurface, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    // While busy the ring replaces the icon, so the icon is not drawn.
    if (!busy_) {
        const QColor ink = isEnabled() ? s.onPrimary : ui::withOpacity(s.onSurface, 0.38);
        kit::ui::paintIcon(p, QRectF(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22), kSendGlyph, ink);
    }
}

void SendButton::keyPressEvent(QKeyEvent* event) {
    // Enter clicks the button; any other key goes to the default handling.
    if (!kit::ui::button_support::clickOnEnter(this, event)) QAbstractButton::keyPressEvent(event);
}

// --- ComposerBar -------------------------------------------------------------------------------

ComposerBar::ComposerBar(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("composerBar")); }

void ComposerBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::currentTheme().pageBackground);
    // A one-pixel line along the top parts the bar from the messages above.
    p.fillRect(QRect(0, 0, width(), 1), ui::thinBorderColor());
}

// --- PageBody ----------------------------------------------------------------------------------

PageBody::PageBody(QWidget* content, QWidget* parent)
    : QStackedWidget(parent), loading_(new QWidget(this)), error_(new QWidget(this)), content_(content) {
    auto* loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->addWidget(new kit::ui::ProgressRing(loading_), 0, Qt::AlignCenter);
    auto* errorLayout = new QVBoxLayout(error_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    addWidget(loading_);
    addWidget(error_);
    addWidget(content_);
    // The body starts on the loading ring until told otherwise.
    setCurrentWidget(loading_);
}

void PageBody::showLoading() { setCurrentWidget(loading_); }

void PageBody::showError(std::exception_ptr error, std::function<void()> retry) {
    // The same exception_ptr keeps its panel; a different failure removes the old widgets and
    // builds a new ErrorView with its retry.
    if (shown_ != error) {
        shown_ = error;
        while (QLayoutItem* item = error_->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        error_->layout()->addWidget(new ErrorView(error, std::move(retry), error_));
    }
    setCurrentWidget(error_);
}

void PageBody::showContent() { setCurrentWidget(content_); }

// --- the composer -------------------------------------------------------------------------------

QString afterSent(const QString& now, const QString& sent) {
    // When the text that went out was edited meanwhile, everything typed stays.
    if (!now.startsWith(sent)) return now;
    QString rest = now.mid(sent.size());
    qsizetype blank = 0;
    while (blank < rest.size() && rest.at(blank).isSpace()) ++blank;
    return rest.mid(blank);
}

// --- showMenu ----------------------------------------------------------------------------------

QCoro::Task<std::optional<int>> showMenu(const QWidget* anchor, QList<MenuEntry> entries) {
    const auto& t = ui::currentTheme();
    const QString entryStyle =
        QStringLiteral("QPushButton { text-align: left; padding: 0px 16px; min-height: 48px; color: %1; }"
                       " QPushButton:disabled { color: %2; }")
            .arg(t.scheme.onSurface.name(), t.secondaryTextColor.name());
    auto* content = new QWidget;
    content->setAccessibleName(QStringLiteral("Options"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 16);
    column->setSpacing(0);
    QWidget* first = nullptr;
    for (int i = 0; i < entries.size(); ++i) {
        // The shown text goes through button_support's escape, while the accessible name keeps the
        // entry's text as given.
        auto* entry = new QPushButton(kit::ui::button_support::escape(entries[i].text), content);
        entry->setAccessibleName(entries[i].text);
        entry->setEnabled(entries[i].enabled);
        entry->setStyleSheet(entryStyle);
        // The entry's position is captured, and the modal holding content answers with it when
        // clicked.
        QObject::connect(entry, &QPushButton::clicked, content, [content, i] {
            if (auto* modal = kit::Modal::of(content)) modal->answer(i);
        });
        column->addWidget(entry);
        // Focus goes to the first entry that can be chosen; if none can, no focus proxy is set.
        if (!first && entries[i].enabled) first = entry;
    }
    if (first) content->setFocusProxy(first);
    // The sheet's result is the position passed to answer(), or none when it closes without a
    // choice.
    return kit::showSheet<int>(anchor, content, 0);
}

}  // namespace chat_parts
