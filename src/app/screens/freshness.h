// How the paged list and the load-once view follow the records they show.
#pragma once

#include "app/core/record_changes.h"
#include "kit/container/container.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QEvent;
class QWidget;

// Keeps a view in step with the records it shows (app/core/record_changes.h). Once a record it
// follows was stored, the view loads again: at once while it shows (the notices of one turn make
// one load), else when it shows again. The view tells it when a load begins and ends, so it knows
// whether what shows was loaded after every change it heard.
class Freshness final : public QObject {
    Q_OBJECT
public:
    Freshness(QWidget* view, kit::Container& container, std::function<void()> load);

    // Follows the record of kind with that id, or every record of the kind without one.
    void follow(const QString& kind, std::optional<qint64> id);
    // What a view does when a page it opened has closed: loads again, at once while it shows, else
    // when it shows again; nothing when a load begun since it last came on screen is on its way
    // (the one a change heard meanwhile started).
    void refreshWhenShown();
    // True while what shows was loaded after every followed change heard.
    bool fresh() const { return shownUpTo_ >= heard_; }
    // True while a load is on its way.
    bool loading() const { return running_ > 0; }

    // The view's side: a load begins (answers what it will know of) and ends (applied or not).
    quint64 began();
    void ended(quint64 knows, bool applied);

signals:
    // A first load began, or the last one on its way ended.
    void loadingChanged(bool loading);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Followed {
        QString kind;
        std::optional<qint64> id;
    };

    void hear(const RecordChange& change);
    void schedule();

    QWidget* view_;
    std::function<void()> load_;
    QList<Followed> followed_;
    std::shared_ptr<RecordChanges> changes_;
    bool listening_ = false;
    bool stale_ = false;    // a change heard that no load has begun for
    bool queued_ = false;   // a load waits for the next turn
    quint64 heard_ = 0;     // changes heard
    quint64 shownUpTo_ = 0; // changes known to the last load applied
    int shows_ = 0;         // times the view came on screen
    int loadShow_ = -1;     // the showing in which the last load began
    int running_ = 0;       // loads on their way
};
