/*
 * Lays out and paints the rows of model-based paged lists, and runs the widgets every PagedList
 * shares. A RowLook describes a row; place() turns it into rectangles inside its card, and both
 * size() and paint() call place(), so a row's measured height and its drawing agree. LookPainter
 * caches fonts by size and weight, as well as card and picture images, and restyle() clears all
 * three. PagedListBase stacks the rows (a model view in a KeyedListFrame, or a widget column) with
 * their header and footer, or an ErrorView. present() chooses between them, and among the footer's
 * spinner, empty text and retry button, from the typed list's state.
 */
#include "app/screens/paged_list.h"

#include "app/widgets/common.h"
#include "app/widgets/error_view.h"
#include "app/widgets/icon_badge.h"
#include "app/widgets/initials_avatar.h"
#include "app/widgets/product_thumb.h"
#include "app/widgets/status_chip.h"
#include "app/widgets/ui.h"
#include "kit/container/errors.h"
#include "kit/ui/button_support.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/keyed_list_frame.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/refresh_control.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace paged_list {

namespace {

// Spacing in pixels shared by place() and paint().
constexpr int kLineGap = 2;       // between two texts of a row, and two texts of its end
constexpr int kGap = 12;          // between the lead, the texts and the end
constexpr int kDotSize = 8;
constexpr qreal kCorner = 12;     // the card's
constexpr qreal kChipCorner = 10;
constexpr int kChipText = 12;
const QMargins kChipPadding{10, 3, 10, 3};

}  // namespace

// A row's name wins. Otherwise the trimmed, non-blank texts are read in order, then the end texts,
// then the chip's label. Example: texts "Invoice 12" and "  ", end "$40" and a status give
// "Invoice 12, $40, " followed by the chip's label.
QString spokenText(const RowLook& look) {
    if (!look.name.isEmpty()) return look.name;
    QStringList parts;
    for (const QList<RowText>* texts : {&look.texts, &look.end})
        for (const RowText& text : *texts)
            if (!text.text.trimmed().isEmpty()) parts << text.text.trimmed();
    if (const QString chip = StatusChip::label(look.status); !chip.isEmpty()) parts << chip;
    return parts.join(QStringLiteral(", "));
}

RowLook activityLook(const ActivityTile::Content& content) {
    const auto& scheme = ui::currentTheme().scheme;
    QColor accent = scheme.primary;
    // positive is optional: unset keeps the primary colour, and true or false picks the tile's
    // positive or negative colour.
    if (content.positive) accent = *content.positive ? ActivityTile::kPositiveColor : ActivityTile::kNegativeColor;
    RowLook look;
    look.lead.shape = RowLead::Shape::Circle;
    look.lead.size = 42;
    look.lead.icon = content.icon.codepoint;
    look.lead.color = accent;
    look.texts << RowText{content.title, ui::kBodyTextSize, QFont::DemiBold, scheme.onSurface};
    if (!content.subtitle.isEmpty()) look.texts << RowText{content.subtitle, 12, QFont::Normal, ui::secondaryTextColor()};
    if (content.amount) {
        // The amount takes the accent only when positive was set; otherwise it uses the surface
        // text colour.
        look.end << RowText{*content.amount, ui::kBodyTextSize, QFont::Bold, content.positive ? accent : scheme.onSurface};
        if (content.note) look.end << RowText{*content.note, 11, QFont::Normal, ui::secondaryTextColor()};
    }
    look.padding = QMargins(0, 10, 0, 10);
    return look;
}

RowLook recordLook(const QString& title, bool titleWraps, const QString& facts, const QString& status) {
    RowLook look;
    // A wrapping title may take up to kWholeText lines; otherwise it is cut to one line with an
    // ellipsis.
    look.texts << RowText{title, ui::kBodyTextSize + 1, QFont::DemiBold, ui::currentTheme().scheme.onSurface, titleWraps ? kWholeText : 1};
    if (!facts.isEmpty()) look.texts << RowText{facts, 13, QFont::Normal, ui::secondaryTextColor(), kWholeText};
    look.status = status;
    return look;
}

// Where the parts of a row stand in its card.
struct LookPainter::Placed {
    struct Line {
        const RowText* text;
        QRect box;
        QStringList lines;  // as drawn
    };
    QRect lead;
    QList<Line> texts;
    QList<Line> end;
    QRect chip;
    QRect dot;
    int height = 0;  // of the card
};

LookPainter::LookPainter(kit::Container& container, QAbstractItemView* view, QMargins inset)
    : container_(container), view_(view), inset_(inset), pictures_(view) {}

const QFont& LookPainter::font(int size, int weight) const {
    // One key per size and weight. Example: size 13 and weight 600 give 13600; keys stay distinct
    // while the weight is below 1000.
    const int key = size * 1000 + weight;
    auto kept = fonts_.find(key);
    // Built from the view's font, or from a default font once the guarded view is gone.
    if (kept == fonts_.end()) kept = fonts_.insert(key, ui::sizedFont(view_ ? view_->font() : QFont(), size, weight));
    return *kept;
}

void LookPainter::restyle() {
    fonts_.clear();
    cards_.clear();
    pictures_.clear();
}

LookPainter::Placed LookPainter::place(const RowLook& look, const QRect& card) const {
    Placed placed;
    // Text width is what remains after taking the lead from the left, then the dot, the chip and
    // the end column from the right, with a gap after each. Example: a 400 px card with 16 px side
    // padding, a 42 px lead, a dot and a 60 px end column: left 70, right 384-20-72=292, width
    // 222.
    const QRect inside = card.marginsRemoved(look.padding);
    int left = inside.left();
    int right = inside.right() + 1;
    const bool lead = look.lead.shape != RowLead::Shape::None && look.lead.size > 0;
    if (lead) left += look.lead.size + kGap;
    if (look.dot) right -= kDotSize + kGap;
    QSize chip;
    const QString chipText = StatusChip::label(look.status);
    if (!chipText.isEmpty()) {
        const QFontMetrics metrics(font(kChipText, QFont::Bold));
        chip = QSize(metrics.horizontalAdvance(chipText), metrics.height()).grownBy(kChipPadding);
        right -= chip.width() + kGap;
    }
    int endWidth = 0;
    int endHeight = 0;
    for (const RowText& text : look.end) {
        const QFontMetrics metrics(font(text.size, text.weight));
        endWidth = std::max(endWidth, metrics.horizontalAdvance(text.text));
        endHeight += (endHeight > 0 ? kLineGap : 0) + metrics.height();
    }
    if (!look.end.isEmpty()) right -= endWidth + kGap;
    // Kept at least 1, so eliding never gets a zero or negative width.
    const int width = std::max(1, right - left);

    int textsHeight = 0;
    for (const RowText& text : look.texts) {
        const QFont& f = font(text.size, text.weight);
        QStringList lines = text.lines > 1 ? kit::ui::elideToLines(text.text, f, width, text.lines).lines
                                            : QStringList{QFontMetrics(f).elidedText(text.text, Qt::ElideRight, width)};
        // Even an empty text takes one line of height.
        if (lines.isEmpty()) lines << QString();
        const int height = int(lines.size()) * QFontMetrics(f).height();
        if (textsHeight > 0) textsHeight += kLineGap;
        // Boxes start at top 0 and are moved down at once when the content height is known.
        placed.texts.append({&text, QRect(left, textsHeight, width, height), lines});
        textsHeight += height;
    }

    // Content height is the tallest part. Example: two texts 17 and 15 px high with a 2 px gap
    // make 34, a 42 px lead makes 42, and 10+10 padding gives a 62 px card.
    const int content = std::max({textsHeight, endHeight, lead ? look.lead.size : 0, chip.height(), look.dot ? kDotSize : 0});
    placed.height = content + look.padding.top() + look.padding.bottom();
    const int top = inside.top();
    // Centres a part in the content. Example: with content 42, texts 34 px high start at top + 4.
    const auto middle = [top, content](int height) { return top + (content - height) / 2; };
    const int textsTop = lead && look.lead.atTop ? top : middle(textsHeight);
    for (Placed::Line& line : placed.texts) line.box.translate(0, textsTop);
    if (lead) placed.lead = QRect(inside.left(), look.lead.atTop ? top : middle(look.lead.size), look.lead.size, look.lead.size);
    // Parts on the right are placed right to left from the inside edge: the dot, then the chip,
    // then the end column right-aligned to what is left.
    int x = inside.right() + 1;
    if (look.dot) {
        x -= kDotSize;
        placed.dot = QRect(x, middle(kDotSize), kDotSize, kDotSize);
        x -= kGap;
    }
    if (chip.isValid() && !chip.isEmpty()) {
        x -= chip.width();
        placed.chip = QRect(QPoint(x, middle(chip.height())), chip);
        x -= kGap;
    }
    int y = middle(endHeight);
    for (const RowText& text : look.end) {
        const int height = QFontMetrics(font(text.size, text.weight)).height();
        placed.end.append({&text, QRect(x - endWidth, y, endWidth, height), {text.text}});
        y += height + kLineGap;
    }
    return placed;
}

QSize LookPainter::size(const RowLook& look, int width) const {
    // Only the width matters for measuring, so the card has zero height. Example: inset 8 on each
    // side and a width of 400 give a 384 px card, and the returned height adds the inset's top and
    // bottom.
    const QRect card = QRect(0, 0, width, 0).marginsRemoved(inset_);
    return {width, place(look, QRect(card.left(), 0, card.width(), 0)).height + inset_.top() + inset_.bottom()};
}

void LookPainter::paint(QPainter& p, const QStyleOptionViewItem& option, const RowLook& look) const {
    const QRect card = option.rect.marginsRemoved(inset_);
    const Placed placed = place(look, card);
    const auto& scheme = ui::currentTheme().scheme;
    // A card is filled only when its tint is valid and not fully transparent.
    if (look.tint.isValid() && look.tint.alpha() > 0) cards_.paint(p, card, kCorner, look.tint, Qt::transparent);
    // Rows the model has disabled, while an opening runs, take no hover shade.
    if ((option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_Enabled)) {
        QColor shade = option.palette.color(QPalette::WindowText);
        shade.setAlphaF(0.05f);
        cards_.paint(p, card, kCorner, shade, Qt::transparent);
    }
    p.setRenderHint(QPainter::Antialiasing);

    const RowLead& lead = look.lead;
    const QRectF box(placed.lead);
    switch (lead.shape) {
    case RowLead::Shape::None:
        break;
    case RowLead::Shape::Circle: {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(lead.color, 0.12));
        p.drawEllipse(box);
        const qreal side = box.width() * 10 / 21;  // 20 of 42
        kit::ui::paintIcon(p, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), lead.icon, lead.color);
        break;
    }
    case RowLead::Shape::Badge: {
        const qreal radius = IconBadge::kRadiusShare * box.width();
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        p.fillPath(shape, ui::withOpacity(lead.color, IconBadge::kFillOpacity));
        const qreal side = IconBadge::kIconShare * box.width();
        kit::ui::paintIcon(p, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), lead.icon, lead.color);
        break;
    }
    case RowLead::Shape::Initials: {
        const InitialsAvatar::Colors colors = InitialsAvatar::colorsFor(lead.initials);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.background);
        p.drawEllipse(box);
        // Initials take 0.375 of the circle: 42 px gives 15.75, rounded to 16.
        p.setFont(font(std::max(1, int(std::lround(0.375 * box.width()))), QFont::Bold));
        p.setPen(colors.text);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, lead.initials);
        break;
    }
    case RowLead::Shape::Picture: {
        // The picture's address is resolved only when the record has one; otherwise an empty URL
        // is passed along with the placeholder.
        const auto address = lead.picture ? common::deviceUrl(container_, lead.picture) : std::nullopt;
        const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        pictures_.paint(p, placed.lead, address ? QUrl(*address) : QUrl(), ProductThumb::kRadius, scheme.surfaceContainerHighest,
                        ProductThumb::placeholder(lead.size, ratio));
        break;
    }
    case RowLead::Shape::Icon: {
        const qreal side = box.width() * 0.75;
        kit::ui::paintIcon(p, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), lead.icon, lead.color);
        break;
    }
    }

    // Each stored line is drawn in its own band one font height tall, so wrapped texts stack with
    // no gap between them.
    const auto drawLines = [&p, this](const Placed::Line& line, Qt::Alignment align) {
        const RowText& text = *line.text;
        p.setFont(font(text.size, text.weight));
        p.setPen(text.color.isValid() ? text.color : ui::currentTheme().scheme.onSurface);
        const int height = QFontMetrics(p.font()).height();
        for (qsizetype i = 0; i < line.lines.size(); ++i)
            p.drawText(QRect(line.box.left(), line.box.top() + int(i) * height, line.box.width(), height),
                       align | Qt::AlignVCenter | Qt::TextSingleLine, line.lines[i]);
    };
    for (const Placed::Line& line : placed.texts) drawLines(line, Qt::AlignLeft);
    for (const Placed::Line& line : placed.end) drawLines(line, Qt::AlignRight);

    // place() gives the chip a size only when the status has a label, so an empty status draws no
    // chip.
    if (!placed.chip.isEmpty()) {
        const auto [background, foreground] = StatusChip::colors(look.status);
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawRoundedRect(QRectF(placed.chip), kChipCorner, kChipCorner);
        p.setFont(font(kChipText, QFont::Bold));
        p.setPen(foreground);
        p.drawText(placed.chip, Qt::AlignCenter | Qt::TextSingleLine, StatusChip::label(look.status));
    }
    if (!placed.dot.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primary);
        p.drawEllipse(QRectF(placed.dot));
    }
}

}  // namespace paged_list

// A Freshness change starts a reload; PageRequests is parented to this list, so it goes when the
// list goes.
PagedListBase::PagedListBase(kit::Container& container, QString emptyText, QWidget* parent)
    : QWidget(parent),
      freshness_(new Freshness(this, container, [this] { kit::spawn(reloadTask()); })),
      requests_(new PageRequests(this)) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The footer is made now; setColumn or setView attaches it below the rows later.
    footer_ = makeFooter(std::move(emptyText));
}

QWidget* PagedListBase::makeFooter(QString emptyText) {
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("pagedListFooter"));
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(16, 20, 16, 20 + kBottomPadding);
    spinner_ = new kit::ui::ProgressRing(footer);
    spinner_->setDiameter(28);
    spinner_->setStrokeWidth(3);
    spinner_->setAccessibleName(QStringLiteral("Loading"));
    // The spinner keeps its room while hidden: the end of a list does not move when a page has come
    // (a view at the end would ask for the next page by itself).
    QSizePolicy keep = spinner_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    spinner_->setSizePolicy(keep);
    layout->addWidget(spinner_, 0, Qt::AlignCenter);
    empty_ = kit::ui::plainLabel(emptyText, footer);
    empty_->setObjectName(QStringLiteral("pagedListEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    ui::styleText(empty_, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor);
    layout->addWidget(empty_);
    retry_ = new QPushButton(footer);
    retry_->setObjectName(QStringLiteral("pagedListRetry"));
    layout->addWidget(retry_, 0, Qt::AlignCenter);
    // Retry asks again for the next page only, keeping the rows already listed.
    connect(retry_, &QPushButton::clicked, this, [this] { kit::spawn(nextTask()); });
    spinner_->hide();
    empty_->hide();
    retry_->hide();
    return footer;
}

void PagedListBase::setColumn(kit::ui::KeyedColumnBase* column, QWidget* header) {
    column_ = column;
    column_->setParent(this);
    column_->setObjectName(QStringLiteral("pagedListScroll"));
    header_ = header;
    if (header_) column_->setHeader(header_);
    column_->setFooter(footer_);
    // body_ is what present() shows again whenever the failure panel is not needed.
    body_ = column_;
    stack_->addWidget(column_);
    watchRefresh(column_, column_);
}

void PagedListBase::setView(kit::ui::KeyedListView* view, QWidget* header) {
    view_ = view;
    view_->setObjectName(QStringLiteral("pagedListRows"));
    auto* frame = new kit::ui::KeyedListFrame(view_, this);
    frame->setObjectName(QStringLiteral("pagedListScroll"));
    header_ = header;
    if (header_) frame->setHeader(header_);
    frame->setFooter(footer_);
    body_ = frame;
    stack_->addWidget(frame);
    // watchRefresh creates refresh_, so it must run before the drag watching below.
    watchRefresh(view_, frame);
    // A drag down from the header or the footer refreshes too, as on the rows.
    if (header_) refresh_->watchDrags(header_);
    refresh_->watchDrags(footer_);
}

void PagedListBase::watchRefresh(QAbstractScrollArea* area, QWidget* host) {
    refresh_ = new kit::ui::RefreshControl(area, host);
    refresh_->setNearEndDistance(kNearEnd);
    // A pull reloads from page 1; coming near the end asks for the next page.
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, [this] { kit::spawn(pull()); });
    connect(refresh_, &kit::ui::RefreshControl::nearEnd, this, [this] { kit::spawn(nextTask()); });
}

QAbstractScrollArea* PagedListBase::scrollArea() const {
    if (view_) return view_;
    return column_;
}

ErrorView* PagedListBase::errorView() const { return errorView_.data(); }

int PagedListBase::rowCount() const {
    // A view with no model yet counts as empty.
    if (view_) return view_->model() ? view_->model()->rowCount() : 0;
    return int(column_->count());
}

// Model lists have no column, so they always get null here.
QWidget* PagedListBase::row(int index) const { return column_ ? column_->widgetAt(index) : nullptr; }

void PagedListBase::setEmptyText(const QString& text) { empty_->setText(text); }

void PagedListBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show loads. markStarted() lets reload() set the flag too, so a reload made
    // before the first show is not followed by a second load.
    if (started_) return;
    started_ = true;
    kit::spawn(reloadTask());
}

QCoro::Task<> PagedListBase::pull() {
    // The list may have left while reloading, so the spinner is stopped only while the guard
    // holds.
    auto shown = kit::pageGuard(this);
    refresh_->setRefreshing(true);
    co_await reloadTask();
    if (!shown) co_return;
    refresh_->setRefreshing(false);
}

void PagedListBase::present(bool empty, bool loading, std::exception_ptr error) {
    // The failure panel replaces everything only when nothing is listed, the last request failed
    // and none is running. Example: page 3 failing with 40 rows listed keeps the rows and shows
    // retry in the footer instead.
    if (empty && error && !loading) {
        ui::retireWidget(stack_, errorView_);
        errorView_ = new ErrorView(error, [this] { kit::spawn(reloadTask()); }, this);
        stack_->addWidget(errorView_);
        stack_->setCurrentWidget(errorView_);
        return;
    }
    ui::retireWidget(stack_, errorView_);
    errorView_ = nullptr;
    stack_->setCurrentWidget(body_);
    spinner_->setVisible(loading);
    // At most one footer piece shows: the spinner while loading, otherwise retry on an error,
    // otherwise the empty text when nothing is listed.
    empty_->setVisible(!loading && !error && empty);
    retry_->setVisible(!loading && error);
    if (!loading && error) {
        const QString text = kit::errorText(error) + kRetrySuffix;
        // The button gets the text escaped by button_support; its accessible name keeps the raw
        // text.
        retry_->setText(kit::ui::button_support::escape(text));
        retry_->setAccessibleName(text);
    }
}
