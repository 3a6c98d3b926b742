#include "platform/secure_store_keychain.h"

#include "kit/async/start_up.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace platform {

namespace {

// Starts the job and ends when it has finished (successfully or not). The first job of a run loads
// the keyring's library and reaches its service over D-Bus: it waits for the first frame.
QCoro::Task<> finish(QKeychain::Job* job) {
    co_await kit::startUp::done();
    auto finished = qCoro(job, &QKeychain::Job::finished);  // connected before the job can finish
    job->start();
    co_await std::move(finished);
}

template <typename JobT>
std::unique_ptr<JobT> makeJob(const QString& service, const QString& key) {
    auto job = std::make_unique<JobT>(service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);  // never a plain-text copy of a secret
    job->setKey(key);
    return job;
}

// What went wrong, in the keychain's words; it never names the secret.
QString reason(const QKeychain::Job& job) {
    const QString text = job.errorString().trimmed();
    return text.isEmpty() ? QStringLiteral("error %1").arg(int(job.error())) : text;
}

class KeychainStore final : public SecureStore {
public:
    explicit KeychainStore(QString service) : service_(std::move(service)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override {
        auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
        co_await finish(job.get());
        if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
        if (job->error() != QKeychain::NoError)
            throw SecureStoreError(QStringLiteral("The secure storage could not be read (%1).").arg(reason(*job)));
        co_return job->textData();
    }

    QCoro::Task<> write(QString key, QString value) override {
        auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
        job->setTextData(value);
        co_await finish(job.get());
        if (job->error() != QKeychain::NoError)
            throw SecureStoreError(
                QStringLiteral("The secret could not be saved in the secure storage (%1).").arg(reason(*job)));
    }

    QCoro::Task<> remove(QString key) override {
        auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
        co_await finish(job.get());
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            throw SecureStoreError(
                QStringLiteral("The secret could not be removed from the secure storage (%1).").arg(reason(*job)));
    }

private:
    QString service_;
};

}  // namespace

std::shared_ptr<SecureStore> makeKeychainStore(const QString& serviceName) {
    return std::make_shared<KeychainStore>(serviceName);
}

}  // namespace platform
