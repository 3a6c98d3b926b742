// The update action: downloads the announced Windows setup program into the temporary folder with
// a progress dialog, then ends the program as every end of it goes (what pages hold unsaved is sent
// or kept first), starting the setup program on the way out so that it can replace the client.
//
// The steps know nothing of widgets: what the page shows (its messages and the progress dialog)
// comes through an UpdateView. Screens call update_progress_dialog::runUpdate(this, latest), which
// gives the steps the page's view.
#pragma once

#include "app/core/app_update.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// What the updater shows on the page that asked for the update.
class UpdateView {
public:
    virtual ~UpdateView() = default;

    // The page that asked is still there.
    virtual bool shown() const = 0;
    // A short message in the page's message area.
    virtual void say(const QString& text) = 0;
    // Shows the modal progress dialog (a tap outside does not close it); cancel runs when the user
    // presses "Cancel".
    virtual void openProgress(const QString& title, std::function<void()> cancel) = 0;
    // None while the size is unknown, else the share received (0 to 1).
    virtual void setProgress(std::optional<double> fraction) = 0;
    // Closes the dialog, if it is still open, and completes once it has gone.
    virtual QCoro::Task<> closeProgress() = 0;
    // The program's end: what waits is sent (or kept) under the closing's cover, then handOver()
    // runs. True when it answered true: the program then ends normally, with exit code 0. False:
    // the program goes on.
    virtual QCoro::Task<bool> endProgram(std::function<bool()> handOver) = 0;
};

class AppUpdater {
public:
    // Gives up (completes) when nothing can be downloaded, the page has gone, the download was
    // cancelled or failed; otherwise ends the program through its closing (the pending saves
    // finish first) and starts the downloaded setup program as the last step before the window
    // closes. A file that cannot be written and a program that cannot be started throw a
    // kit::UserError, left to the caller (the program then goes on).
    static QCoro::Task<> run(std::shared_ptr<UpdateView> view, std::optional<LatestApp> latest);

    // Downloads url into target, showing the dialog titled title. True when the whole file came;
    // false after a failure (the message said) or a cancellation (nothing said). Whatever did not
    // finish is deleted.
    static QCoro::Task<bool> download(std::shared_ptr<UpdateView> view, QString url, QString target, QString title);

    // "Moxalune-Setup-<version>.exe" in the system's temporary folder: the Windows version, else the
    // published version, with anything but letters, digits, ".", "-", "_" and "+" made "_" so the
    // service's text can never leave the folder.
    static QString setupPath(const LatestApp& latest);
};

namespace app_updater {

inline const QString kNoUpdate = QStringLiteral("No update is available to download right now.");
inline const QString kNotSecure =
    QStringLiteral("This update is not offered over a secure connection, so it was not downloaded.");
inline const QString kDownloadFailed = QStringLiteral("The download did not finish. Check your internet and try again.");
inline const QString kCannotSave = QStringLiteral("The update could not be saved on this computer.");
inline const QString kCannotStart = QStringLiteral("The downloaded update could not be started.");

// "Starting…" while the size is unknown, else the rounded percent ("42%").
QString progressText(std::optional<double> fraction);

}  // namespace app_updater
