// The page record every paged list reads.
#pragma once

#include "kit/json/read.h"

#include <QList>

// One page of a list answer.
template <typename T>
struct PageOf {
    QList<T> items;
    bool hasMore = false;

    // `readItem` turns one object of "items" into a T (a record's fromJson).
    template <typename F>
    static PageOf fromJson(const boost::json::object& json, F&& readItem) {
        namespace j = kit::json;
        PageOf page;
        for (const auto* item : j::strictObjectList(json, "items")) page.items.append(readItem(*item));
        page.hasMore = j::strictFlag(json, "has_more");
        j::strictInt(json, "page");
        return page;
    }
};
