#include "app/features/inventory/stock_count_lines.h"

#include "app/core/money.h"
#include "app/features/inventory/inventory_common.h"
#include "app/widgets/fit_label.h"
#include "app/widgets/ui.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QColor kLineOverColor{0x16, 0xA3, 0x4A};
const QColor kLineShortColor{0xDC, 0x26, 0x26};
constexpr int kRowPaddingY = 10;
constexpr int kListBottomMargin = 16;
// A name this close to its room may still wrap: it gets two lines.
constexpr int kNameSlack = 2;

QColor lineInk() { return ui::currentTheme().scheme.onSurface; }

// The style of a widget that paints text, now and after every theme change.
void styleLineText(QWidget* widget, int pixelSize, int weight, QColor (*color)()) {
    ui::setTextStyle(widget, pixelSize, weight, color());
    ui::onThemeChanged(widget, [widget, pixelSize, weight, color] { ui::setTextStyle(widget, pixelSize, weight, color()); });
}

void setTextIfOther(QLabel* label, const QString& text) {
    if (label->text() != text) kit::ui::setPlainText(label, text);
}

}  // namespace

// ---- CountLineRow

CountLineRow::CountLineRow(bool pressable, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("countLine"));
    surface_ = ui::fillWithSurface(this, pressable ? std::function<void()>([] {}) : std::function<void()>());
    const auto paintSurface = [this] { ui::styleSurface(surface_, 12, ui::cardColor(), ui::thinBorderColor()); };
    paintSurface();
    ui::onThemeChanged(surface_, paintSurface);

    auto* layout = new QHBoxLayout(surface_);
    layout->setContentsMargins(kPadding, kRowPaddingY, kPadding, kRowPaddingY);
    layout->setSpacing(kGap);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = new kit::ui::ElidedLabel(QString(), 2, surface_);
    name_->setObjectName(QStringLiteral("lineName"));
    styleLineText(name_, ui::kBodyTextSize + 1, QFont::Medium, lineInk);
    texts->addWidget(name_);
    expected_ = kit::ui::plainLabel(QString(), surface_);
    expected_->setObjectName(QStringLiteral("lineExpected"));
    expected_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    styleLineText(expected_, 13, QFont::Normal, inventory_common::mutedColor);
    texts->addWidget(expected_);
    texts->addStretch(1);
    layout->addLayout(texts, 1);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    count_ = new FitLabel(QString(), surface_);
    count_->setObjectName(QStringLiteral("lineCount"));
    count_->setAlignment(Qt::AlignRight);
    count_->setFixedWidth(kFiguresWidth);
    styleLineText(count_, ui::kBodyTextSize + 2, QFont::Bold, lineInk);
    figures->addWidget(count_);
    variance_ = new FitLabel(QString(), surface_);
    variance_->setObjectName(QStringLiteral("lineVariance"));
    variance_->setAlignment(Qt::AlignRight);
    variance_->setFixedWidth(kFiguresWidth);
    QSizePolicy keepRoom = variance_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    variance_->setSizePolicy(keepRoom);
    paintTone();
    ui::onThemeChanged(variance_, [this] { paintTone(); });
    figures->addWidget(variance_);
    figures->addStretch(1);
    layout->addLayout(figures);
}

kit::ui::TapCard* CountLineRow::card() const { return qobject_cast<kit::ui::TapCard*>(surface_); }

QFont CountLineRow::nameFont() const {
    name_->ensurePolished();
    return name_->font();
}

int CountLineRow::heightWithNameLines(int width, int lines) {
    name_->setText(lines > 1 ? QString(400, u'W') : QStringLiteral("W"));
    setTextIfOther(expected_, QStringLiteral("Expected 0"));
    setTextIfOther(count_, QStringLiteral("0"));
    ensurePolished();
    return heightForWidth(width);
}

void CountLineRow::paintTone() {
    switch (tone_) {
    case Tone::Over: ui::setTextStyle(variance_, 12, QFont::DemiBold, kLineOverColor); break;
    case Tone::Short: ui::setTextStyle(variance_, 12, QFont::DemiBold, kLineShortColor); break;
    case Tone::Matches: ui::setTextStyle(variance_, 12, QFont::Normal, inventory_common::mutedColor()); break;
    }
}

void CountLineRow::showLine(const StockCount& count, const StockTakeLine& line) {
    lineId_ = line.id;
    name_->setText(line.name);
    QString expected = QStringLiteral("Expected ") + money::formatQuantity(line.expected) + u' ' + line.unit.value_or(QString());
    if (line.trackSerials) expected += QStringLiteral(" · by serial");
    setTextIfOther(expected_, expected);

    const std::optional<double> counted = count.countOf(line);
    const QString countText = counted ? money::formatQuantity(*counted) : QStringLiteral("—");
    setTextIfOther(count_, countText);
    QString accessible = line.name + QStringLiteral(", ") + countText;
    if (counted) {
        const double variance = count.varianceOf(line).value_or(0);
        const bool differs = StockCount::hasDifference(variance);
        const QString text = differs ? (variance > 0 ? QStringLiteral("+") : QString()) + money::formatQuantity(variance)
                                     : QStringLiteral("matches");
        setTextIfOther(variance_, text);
        const Tone tone = !differs ? Tone::Matches : variance > 0 ? Tone::Over : Tone::Short;
        if (tone != tone_) {
            tone_ = tone;
            paintTone();
        }
        accessible += QStringLiteral(", ") + text;
    }
    variance_->setVisible(counted.has_value());
    if (surface_->accessibleName() != accessible) surface_->setAccessibleName(accessible);
}

// ---- CountLineList

CountLineList::CountLineList(QWidget* parent) : QScrollArea(parent), canvas_(new QWidget) {
    setObjectName(QStringLiteral("countLines"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);  // the rows are the stops
    viewport()->setAutoFillBackground(false);
    canvas_->setAutoFillBackground(false);
    setWidget(canvas_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRows(); });
    // A theme may come with other fonts: the names are measured again.
    ui::onThemeChanged(this, [this] {
        if (!count_) return;
        measureNames();
        laidWidth_ = -1;
        layOut();
    });
}

void CountLineList::setCount(const StockCount* count) {
    for (CountLineRow* row : std::as_const(rows_)) spare_.append(row);
    rows_.clear();
    // Later: a row may hold the press that led here.
    for (CountLineRow* row : std::as_const(spare_)) {
        row->hide();
        row->deleteLater();
    }
    spare_.clear();
    if (sizer_) sizer_->deleteLater();
    sizer_ = nullptr;
    count_ = count;
    places_.clear();
    tops_.clear();
    laidWidth_ = -1;
    if (!count_) {
        canvas_->resize(viewport()->width(), 1);
        return;
    }
    sizer_ = new CountLineRow(count_->take().counting(), canvas_);
    sizer_->hide();
    measureNames();
    layOut();
}

void CountLineList::measureNames() {
    const QFontMetrics metrics(sizer_->nameFont());
    const auto& lines = count_->take().lines;
    nameWidths_.assign(std::size_t(lines.size()), 0);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& name = lines[i].name;
        nameWidths_[std::size_t(i)] = name.contains(u'\n') || name.contains(u'\r') ? INT_MAX : metrics.horizontalAdvance(name);
    }
}

int CountLineList::rowHeight(qsizetype place) const {
    return nameWidths_[std::size_t(place)] <= nameRoom_ - kNameSlack ? oneLineHeight_ : twoLineHeight_;
}

void CountLineList::setLines(QList<qsizetype> places) {
    places_ = std::move(places);
    layOut();
}

void CountLineList::layOut() {
    if (!count_) return;
    const int width = std::max(1, viewport()->width());
    const int rowWidth = std::max(1, width - 2 * kSideMargin);
    if (rowWidth != laidWidth_) {
        laidWidth_ = rowWidth;
        nameRoom_ = rowWidth - 2 * CountLineRow::kPadding - CountLineRow::kGap - CountLineRow::kFiguresWidth;
        oneLineHeight_ = sizer_->heightWithNameLines(rowWidth, 1);
        twoLineHeight_ = std::max(oneLineHeight_, sizer_->heightWithNameLines(rowWidth, 2));
    }
    tops_.assign(std::size_t(places_.size()) + 1, 0);
    for (qsizetype i = 0; i < places_.size(); ++i)
        tops_[std::size_t(i) + 1] = tops_[std::size_t(i)] + rowHeight(places_[i]) + kRowGap;
    const int total = places_.isEmpty() ? 1 : tops_.back() - kRowGap + kListBottomMargin;
    canvas_->resize(width, total);
    placeRows();
}

qsizetype CountLineList::indexOfLine(qint64 id) const {
    const auto& lines = count_->take().lines;
    for (qsizetype i = 0; i < places_.size(); ++i)
        if (lines[places_[i]].id == id) return i;
    return -1;
}

qsizetype CountLineList::indexOfFocus() const {
    for (QWidget* w = QApplication::focusWidget(); w && w != canvas_; w = w->parentWidget()) {
        if (auto* row = qobject_cast<CountLineRow*>(w); row && rows_.value(row->lineId()) == row) return indexOfLine(row->lineId());
    }
    return -1;
}

void CountLineList::placeRows() {
    if (!count_ || tops_.empty()) return;
    const int top = verticalScrollBar()->value();
    const int around = viewport()->height() / 2;  // rows are ready a half screen beyond the view
    const auto from = std::upper_bound(tops_.begin(), tops_.end() - 1, top - around);
    const qsizetype first = std::max<qsizetype>(0, qsizetype(from - tops_.begin()) - 1);
    const qsizetype last = std::min<qsizetype>(places_.size(), qsizetype(std::lower_bound(tops_.begin(), tops_.end() - 1,
                                                                                             top + viewport()->height() + around) -
                                                                            tops_.begin()));
    const auto& lines = count_->take().lines;
    // The row with the keyboard stays while its line is listed, wherever it has scrolled to.
    const qsizetype focused = indexOfFocus();
    QSet<qint64> wanted;
    for (qsizetype i = first; i < last; ++i) wanted.insert(lines[places_[i]].id);
    if (focused >= 0) wanted.insert(lines[places_[focused]].id);
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!wanted.contains(it.key())) {
            giveBack(it.value());
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    const auto place = [&](qsizetype i) {
        const StockTakeLine& line = lines[places_[i]];
        CountLineRow* row = rows_.value(line.id);
        if (!row) {
            row = takeRow();
            row->showLine(*count_, line);
            rows_.insert(line.id, row);
        }
        const QRect box(kSideMargin, tops_[std::size_t(i)], laidWidth_, tops_[std::size_t(i) + 1] - tops_[std::size_t(i)] - kRowGap);
        if (row->geometry() != box) row->setGeometry(box);
        if (row->isHidden()) row->show();
    };
    for (qsizetype i = first; i < last; ++i) place(i);
    if (focused >= 0 && (focused < first || focused >= last)) place(focused);
    chainTabs();
}

CountLineRow* CountLineList::takeRow() {
    if (!spare_.isEmpty()) return spare_.takeLast();
    auto* row = new CountLineRow(count_->take().counting(), canvas_);
    ++made_;
    if (onRowMade_) onRowMade_(row);
    return row;
}

void CountLineList::giveBack(CountLineRow* row) {
    row->hide();
    spare_.append(row);
}

void CountLineList::lineChanged(qint64 id) {
    if (!count_) return;
    CountLineRow* row = rows_.value(id);
    const std::optional<qsizetype> place = count_->placeOf(id);
    if (row && place) row->showLine(*count_, count_->take().lines[*place]);
}

void CountLineList::linesChanged() {
    if (!count_) return;
    for (CountLineRow* row : std::as_const(rows_))
        if (const std::optional<qsizetype> place = count_->placeOf(row->lineId())) row->showLine(*count_, count_->take().lines[*place]);
}

void CountLineList::chainTabs() {
    if (!before_) return;
    QList<std::pair<int, kit::ui::TapCard*>> cards;
    for (CountLineRow* row : std::as_const(rows_))
        if (auto* card = row->card()) cards.append({row->y(), card});
    std::sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QWidget* previous = before_;
    for (const auto& [y, card] : cards) {
        if (previous->nextInFocusChain() != card) QWidget::setTabOrder(previous, card);
        previous = card;
    }
}

CountLineRow* CountLineList::scrollToLine(qsizetype index) {
    if (!count_ || index < 0 || index >= places_.size()) return nullptr;
    const int top = tops_[std::size_t(index)];
    const int bottom = tops_[std::size_t(index) + 1] - kRowGap;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (bottom > bar->value() + viewport()->height()) {
        bar->setValue(bottom - viewport()->height());
    }
    placeRows();
    return rows_.value(count_->take().lines[places_[index]].id);
}

bool CountLineList::focusNextPrevChild(bool next) {
    const qsizetype at = indexOfFocus();
    if (at >= 0) {
        const qsizetype to = at + (next ? 1 : -1);
        if (to >= 0 && to < places_.size()) {
            CountLineRow* row = scrollToLine(to);
            if (row && row->card()) {
                row->card()->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
    }
    return QScrollArea::focusNextPrevChild(next);
}

bool CountLineList::viewportEvent(QEvent* event) {
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize) layOut();
    return handled;
}
