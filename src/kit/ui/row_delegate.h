// The painter of one row of a KeyedListModel: a subclass paints the typed row as the list draws
// it and says its size; the base hands it the row, paints the keyboard's place over it, keeps
// each row's size by key (a layout of thousands of rows measures only the rows that are new or
// changed) and draws cards from kept pictures. rowSize runs once per row and width: keep the
// fonts' metrics in the painter rather than making them per call.
//
//   class CountRowPainter final : public kit::ui::RowDelegate<CountRow> {
//   public:
//       using RowDelegate::RowDelegate;
//   protected:
//       void paintRow(QPainter& p, const QStyleOptionViewItem& option, const CountRow& row) const override;
//       QSize rowSize(const CountRow& row, int width) const override;
//   };
//   view->setItemDelegate(new CountRowPainter(model, view));
#pragma once

#include "kit/ui/keyed_list_model.h"

#include <QAbstractItemView>
#include <QHash>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUrl>

namespace kit::ui {

// Rounded cards (a fill and a one-pixel border) drawn from a picture kept per size, radius, colours
// and pixel ratio: drawn anew, an antialiased rounded rectangle as wide as a list costs more than
// the rest of the row's paint. Rows of a list come in a few sizes, so a few pictures serve them all.
class CardPictures {
public:
    void paint(QPainter& painter, const QRect& box, qreal radius, const QColor& fill, const QColor& border);
    // The colours or the screen changed: the pictures are drawn again.
    void clear() { pictures_.clear(); }

private:
    QHash<QString, QPixmap> pictures_;
};

// Pictures by address for a painter's rows (a product's photo): each fetched once through
// ImageLoader, scaled and rounded once per size and screen, and the view painted again when one has
// come. While a picture is on its way only the fill shows; without an address or after a failure,
// the placeholder.
class RowPictures {
public:
    explicit RowPictures(QAbstractItemView* view) : view_(view) {}
    void paint(QPainter& painter, const QRect& box, const QUrl& url, qreal radius, const QColor& fill, const QPixmap& placeholder);
    // The screen changed: the pictures are scaled again (the downloads stay in ImageLoader).
    void clear() { pictures_.clear(); }

private:
    QPointer<QAbstractItemView> view_;
    QHash<QString, QPixmap> pictures_;
    QSet<QUrl> asked_;
    QSet<QUrl> failed_;
};

template <kit::lists::KeyedRow Row>
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(KeyedListModel<Row>* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {
        // A changed row may change size: the view lays out again only then.
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
            for (int place = from.row(); place <= to.row() && place < model_->rowCount(); ++place) {
                const Row& row = model_->row(place);
                const auto kept = sizes_.find(row.key());
                if (kept == sizes_.end()) continue;
                const QSize before = *kept;
                const QSize now = rowSize(row, sizesWidth_);
                *kept = now;
                if (now != before) emit sizeHintChanged(model_->index(place));
            }
        });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { sizes_.clear(); });
        // Sizes of rows a filter took out are kept for when it brings them back; only a list whose
        // rows were mostly replaced starts again.
        const auto prune = [this] {
            if (sizes_.size() > 4 * qsizetype(model_->rows().size()) + 1024) sizes_.clear();
        };
        connect(model, &QAbstractItemModel::rowsRemoved, this, prune);
        connect(model, &QAbstractItemModel::layoutChanged, this, prune);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const final {
        const Row* row = model_ ? model_->rowAt(index) : nullptr;
        if (!row) return;
        painter->save();
        paintRow(*painter, option, *row);
        painter->restore();
        if (option.state & QStyle::State_HasFocus) {
            painter->save();
            paintFocus(*painter, option);
            painter->restore();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const final {
        const Row* row = model_ ? model_->rowAt(index) : nullptr;
        if (!row) return {};
        const int width = widthFor(option);
        if (width != sizesWidth_) {
            sizes_.clear();
            sizesWidth_ = width;
        }
        const auto kept = sizes_.constFind(row->key());
        if (kept != sizes_.constEnd()) return *kept;
        const QSize size = rowSize(*row, width);
        sizes_.insert(row->key(), size);
        return size;
    }

    // The theme or the fonts changed: the views lay out again (every size asked anew) and paint
    // the cards anew.
    void restyle() {
        sizes_.clear();
        cards_.clear();
        if (model_ && model_->rowCount() > 0) emit sizeHintChanged(model_->index(0));
    }

protected:
    // Paints the row inside option.rect; option.state says whether it is selected, enabled or
    // under the mouse.
    virtual void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const Row& row) const = 0;
    // The row's size in a list whose rows have that width (the view's, less its spacing).
    virtual QSize rowSize(const Row& row, int width) const = 0;
    // The keyboard's place on the current row while the list has the focus: a ring just inside
    // the row in the palette's highlight colour.
    // A rounded card in box, for paintRow (see CardPictures).
    void paintCard(QPainter& painter, const QRect& box, qreal radius, const QColor& fill, const QColor& border) const {
        cards_.paint(painter, box, radius, fill, border);
    }
    virtual void paintFocus(QPainter& painter, const QStyleOptionViewItem& option) const {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(option.palette.color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), focusCorner_, focusCorner_);
    }
    // The focus ring's corner radius (8 unless set): a row painted as a card with rounder corners
    // sets its own radius less one, so the ring follows the card.
    void setFocusCorner(qreal radius) { focusCorner_ = radius; }

private:
    static int widthFor(const QStyleOptionViewItem& option) {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (!view) return option.rect.width();
        const auto* list = qobject_cast<const QListView*>(view);
        return view->viewport()->width() - (list ? 2 * list->spacing() : 0);
    }

    QPointer<KeyedListModel<Row>> model_;
    mutable QHash<typename KeyedListModel<Row>::Key, QSize> sizes_;
    mutable int sizesWidth_ = -1;
    mutable CardPictures cards_;
    qreal focusCorner_ = 8;
};

}  // namespace kit::ui
