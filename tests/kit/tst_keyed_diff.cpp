// The keyed difference on plain vectors: what it says went, moved, came and changed, and that its
// steps, applied in their order, turn the old list into the new one.
#include "kit/lists/keyed_diff.h"
#include "test_registry.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>
#include <algorithm>

class KeyedDiffTest : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void stepsRebuildTheNewList_data();
    void stepsRebuildTheNewList();
    void oneFarMoveIsOneMove();
    void movesBeyondTheLimitAreLeftOut();
};

namespace {

struct Cell {
    QString key;
    int value = 0;
    QString keyOf() const { return key; }
    bool operator==(const Cell&) const = default;
};

// "a b:2 c" -> rows a=1, b=2, c=1
std::vector<Cell> cells(const QString& text) {
    std::vector<Cell> out;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = word.split(u':');
        out.push_back({parts[0], parts.size() > 1 ? parts[1].toInt() : 1});
    }
    return out;
}

kit::lists::KeyedDiff diffOf(const std::vector<Cell>& before, const std::vector<Cell>& after, qsizetype maxMoves = kit::lists::kEveryMove) {
    return kit::lists::keyedDiff(before, after, &Cell::keyOf, maxMoves);
}

QString spansText(const std::vector<kit::lists::Span>& spans) {
    QStringList out;
    for (const auto& s : spans) out << QStringLiteral("%1+%2").arg(s.first).arg(s.count);
    return out.join(u' ');
}

QString placesText(const std::vector<qsizetype>& places) {
    QStringList out;
    for (qsizetype p : places) out << QString::number(p);
    return out.join(u' ');
}

// The old list taken through the diff's steps, in their order; fails the test on a step that
// does not fit the list as it stands.
std::vector<Cell> applied(std::vector<Cell> list, const std::vector<Cell>& after, const kit::lists::KeyedDiff& d) {
    for (auto it = d.removed.rbegin(); it != d.removed.rend(); ++it) {
        if (it->first + it->count > qsizetype(list.size())) return {};
        list.erase(list.begin() + it->first, list.begin() + it->first + it->count);
    }
    if (d.reordered && !d.moves.empty()) {
        for (const auto& m : d.moves) {
            Cell moving = list[std::size_t(m.from)];
            list.erase(list.begin() + m.from);
            list.insert(list.begin() + m.to, moving);
        }
    } else if (d.reordered) {
        std::vector<qsizetype> order;  // new places of the kept rows, in the order they stand
        for (qsizetype p : d.newPlace)
            if (p >= 0) order.push_back(p);
        std::vector<std::pair<qsizetype, Cell>> byNew;
        for (std::size_t i = 0; i < list.size(); ++i) byNew.push_back({order[i], list[i]});
        std::sort(byNew.begin(), byNew.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < list.size(); ++i) list[i] = byNew[i].second;
    }
    for (const auto& s : d.inserted) {
        if (s.first > qsizetype(list.size())) return {};
        list.insert(list.begin() + s.first, after.begin() + s.first, after.begin() + s.first + s.count);
    }
    if (list.size() != after.size()) return {};
    // Before the changed rows take their values, every place holds its key, and only the changed
    // places differ.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].key != after[i].key) return {};
        const bool changed = std::binary_search(d.changed.begin(), d.changed.end(), qsizetype(i));
        if (changed == (list[i] == after[i])) return {};
    }
    for (qsizetype c : d.changed) list[std::size_t(c)] = after[std::size_t(c)];
    return list;
}

// The fewest moves: the kept rows minus the longest run already in order (by a slow count).
qsizetype fewestMoves(const kit::lists::KeyedDiff& d) {
    std::vector<qsizetype> seq;
    for (qsizetype p : d.newPlace)
        if (p >= 0) seq.push_back(p);
    std::vector<qsizetype> best(seq.size(), 1);
    qsizetype longest = 0;
    for (std::size_t i = 0; i < seq.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            if (seq[j] < seq[i]) best[i] = std::max(best[i], best[j] + 1);
        longest = std::max(longest, best[i]);
    }
    return qsizetype(seq.size()) - longest;
}

}  // namespace

void KeyedDiffTest::steps_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<int>("moves");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("changed");
    QTest::newRow("nothing to nothing") << "" << "" << "" << 0 << "" << "";
    QTest::newRow("empty to three") << "" << "a b c" << "" << 0 << "0+3" << "";
    QTest::newRow("three to empty") << "a b c" << "" << "0+3" << 0 << "" << "";
    QTest::newRow("the same rows") << "a b c" << "a b c" << "" << 0 << "" << "";
    QTest::newRow("one value changed in place") << "a b c" << "a b:2 c" << "" << 0 << "" << "1";
    QTest::newRow("added at the end") << "a b" << "a b c d" << "" << 0 << "2+2" << "";
    QTest::newRow("added at the start") << "a b" << "x a b" << "" << 0 << "0+1" << "";
    QTest::newRow("first moved to the end") << "a b c d" << "b c d a" << "" << 1 << "" << "";
    QTest::newRow("two swapped") << "a b c d" << "a c b d" << "" << 1 << "" << "";
    QTest::newRow("turned around") << "a b c d" << "d c b a" << "" << 3 << "" << "";
    QTest::newRow("moved and changed") << "a b c" << "c:5 a b" << "" << 1 << "" << "0";
    QTest::newRow("gone, new and changed at once") << "a b c d" << "x a c:2 y" << "1+1 3+1" << 0 << "0+1 3+1" << "2";
    QTest::newRow("nothing in common") << "a b" << "c d e" << "0+2" << 0 << "0+3" << "";
    // A key's rows match in order: the first old a with the first new a, and so on.
    QTest::newRow("a repeated key keeps its rows in order") << "a:1 a:2 b" << "a:1 b a:2" << "" << 1 << "" << "";
    QTest::newRow("a repeated key's extra old row goes") << "a:1 a:2 b" << "a:1 b" << "1+1" << 0 << "" << "";
    QTest::newRow("a repeated key's extra new row comes") << "a b" << "a a b" << "" << 0 << "1+1" << "";
    QTest::newRow("a repeated key's rows change values in order") << "a:1 a:2" << "a:2 a:1" << "" << 0 << "" << "0 1";
}

void KeyedDiffTest::steps() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, removed);
    QFETCH(int, moves);
    QFETCH(QString, inserted);
    QFETCH(QString, changed);
    const auto old = cells(before);
    const auto next = cells(after);
    const auto d = diffOf(old, next);
    QCOMPARE(spansText(d.removed), removed);
    QCOMPARE(int(d.moves.size()), moves);
    QCOMPARE(d.reordered, moves > 0);
    QCOMPARE(spansText(d.inserted), inserted);
    QCOMPARE(placesText(d.changed), changed);
    QCOMPARE(d.unchanged(), removed.isEmpty() && moves == 0 && inserted.isEmpty() && changed.isEmpty());
    QVERIFY(applied(old, next, d) == next);
    // Each side's places point at each other.
    for (std::size_t i = 0; i < old.size(); ++i)
        if (const qsizetype to = d.newPlace[i]; to >= 0) QCOMPARE(d.oldPlace[std::size_t(to)], qsizetype(i));
}

void KeyedDiffTest::stepsRebuildTheNewList_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("maxMoves");
    QTest::newRow("short lists, every move") << 1u << 8 << int(-1);
    QTest::newRow("short lists with repeated keys") << 2u << 12 << int(-1);
    QTest::newRow("a page's worth, every move") << 3u << 60 << int(-1);
    QTest::newRow("a page's worth, few moves allowed") << 4u << 60 << 3;
    QTest::newRow("a long list, no moves spelled out") << 5u << 400 << 0;
}

void KeyedDiffTest::stepsRebuildTheNewList() {
    QFETCH(quint32, seed);
    QFETCH(int, size);
    QFETCH(int, maxMoves);
    QRandomGenerator random(seed);
    // Keys from a pool smaller than the list when keys may repeat (the second row).
    const int pool = seed == 2 ? size / 3 : size * 2;
    for (int round = 0; round < 200; ++round) {
        std::vector<Cell> old;
        std::vector<Cell> next;
        for (int i = 0, n = random.bounded(size + 1); i < n; ++i)
            old.push_back({QString::number(random.bounded(pool)), int(random.bounded(3))});
        if (seed != 2) {  // distinct keys
            std::sort(old.begin(), old.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });
            old.erase(std::unique(old.begin(), old.end(), [](const Cell& a, const Cell& b) { return a.key == b.key; }), old.end());
            std::shuffle(old.begin(), old.end(), random);
        }
        // The next list: some rows dropped, some kept (some with a new value), a few new ones, shuffled in part.
        for (const Cell& cell : old)
            if (random.bounded(4) != 0) next.push_back({cell.key, random.bounded(4) == 0 ? cell.value + 1 : cell.value});
        for (int i = 0, n = random.bounded(size / 4 + 1); i < n; ++i)
            next.insert(next.begin() + random.bounded(int(next.size()) + 1), Cell{QStringLiteral("n%1").arg(i), 0});
        for (int i = 0, n = random.bounded(4); i < n && next.size() > 1; ++i)
            std::swap(next[random.bounded(int(next.size()))], next[random.bounded(int(next.size()))]);

        const auto d = diffOf(old, next, maxMoves < 0 ? kit::lists::kEveryMove : maxMoves);
        QVERIFY2(applied(old, next, d) == next, qPrintable(QStringLiteral("round %1").arg(round)));
        const qsizetype fewest = fewestMoves(d);
        QCOMPARE(d.reordered, fewest > 0);
        if (maxMoves < 0 || fewest <= maxMoves) {
            QCOMPARE(qsizetype(d.moves.size()), fewest);
        } else {
            QVERIFY(d.moves.empty());
        }
    }
}

void KeyedDiffTest::oneFarMoveIsOneMove() {
    // The last of 3,000 rows comes first: one move, not 2,999.
    std::vector<Cell> old;
    for (int i = 0; i < 3000; ++i) old.push_back({QString::number(i), i});
    std::vector<Cell> next = old;
    std::rotate(next.begin(), next.end() - 1, next.end());
    const auto d = diffOf(old, next, 16);
    QVERIFY(d.reordered);
    QCOMPARE(d.moves.size(), std::size_t(1));
    QCOMPARE(d.moves[0], (kit::lists::Move{2999, 0}));
    QVERIFY(d.changed.empty());
    QVERIFY(applied(old, next, d) == next);
}

void KeyedDiffTest::movesBeyondTheLimitAreLeftOut() {
    // 3,000 rows turned around need 2,999 moves: beyond the limit the new places alone say it.
    std::vector<Cell> old;
    for (int i = 0; i < 3000; ++i) old.push_back({QString::number(i), i});
    std::vector<Cell> next(old.rbegin(), old.rend());
    const auto d = diffOf(old, next, 16);
    QVERIFY(d.reordered);
    QVERIFY(d.moves.empty());
    QCOMPARE(d.newPlace.front(), qsizetype(2999));
    QCOMPARE(d.newPlace.back(), qsizetype(0));
    QVERIFY(applied(old, next, d) == next);
}

MOXA_TEST(KeyedDiffTest);
#include "tst_keyed_diff.moc"
