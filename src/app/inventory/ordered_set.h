// A set that remembers the order in which its members came in.
#pragma once

#include <QList>
#include <QSet>
#include <initializer_list>

template <typename T>
class OrderedSet {
public:
    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> values) {
        for (const T& v : values) insert(v);
    }
    // Repeated values keep their first place.
    explicit OrderedSet(const QList<T>& values) {
        for (const T& v : values) insert(v);
    }

    // True when the value was not there yet.
    bool insert(const T& value) {
        if (members_.contains(value)) return false;
        members_.insert(value);
        order_.append(value);
        return true;
    }
    bool remove(const T& value) {
        if (!members_.remove(value)) return false;
        order_.removeOne(value);
        return true;
    }
    bool contains(const T& value) const { return members_.contains(value); }
    qsizetype size() const { return order_.size(); }
    bool isEmpty() const { return order_.isEmpty(); }
    // The members in the order they came in.
    const QList<T>& values() const { return order_; }
    auto begin() const { return order_.begin(); }
    auto end() const { return order_.end(); }

    bool operator==(const OrderedSet& other) const { return order_ == other.order_; }

private:
    QList<T> order_;
    QSet<T> members_;
};
