/*
 * Builds the shared dashboard widgets. PillRow wraps a strip whose horizontal layout ends in a
 * stretch, so buttons are inserted before that stretch and pack to the left; the row's height is
 * refitted after each addition. ColumnGrid is a custom layout whose single pass, arrange, serves
 * both measuring (heightForWidth) and placing (setGeometry), so both always agree. BusyBar's band
 * is driven by a timer that runs only while the bar is shown. swapContent and topBar are free
 * helpers for a page's content and for pushed pages.
 */
#include "app/widgets/dashboard_parts.h"

#include "app/widgets/ui.h"
#include "kit/nav/navigator.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace dashboard_parts {

namespace {

constexpr int kPillHeight = 32;
constexpr int kBusyFrameMs = 16;
constexpr int kBusyCycleTicks = 90;  // about 1.5 s a sweep

QString pillStyle() {
    const auto& s = ui::currentTheme().scheme;
    auto hex = [](const QColor& c) { return c.name(QColor::HexRgb).toUpper(); };
    // QString::arg fills the lowest unfilled numbers first. The five-colour call fills %1 to %5,
    // the int fills both %6 (30 for a 32-pixel pill) and the last call fills %7. Colours are
    // upper-case #RRGGBB, except the hover tint, which keeps its alpha as #AARRGGBB.
    return QStringLiteral(
               "QPushButton { background-color: transparent; color: %1; border: 1px solid %2; border-radius: 16px;"
               " min-height: %6px; max-height: %6px; padding: 0px 16px; font-size: 14px; font-weight: 500; }"
               " QPushButton:hover { background-color: %7; }"
               " QPushButton:focus { border: 2px solid %3; }"
               " QPushButton:checked { background-color: %3; color: %4; border: 1px solid %3; font-weight: 700; }"
               " QPushButton:checked:focus { border: 2px solid %5; }")
        .arg(hex(s.onSurfaceVariant), hex(s.outlineVariant), hex(s.primary), hex(s.onPrimary), hex(s.onSurface))
        .arg(kPillHeight - 2)
        .arg(ui::withOpacity(s.onSurface, 0.06).name(QColor::HexArgb));
}

}  // namespace

// --- PillRow ----------------------------------------------------------------------------------

PillRow::PillRow(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without auto-fill the viewport and strip paint nothing, so the page's background shows
    // behind the pills.
    viewport()->setAutoFillBackground(false);
    strip_ = new QWidget;
    layout_ = new QHBoxLayout(strip_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(kSpacing);
    // This stretch must stay the last item; addButton relies on that when it inserts.
    layout_->addStretch(1);
    setWidget(strip_);
    strip_->setAutoFillBackground(false);  // setWidget turns it on
    fitHeight();
}

QPushButton* PillRow::addPill(const QString& text, bool selected, std::function<void()> onTap) {
    // A "&" in the label stays a character, not a keyboard mnemonic.
    auto* pill = new QPushButton(QString(text).replace(u'&', QStringLiteral("&&")));
    pill->setAccessibleName(text);
    pill->setCheckable(true);
    // One choice of the row: the accessible actions click it, as Space and the mouse do.
    kit::ui::setAccessibleRole(pill, QAccessible::RadioButton);
    pill->setChecked(selected);
    pill->setCursor(Qt::PointingHandCursor);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pill->setStyleSheet(pillStyle());
    // The style sheet bakes in the theme's colours, so it is rebuilt on each theme change.
    ui::onThemeChanged(pill, [pill] { pill->setStyleSheet(pillStyle()); });
    // Wide enough for the bold label of the selected state, so choosing a pill never cuts it.
    pill->ensurePolished();
    QFont bold = pill->font();
    bold.setPixelSize(14);
    bold.setWeight(QFont::Bold);
    // Bold 14-pixel text width, plus the 16-pixel padding on each side, plus 4 for the 2-pixel
    // focus border on both sides. For example, a 60-pixel label gives a minimum of 100.
    pill->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(text) + 2 * 16 + 4);
    connect(pill, &QPushButton::clicked, pill, [pill, selected, onTap = std::move(onTap)] {
        // A checkable button toggles itself on click; this puts it back to the state it was made
        // with, so the selection only changes when the page rebuilds the row.
        pill->setChecked(selected);
        if (onTap) onTap();
    });
    addButton(pill);
    return pill;
}

void PillRow::addButton(QAbstractButton* button) {
    // count() - 1 is the stretch's index, so the button lands just before it and the stretch stays
    // last.
    layout_->insertWidget(layout_->count() - 1, button);
    fitHeight();
}

QList<QAbstractButton*> PillRow::buttons() const {
    QList<QAbstractButton*> out;
    for (int i = 0; i < layout_->count(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(layout_->itemAt(i)->widget())) out << b;
    return out;
}

void PillRow::fitHeight() {
    int height = kPillHeight;
    // The tallest button's hint sets the height, never below the 32-pixel pill height.
    for (auto* b : buttons()) height = std::max(height, b->sizeHint().height());
    setFixedHeight(height);
}

void PillRow::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = horizontalScrollBar();
    // The maximum is 0 when the strip fits in the view; ignoring the event lets it reach the
    // enclosing page.
    if (bar->maximum() <= 0) {
        event->ignore();  // nothing to scroll sideways: the page scrolls
        return;
    }
    const QPoint delta = event->angleDelta();
    // A horizontal wheel delta is used when present, otherwise the vertical one, so an ordinary
    // wheel also scrolls sideways. One notch (120) moves the row 60 pixels; turning the wheel down
    // (-120) moves the row toward its end.
    const int steps = delta.x() != 0 ? delta.x() : delta.y();
    bar->setValue(bar->value() - steps / 2);
    event->accept();
}

// --- ColumnGrid -------------------------------------------------------------------------------

ColumnGrid::ColumnGrid(QWidget* parent, ColumnRule columnsFor, int spacing)
    : QLayout(parent), columnsFor_(std::move(columnsFor)), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

ColumnGrid::~ColumnGrid() {
    // The layout owns the items it was given and deletes them with itself.
    for (QLayoutItem* item : items_) delete item;
}

// The rule's answer is clamped to at least 1, and no rule means one column, so cellWidth never
// divides by zero.
int ColumnGrid::columnsFor(int width) const { return std::max(1, columnsFor_ ? columnsFor_(width) : 1); }

qreal ColumnGrid::cellWidth(int width) const {
    const int columns = columnsFor(width);
    // Example: width 360, 3 columns, spacing 10 gives (360 − 20) ÷ 3 ≈ 113.33. The result is
    // clamped at 0 when the spacing alone exceeds the width.
    return std::max<qreal>(0, (width - (columns - 1) * spacing_) / qreal(columns));
}

void ColumnGrid::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* ColumnGrid::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

QLayoutItem* ColumnGrid::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int ColumnGrid::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// A zero minimum lets the grid shrink to any width; its real height comes from heightForWidth.
QSize ColumnGrid::minimumSize() const { return {0, 0}; }

QSize ColumnGrid::sizeHint() const {
    // The hint is measured at a nominal width of 360.
    const int width = 360;
    return {width, heightForWidth(width)};
}

void ColumnGrid::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ColumnGrid::arrange(const QRect& rect, bool apply) const {
    const int columns = columnsFor(rect.width());
    const qreal cell = cellWidth(rect.width());
    int y = rect.y();
    // Each pass handles one row of up to `columns` items; the last row may be shorter.
    for (std::size_t start = 0; start < items_.size(); start += std::size_t(columns)) {
        const std::size_t end = std::min(items_.size(), start + std::size_t(columns));
        int rowHeight = 0;
        for (std::size_t i = start; i < end; ++i) {
            QLayoutItem* item = items_[i];
            // Items are measured at the cell width truncated to whole pixels; the tallest sets the
            // whole row's height.
            const int h = item->hasHeightForWidth() ? item->heightForWidth(int(cell)) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
        }
        if (apply) {
            for (std::size_t i = start; i < end; ++i) {
                const int column = int(i - start);
                const int left = rect.x() + int(std::lround(column * (cell + spacing_)));
                // Both edges are rounded from exact fractional positions, so rounding errors never
                // add up across a row. With a cell of 113.33 and spacing 10, column 0 spans 0–113
                // and column 1 spans 123–237.
                const int right = rect.x() + int(std::lround(column * (cell + spacing_) + cell));
                items_[i]->setGeometry(QRect(left, y, right - left, rowHeight));
            }
        }
        y += rowHeight;
        // Spacing goes only between rows, never after the last one.
        if (end < items_.size()) y += spacing_;
    }
    // The result is the total height measured from the rect's top, which heightForWidth returns as
    // is.
    return y - rect.y();
}

// --- BusyBar ----------------------------------------------------------------------------------

BusyBar::BusyBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Loading"));
}

void BusyBar::setColor(const QColor& color) {
    color_ = color;
    update();
}

void BusyBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer starts on show and stops on hide, so a hidden bar does no repainting.
    timer_ = kit::repeating(kBusyFrameMs, [this] {
        // The tick wraps at 90, restarting the sweep.
        tick_ = (tick_ + 1) % kBusyCycleTicks;
        update();
    });
}

void BusyBar::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void BusyBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With no colour set, the palette's highlight colour is used.
    const QColor color = color_.isValid() ? color_ : palette().color(QPalette::Highlight);
    // The track is the band's colour at 24 % opacity.
    p.fillRect(rect(), ui::withOpacity(color, 0.24));
    // A band a third as wide as the bar, sliding in from the left and out to the right.
    const qreal band = width() / 3.0;
    // Example: width 300 gives a band of 100. Tick 0 puts its left edge at −100, just off the left
    // end. Tick 45 puts it at −100 + 400 × 45 ÷ 90 = 100. Near tick 90 it reaches 300, off the
    // right end.
    const qreal left = -band + (width() + band) * tick_ / kBusyCycleTicks;
    p.fillRect(QRectF(left, 0, band, height()), color);
}

// --- page scrolling ---------------------------------------------------------------------------

void swapContent(QScrollArea* scroll, QWidget* content) {
    // The position is read before the old content is taken out, since removing it can shrink the
    // scroll range and reset the value.
    const int scrolledTo = scroll->verticalScrollBar()->value();
    if (QWidget* old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on; the page shows through
    // Back to where the user was once the new content has its height.
    QMetaObject::invokeMethod(
        scroll, [bar = scroll->verticalScrollBar(), scrolledTo] { bar->setValue(scrolledTo); }, Qt::QueuedConnection);
}

// --- top bar ----------------------------------------------------------------------------------

QWidget* topBar(QWidget* page, const QString& title) {
    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("topBar"));
    // This attribute lets a style sheet rule on "topBar" paint the bar's background.
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 8, 16, 8);
    layout->setSpacing(4);

    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setToolTip(QStringLiteral("Back"));
    back->setIconSize(QSize(24, 24));
    back->setCursor(Qt::PointingHandCursor);
    auto paintBack = [back] { back->setIcon(kit::ui::icon(kit::ui::Icon::ArrowBack, ui::currentTheme().topBarForeground, 24)); };
    paintBack();
    // The arrow is redrawn in the theme's top-bar colour on each theme change.
    ui::onThemeChanged(back, paintBack);
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        kit::Navigator::close(page);
    });
    // Esc leaves the page too.
    auto* leave = new QAction(page);
    leave->setShortcut(Qt::Key_Escape);
    // This context makes Esc work while focus is anywhere inside the page, and only there.
    leave->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Esc goes through the button's click, so it closes the page by the same path as a tap.
    QObject::connect(leave, &QAction::triggered, back, &QToolButton::click);
    page->addAction(leave);
    layout->addWidget(back);

    auto* label = kit::ui::plainLabel(title, bar);
    label->setObjectName(QStringLiteral("topBarTitle"));
    // An Ignored width lets a long title shrink below its text's width instead of widening the
    // bar.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label, 1);
    return bar;
}

// Null when the bar has no label of that name.
QLabel* topBarTitle(QWidget* bar) { return bar->findChild<QLabel*>(QStringLiteral("topBarTitle")); }

}  // namespace dashboard_parts
