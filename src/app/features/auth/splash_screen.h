// The first page of every start: the brand's gradient, logo and welcome while the splash time runs
// and the session loads; the session's failure with "Try again" when the first load failed.
#pragma once

#include "app/widgets/error_view.h"
#include "kit/container/container.h"

#include <QPointer>
#include <QWidget>
#include <exception>

class QHBoxLayout;
class QLabel;
class QStackedLayout;

namespace splash_screen {

inline constexpr int kSplashMs = 2500;
// Test runs of the toolkit set it; the splash time then passes at once.
inline constexpr const char* kTestEnvironment = "VANTOR_TEST";

}  // namespace splash_screen

// The splash time: false until kSplashMs after its first use (true at once under the test-run
// marker), then true for the rest of the run, so a later visit to the splash does not wait again.
// The timer goes with the provider.
class SplashTimer : public kit::Notifier<bool> {
public:
    bool build() override;

private:
    kit::Timer timer_;
};

namespace splash_screen {

inline const kit::NotifierProvider<SplashTimer> splashShownProvider{"splash_screen.splashShownProvider"};

}  // namespace splash_screen

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(kit::Container& container, QWidget* parent = nullptr);

    // The failure shown, or null while the welcome shows.
    ErrorView* errorView() const { return errorView_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSession(std::exception_ptr error);
    void showPlatform(const QString& name, const QColor& brandColor);
    void dropErrorView();

    kit::Container& container_;
    QColor brandColor_;
    QStackedLayout* stack_;
    QWidget* welcome_;
    QWidget* errorCard_;
    QHBoxLayout* errorRow_;
    QLabel* heading_;
    QPointer<ErrorView> errorView_;
    std::exception_ptr shownError_;
};
