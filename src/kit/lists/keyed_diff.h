// What changes between two lists of rows kept by key: which old rows went, which kept rows change
// place, which new rows come and which kept rows hold other values. It knows nothing of widgets:
// a Qt model turns it into insert, remove, move and dataChanged; the widget column into kept,
// moved, made and dropped row widgets.
//
//   struct Line { qint64 id; QString name; double count;
//                 qint64 key() const { return id; }
//                 bool operator==(const Line&) const = default; };
//   const kit::lists::KeyedDiff d = kit::lists::keyedDiff(before, after);
//   // d.removed, d.moves (or d.reordered), d.inserted, d.changed, in the order they apply
//
// Keys may repeat (a page of the service can list a record twice when the list shifts between
// two pages): the rows of one key are matched in order, the first old one with the first new one,
// the second with the second, and a key's extra rows count as removed or inserted.
#pragma once

#include <QHash>
#include <QtGlobal>

#include <concepts>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace kit::lists {

// A run of rows: [first, first + count).
struct Span {
    qsizetype first = 0;
    qsizetype count = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// One kept row taken out at `from` and put back so that it stands at `to`, both places in the
// list as it stands at that step.
struct Move {
    qsizetype from = 0;
    qsizetype to = 0;
    friend bool operator==(const Move&, const Move&) = default;
};

// The steps from the old list to the new one. They apply in this order: the removals (from the
// last span to the first, so each keeps its places), then the moves (one after another), then the
// insertions (from the first span to the last), and then the changed rows take their new values.
struct KeyedDiff {
    // Per old row: its place in the new list, or -1 when it went.
    std::vector<qsizetype> newPlace;
    // Per new row: its place in the old list, or -1 when it is new.
    std::vector<qsizetype> oldPlace;
    // The old rows that went, by old place, in ascending runs.
    std::vector<Span> removed;
    // The kept rows change their order.
    bool reordered = false;
    // Once the removals are done: the fewest moves that put the kept rows in their new order.
    // Left empty (with `reordered` set) when more than the caller's limit would be needed.
    std::vector<Move> moves;
    // The new rows, by new place, in ascending runs.
    std::vector<Span> inserted;
    // The new places of kept rows whose value differs (not ==), ascending.
    std::vector<qsizetype> changed;

    bool unchanged() const { return removed.empty() && !reordered && inserted.empty() && changed.empty(); }
};

// Spell out every move, however many.
inline constexpr qsizetype kEveryMove = std::numeric_limits<qsizetype>::max();

namespace detail {
// The removals, the order, the moves (up to maxMoves) and the insertions of a diff whose
// newPlace and oldPlace are filled.
void completeDiff(KeyedDiff& diff, qsizetype maxMoves);
}  // namespace detail

// The difference between two lists read by place, oldAt(i) for i < oldCount and newAt(j) for
// j < newCount (each answers a row), rows matched by keyOf(row) (a value QHash can hash) and
// compared with ==: for lists that are not vectors of their own (the rows of a longer list that a
// filter lets through). Spelling out m moves costs m times the list's length: pass a limit (0 for
// none) where only the new place of each row matters or a long list may be turned around. The
// cost is otherwise one pass and, from the first key that differs in place, one hash per row.
template <typename OldAt, typename NewAt, typename KeyOf>
    requires std::invocable<OldAt&, qsizetype> && std::invocable<NewAt&, qsizetype>
KeyedDiff keyedDiffAt(qsizetype oldCount, OldAt&& oldAt, qsizetype newCount, NewAt&& newAt, KeyOf&& keyOf,
                      qsizetype maxMoves = kEveryMove) {
    using Key = std::decay_t<std::invoke_result_t<KeyOf&, std::invoke_result_t<OldAt&, qsizetype>>>;
    KeyedDiff diff;
    diff.newPlace.assign(std::size_t(oldCount), -1);
    diff.oldPlace.assign(std::size_t(newCount), -1);

    // Rows that stand where they stood match without a hash (a value changed, rows added at the end).
    qsizetype same = 0;
    while (same < oldCount && same < newCount && std::invoke(keyOf, oldAt(same)) == std::invoke(keyOf, newAt(same))) {
        diff.newPlace[std::size_t(same)] = same;
        diff.oldPlace[std::size_t(same)] = same;
        ++same;
    }
    if (same < oldCount && same < newCount) {
        // Per key its first old place not matched yet; a key's further old places follow in `later`.
        QHash<Key, qsizetype> firstOf;
        firstOf.reserve(oldCount - same);
        std::vector<qsizetype> later(std::size_t(oldCount), -1);
        for (qsizetype i = oldCount; i-- > same;) {
            Key key = std::invoke(keyOf, oldAt(i));
            const auto it = firstOf.find(key);
            if (it == firstOf.end()) {
                firstOf.insert(std::move(key), i);
            } else {
                later[std::size_t(i)] = *it;
                *it = i;
            }
        }
        for (qsizetype j = same; j < newCount; ++j) {
            const auto it = firstOf.find(std::invoke(keyOf, newAt(j)));
            if (it == firstOf.end() || *it < 0) continue;
            const qsizetype old = *it;
            *it = later[std::size_t(old)];
            diff.newPlace[std::size_t(old)] = j;
            diff.oldPlace[std::size_t(j)] = old;
        }
    }
    for (qsizetype j = 0; j < newCount; ++j) {
        const qsizetype old = diff.oldPlace[std::size_t(j)];
        if (old >= 0 && !(oldAt(old) == newAt(j))) diff.changed.push_back(j);
    }
    detail::completeDiff(diff, maxMoves);
    return diff;
}

// The difference between before and after, rows matched by keyOf(row) and compared with ==
// (see keyedDiffAt).
template <typename Row, typename KeyOf>
    requires std::invocable<KeyOf&, const Row&>
KeyedDiff keyedDiff(const std::vector<Row>& before, const std::vector<Row>& after, KeyOf&& keyOf, qsizetype maxMoves = kEveryMove) {
    return keyedDiffAt(
        qsizetype(before.size()), [&before](qsizetype i) -> const Row& { return before[std::size_t(i)]; }, qsizetype(after.size()),
        [&after](qsizetype j) -> const Row& { return after[std::size_t(j)]; }, std::forward<KeyOf>(keyOf), maxMoves);
}

// Rows that name their own key: row.key().
template <typename Row>
concept KeyedRow = requires(const Row& row) {
    { row.key() };
    { row == row } -> std::convertible_to<bool>;
};

template <KeyedRow Row>
KeyedDiff keyedDiff(const std::vector<Row>& before, const std::vector<Row>& after, qsizetype maxMoves = kEveryMove) {
    return keyedDiff(before, after, [](const Row& row) { return row.key(); }, maxMoves);
}

// One record for the row at place: taken in place when it has that row's key, true when its value
// is new; a record of another key goes to whole(rows with it at place), the list's full update.
// A place the list does not hold changes nothing.
template <KeyedRow Row, typename Whole>
bool putRow(std::vector<Row>& rows, qsizetype place, Row row, Whole&& whole) {
    if (place < 0 || place >= qsizetype(rows.size())) return false;
    Row& held = rows[std::size_t(place)];
    if (!(held.key() == row.key())) {
        std::vector<Row> next = rows;
        next[std::size_t(place)] = std::move(row);
        std::invoke(whole, std::move(next));
        return false;
    }
    if (held == row) return false;
    held = std::move(row);
    return true;
}

}  // namespace kit::lists
