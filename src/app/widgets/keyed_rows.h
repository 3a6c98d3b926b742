// A column of rows kept by key across reloads: an update keeps the widget of every row whose data
// is unchanged, builds anew only the rows whose data changed, drops the rows that have gone and
// puts them all in the order given. The keyboard focus stays with the row of the same key (on the
// control of the same name when that row was built anew), so a refresh neither scrolls nor moves
// the focus of whoever is working down the list.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <boost/json/object.hpp>
#include <functional>
#include <utility>
#include <vector>

class QVBoxLayout;

class KeyedRows : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(const boost::json::object& data)>;
    using Row = std::pair<QString, boost::json::object>;  // key, data

    KeyedRows(Builder build, int spacing, QWidget* parent = nullptr);

    void update(const QList<Row>& rows);
    int count() const { return int(rows_.size()); }
    QWidget* row(const QString& key) const;

private:
    struct Kept {
        QString key;
        boost::json::object data;
        QPointer<QWidget> widget;
    };

    Builder build_;
    QVBoxLayout* layout_;
    std::vector<Kept> rows_;
};
