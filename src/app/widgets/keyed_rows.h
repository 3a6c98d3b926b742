// A column of rows kept by key across reloads: an update keeps the widget of every row whose data
// is unchanged (untouched: not rebuilt, moved only when the order changed, never restyled), builds
// anew only the rows whose data changed, drops the rows that have gone and puts them all in the
// order given. The keyboard focus stays with the row of the same key (on the control of the same
// name when that row was built anew), so a refresh neither scrolls nor moves the focus of whoever
// is working down the list.
//
// Inside a scroll area only what shows is built: the rows from the top down to two screens below
// the visible part; the rest are held as data and built as the reader scrolls towards them (a long
// list opens without building every row). An update keeps built as far down as it was built before.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <boost/json/object.hpp>
#include <functional>
#include <utility>
#include <vector>

class QScrollArea;
class QVBoxLayout;

class KeyedRows : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(const boost::json::object& data)>;
    using Row = std::pair<QString, boost::json::object>;  // key, data

    KeyedRows(Builder build, int spacing, QWidget* parent = nullptr);

    void update(const QList<Row>& rows);
    // The rows held, built or not.
    int count() const { return int(rows_.size()); }
    // The rows whose widgets exist (the first ones).
    int built() const { return built_; }
    // The row's widget; null for a key not held or not built yet.
    QWidget* row(const QString& key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Kept {
        QString key;
        boost::json::object data;
        QPointer<QWidget> widget;
        int height = -1;  // measured at heightWidth
        int heightWidth = -1;
    };

    void watchArea();
    // Builds rows after the built ones while their end is within two screens below the visible part.
    void buildAhead();
    QWidget* make(Kept& kept);
    int heightOf(Kept& kept, int width);
    void placeAll();
    void chainTabs(int from);

    Builder build_;
    int spacing_;
    QVBoxLayout* layout_;
    std::vector<Kept> rows_;
    int built_ = 0;
    QPointer<QScrollArea> area_;
    bool building_ = false;
};
