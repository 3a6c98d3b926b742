#include "app/core/farewell.h"

#include "app/core/api_client.h"
#include "kit/async/spawn.h"

namespace {

QCoro::Task<> ignoreAnswer(QCoro::Task<boost::json::object> request) {
    try {
        co_await std::move(request);
    } catch (const ApiException&) {
        // Offline, refused or too slow: the token is forgotten here all the same.
    }
}

}  // namespace

Farewell::Farewell() = default;
Farewell::~Farewell() = default;

void Farewell::post(const ApiClient& like, const QString& path, const QString& token, std::optional<qint64> branch) {
    if (!client_) client_ = std::make_unique<ApiClient>(like.serverUrl());
    client_->setServerUrl(like.serverUrl());
    client_->setTimeouts(like.connectTimeoutMs(), like.receiveTimeoutMs());
    client_->setToken(token);
    client_->setBranchId(branch);
    kit::spawn(ignoreAnswer(client_->post(path)));
    // Each request takes its headers when it is sent: the next one starts without them.
    client_->setToken(std::nullopt);
    client_->setBranchId(std::nullopt);
}
