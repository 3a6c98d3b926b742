#include "app/core/api_client.h"

#include "kit/async/clock.h"
#include "kit/async/spawn.h"
#include "kit/json/json.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent>
#include <atomic>
#include <deque>
#include <mutex>

namespace {

using boost::json::object;
using boost::json::value;

const QString kForbidden = QStringLiteral("You don't have permission to do that.");
const QString kNotFound = QStringLiteral("That could not be found.");
const QString kTooMany = QStringLiteral("Too many attempts. Please wait a moment and try again.");

QString withoutLeadingSlash(const QString& path) { return path.startsWith(u'/') ? path.mid(1) : path; }

// An answer at least this large is read in a worker: parsing it on the UI thread would stop the window.
constexpr qsizetype kParseInWorkerFrom = 64 * 1024;

qsizetype sizeOf(const QByteArrayList& pieces) {
    qsizetype size = 0;
    for (const QByteArray& piece : pieces) size += piece.size();
    return size;
}

// What the reply holds. Qt's network thread takes no more from the socket than the reply's read
// buffer holds until it is read here, so an answer never piles up while the event loop is busy, to
// be copied in one long turn afterwards (25 MB took a tenth of a second and more). What waits is
// mostly one block as that thread read it, which a read of exactly its size takes over without a
// copy; otherwise at most the bound is copied.
void takeAvailable(QNetworkReply& reply, QByteArrayList& into) {
    while (reply.bytesAvailable() > 0) {
        QByteArray piece = reply.read(std::min(reply.bytesAvailable(), ApiClient::kReadBufferBytes));
        if (piece.isEmpty()) break;
        into.append(std::move(piece));
    }
}

// The first character that is not a blank QByteArray::trimmed drops; 0 when there is none.
char firstNonBlank(const QByteArrayList& pieces) {
    for (const QByteArray& piece : pieces)
        for (char c : piece)
            if (c != ' ' && (c < '\t' || c > '\r')) return c;
    return 0;
}

// Any answer but an object is wrapped one level deeper, and what is received must still read back
// once stored: it gets one level less.
int depthFor(char first) { return first == '{' ? kit::json::kMaxDepth : kit::json::kMaxDepth - 1; }

// Decodes the answer of a failed request into its exception: field errors in the answer's order, then
// the first field sentence, else the service's own message, else a sentence for the status.
ApiException failureOf(int status, const QByteArrayList& bytes) {
    object body = kit::json::tryParseObject(bytes).value_or(object{});
    QList<ApiException::FieldErrors::Entry> entries;
    if (const auto* errors = body.if_contains("errors"); errors && errors->is_object()) {
        for (const auto& [key, sentences] : errors->get_object()) {
            QStringList list;
            if (sentences.is_array()) {
                for (const auto& item : sentences.get_array()) list.append(kit::json::textForm(item));
            } else {
                list.append(kit::json::textForm(sentences));
            }
            entries.append({kit::json::toQString(key), list});
        }
    }
    std::optional<QString> message;
    for (const auto& entry : entries) {
        if (!entry.second.isEmpty()) {  // an empty list counts as no sentence
            message = entry.second.first();
            break;
        }
    }
    if (!message) {
        if (const auto* text = body.if_contains("message"); text && text->is_string()) {
            const QString service = kit::json::toQString(text->get_string());
            if (!service.trimmed().isEmpty()) message = service;
        }
    }
    if (!message) {
        switch (status) {
        case 403: message = kForbidden; break;
        case 404: message = kNotFound; break;
        case 429: message = kTooMany; break;
        default: message = api_client::kServerError; break;
        }
    }
    return ApiException(*message, status, ApiException::FieldErrors(std::move(entries)), std::move(body));
}

// The body of a 2xx answer as the object callers get.
object successOf(int status, const QByteArrayList& bytes) {
    const char first = firstNonBlank(bytes);
    if (!first) return object{{"data", nullptr}};
    auto parsed = kit::json::tryParse(bytes, depthFor(first));
    // An HTML error page or a cut-off answer is no success, whatever its status says.
    if (!parsed) throw ApiException(api_client::kServerError, status, {}, object{});
    if (parsed->is_object()) return std::move(parsed->get_object());
    return object{{"data", std::move(*parsed)}};
}

// The same, as a document that frees its tree in one step, from the body's first character that is
// not a blank (0: none) and its parse (null: no JSON).
std::shared_ptr<const kit::json::Document> documentFrom(int status, char first, std::unique_ptr<kit::json::Document> document,
                                                        const QByteArrayList& bytes) {
    if (!first) return std::make_shared<const kit::json::Document>(object{{"data", nullptr}});
    if (!document) throw ApiException(api_client::kServerError, status, {}, object{});
    if (!document->root().is_object()) {
        object wrapped(document->root().storage());
        wrapped.emplace("data", std::move(document->root()));
        document->root() = std::move(wrapped);
    } else {
        // The answer as received, for a caller that stores it: no second encoding of a large tree.
        document->keepText(bytes);
    }
    return document;
}

std::shared_ptr<const kit::json::Document> documentOf(int status, const QByteArrayList& bytes) {
    const char first = firstNonBlank(bytes);
    auto document = first ? kit::json::tryParseDocument(bytes, depthFor(first)) : nullptr;
    return documentFrom(status, first, std::move(document), bytes);
}

// Runs decode in a worker when the answer is large, else here.
template <typename Decode>
auto decodeOffTheUiThread(qsizetype size, Decode decode) -> QCoro::Task<std::invoke_result_t<Decode>> {
    if (size < kParseInWorkerFrom) co_return decode();
    co_return co_await kit::runInWorker(std::move(decode));
}

// A redirect keeps the token only on the same host and never from https to http.
bool mayFollow(const QUrl& from, const QUrl& to) {
    if (from.host().compare(to.host(), Qt::CaseInsensitive) != 0) return false;
    return !(from.scheme() == u"https" && to.scheme() != u"https");
}

// Form fields of one value, flattened as the service's form parser reads them.
void flatten(const QString& name, const value& item, QList<std::pair<QString, QString>>& out) {
    switch (item.kind()) {
    case boost::json::kind::null: return;
    case boost::json::kind::object:
        for (const auto& [key, inner] : item.get_object())
            flatten(name + u'[' + kit::json::toQString(key) + u']', inner, out);
        return;
    case boost::json::kind::array: {
        const auto& list = item.get_array();
        for (std::size_t i = 0; i < list.size(); ++i) flatten(name + u'[' + QString::number(i) + u']', list[i], out);
        return;
    }
    case boost::json::kind::bool_: out.append({name, item.get_bool() ? QStringLiteral("1") : QStringLiteral("0")}); return;
    default: out.append({name, kit::json::textForm(item)}); return;
    }
}

// A name or file name inside a Content-Disposition header: quotes and line breaks escaped as browsers do.
QByteArray dispositionText(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return bytes;
}

QByteArray mediaTypeOf(const QString& fileName) {
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("jpg"), "image/jpeg"},  {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("png"), "image/png"},   {QStringLiteral("gif"), "image/gif"},
        {QStringLiteral("webp"), "image/webp"}, {QStringLiteral("bmp"), "image/bmp"},
        {QStringLiteral("heic"), "image/heic"}, {QStringLiteral("heif"), "image/heif"},
        {QStringLiteral("pdf"), "application/pdf"},
    };
    return types.value(QFileInfo(fileName).suffix().toLower(), "application/octet-stream");
}

QHttpPart textPart(const QString& name, const QString& text) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + dispositionText(name) + '"');
    part.setBody(text.toUtf8());
    return part;
}

}  // namespace

// ---- FieldErrors, ApiException ----

bool ApiException::FieldErrors::contains(const QString& key) const {
    for (const auto& entry : entries_)
        if (entry.first == key) return true;
    return false;
}

QStringList ApiException::FieldErrors::value(const QString& key) const {
    for (const auto& entry : entries_)
        if (entry.first == key) return entry.second;
    return {};
}

QStringList ApiException::FieldErrors::keys() const {
    QStringList keys;
    for (const auto& entry : entries_) keys.append(entry.first);
    return keys;
}

ApiException::ApiException(QString message, std::optional<int> status, FieldErrors fieldErrors,
                           std::optional<boost::json::object> body)
    : kit::UserError(std::move(message)), status_(status), fieldErrors_(std::move(fieldErrors)), body_(std::move(body)) {}

std::optional<QString> ApiException::fieldError(const QString& key) const {
    const QStringList sentences = fieldErrors_.value(key);
    if (sentences.isEmpty()) return std::nullopt;
    return sentences.first();
}

// ---- ApiClient ----

// A 2xx body parsed in a worker while it arrives, so that little of it is left to parse after its
// last byte. Pieces are fed in order on the UI thread and read on the pool one at a time, in order;
// the result is what documentOf makes of the whole body.
class ApiClient::Stream : public std::enable_shared_from_this<ApiClient::Stream> {
public:
    Stream(qint64 expectedSize, std::shared_ptr<kit::json::ElementReader> reader)
        : expected_(std::size_t(std::max<qint64>(expectedSize, 0))), reader_(std::move(reader)) {}

    // UI thread.
    void feed(const QByteArray& piece) {
        ++fed_;
        bool start = false;
        {
            std::lock_guard lock(queueMutex_);
            pending_.push_back(piece);
            start = !scheduled_;
            scheduled_ = true;
        }
        if (start) QtConcurrent::run([self = shared_from_this()] { self->readPending(); });
    }
    qsizetype fed() const { return fed_; }
    // The answer failed or was replaced: whatever is still pending is not read.
    void abandon() { abandoned_ = true; }

    // In a worker, after the last piece was fed: the first character that is not a blank (0: none)
    // and the document of all pieces (null when they are no JSON).
    std::pair<char, std::unique_ptr<kit::json::Document>> finish() {
        readPending();
        std::lock_guard reading(readMutex_);
        if (error_) std::rethrow_exception(error_);
        if (!parser_) return {first_, nullptr};
        return {first_, parser_->finish()};
    }

private:
    void readPending() {
        std::lock_guard reading(readMutex_);  // pieces are taken only under it, so they stay in order
        for (;;) {
            QByteArray piece;
            {
                std::lock_guard lock(queueMutex_);
                if (pending_.empty()) {
                    scheduled_ = false;
                    return;
                }
                piece = std::move(pending_.front());
                pending_.pop_front();
            }
            if (abandoned_) continue;
            try {
                read(piece);
            } catch (...) {  // out of memory, say: the reader of the result gets it, as from a parse after the end
                error_ = std::current_exception();
                abandoned_ = true;
            }
        }
    }
    // The nesting limit depends on the first character, so blanks before it wait for it.
    void read(const QByteArray& piece) {
        if (!parser_) {
            held_.append(piece);
            first_ = firstNonBlank({piece});
            if (!first_) return;
            parser_.emplace(expected_, depthFor(first_));
            parser_->lift(std::move(reader_));  // only a root object's array is lifted
            for (const QByteArray& early : std::exchange(held_, {}))
                parser_->write(std::string_view(early.constData(), std::size_t(early.size())));
            return;
        }
        parser_->write(std::string_view(piece.constData(), std::size_t(piece.size())));
    }

    const std::size_t expected_;
    std::shared_ptr<kit::json::ElementReader> reader_;
    qsizetype fed_ = 0;
    std::atomic<bool> abandoned_{false};
    std::mutex queueMutex_;
    std::deque<QByteArray> pending_;
    bool scheduled_ = false;
    std::mutex readMutex_;
    std::exception_ptr error_;
    char first_ = 0;
    QByteArrayList held_;
    std::optional<kit::json::DocumentParser> parser_;
};

ApiClient::ApiClient(const QString& serverUrl) : manager_(std::make_unique<QNetworkAccessManager>()) {
    manager_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    setServerUrl(serverUrl);
}

ApiClient::~ApiClient() {
    // Requests still under way end now, as failures without an answer; their coroutines see that the
    // client is gone and touch nothing of it.
    *alive_ = false;
    const auto replies = manager_->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    for (auto* reply : replies) reply->abort();
}

void ApiClient::setServerUrl(const QString& url) {
    QString address = url.trimmed();
    while (address.endsWith(u'/')) address.chop(1);
    serverUrl_ = address;
    apiRoot_ = address + QStringLiteral("/api/v1/");
}

void ApiClient::setTimeouts(int connectMs, int receiveMs) {
    connectTimeoutMs_ = connectMs;
    receiveTimeoutMs_ = receiveMs;
}

QNetworkRequest ApiClient::request(const QString& path, const Query& query) const {
    QUrl url(apiRoot_ + path);
    if (!query.isEmpty()) {
        QByteArray text;
        for (const auto& [key, item] : query) {
            if (!text.isEmpty()) text += '&';
            text += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(item.text());
        }
        url.setQuery(QString::fromLatin1(text));
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    if (token_) request.setRawHeader("Authorization", "Bearer " + token_->toUtf8());
    if (branchId_) request.setRawHeader("X-Branch-Id", QByteArray::number(*branchId_));
    // HTTP/1.1 only: the time-outs tell the connect phase from the receive phase by requestSent.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The bearer token is the only credential: no cookies go out or are kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

QCoro::Task<boost::json::object> ApiClient::get(QString path, Query query) {
    return exchange(manager_->get(request(path, query)));
}

QCoro::Task<std::shared_ptr<const kit::json::Document>> ApiClient::getDocument(
    QString path, Query query, std::shared_ptr<PieceSink> sink, std::shared_ptr<kit::json::ElementReader> reader) {
    Received answer = co_await receive(manager_->get(request(path, query)), true, sink, std::move(reader));
    const int status = answer.status;
    auto stream = answer.stream && answer.stream->fed() == answer.body.size() ? std::move(answer.stream) : nullptr;
    if (!stream && sink) sink->drop();  // the body is read after its end: the sink did not follow it
    auto decode = [status, bytes = std::move(answer.body), stream = std::move(stream)] {
        if (!stream) return documentOf(status, bytes);
        auto [first, document] = stream->finish();
        return documentFrom(status, first, std::move(document), bytes);
    };
    // A document is asked for because the answer is large: it is always read in a worker.
    std::shared_ptr<const kit::json::Document> document;
    std::exception_ptr failure;
    try {
        document = co_await kit::runInWorker(std::move(decode));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (sink) sink->drop();  // what it has is no answer
        std::rethrow_exception(failure);
    }
    co_return document;
}

QCoro::Task<boost::json::object> ApiClient::post(QString path, std::optional<boost::json::object> data) {
    QNetworkRequest req = request(path);
    QByteArray body;
    if (data) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        body = kit::json::write(*data);
    }
    return exchange(manager_->post(req, body));
}

QCoro::Task<boost::json::object> ApiClient::put(QString path, boost::json::object body) {
    QNetworkRequest req = request(path);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return exchange(manager_->put(req, kit::json::write(body)));
}

QCoro::Task<boost::json::object> ApiClient::patch(QString path, boost::json::object body) {
    QNetworkRequest req = request(path);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return exchange(manager_->sendCustomRequest(req, "PATCH", kit::json::write(body)));
}

QCoro::Task<boost::json::object> ApiClient::del(QString path) {
    return exchange(manager_->deleteResource(request(path)));
}

QCoro::Task<boost::json::object> ApiClient::upload(QString path, boost::json::object fields, QString fileField,
                                                   QString filePath, QString method) {
    // The file is read whole before anything is sent, so a bad path never leaves half a form behind.
    QFile file(filePath);
    const QString fileName = QFileInfo(filePath).fileName();
    if (!file.open(QIODevice::ReadOnly))
        throw kit::UserError(QStringLiteral("The file \"%1\" could not be read (%2).").arg(fileName, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw kit::UserError(QStringLiteral("The file \"%1\" could not be read (%2).").arg(fileName, file.errorString()));

    QList<std::pair<QString, QString>> texts;
    for (const auto& [key, item] : fields) flatten(kit::json::toQString(key), item, texts);
    if (method.compare(u"POST", Qt::CaseInsensitive) != 0) texts.append({QStringLiteral("_method"), method});

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, text] : texts) form->append(textPart(name, text));
    QHttpPart filePart;
    filePart.setRawHeader("Content-Disposition", "form-data; name=\"" + dispositionText(fileField) + "\"; filename=\"" +
                                                     dispositionText(fileName) + '"');
    filePart.setRawHeader("Content-Type", mediaTypeOf(fileName));
    filePart.setBody(data);
    form->append(filePart);

    QNetworkReply* reply = manager_->post(request(path), form);
    form->setParent(reply);
    co_return co_await exchange(reply);
}

QCoro::Task<boost::json::object> ApiClient::exchange(QNetworkReply* sent) {
    Received answer = co_await receive(sent);
    const int status = answer.status;
    const qsizetype size = sizeOf(answer.body);
    auto decode = [status, bytes = std::move(answer.body)] { return successOf(status, bytes); };
    co_return co_await decodeOffTheUiThread(size, std::move(decode));
}

QCoro::Task<ApiClient::Received> ApiClient::receive(QNetworkReply* sent, bool readAsItArrives,
                                                    std::shared_ptr<PieceSink> sink,
                                                    std::shared_ptr<kit::json::ElementReader> reader) {
    // The reply's signals move the one timer from the connect phase to the receive phase; the timer
    // and the handlers hold the watch weakly or through the reply, so nothing outlives the exchange.
    // Counted until the caller has the outcome (the count goes down as this frame's locals end).
    struct UnderWay {
        std::shared_ptr<int> count;
        explicit UnderWay(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
        ~UnderWay() { --*count; }
        UnderWay(const UnderWay&) = delete;
        UnderWay& operator=(const UnderWay&) = delete;
    };
    const UnderWay underWay(underWay_);
    // The request was made from the client's fields in this same turn: this is what it went out with.
    const Origin sentAs = origin();
    struct Watch {
        bool requestSent = false;
        bool timedOut = false;
        bool redirectRefused = false;
        kit::Timer timer;
    };
    const std::shared_ptr<bool> alive = alive_;
    const int receiveMs = receiveTimeoutMs_;
    QPointer<QNetworkReply> reply(sent);
    // The bound reaches Qt's network thread with a request that starts at once (GET, DELETE); one
    // with a body starts a turn later, so it is given again once the request is out.
    sent->setReadBufferSize(kReadBufferBytes);
    QObject::connect(sent, &QNetworkReply::requestSent, sent, [reply] {
        if (reply) reply->setReadBufferSize(kReadBufferBytes);
    });
    auto watch = std::make_shared<Watch>();
    const std::weak_ptr<Watch> weakWatch = watch;
    const std::function<void()> expire = [weakWatch, reply] {
        if (auto w = weakWatch.lock()) {
            w->timedOut = true;
            if (reply && !reply->isFinished()) reply->abort();
        }
    };
    const auto heard = [weakWatch, expire, receiveMs] {
        if (auto w = weakWatch.lock()) {
            w->requestSent = true;
            w->timer = kit::singleShot(receiveMs, expire);
        }
    };
    watch->timer = kit::singleShot(connectTimeoutMs_, expire);
    QObject::connect(sent, &QNetworkReply::requestSent, sent, heard);
    QObject::connect(sent, &QNetworkReply::metaDataChanged, sent, heard);
    QObject::connect(sent, &QNetworkReply::downloadProgress, sent, heard);
    // A body on its way means the connection stands; sending has no time-out of its own.
    QObject::connect(sent, &QNetworkReply::uploadProgress, sent, [weakWatch](qint64 bytesSent, qint64) {
        if (auto w = weakWatch.lock(); w && bytesSent > 0 && !w->requestSent) w->timer.stop();
    });
    // The body is taken as it arrives, so that no single copy of a large answer is made here.
    auto body = std::make_shared<QByteArrayList>();
    const std::weak_ptr<QByteArrayList> weakBody = body;
    // Read as it arrives while every piece so far is of a 2xx body; else it is read after the end.
    struct Following {
        bool broken = false;
        std::shared_ptr<Stream> stream;
        std::shared_ptr<PieceSink> sink;  // takes what the stream takes
        std::shared_ptr<kit::json::ElementReader> reader;  // for the stream's parse
        void take(QNetworkReply& from, const QByteArrayList& pieces, qsizetype first) {
            if (broken || first >= pieces.size()) return;
            const QVariant status = from.attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299 || (!stream && first > 0)) {
                stop();
                return;
            }
            if (!stream)
                stream = std::make_shared<Stream>(from.header(QNetworkRequest::ContentLengthHeader).toLongLong(),
                                                  std::move(reader));
            for (qsizetype i = first; i < pieces.size(); ++i) {
                stream->feed(pieces[i]);
                if (sink) sink->piece(pieces[i]);
            }
        }
        void stop() {
            broken = true;
            if (stream) stream->abandon();
            stream.reset();
            if (sink) sink->drop();
            sink.reset();
        }
    };
    auto following = readAsItArrives ? std::make_shared<Following>() : nullptr;
    if (following) {
        following->sink = std::move(sink);
        following->reader = std::move(reader);
    }
    const std::weak_ptr<Following> weakFollowing = following;
    QObject::connect(sent, &QNetworkReply::readyRead, sent, [weakBody, weakFollowing, reply] {
        auto b = weakBody.lock();
        if (!b || !reply) return;
        const qsizetype before = b->size();
        takeAvailable(*reply, *b);
        if (auto f = weakFollowing.lock()) f->take(*reply, *b, before);
    });
    const QUrl origin = sent->url();
    QObject::connect(sent, &QNetworkReply::redirected, sent, [weakWatch, weakBody, weakFollowing, reply,
                                                              origin](const QUrl& target) {
        if (!reply) return;
        if (auto b = weakBody.lock()) b->clear();  // what came before the redirect is not the answer
        if (auto f = weakFollowing.lock(); f && f->stream) f->stop();
        if (mayFollow(origin, target)) {
            emit reply->redirectAllowed();
            return;
        }
        if (auto w = weakWatch.lock()) w->redirectRefused = true;
        reply->abort();
    });

    // Whatever way this ends but a 2xx answer, the parse that follows the body stops.
    struct StopUnlessTaken {
        std::shared_ptr<Following> following;
        ~StopUnlessTaken() {
            if (following) following->stop();
        }
    } stopUnlessTaken{following};

    co_await sent;

    watch->timer.stop();
    if (reply) reply->deleteLater();
    if (!*alive || !reply) throw ApiException(api_client::kNoConnection);
    if (watch->timedOut) throw ApiException(api_client::kTooSlow);
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (watch->redirectRefused) throw failureOf(statusAttribute.toInt(), QByteArrayList());
    const QNetworkReply::NetworkError error = reply->error();
    // Connection and proxy errors (codes below 200) mean no whole answer came, even after a status line.
    const bool transportFailed = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    if (transportFailed || !statusAttribute.isValid()) throw ApiException(api_client::kNoConnection);

    const int status = statusAttribute.toInt();
    const qsizetype before = body->size();
    takeAvailable(*reply, *body);
    if (status >= 200 && status <= 299) {
        std::shared_ptr<Stream> stream;
        if (following) {
            following->take(*reply, *body, before);
            if (!following->broken) {
                stream = std::move(following->stream);
                if (following->sink) following->sink->complete();
                following->sink.reset();  // it has the whole body: the caller keeps it
            }
        }
        co_return Received{status, std::move(*body), std::move(stream)};
    }

    const qsizetype size = sizeOf(*body);
    auto decode = [status, bytes = std::move(*body)] { return failureOf(status, bytes); };
    ApiException failure = co_await decodeOffTheUiThread(size, std::move(decode));
    // A client destroyed meanwhile has no hook to call; a token or an address given up meanwhile
    // is no longer what the hook's owner signs in with.
    if (status == 401 && *alive && this->origin() == sentAs) {
        const std::function<void()> hook = onUnauthorized_;  // the hook may replace itself
        if (hook) {
            try {
                hook();
            } catch (...) {
                kit::reportUnhandled(std::current_exception(), "ApiClient::onUnauthorized");
            }
        }
    }
    throw failure;
}

QUrl ApiClient::webUrl(const QString& path) const { return QUrl(serverUrl_ + u'/' + withoutLeadingSlash(path)); }

ApiClient::Authorized ApiClient::authorized(const QString& path) const {
    Authorized result;
    result.url = QUrl(apiRoot_ + withoutLeadingSlash(path));
    result.headers.append({"Authorization", "Bearer " + token_.value_or(QString()).toUtf8()});
    if (branchId_) result.headers.append({"X-Branch-Id", QByteArray::number(*branchId_)});
    return result;
}

namespace api_client {

QString defaultServerUrl() { return QStringLiteral(MOXA_DEFAULT_SERVER_URL); }

QString pathSegment(const QString& piece) { return QString::fromLatin1(QUrl::toPercentEncoding(piece)); }

}  // namespace api_client
