#include "app/widgets/keyed_rows.h"

#include <QApplication>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

KeyedRows::KeyedRows(Builder build, int spacing, QWidget* parent)
    : QWidget(parent), build_(std::move(build)), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
}

QWidget* KeyedRows::row(const QString& key) const {
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&key](const Kept& k) { return k.key == key; });
    return it == rows_.end() ? nullptr : it->widget.data();
}

void KeyedRows::update(const QList<Row>& rows) {
    // Where the keyboard is, by row key and control name.
    QWidget* focused = QApplication::focusWidget();
    std::optional<QString> focusKey;
    QString focusName;
    for (const Kept& kept : rows_) {
        if (kept.widget && focused && (kept.widget == focused || kept.widget->isAncestorOf(focused))) {
            focusKey = kept.key;
            focusName = focused->objectName();
            break;
        }
    }

    std::vector<Kept> next;
    next.reserve(std::size_t(rows.size()));
    for (const auto& [key, data] : rows) {
        auto it = std::find_if(rows_.begin(), rows_.end(), [&key](const Kept& k) { return k.key == key && k.widget; });
        if (it != rows_.end() && it->data == data) {
            next.push_back(std::move(*it));
            rows_.erase(it);
            continue;
        }
        next.push_back({key, data, build_(data)});
    }
    // What is left has gone or changed; a row may be the sender of what led here.
    QWidget* lost = nullptr;
    for (Kept& old : rows_)
        if (old.widget && focusKey && old.key == *focusKey) lost = old.widget;
    // Hiding the focused row would hand the focus on (and scroll the list to where it went): when
    // the row comes back built anew, the focus waits for it instead.
    const bool back = lost && std::any_of(next.begin(), next.end(), [&](const Kept& k) { return k.key == *focusKey; });
    if (back) focused->clearFocus();
    for (Kept& old : rows_) {
        if (!old.widget) continue;
        old.widget->hide();
        old.widget->deleteLater();
    }
    rows_ = std::move(next);

    for (int i = layout_->count(); i-- > 0;) delete layout_->takeAt(i);
    for (const Kept& kept : rows_) {
        if (!kept.widget) continue;
        const bool fresh = kept.widget->parentWidget() != this;
        layout_->addWidget(kept.widget);
        kept.widget->raise();  // children in the order shown, as Tab and readers go
        if (fresh) kept.widget->show();
    }

    // Tab goes through the rows as shown, a new row's controls in their own order.
    QWidget* previous = this;
    for (const Kept& kept : rows_) {
        if (!kept.widget) continue;
        QList<QWidget*> stops;
        if (kept.widget->focusPolicy() & Qt::TabFocus) stops << kept.widget;
        for (QWidget* w = kept.widget->nextInFocusChain(); w != kept.widget && kept.widget->isAncestorOf(w); w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus) stops << w;
        for (QWidget* stop : std::as_const(stops)) {
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }

    if (!back) return;
    QWidget* fresh = row(*focusKey);
    if (!fresh) return;
    QWidget* target = focusName.isEmpty() ? nullptr : fresh->findChild<QWidget*>(focusName);
    if (!target && fresh->objectName() == focusName) target = fresh;
    if (!target) target = fresh;
    if (target->focusPolicy() != Qt::NoFocus) target->setFocus(Qt::OtherFocusReason);
}
