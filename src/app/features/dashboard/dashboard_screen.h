// The home page: a greeting, the period and branch choices, and the figures of the dashboard answer
// as cards, for the owner, a manager or a sales rep as the answer carries them.
#pragma once

#include "app/screens/page_frame.h"
#include "kit/async/soon.h"
#include "kit/container/container.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <exception>

class ProviderView;
struct Session;
namespace dashboard_screen {
struct PageActions;
}
class QScrollArea;
class QVBoxLayout;
namespace kit::ui {
class RefreshControl;
}

class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit DashboardScreen(kit::Container& container, QWidget* parent = nullptr);

    // What the page shows: nothing (signed out), a spinner, the failure, or the figures.
    enum class View { Empty, Loading, Failed, Figures };
    View view() const { return view_; }
    kit::ui::RefreshControl* refreshControl() const { return refresh_; }

private:
    void render();
    // A page of the scroll area's width whose column the parts go into.
    QWidget* newPage(QVBoxLayout** column) const;
    QWidget* figures();
    QWidget* failure(std::exception_ptr error);
    QWidget* spinner();
    int boxHeight() const;
    const Session* session() const;
    dashboard_screen::PageActions actions();
    void onRefreshRequested();
    QCoro::Task<> pullToRefresh();

    void go(const QString& location);
    void open(QWidget* page);

    kit::Container& container_;
    QScrollArea* scroll_;
    kit::ui::RefreshControl* refresh_;
    // The figures, the failure or the spinner, under the header.
    ProviderView* panel_;
    View view_ = View::Empty;
    // On the next turn: a tap that changed the query must not delete its own button mid-signal,
    // and several changes of one turn draw the page once.
    kit::Soon redraw_{this, [this] { render(); }};
};

// The arithmetic of the page's painted parts.
namespace dashboard_screen {

inline constexpr int kMaxBars = 24;

// Bar heights as shares of the strip: the last 24 amounts, each amount ÷ the largest (found from
// 0) held between 0.08 and 1; all 0.08 when the largest is 0 or less.
QList<double> miniBarFractions(const QList<double>& amounts);

// Columns of the statistic grid: 4 from 720 px, 3 from 340 px, else 2.
int statColumns(int width);

// The flex of each branch's segment of the share bar: sales ÷ total × 1000 rounded, held between
// 1 and 1000; 0 (no segment) for a branch without sales or when the total is 0 or less.
QList<int> shareFlex(const QList<double>& sales);
// A branch's share of the total as "90%", rounded half away from zero; "0%" for a total of 0 or less.
QString sharePercent(double sales, double total);

}  // namespace dashboard_screen
