// The lines of a stock take on the counting page, as rows of the model list: a row holds what it
// shows, already written out, and a painter draws it as a card. A stock take of "Everything" holds
// thousands of lines; only the rows in view are painted, and a change of one line's count
// repaints its row alone.
#pragma once

#include "app/inventory/stock_count.h"
#include "kit/ui/row_delegate.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

// One line as its row shows it.
struct CountLine {
    enum class Tone { Matches, Over, Short };

    qint64 id = 0;
    QString name;
    QString expected;  // "Expected 10 pcs", and " · by serial" for a line counted by serial
    QString count;     // the count, or "—" while the line is not counted
    QString variance;  // "+2", "-1" or "matches"; empty while the line is not counted
    Tone tone = Tone::Matches;

    static CountLine of(const StockCount& count, const StockTakeLine& line);

    qint64 key() const { return id; }
    // Name, count (or "not counted"), difference and what is expected.
    QString accessibleName() const;
    bool operator==(const CountLine&) const = default;
};

using CountLineModel = kit::ui::KeyedListModel<CountLine>;

// How a line is drawn: a card the list's width less its margins, with the name (two lines at most,
// cut with "…") and what is expected under it, and at its end the count in bold with the difference
// under it (green when over, red when short, muted "matches"). Fonts and their metrics are made
// once per style; a name's width decides whether its row is one line high or two.
class CountLinePainting {
public:
    static constexpr int kSideMargin = 16;
    static constexpr int kRowGap = 6;
    static constexpr int kPadding = 14;
    static constexpr int kPaddingY = 10;
    static constexpr int kGap = 12;
    static constexpr int kFiguresWidth = 96;
    static constexpr int kRadius = 12;

    // The fonts follow the base font (the application's).
    explicit CountLinePainting(const QFont& base);

    // box: the row's whole place in the list (the card is inset by the margins and the gap).
    void paint(QPainter& painter, const QRect& box, const CountLine& line, bool hovered, kit::ui::CardPictures& cards) const;
    QSize size(const CountLine& line, int width) const;
    // The card inside a row's place.
    static QRect cardIn(const QRect& box);

private:
    int nameRoom(int width) const;

    QFont nameFont_;
    QFont smallFont_;
    QFont countFont_;
    QFont varianceFont_;
    QFont toneFont_;  // the difference's, when there is one
    QFontMetrics nameMetrics_;
    int oneLineHeight_;
    int twoLineHeight_;
};

class CountLinePainter final : public kit::ui::RowDelegate<CountLine> {
public:
    CountLinePainter(CountLineModel* model, QObject* parent);

    // Rows are pressed to count them (while the stock take is being counted): they show the hover.
    void setPressable(bool pressable) { pressable_ = pressable; }
    // A theme or font change: fonts again, and the views lay out and paint again.
    void restyle(const QFont& base);

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const CountLine& line) const override;
    QSize rowSize(const CountLine& line, int width) const override;
    void paintFocus(QPainter& painter, const QStyleOptionViewItem& option) const override;

private:
    CountLinePainting painting_;
    bool pressable_ = false;
    mutable kit::ui::CardPictures cards_;
};
