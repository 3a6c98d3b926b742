#include "app/widgets/keyed_rows.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// How far below the top of the visible part rows are built: the screen and two more.
constexpr int kScreensBuilt = 3;

// The controls of a row that Tab stops at, in the row's own order.
QList<QWidget*> tabStopsOf(QWidget* row) {
    QList<QWidget*> stops;
    if (!row) return stops;
    if (row->focusPolicy() & Qt::TabFocus) stops << row;
    for (QWidget* w = row->nextInFocusChain(); w != row && row->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) stops << w;
    return stops;
}

}  // namespace

KeyedRows::KeyedRows(Builder build, int spacing, QWidget* parent)
    : QWidget(parent), build_(std::move(build)), spacing_(spacing), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
}

QWidget* KeyedRows::row(const QString& key) const {
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&key](const Kept& k) { return k.key == key; });
    return it == rows_.end() ? nullptr : it->widget.data();
}

void KeyedRows::watchArea() {
    if (area_) return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area_ = area;
            break;
        }
    }
    if (!area_) return;
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildAhead(); });
    area_->viewport()->installEventFilter(this);
}

bool KeyedRows::eventFilter(QObject* watched, QEvent* event) {
    // A taller view has room for more rows.
    if (area_ && watched == area_->viewport() && event->type() == QEvent::Resize) buildAhead();
    return QWidget::eventFilter(watched, event);
}

QWidget* KeyedRows::make(Kept& kept) {
    kept.widget = build_(kept.data);
    kept.height = -1;
    return kept.widget;
}

int KeyedRows::heightOf(Kept& kept, int width) {
    if (!kept.widget) return 0;
    if (kept.height < 0 || kept.heightWidth != width) {
        QWidget* w = kept.widget;
        kept.height = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        kept.heightWidth = width;
    }
    return kept.height;
}

void KeyedRows::update(const QList<Row>& rows) {
    watchArea();
    // Where the keyboard is, by row key and control name.
    QWidget* focused = QApplication::focusWidget();
    std::optional<QString> focusKey;
    QString focusName;
    for (int i = 0; i < built_; ++i) {
        const Kept& kept = rows_[std::size_t(i)];
        if (kept.widget && focused && (kept.widget == focused || kept.widget->isAncestorOf(focused))) {
            focusKey = kept.key;
            focusName = focused->objectName();
            break;
        }
    }

    // The built rows by key.
    QHash<QString, int> before;
    for (int i = 0; i < built_; ++i)
        if (rows_[std::size_t(i)].widget) before.insert(rows_[std::size_t(i)].key, i);

    // The new list stays built down to the last row that was built before (the focused one among
    // them), so neither the scroll position nor the focus loses its place; outside a scroll area
    // every row is built.
    int keep = 0;
    for (int i = 0; i < rows.size(); ++i)
        if (before.contains(rows[i].first)) keep = i + 1;
    if (!area_) keep = int(rows.size());

    bool changed = false;  // a row built, gone or moved: the layout and Tab are put in order again
    std::vector<bool> taken(rows_.size(), false);
    std::vector<Kept> next;
    next.reserve(std::size_t(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const auto& [key, data] = rows[i];
        if (i >= keep) {
            next.push_back({key, data, nullptr});
            continue;
        }
        const int old = before.value(key, -1);
        if (old >= 0 && !taken[std::size_t(old)] && rows_[std::size_t(old)].data == data) {
            taken[std::size_t(old)] = true;
            next.push_back(std::move(rows_[std::size_t(old)]));
            continue;
        }
        Kept fresh{key, data, nullptr};
        make(fresh);
        next.push_back(std::move(fresh));
        changed = true;
    }
    // What is left has gone or changed; a row may be the sender of what led here.
    QWidget* lost = nullptr;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!taken[i] && rows_[i].widget && focusKey && rows_[i].key == *focusKey) lost = rows_[i].widget;
    // Hiding the focused row would hand the focus on (and scroll the list to where it went): when
    // the row comes back built anew, the focus waits for it instead.
    const bool back = lost && std::any_of(next.begin(), next.end(), [&](const Kept& k) { return k.widget && k.key == *focusKey; });
    if (back) focused->clearFocus();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (taken[i] || !rows_[i].widget) continue;
        rows_[i].widget->hide();
        rows_[i].widget->deleteLater();
        changed = true;
    }
    rows_ = std::move(next);
    built_ = keep;

    placeAll();
    if (changed) chainTabs(0);
    buildAhead();

    if (!back) return;
    QWidget* fresh = row(*focusKey);
    if (!fresh) return;
    QWidget* target = focusName.isEmpty() ? nullptr : fresh->findChild<QWidget*>(focusName);
    if (!target && fresh->objectName() == focusName) target = fresh;
    if (!target) target = fresh;
    if (target->focusPolicy() != Qt::NoFocus) target->setFocus(Qt::OtherFocusReason);
}

void KeyedRows::placeAll() {
    // Kept rows in the same order stay where they are in the layout.
    bool inOrder = layout_->count() == built_;
    for (int i = 0; inOrder && i < built_; ++i) inOrder = layout_->itemAt(i)->widget() == rows_[std::size_t(i)].widget;
    if (inOrder) return;
    for (int i = layout_->count(); i-- > 0;) delete layout_->takeAt(i);
    for (int i = 0; i < built_; ++i) {
        QWidget* widget = rows_[std::size_t(i)].widget;
        if (!widget) continue;
        const bool fresh = widget->parentWidget() != this;
        layout_->addWidget(widget);
        widget->raise();  // children in the order shown, as Tab and readers go
        if (fresh) widget->show();
    }
}

void KeyedRows::buildAhead() {
    if (building_ || built_ >= count()) return;
    building_ = true;
    const int from = built_;
    QWidget* viewport = area_ ? area_->viewport() : nullptr;
    if (!viewport || !viewport->isAncestorOf(this)) {
        while (built_ < count()) make(rows_[std::size_t(built_++)]);
    } else {
        const int limit = viewport->height() * kScreensBuilt;
        const int width = testAttribute(Qt::WA_Resized) ? this->width() : viewport->width();
        int bottom = mapTo(viewport, QPoint(0, 0)).y();
        for (int i = 0; i < built_ && bottom < limit; ++i) bottom += heightOf(rows_[std::size_t(i)], width) + spacing_;
        while (built_ < count() && bottom < limit) {
            Kept& kept = rows_[std::size_t(built_++)];
            make(kept);
            bottom += heightOf(kept, width) + spacing_;
        }
    }
    for (int i = from; i < built_; ++i) {
        QWidget* widget = rows_[std::size_t(i)].widget;
        layout_->addWidget(widget);
        widget->show();
    }
    chainTabs(from);
    building_ = false;
}

void KeyedRows::chainTabs(int from) {
    // Tab goes through the rows as shown, a row's controls in their own order.
    QWidget* previous = this;
    for (int i = from; i-- > 0;) {
        const QList<QWidget*> stops = tabStopsOf(rows_[std::size_t(i)].widget);
        if (!stops.isEmpty()) {
            previous = stops.last();
            break;
        }
    }
    for (int i = from; i < built_; ++i) {
        for (QWidget* stop : tabStopsOf(rows_[std::size_t(i)].widget)) {
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}
