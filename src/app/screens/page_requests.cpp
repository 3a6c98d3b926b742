#include "app/screens/page_requests.h"

#include "kit/nav/navigator.h"

#include <QWidget>
#include <algorithm>

PageRequests::PageRequests(QWidget* view) : QObject(view), view_(view) {}

// The view goes, and what it asked for with it.
PageRequests::~PageRequests() { cancel_.cancel(); }

kit::Cancel PageRequests::forPage() {
    // The navigators around the view now (a view may be put on a page after it was made).
    for (QWidget* p = view_->parentWidget(); p; p = p->parentWidget()) {
        auto* nav = qobject_cast<kit::Navigator*>(p);
        if (!nav) continue;
        const bool known = std::any_of(watched_.begin(), watched_.end(), [nav](const auto& w) { return w == nav; });
        if (known) continue;
        watched_.emplace_back(nav);
        connect(nav, &kit::Navigator::stackChanged, this, &PageRequests::check);
    }
    check();
    return cancel_;
}

void PageRequests::check() {
    if (!kit::Navigator::isOpen(view_)) cancel_.cancel();
}
