#include "kit/lists/keyed_diff.h"

#include <algorithm>

namespace kit::lists::detail {

namespace {

// Runs of the places whose entry is -1 (gone, or new), ascending.
std::vector<Span> runsOfUnmatched(const std::vector<qsizetype>& places) {
    std::vector<Span> runs;
    for (qsizetype i = 0; i < qsizetype(places.size()); ++i) {
        if (places[std::size_t(i)] >= 0) continue;
        if (!runs.empty() && runs.back().first + runs.back().count == i) {
            ++runs.back().count;
        } else {
            runs.push_back({i, 1});
        }
    }
    return runs;
}

// Which entries of seq (distinct values) belong to one longest increasing run of it: those rows
// keep their place, every other kept row moves once.
std::vector<bool> longestIncreasing(const std::vector<qsizetype>& seq) {
    std::vector<qsizetype> tails;     // per length - 1: the index in seq ending the best run so far
    std::vector<qsizetype> before(seq.size(), -1);
    for (qsizetype i = 0; i < qsizetype(seq.size()); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), seq[std::size_t(i)],
                                         [&seq](qsizetype index, qsizetype value) { return seq[std::size_t(index)] < value; });
        if (at != tails.begin()) before[std::size_t(i)] = *(at - 1);
        if (at == tails.end()) {
            tails.push_back(i);
        } else {
            *at = i;
        }
    }
    std::vector<bool> stays(seq.size(), false);
    for (qsizetype i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[std::size_t(i)]) stays[std::size_t(i)] = true;
    return stays;
}

}  // namespace

void completeDiff(KeyedDiff& diff, qsizetype maxMoves) {
    diff.removed = runsOfUnmatched(diff.newPlace);
    diff.inserted = runsOfUnmatched(diff.oldPlace);

    // The kept rows as they stand once the removals are done, each by its new place.
    std::vector<qsizetype> kept;
    kept.reserve(diff.newPlace.size());
    for (const qsizetype to : diff.newPlace)
        if (to >= 0) kept.push_back(to);
    diff.reordered = !std::is_sorted(kept.begin(), kept.end());
    if (!diff.reordered) return;

    const std::vector<bool> staysInSeq = longestIncreasing(kept);
    const auto stayers = qsizetype(std::count(staysInSeq.begin(), staysInSeq.end(), true));
    if (qsizetype(kept.size()) - stayers > maxMoves) return;

    std::vector<bool> stays(diff.oldPlace.size(), false);  // by new place
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (staysInSeq[i]) stays[std::size_t(kept[i])] = true;

    // Every row that moves goes right after the kept row that comes before it in the new order,
    // taken in the new order: each then sits behind its predecessor, so the whole is in order.
    std::vector<qsizetype> now = kept;  // the list as the moves leave it, by new place
    const auto indexOf = [&now](qsizetype newPlace) { return qsizetype(std::find(now.begin(), now.end(), newPlace) - now.begin()); };
    qsizetype previous = -1;  // the last kept row in the new order so far
    for (qsizetype place = 0; place < qsizetype(diff.oldPlace.size()); ++place) {
        if (diff.oldPlace[std::size_t(place)] < 0) continue;
        if (!stays[std::size_t(place)]) {
            const qsizetype from = indexOf(place);
            const qsizetype after = previous < 0 ? -1 : indexOf(previous);
            const qsizetype to = after < 0 ? 0 : (from > after ? after + 1 : after);
            if (from < to) {
                std::rotate(now.begin() + from, now.begin() + from + 1, now.begin() + to + 1);
            } else if (from > to) {
                std::rotate(now.begin() + to, now.begin() + from, now.begin() + from + 1);
            }
            if (from != to) diff.moves.push_back({from, to});
        }
        previous = place;
    }
}

}  // namespace kit::lists::detail
