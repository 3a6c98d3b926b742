#include "app/core/farewell.h"

#include "app/core/api_client.h"
#include "kit/async/spawn.h"

#include <algorithm>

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
    // Those that have said theirs go now (never from inside their own answer).
    std::erase_if(clients_, [](const std::unique_ptr<ApiClient>& done) { return done->underWay() == 0; });
    // A client of its own for each farewell: a client's calls end when its token changes, and this
    // one's token is never given up while its request is under way.
    auto client = std::make_unique<ApiClient>(like.serverUrl());
    client->setTimeouts(like.connectTimeoutMs(), like.receiveTimeoutMs());
    client->setToken(token);
    client->setBranchId(branch);
    kit::spawn(ignoreAnswer(client->post(path)));
    clients_.push_back(std::move(client));
}
