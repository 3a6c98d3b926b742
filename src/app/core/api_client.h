// The one way the application talks to the service's REST API, and the one way a failed call
// reaches the screens.
//
//   auto api = ref.read(providers::apiClientProvider);
//   const ApiClient::Query query{{"page", page}, {"search", text}};   // a named local: see below
//   auto answer = co_await api->get(u"inventory/stock"_qs, query);
//   auto sale = co_await api->post(u"sales/"_qs + api_client::pathSegment(code) + u"/void"_qs);
//
// Paths are relative to the API root and have no leading "/". Pieces of a path that come from data
// go through api_client::pathSegment. Every failure of the HTTP exchange is an ApiException whose
// message is a finished sentence; an ApiException without a status means no answer came.
// Build a query or a body as a named local before the co_await (g++ 12 destroys braced
// temporaries inside a co_await expression twice).
#pragma once

#include "app/core/piece_sink.h"
#include "kit/container/errors.h"
#include "kit/json/json.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <boost/json.hpp>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

class ApiException : public kit::UserError {
public:
    // The sentences the service's failures are shown with, per key of the request, in the answer's order.
    class FieldErrors {
    public:
        using Entry = std::pair<QString, QStringList>;

        FieldErrors() = default;
        explicit FieldErrors(QList<Entry> entries) : entries_(std::move(entries)) {}

        bool isEmpty() const { return entries_.isEmpty(); }
        qsizetype size() const { return entries_.size(); }
        bool contains(const QString& key) const;
        // The sentences of the key; empty when it has none.
        QStringList value(const QString& key) const;
        QStringList keys() const;
        const QList<Entry>& entries() const { return entries_; }
        auto begin() const { return entries_.begin(); }
        auto end() const { return entries_.end(); }

    private:
        QList<Entry> entries_;
    };

    explicit ApiException(QString message, std::optional<int> status = std::nullopt, FieldErrors fieldErrors = {},
                          std::optional<boost::json::object> body = std::nullopt);

    // The answer's HTTP status; none when no answer came (offline, time-out).
    std::optional<int> status() const { return status_; }
    const FieldErrors& fieldErrors() const { return fieldErrors_; }
    // The answer's JSON object, an empty object when the answer was no JSON object, none without an answer.
    const std::optional<boost::json::object>& body() const { return body_; }
    // The first sentence of the key's field errors.
    std::optional<QString> fieldError(const QString& key) const;

private:
    std::optional<int> status_;
    FieldErrors fieldErrors_;
    std::optional<boost::json::object> body_;
};

class ApiClient {
public:
    // One query parameter: callers pass texts and integers.
    class QueryValue {
    public:
        QueryValue(QString text) : text_(std::move(text)) {}
        QueryValue(const char* text) : text_(QString::fromUtf8(text)) {}
        template <std::integral T>
            requires(!std::same_as<T, bool>)
        QueryValue(T number) : text_(QString::number(number)) {}
        const QString& text() const { return text_; }

    private:
        QString text_;
    };
    using Query = QList<std::pair<QString, QueryValue>>;
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // A file of the API loaded outside the client (an expense's attachment picture).
    struct Authorized {
        QUrl url;
        Headers headers;
    };

    static constexpr int kConnectTimeoutMs = 15'000;
    static constexpr int kReceiveTimeoutMs = 30'000;
    // The most of an answer that waits unread in Qt's network layer: the rest stays on the socket
    // until it is read, so one turn of the event loop never meets more than this to take.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;
    // The most an answer may cost, packed or not: both the text read (unpacked) and what reading it
    // builds (see kit::json::Budget) stay within it, and the answer fails at once when either would
    // pass it. A catalogue of a million products reads 0.5 GB of text into about 1.4 GB of values;
    // a bomb that hits the limit takes at most about twice it. No ratio is checked: a catalogue of
    // long repeated texts packs far tighter than Qt's own decoder allows.
    static constexpr qint64 kAnswerLimitBytes = qint64(2) << 30;

    explicit ApiClient(const QString& serverUrl);
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // The service address without trailing "/"; the API root is it + "/api/v1/".
    const QString& serverUrl() const { return serverUrl_; }
    void setServerUrl(const QString& url);
    const QString& apiRoot() const { return apiRoot_; }

    // Read anew for every request: a change applies to the next request sent.
    const std::optional<QString>& token() const { return token_; }
    void setToken(std::optional<QString> token) { token_ = std::move(token); }
    const std::optional<qint64>& branchId() const { return branchId_; }
    void setBranchId(std::optional<qint64> branchId) { branchId_ = branchId; }
    // Called after an answer with status 401, before its ApiException reaches the caller, when the
    // request was sent with the token and the address in force now (a late 401 of an earlier
    // session refuses a token nobody uses any more). Replaces any earlier hook; an empty function
    // removes it.
    void setOnUnauthorized(std::function<void()> hook) { onUnauthorized_ = std::move(hook); }
    const std::function<void()>& onUnauthorized() const { return onUnauthorized_; }

    // Connect: until the request is on its way. Receive: the longest silence of the service once the
    // request was sent. Both run on kit::clock().
    void setTimeouts(int connectMs, int receiveMs);
    int connectTimeoutMs() const { return connectTimeoutMs_; }
    int receiveTimeoutMs() const { return receiveTimeoutMs_; }
    // For tests and benchmarks: another limit than kAnswerLimitBytes.
    void setAnswerLimit(qint64 bytes) { answerLimit_ = bytes; }
    qint64 answerLimit() const { return answerLimit_; }

    // All of these answer the service's JSON object; an answer that is no object comes as {"data": it}.
    // Each asks for its answer packed ("gzip, deflate") and unpacks it itself; a large or packed
    // answer is read in a worker, after its end. Every answer is bounded by the limit above.
    QCoro::Task<boost::json::object> get(QString path, Query query = {});
    // GET for a large answer (the till's catalogue, a stock take): the same object as a document,
    // inflated and parsed in a worker as it arrives, whose tree is freed in one step wherever the last
    // holder lets it go. Nothing of its text is kept beside the tree (text() is empty): the sink's
    // pieces are the answer as it was before packing. With a sink, the answer's pieces go to it as
    // they arrive; once the document is returned the sink holds the whole body, unless it was told
    // to drop what it got.
    // With a reader, the elements of its array go to it while the answer is parsed as it arrives;
    // the document says whether they did (lifted()). A body read after its end is never lifted.
    QCoro::Task<std::shared_ptr<const kit::json::Document>> getDocument(
        QString path, Query query = {}, std::shared_ptr<PieceSink> sink = nullptr,
        std::shared_ptr<kit::json::ElementReader> reader = nullptr);
    QCoro::Task<boost::json::object> post(QString path, std::optional<boost::json::object> data = std::nullopt);
    QCoro::Task<boost::json::object> put(QString path, boost::json::object body);
    QCoro::Task<boost::json::object> patch(QString path, boost::json::object body);
    QCoro::Task<boost::json::object> del(QString path);
    // A multipart form sent with POST: the fields flattened (maps as key[k], lists as key[i], flags as
    // "1"/"0", null left out), "_method" when method is not POST, then the file. A file that cannot be
    // read fails with a kit::UserError before anything is sent.
    QCoro::Task<boost::json::object> upload(QString path, boost::json::object fields, QString fileField,
                                            QString filePath, QString method = QStringLiteral("POST"));

    // Requests whose answer (or failure) has not reached its caller yet. Tests wait for none to know
    // that a late answer has been taken and dealt with.
    int underWay() const { return *underWay_; }

    // A web page of the service (no API root), for the system browser.
    QUrl webUrl(const QString& path) const;
    // The address under the API root and the headers that authorise it.
    Authorized authorized(const QString& path) const;

private:
    // What a request goes out with: the token and the address in force when it is sent. Its answer
    // belongs to that pair; once either has changed (a sign-out, another sign-in, another address)
    // the answer is late, and its 401 calls no hook.
    struct Origin {
        std::optional<QString> token;
        QString serverUrl;
        bool operator==(const Origin&) const = default;
    };
    Origin origin() const { return {token_, serverUrl_}; }

    class Stream;
    // A 2xx answer: its status and its body in the pieces it arrived in (packed as its
    // Content-Encoding says), or, when it was read as it arrived, none of it and that parse.
    struct Received {
        int status = 0;
        QByteArrayList body;
        QByteArray encoding;
        std::shared_ptr<Stream> stream;
    };

    QNetworkRequest request(const QString& path, const Query& query = {}) const;
    QCoro::Task<boost::json::object> exchange(QNetworkReply* reply);
    // Sends and waits; every failure is thrown as its ApiException (the 401 hook run first), and an
    // answer past the limit ends there. With asDocument, a 2xx body is inflated and parsed in a
    // worker while it arrives (a redirect's target too), and none of it is kept in `body`.
    QCoro::Task<Received> receive(QNetworkReply* reply, bool asDocument = false,
                                  std::shared_ptr<PieceSink> sink = nullptr,
                                  std::shared_ptr<kit::json::ElementReader> reader = nullptr);

    std::unique_ptr<QNetworkAccessManager> manager_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<int> underWay_ = std::make_shared<int>(0);  // shared: an exchange may outlive the client
    QString serverUrl_;
    QString apiRoot_;
    std::optional<QString> token_;
    std::optional<qint64> branchId_;
    std::function<void()> onUnauthorized_;
    int connectTimeoutMs_ = kConnectTimeoutMs;
    int receiveTimeoutMs_ = kReceiveTimeoutMs;
    qint64 answerLimit_ = kAnswerLimitBytes;
};

namespace api_client {

// The service address this build talks to unless the user saved another.
QString defaultServerUrl();

// One piece of a path, percent-encoded ("/", "+", "?", "#", "%" and blanks included).
QString pathSegment(const QString& piece);

inline const QString kNoConnection =
    QStringLiteral("No connection to the server. Check your internet connection and try again.");
inline const QString kTooSlow =
    QStringLiteral("The server is taking too long to answer. Check your internet connection and try again.");
inline const QString kServerError = QStringLiteral("Something went wrong on the server. Please try again.");
// A certificate the system does not trust: no request was sent, and the line itself is fine.
inline const QString kCertificateNotVerified = QStringLiteral(
    "The server's certificate could not be verified, so the client did not connect. Check the server address, or "
    "ask whoever runs the server to fix its certificate.");
// A compressed answer that cannot be unpacked whole.
inline const QString kAnswerCut = QStringLiteral("The server's answer was cut off before its end. Please try again.");
inline const QString kAnswerDamaged =
    QStringLiteral("The server's answer arrived damaged and could not be read. Please try again.");
// Past the client's own limit (ApiClient::kAnswerLimitBytes).
QString answerTooLarge(qint64 limitBytes);
// Packed in a way the client never asked for.
QString unknownEncoding(const QByteArray& contentEncoding);

}  // namespace api_client
