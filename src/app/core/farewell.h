// Tells the service that a token is given up, after the client that used it has forgotten it: one
// request with that token through a client of its own, not waited for, whose answer changes nothing
// (a 401 included: the service refused that token already).
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ApiClient;

class Farewell {
public:
    Farewell();
    ~Farewell();
    Farewell(const Farewell&) = delete;
    Farewell& operator=(const Farewell&) = delete;

    // POSTs path, without a body, to the address and with the time-outs of `like`, carrying token
    // (and branch, when given). Returns at once; the request ends with this object at the latest.
    void post(const ApiClient& like, const QString& path, const QString& token,
              std::optional<qint64> branch = std::nullopt);

private:
    std::vector<std::unique_ptr<ApiClient>> clients_;  // one per farewell, until the next one
};
