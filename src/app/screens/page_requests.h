// The requests a page's view sends are for that page: once the page has left (popped, replaced or
// reset away) or the view has gone, they are cancelled and the parse of their answers stops (see
// ApiClient). Loaded and PagedList start their loads through it.
//
//   auto request = requests_->start([&] { return load_(std::move(api)); });
//
// Only a request sent while start() runs is the page's: one an area client sends after an await
// of its own is not (it ends with its deadline, and the page's guard drops its answer).
#pragma once

#include "kit/async/cancel.h"

#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

namespace kit {
class Navigator;
}

class PageRequests final : public QObject {
    Q_OBJECT
public:
    explicit PageRequests(QWidget* view);
    ~PageRequests() override;

    // The page's Cancel: from now on, the navigators around the view are watched for its leaving.
    kit::Cancel forPage();
    // Runs fn (which sends requests) for the page.
    template <typename Fn>
    auto start(Fn&& fn) {
        const kit::CancelScope scope(forPage());
        return fn();
    }

private:
    void check();

    QWidget* view_;
    kit::Cancel cancel_;
    std::vector<QPointer<kit::Navigator>> watched_;
};
