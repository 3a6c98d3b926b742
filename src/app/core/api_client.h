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
#include "kit/async/cancel.h"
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
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace api_client {

// What one call may receive and how long it may take in all, from the moment it is made to its
// last byte, beside the client's connect and silence time-outs. The limit bounds the text read
// (unpacked) and what reading it holds at once (see kit::json::Budget): an answer that would pass
// either fails at once, with its status. What each call is given, and why, is listed in
// docs/architecture.md.
struct Bounds {
    qint64 answerBytes = 4 << 20;
    int deadlineMs = 60'000;
    // Its answer decides what this computer keeps (a sale, a hold, a resume): a sign-out or another
    // address does not cut it off, and the caller checks what still holds when it comes.
    bool keepsItsAnswer = false;
};
// Every call unless it says otherwise: the answers of pages, forms and steps are far smaller, and
// a sale that cannot be completed in a minute is queued offline (no answer came).
inline constexpr Bounds kEveryCall{};
// The till's sale, hold and resume: as every call, but answered whatever the session does meanwhile.
inline constexpr Bounds kTillChange{4 << 20, 60'000, true};
// A picture named by an address (a product photo, a logo): its bytes, packed or not.
inline constexpr Bounds kPicture{8 << 20, 30'000};
// The till's catalogue of the largest business this client is made for (a quarter of a million
// products) and one stock take of all of it, from what bench_first_load measures: reading a product
// as the till does holds up to 1,583 bytes (its text is 500), a stock take's line 958 (its text 292); a
// quarter more for room, rounded up. The deadlines let the plain text through a line of about
// 4 Mbit/s.
inline constexpr Bounds kCatalogue{qint64(480) << 20, 300'000};
inline constexpr Bounds kStockTake{qint64(288) << 20, 180'000};

}  // namespace api_client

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

    using Bounds = api_client::Bounds;

    static constexpr int kConnectTimeoutMs = 15'000;
    static constexpr int kReceiveTimeoutMs = 30'000;
    // The most of an answer that waits unread in Qt's network layer: the rest stays on the socket
    // until it is read, so one turn of the event loop never meets more than this to take.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;
    // The most of a failure's answer that is read (its message and field errors are far shorter):
    // past it, it is read as no JSON, and its status says what failed.
    static constexpr qint64 kFailureAnswerBytes = 1 << 20;

    explicit ApiClient(const QString& serverUrl);
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // The service address without trailing "/"; the API root is it + "/api/v1/".
    const QString& serverUrl() const { return serverUrl_; }
    // Another address cancels every call under way.
    void setServerUrl(const QString& url);
    const QString& apiRoot() const { return apiRoot_; }

    // Read anew for every request: a change applies to the next request sent.
    const std::optional<QString>& token() const { return token_; }
    // Another token (or none) cancels the calls under way that went out with the old one.
    void setToken(std::optional<QString> token);
    const std::optional<qint64>& branchId() const { return branchId_; }
    void setBranchId(std::optional<qint64> branchId) { branchId_ = branchId; }
    // Called after an answer with status 401, before its ApiException reaches the caller, when the
    // request was sent with the token and the address in force now (a late 401 of an earlier
    // session refuses a token nobody uses any more). Replaces any earlier hook; an empty function
    // removes it.
    void setOnUnauthorized(std::function<void()> hook) { onUnauthorized_ = std::move(hook); }
    const std::function<void()>& onUnauthorized() const { return onUnauthorized_; }

    // Connect: until the request is on its way. Receive: the longest silence of the service once the
    // request was sent. Both run on kit::clock(), as does each call's deadline (Bounds).
    void setTimeouts(int connectMs, int receiveMs);
    int connectTimeoutMs() const { return connectTimeoutMs_; }
    int receiveTimeoutMs() const { return receiveTimeoutMs_; }
    // For tests and benchmarks: no call reads more than this, whatever its bounds say.
    void setAnswerLimit(qint64 bytes) { answerCap_ = bytes; }

    // All of these answer the service's JSON object; an answer that is no object comes as {"data": it}.
    // Each asks for its answer packed ("gzip, deflate") and unpacks it itself; a large or packed
    // answer is read in a worker while it arrives, and none of its text is kept beside its tree.
    // Each is bounded by its Bounds. Cancelled (see below), a call fails as one that got no answer.
    //
    // A call is cancelled, and the parse of its answer stops, when the kit::Cancel of the
    // kit::CancelScope standing when it was made is cancelled (a page's load, once the page has
    // left), and when the token it was sent with, or the address, is no longer the client's (a
    // sign-out, another sign-in, another server address); a call sent without a token outlives a
    // change of token.
    QCoro::Task<boost::json::object> get(QString path, Query query = {}, Bounds bounds = {});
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
        std::shared_ptr<kit::json::ElementReader> reader = nullptr, Bounds bounds = {});
    QCoro::Task<boost::json::object> post(QString path, std::optional<boost::json::object> data = std::nullopt,
                                          Bounds bounds = {});
    QCoro::Task<boost::json::object> put(QString path, boost::json::object body, Bounds bounds = {});
    QCoro::Task<boost::json::object> patch(QString path, boost::json::object body, Bounds bounds = {});
    QCoro::Task<boost::json::object> del(QString path, Bounds bounds = {});
    // A multipart form sent with POST: the fields flattened (maps as key[k], lists as key[i], flags as
    // "1"/"0", null left out), "_method" when method is not POST, then the file. A file that cannot be
    // read fails with a kit::UserError before anything is sent.
    QCoro::Task<boost::json::object> upload(QString path, boost::json::object fields, QString fileField,
                                            QString filePath, QString method = QStringLiteral("POST"),
                                            Bounds bounds = {});
    // The bytes of a file named by an address outside the API (a picture: a product photo, a
    // logo), unpacked: an http or https GET without the token, the branch or cookies, that follows
    // redirects only to other http or https addresses without user information, never from https to
    // http. Bounded like every call; a status other than 2xx fails like one of the service. A failed
    // picture never gives half its bytes.
    QCoro::Task<QByteArray> fetch(QUrl url, Bounds bounds = api_client::kPicture);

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
    // What a 2xx answer is read into: a value (read as it arrives once it is large or packed), a
    // document (always as it arrives) or its bytes (a file, kept as they come).
    enum class Reading { Value, Document, Bytes };
    // A 2xx answer: its status and its body in the pieces it arrived in (packed as its
    // Content-Encoding says), or, when it was read as it arrived, none of it and that parse.
    struct Received {
        int status = 0;
        QByteArrayList body;
        QByteArray encoding;
        std::shared_ptr<Stream> stream;
        std::vector<kit::Cancel> whom;  // whoever may still let it go
    };
    // What a call is read as, and for how long and how much.
    struct Call {
        Reading reading = Reading::Value;
        Bounds bounds;
        bool outside = false;  // a file outside the API: redirects to any web address
        std::shared_ptr<PieceSink> sink;
        std::shared_ptr<kit::json::ElementReader> reader;
    };

    QNetworkRequest request(const QString& path, const Query& query = {}) const;
    Bounds capped(Bounds bounds) const;
    QCoro::Task<boost::json::object> exchange(QNetworkReply* reply, Bounds bounds);
    // Sends and waits; every failure is thrown as its ApiException (the 401 hook run first), and an
    // answer past the limit, or the deadline, ends there. A 2xx body read as it arrives (a
    // redirect's target too) is inflated and parsed in a worker, and none of it is kept in `body`.
    QCoro::Task<Received> receive(QNetworkReply* reply, Call call);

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
    std::optional<qint64> answerCap_;
    // Cancelled when the token, or the address, the calls under way went out with is given up.
    kit::Cancel tokenInForce_;
    kit::Cancel addressInForce_;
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
// Past the call's own limit (Bounds).
QString answerTooLarge(qint64 limitBytes);
// Packed in a way the client never asked for.
QString unknownEncoding(const QByteArray& contentEncoding);

// The bytes of pictures named by URL, for kit::ui::ImageLoader::setSource: ApiClient::fetch through
// one client of their own for the run (no token ever), which goes as the application closes.
std::function<QCoro::Task<QByteArray>(QUrl url)> pictureSource();

}  // namespace api_client
