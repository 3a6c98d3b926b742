// The update action of a page, and its progress dialog: a bar, "Starting…" or the percent, and
// "Cancel". The dialog and the messages go to the nearest overlay host around the page, so a page
// that lies in a gate of the window (the update-required screen) shows them above itself.
//
//   kit::spawn(update_progress_dialog::runUpdate(this, container_.read(app_update::latestAppProvider)));
#pragma once

#include "app/core/app_update.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

// The dialog's content.
class UpdateProgressDialog : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressDialog(const QString& title, QWidget* parent = nullptr);

    // None: moving without a value and "Starting…"; else the share received.
    void setProgress(std::optional<double> fraction);

    QProgressBar* bar() const { return bar_; }
    QLabel* status() const { return status_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void cancelRequested();

private:
    QLabel* title_;
    QProgressBar* bar_;
    QLabel* status_;
    QPushButton* cancel_;
};

namespace update_progress_dialog {

// AppUpdater::run for the page context: its messages, its progress dialog. A failure that the
// steps leave to their caller (the file cannot be saved, the program cannot be started) is shown
// as an error message on the page.
QCoro::Task<> runUpdate(QWidget* context, std::optional<LatestApp> latest);

}  // namespace update_progress_dialog
