// The rows of a plain pick list (the customers of the till, the products a search found): one
// model list of typed rows with one action each, a tap, Enter or Space picking the row. Every row
// is reached by keys and by a screen reader ("row N of M"), and a new list changes only the rows
// that changed.
//
//   auto* list = new PickList({.titleLines = 1}, this);
//   list->setObjectName(u"customers"_qs);
//   connect(list, &kit::ui::KeyedListView::rowActivated, this, [this, list](int place) { pick(list->rows().row(place).id); });
//   list->rows().setRows(rowsOf(customers));
#pragma once

#include "kit/ui/keyed_list_model.h"
#include "kit/ui/keyed_list_view.h"

#include <QString>

// What one row shows, formatted.
struct PickRow {
    QString id;
    QString title;
    QString subtitle;  // muted, under the title; empty for none
    QString trailing;  // at the end of the row; empty for none
    QString initial;   // a round badge with it at the start (a person's); empty for none

    QString key() const { return id; }
    // The texts shown, in order, joined with ", ".
    QString accessibleName() const;
    bool operator==(const PickRow&) const = default;
};

using PickRowModel = kit::ui::KeyedListModel<PickRow>;

class PickList : public kit::ui::KeyedListView {
    Q_OBJECT
public:
    struct Look {
        int titleWeight = 500;  // QFont::Medium
        int titleLines = 2;     // at most; the last one cut with an ellipsis
        int trailingSize = 15;
        int trailingWeight = 700;    // QFont::Bold
        bool trailingMuted = false;  // in the muted colour, else in the text colour
    };

    explicit PickList(Look look, QWidget* parent = nullptr);

    PickRowModel& rows() const { return *model_; }

private:
    class Painter;
    PickRowModel* model_;
    Painter* painter_;
};
