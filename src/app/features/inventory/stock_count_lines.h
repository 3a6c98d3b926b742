// The lines of a stock take on the counting page, built only for what is in view: a stock take of
// "Everything" holds thousands of lines, and a row is made for the few a screen shows (and a few
// around them). Rows are kept by line id: a change of one line's count shows in its row alone,
// a new filter moves the rows that stay and fills the others from rows no longer in view, and the
// row that has the keyboard focus keeps it. Row heights come from each name's width (one line or
// two, cut with "…"), measured once per stock take, so placing rows walks no widgets.
#pragma once

#include "app/inventory/stock_count.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <vector>

class FitLabel;
class QLabel;
namespace kit::ui {
class ElidedLabel;
class TapCard;
}  // namespace kit::ui

// One line: its name, what is expected, the count and its difference. A card that is pressed to
// count it while the stock take is being counted, a plain card otherwise.
class CountLineRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFiguresWidth = 96;
    static constexpr int kPadding = 14;
    static constexpr int kGap = 12;

    CountLineRow(bool pressable, QWidget* parent);

    // Shows the line as the count holds it; only texts that differ are set again.
    void showLine(const StockCount& count, const StockTakeLine& line);
    qint64 lineId() const { return lineId_; }
    // The card that counts the line; null for a plain card.
    kit::ui::TapCard* card() const;
    // The row's height at that width with a name of one line or of two.
    int heightWithNameLines(int width, int lines);
    // The font names are drawn in.
    QFont nameFont() const;

private:
    enum class Tone { Matches, Over, Short };
    void paintTone();

    qint64 lineId_ = 0;
    QWidget* surface_;
    kit::ui::ElidedLabel* name_;
    QLabel* expected_;
    FitLabel* count_;
    FitLabel* variance_;
    Tone tone_ = Tone::Matches;
};

class CountLineList : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowGap = 6;
    static constexpr int kSideMargin = 16;

    explicit CountLineList(QWidget* parent = nullptr);

    // The count whose lines show: rows are made anew (pressable while it is being counted), and
    // each name is measured. None shows nothing.
    void setCount(const StockCount* count);
    // The lines to show, as places in the stock take's lines, in order.
    void setLines(QList<qsizetype> places);
    const QList<qsizetype>& lines() const { return places_; }
    // The line's count or serials changed: its row, when it has one, shows it.
    void lineChanged(qint64 id);
    // Many lines changed at once: every row there is shows its line again.
    void linesChanged();
    // Called for each row made, so the page can bind its card.
    void setOnRowMade(std::function<void(CountLineRow*)> fn) { onRowMade_ = std::move(fn); }
    // The control before the rows in Tab order (the rows come right after it, in the order shown).
    void setTabBefore(QWidget* before) { before_ = before; }

    // The row of that line when it has one now.
    CountLineRow* rowOf(qint64 id) const { return rows_.value(id); }
    // Rows made so far (in view, around it, and spare).
    int rowsMade() const { return made_; }
    // Shows the line at that place in lines() (a row is made for it if need be).
    CountLineRow* scrollToLine(qsizetype index);

protected:
    bool viewportEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void measureNames();
    void layOut();
    void placeRows();
    CountLineRow* takeRow();
    void giveBack(CountLineRow* row);
    qsizetype indexOfFocus() const;
    void chainTabs();
    int rowHeight(qsizetype place) const;
    qsizetype indexOfLine(qint64 id) const;

    const StockCount* count_ = nullptr;
    QWidget* canvas_;
    CountLineRow* sizer_ = nullptr;  // measures the two row heights, never shown
    QList<qsizetype> places_;
    std::vector<int> nameWidths_;  // per place in the stock take: the name's width on one line
    std::vector<int> tops_;        // per index in places_: where its row begins; one more at the end
    int laidWidth_ = -1;
    int oneLineHeight_ = 0;
    int twoLineHeight_ = 0;
    int nameRoom_ = 0;  // the width a name has in a row
    QHash<qint64, CountLineRow*> rows_;  // line id to its row, in view or around it
    QList<CountLineRow*> spare_;
    int made_ = 0;
    std::function<void(CountLineRow*)> onRowMade_;
    QPointer<QWidget> before_;
};
