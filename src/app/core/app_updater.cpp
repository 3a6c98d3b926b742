#include "app/core/app_updater.h"

#include "kit/container/errors.h"
#include "platform/platform_services.h"
#include "platform/process_start.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <cmath>

namespace {

// What the download's handlers and the dialog's Cancel share; the dialog may outlive the download.
struct SetupDownloadState {
    QPointer<QNetworkReply> reply;
    bool cancelled = false;
    bool writeFailed = false;
};

QString safeVersionText(const QString& version) {
    QString out;
    out.reserve(version.size());
    for (const QChar c : version) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          c == u'.' || c == u'-' || c == u'_' || c == u'+';
        out += kept ? c : u'_';
    }
    return out;
}

}  // namespace

namespace app_updater {

QString progressText(std::optional<double> fraction) {
    if (!fraction) return QStringLiteral("Starting…");
    return QString::number(std::lround(*fraction * 100)) + u'%';
}

}  // namespace app_updater

QString AppUpdater::setupPath(const LatestApp& latest) {
    const QString version = latest.windowsVersion.value_or(latest.version);
    return QDir(QDir::tempPath()).filePath(QStringLiteral("Moxalune-Setup-") + safeVersionText(version) + QStringLiteral(".exe"));
}

QCoro::Task<> AppUpdater::run(std::shared_ptr<UpdateView> view, std::optional<LatestApp> latest) {
    if (!latest || !latest->windowsUrl) {
        view->say(app_updater::kNoUpdate);
        co_return;
    }
    // The downloaded program is run: it comes over TLS or not at all.
    if (!app_update::isSecureDownload(*latest->windowsUrl)) {
        view->say(app_updater::kNotSecure);
        co_return;
    }
    if (!view->shown()) co_return;
    // Asked before the download, so a missing registration does not cost one.
    auto& processes = platform::service<platform::ProcessStart>();

    const QString target = setupPath(*latest);
    const QString title = QStringLiteral("Downloading Moxalune ") + latest->windowsVersion.value_or(latest->version);
    auto downloading = download(view, *latest->windowsUrl, target, title);
    const bool finished = co_await std::move(downloading);
    if (!finished) co_return;

    // Saves that wait go first: the setup program may replace the client at once.
    const QString program = QDir::toNativeSeparators(target);
    std::function<bool()> handOver = [&processes, program] { return processes.startDetached(program); };
    auto ending = view->endProgram(std::move(handOver));
    const bool ended = co_await std::move(ending);
    if (!ended) throw kit::UserError(app_updater::kCannotStart);
}

QCoro::Task<bool> AppUpdater::download(std::shared_ptr<UpdateView> view, QString url, QString target, QString title) {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw kit::UserError(app_updater::kCannotSave);

    // A client of its own: none of the service client's headers, address or time-outs, and so
    // never the user's token.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);

    auto state = std::make_shared<SetupDownloadState>();
    view->openProgress(title, [state] {
        if (!state->reply || state->reply->isFinished()) return;
        state->cancelled = true;
        state->reply->abort();
    });

    QNetworkReply* reply = network.get(request);
    state->reply = reply;
    // Progress is counted here as the bytes are written (the reply's own progress signal is
    // rationed and may stay silent for a while); the size is the answer's Content-Length.
    const std::weak_ptr<UpdateView> weakView = view;
    qint64 written = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, weakView, &file, &written] {
        if (state->writeFailed) return;
        const QByteArray chunk = reply->readAll();
        if (file.write(chunk) != chunk.size()) {
            state->writeFailed = true;
            reply->abort();
            return;
        }
        written += chunk.size();
        const qint64 size = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (size <= 0) return;  // unknown size: the dialog keeps "Starting…"
        if (auto v = weakView.lock()) v->setProgress(std::min(1.0, double(written) / double(size)));
    });

    co_await reply;
    reply->disconnect();  // nothing more comes; the handlers hold references into this frame

    const bool received = !state->writeFailed && reply->error() == QNetworkReply::NoError;
    bool saved = false;
    if (received) {
        const QByteArray rest = reply->readAll();
        saved = file.write(rest) == rest.size();
    }
    file.close();
    if (saved && file.error() != QFileDevice::NoError) saved = false;
    if (!saved) file.remove();
#if !defined(_WIN32)
    // A program is started from it (elsewhere the name says so).
    if (saved) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
#endif
    // The network delivered but the disk did not take it: no failure of the download itself.
    const bool notSaved = state->writeFailed || (received && !saved);

    auto closing = view->closeProgress();
    co_await std::move(closing);
    if (notSaved) throw kit::UserError(app_updater::kCannotSave);
    if (!saved && !state->cancelled && view->shown()) view->say(app_updater::kDownloadFailed);
    co_return saved;
}
