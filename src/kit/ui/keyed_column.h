// The one widget column engine, for rows with several controls each (cart lines, cards of the
// kitchen board, the front desk and the offline sales, chat bubbles, paged back-office rows).
// Rows are typed records kept by key (row.key(), ==); a binder makes a row widget and shows a
// record in it. setRows(rows) takes the whole new list and costs what changed:
// - a kept row keeps its widget: shown again only when its record changed (the same widget,
//   so the focus and whatever the user holds in it stay), moved when its place changed;
// - a new row gets a widget where it stands (made, or a spare one shown with its record), a gone
//   row's widget is hidden and let go on a later turn (it may be the sender of the press that led
//   here).
// One place keeps what the user holds:
// - the focus: the row with the keyboard focus keeps its widget while its key stays, even out of
//   view; when that row goes, the focus goes to the list itself, never to a control of another
//   record, and the next Tab enters the row that took its place;
// - the scroll place: the row at the top of the view stays where it is when rows above it come,
//   go or are measured; anchored at the bottom (a chat), a view at its end stays at its end and the
//   rows sit at the bottom while they are fewer than the view holds;
// - the Tab order: Tab and Shift+Tab go through the header, the rows in the order listed (each row's
//   controls in its own order) and the footer, making and showing a row as Tab reaches it, so
//   every row of a long list is reached by keys; with no control in any row the list itself
//   takes the focus, and arrows, Page Up and Down, Home and End scroll it.
//
//   struct LineRow { QString id; QString name; double qty;
//                    QString key() const { return id; }
//                    bool operator==(const LineRow&) const = default; };
//   auto* lines = new kit::ui::KeyedColumn<LineRow, LineWidget>(
//       {.make = [this] { return new LineWidget(onAction); },
//        .show = [](LineWidget& w, const LineRow& row) { w.showLine(row); }},   // only what differs
//       {.spareRows = 6});
//   lines->setRows(rowsOf(cart));          // or lines->setRow(place, row) for one known line
//   // in LineWidget's button: if (const LineRow* row = lines->rowOf(this)) act(row->id);
#pragma once

#include "kit/lists/keyed_diff.h"

#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kit::ui {

class KeyedColumnBase : public QScrollArea {
    Q_OBJECT
public:
    enum class Anchor { Top, Bottom };
    struct Options {
        // Every row gets its widget (a short list); otherwise only the rows in view and around it.
        bool buildAll = false;
        // How far beyond the view rows are built, in heights of the view.
        double screensAround = 0.5;
        // Widgets kept hidden for reuse when their row leaves the view (none: they are let go).
        int spareRows = 0;
        Anchor anchor = Anchor::Top;
        // Between two rows.
        int spacing = 0;
    };

    // Rows held, with a widget or not.
    qsizetype count() const { return qsizetype(places_.size()); }
    // Rows that have a widget now, and widgets made so far.
    int built() const;
    int made() const { return made_; }
    // The widget of the row at place; null while it has none.
    QWidget* widgetAt(qsizetype place) const;
    // The place of the row whose widget is (or holds) inside; -1 for none.
    qsizetype placeOf(const QWidget* inside) const;

    // Above the first row and below the last, scrolling with them; the list takes them.
    void setHeader(QWidget* header);
    void setFooter(QWidget* footer);
    QWidget* header() const { return header_; }
    QWidget* footer() const { return footer_; }

    // Scrolls as little as shows the whole row (its top when it is taller than the view) and
    // answers its widget.
    QWidget* revealRow(qsizetype place);
    // Whether the view is at its end (a new row of a chat then follows).
    bool atEnd() const;
    void scrollToEnd();
    // Every row is measured again (fonts or the theme changed).
    void remeasure();
    // Every row with a widget shows its record again and is measured again: what the rows show
    // beside their records changed (the currency). A spare widget shows its record when reused.
    void showRowsAgain();

    ~KeyedColumnBase() override;

protected:
    KeyedColumnBase(Options options, QWidget* parent);

    // Applies a difference of the rows (which the subclass holds as they are now).
    void applyDiff(const kit::lists::KeyedDiff& diff);
    // The row at place holds a new record of the same key.
    void rowChanged(qsizetype place);

    virtual QWidget* makeRowWidget() = 0;
    virtual void bindRow(QWidget* widget, qsizetype place) = 0;
    // The height the row will likely take before it is measured; negative: no guess.
    virtual int guessHeight(qsizetype place, int width) const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Place {
        QWidget* widget = nullptr;
        int height = 0;
        bool measured = false;
    };
    enum class Part { None, List, Header, Row, Footer };

    void setEnd(QPointer<QWidget>& end, int& height, QWidget* widget);
    void place();
    void placeSoon();
    void layOut();
    void takeAnchor();
    void keepAnchor();
    void build(qsizetype at);
    void release(qsizetype at);
    void rebind(qsizetype at);
    int measure(QWidget* widget) const;
    void chainTabs();
    void focusChanged(QWidget* now);
    qsizetype focusedPlace() const;
    Part partOf(const QWidget* widget, qsizetype* at) const;
    // The first row whose bottom is below y, and the last whose top is above it.
    qsizetype firstRowEndingAfter(int y) const;
    qsizetype lastRowStartingBefore(int y) const;
    // Gives the focus to the first (forward) or last stop of the parts from `part` on, rows
    // from `from`, in that direction; false when none takes it.
    bool enter(Part part, qsizetype from, bool forward);
    // Tab came into the list from outside: its first control in view (Shift+Tab: its last).
    bool enterFromView(bool forward);
    void focusStop(QWidget* stop, Qt::FocusReason reason);
    bool enterRowsFrom(qsizetype from, bool forward);
    bool leave(bool forward);

    Options options_;
    QWidget* canvas_;
    QPointer<QWidget> header_;
    QPointer<QWidget> footer_;
    int headerHeight_ = 0;
    int footerHeight_ = 0;
    int lead_ = 0;  // room above the content when it sits at the bottom of a taller view
    std::vector<Place> places_;
    std::vector<int> tops_;  // per place its top in the canvas, and the end of the rows
    std::vector<QWidget*> spare_;
    std::vector<QPointer<QWidget>> chained_;
    int made_ = 0;
    int width_ = -1;
    bool placing_ = false;
    bool placeQueued_ = false;
    bool updating_ = false;  // rows and their places are out of step while an update runs
    bool movingFocus_ = false;  // the list itself moves the focus
    QPointer<QWidget> focused_;  // the focus as it was before the latest change
    QMetaObject::Connection focusWatch_;
    // The row at the top of the view and how far into it the view starts; at the bottom anchor,
    // whether the view was at its end.
    qsizetype anchorPlace_ = -1;
    int anchorOffset_ = 0;
    bool atEnd_ = true;
    int placedScroll_ = 0;
    // The list holds the focus because its row went: Tab enters the row now at this place.
    qsizetype resumePlace_ = -1;
};

template <typename Row, typename Widget = QWidget>
class KeyedColumn final : public KeyedColumnBase {
public:
    struct Binder {
        // A new row widget, showing nothing yet.
        std::function<Widget*()> make;
        // Shows that record in the widget: a record of another key when a spare widget is reused,
        // else the same key with new values; only what differs needs setting.
        std::function<void(Widget& widget, const Row& row)> show;
        // Optional: the height a row will likely take before it is built (default: the last measured).
        std::function<int(const Row& row, int width)> guessHeight = {};
    };

    explicit KeyedColumn(Binder binder, Options options = {}, QWidget* parent = nullptr)
        : KeyedColumnBase(options, parent), binder_(std::move(binder)) {}

    // The whole list as it is now.
    void setRows(std::vector<Row> rows) {
        const kit::lists::KeyedDiff diff = kit::lists::keyedDiff(rows_, rows, 0);
        rows_ = std::move(rows);
        if (!diff.unchanged()) applyDiff(diff);
    }
    // One row with a new record of the same key at its place (nothing else is compared); a record
    // of another key there is an update of the whole list.
    void setRow(qsizetype place, Row row) {
        if (kit::lists::putRow(rows_, place, std::move(row), [this](std::vector<Row> rows) { setRows(std::move(rows)); })) rowChanged(place);
    }
    const std::vector<Row>& rows() const { return rows_; }

    Widget* widgetOf(qsizetype place) const { return static_cast<Widget*>(widgetAt(place)); }
    // The record of the row whose widget is (or holds) inside; null for none.
    const Row* rowOf(const QWidget* inside) const {
        const qsizetype place = placeOf(inside);
        return place < 0 ? nullptr : &rows_[std::size_t(place)];
    }
    template <typename Key>
    std::optional<qsizetype> placeOfKey(const Key& key) const {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].key() == key) return qsizetype(i);
        return std::nullopt;
    }

protected:
    QWidget* makeRowWidget() override { return binder_.make(); }
    void bindRow(QWidget* widget, qsizetype place) override { binder_.show(*static_cast<Widget*>(widget), rows_[std::size_t(place)]); }
    int guessHeight(qsizetype place, int width) const override {
        return binder_.guessHeight ? binder_.guessHeight(rows_[std::size_t(place)], width) : -1;
    }

private:
    Binder binder_;
    std::vector<Row> rows_;
};

}  // namespace kit::ui
