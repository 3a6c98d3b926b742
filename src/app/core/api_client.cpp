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
#include <QSslError>
#include <QtConcurrent>
#include <atomic>
#include <deque>
#include <mutex>
#include <zlib.h>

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

// The largest piece an inflated answer is handed on in: as the pieces of a plain one.
constexpr qsizetype kInflatedPiece = ApiClient::kReadBufferBytes;

// How an answer was packed, from its Content-Encoding: as it is (none, or "identity"), gzip or
// deflate (both inflated by zlib, which tells the two headers apart, as browsers and Qt do), or in
// a way the client never asked for.
struct Packing {
    bool inflate = false;
    bool unknown = false;
};

Packing packingOf(const QByteArray& contentEncoding) {
    Packing packing;
    int codings = 0;
    for (const QByteArray& item : contentEncoding.split(',')) {
        const QByteArray coding = item.trimmed().toLower();
        if (coding.isEmpty() || coding == "identity") continue;
        ++codings;
        if (coding == "gzip" || coding == "x-gzip" || coding == "deflate") packing.inflate = true;
        else packing.unknown = true;
    }
    if (codings > 1) packing.unknown = true;  // packed twice: asked for once
    if (packing.unknown) packing.inflate = false;
    return packing;
}

// zlib's inflate over the pieces of one answer as they come, handed on in pieces of kInflatedPiece
// (the last one shorter). A stream that is damaged, ends before its end or unpacks past the limit
// fails as the answer's ApiException; a gzip stream of several members is read whole.
class Inflater {
public:
    Inflater(int status, qint64 limit) : status_(status), limit_(limit) {
        if (inflateInit2(&stream_, MAX_WBITS + 32) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // The whole pieces made of it go to `out`; the rest waits for more.
    void write(const QByteArray& packed, QByteArrayList& out) {
        if (packed.isEmpty()) return;
        began_ = true;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
        stream_.avail_in = uInt(packed.size());
        while (stream_.avail_in > 0) {
            if (ended_) {  // another gzip member follows
                if (inflateReset(&stream_) != Z_OK) fail(api_client::kAnswerDamaged);
                ended_ = false;
            }
            step(out);
        }
    }
    // After the last piece: what is left goes to `out`.
    void finish(QByteArrayList& out) {
        if (began_ && !ended_) fail(api_client::kAnswerCut);
        if (used_ > 0) {
            buffer_.truncate(used_);
            buffer_.squeeze();
            out.append(std::exchange(buffer_, {}));
            used_ = 0;
        }
    }

private:
    void step(QByteArrayList& out) {
        if (buffer_.isEmpty()) {
            buffer_ = QByteArray(kInflatedPiece, Qt::Uninitialized);
            used_ = 0;
        }
        const uInt room = uInt(buffer_.size() - used_);
        const uInt input = stream_.avail_in;
        stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data() + used_);
        stream_.avail_out = room;
        const int result = inflate(&stream_, Z_NO_FLUSH);
        const qsizetype made = qsizetype(room - stream_.avail_out);
        used_ += made;
        total_ += made;
        if (total_ > limit_) fail(api_client::answerTooLarge(limit_));
        if (used_ == buffer_.size()) {
            out.append(std::exchange(buffer_, {}));
            used_ = 0;
        }
        switch (result) {
        case Z_OK: break;
        case Z_STREAM_END: ended_ = true; break;
        case Z_MEM_ERROR: throw std::bad_alloc();
        case Z_BUF_ERROR:  // no progress was possible: never with input and room left
            if (made == 0 && stream_.avail_in == input) fail(api_client::kAnswerDamaged);
            break;
        default: fail(api_client::kAnswerDamaged);  // Z_DATA_ERROR, Z_NEED_DICT
        }
    }
    [[noreturn]] void fail(const QString& why) const { throw ApiException(why, status_, {}, object{}); }

    const int status_;
    const qint64 limit_;
    z_stream stream_{};
    bool began_ = false;
    bool ended_ = false;
    QByteArray buffer_;
    qsizetype used_ = 0;
    qint64 total_ = 0;
};

// The body as it was before it was packed, read whole after its end.
QByteArrayList unpacked(int status, const QByteArray& contentEncoding, qint64 limit, const QByteArrayList& bytes) {
    const Packing packing = packingOf(contentEncoding);
    if (packing.unknown) throw ApiException(api_client::unknownEncoding(contentEncoding), status, {}, object{});
    if (!packing.inflate) return bytes;
    Inflater inflater(status, limit);
    QByteArrayList plain;
    for (const QByteArray& piece : bytes) inflater.write(piece, plain);
    inflater.finish(plain);
    return plain;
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

// A 2xx body inflated (when it came packed) and parsed in a worker while it arrives, so that little
// of it is left to do after its last byte. Pieces are fed in order on the UI thread and read on the
// pool one at a time, in order; the result is what documentOf makes of the whole body. The sink is
// told on the UI thread: a plain piece as it is fed, inflated ones on the turn after they were made
// (a packed body comes in few pieces, so the store's writes start early), the rest after finish()
// (settle()).
class ApiClient::Stream : public std::enable_shared_from_this<ApiClient::Stream> {
public:
    Stream(int status, bool packed, qint64 inflatedLimit, qint64 expectedSize,
           std::shared_ptr<kit::json::ElementReader> reader, std::shared_ptr<PieceSink> sink)
        : expected_(std::size_t(std::max<qint64>(expectedSize, 0))),
          reader_(std::move(reader)),
          sink_(std::move(sink)) {
        if (packed) inflater_.emplace(status, inflatedLimit);
        if (packed && sink_) here_.reset(new QObject);
    }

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
        if (inflater_) return;
        keep(piece);
        if (sink_) sink_->piece(piece);
    }
    qsizetype fed() const { return fed_; }
    // UI thread: the last piece was fed. A plain body is then whole in the sink.
    void end() {
        if (!inflater_) completeSink();
    }
    // UI thread, once finish() has returned: a packed body's last pieces go to the sink.
    void settle() {
        deliver();
        completeSink();
    }
    // UI thread: the answer failed or was replaced; whatever is still pending is not read.
    void abandon() {
        abandoned_ = true;
        if (sink_) std::exchange(sink_, nullptr)->drop();
    }

    // In a worker, after the last piece was fed: the first character that is not a blank (0: none),
    // the document of all pieces (null when they are no JSON) and the text it was read from.
    struct Outcome {
        char first = 0;
        std::unique_ptr<kit::json::Document> document;
        QByteArrayList text;
    };
    Outcome finish() {
        readPending();
        std::lock_guard reading(readMutex_);
        if (error_) std::rethrow_exception(error_);
        if (inflater_) {
            QByteArrayList rest;
            inflater_->finish(rest);
            made(rest);
        }
        Outcome outcome;
        outcome.first = first_;
        if (parser_) outcome.document = parser_->finish();
        std::lock_guard out(textMutex_);
        outcome.text = text_;
        return outcome;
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
                if (!inflater_) {
                    read(piece);
                    continue;
                }
                QByteArrayList plain;
                inflater_->write(piece, plain);
                made(plain);
            } catch (...) {  // damaged, or out of memory: the reader of the result gets it
                error_ = std::current_exception();
                abandoned_ = true;
            }
        }
    }
    // Inflated pieces: kept for the text and the sink, and parsed. The sink hears of them on the
    // next turn of the UI thread.
    void made(const QByteArrayList& pieces) {
        for (const QByteArray& piece : pieces) {
            keep(piece);
            read(piece);
        }
        if (!here_ || pieces.isEmpty() || delivering_.exchange(true)) return;
        // Weakly: a stream that ended meanwhile delivered everything, or nothing is wanted of it.
        QMetaObject::invokeMethod(
            here_.get(),
            [weak = weak_from_this()] {
                if (const auto self = weak.lock()) {
                    self->delivering_ = false;
                    self->deliver();
                }
            },
            Qt::QueuedConnection);
    }
    void keep(const QByteArray& piece) {
        std::lock_guard out(textMutex_);
        text_.append(piece);
    }
    // One piece of the plain text. The nesting limit depends on the first character, so blanks
    // before it wait for it.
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
    // UI thread: the inflated pieces made so far go to the sink; a stream that failed lets the sink go
    // at once.
    void deliver() {
        if (!sink_ || !inflater_) return;
        if (abandoned_) {
            std::exchange(sink_, nullptr)->drop();
            return;
        }
        QByteArrayList fresh;
        {
            std::lock_guard out(textMutex_);
            for (qsizetype i = delivered_; i < text_.size(); ++i) fresh.append(text_[i]);
            delivered_ = text_.size();
        }
        for (const QByteArray& piece : fresh) sink_->piece(piece);
    }
    void completeSink() {
        if (sink_) std::exchange(sink_, nullptr)->complete();
    }

    // Deleted later on the UI thread, wherever the stream ends.
    struct DeleteLater {
        void operator()(QObject* object) const { object->deleteLater(); }
    };

    const std::size_t expected_;
    std::shared_ptr<kit::json::ElementReader> reader_;
    std::shared_ptr<PieceSink> sink_;  // UI thread only
    std::unique_ptr<QObject, DeleteLater> here_;  // on the UI thread, where inflated pieces are delivered
    std::atomic<bool> delivering_{false};  // a delivery is posted
    qsizetype fed_ = 0;
    std::atomic<bool> abandoned_{false};
    std::mutex queueMutex_;
    std::deque<QByteArray> pending_;
    bool scheduled_ = false;
    std::mutex readMutex_;
    std::exception_ptr error_;
    std::optional<Inflater> inflater_;
    char first_ = 0;
    QByteArrayList held_;
    std::optional<kit::json::DocumentParser> parser_;
    std::mutex textMutex_;
    QByteArrayList text_;      // the text so far, in order
    qsizetype delivered_ = 0;  // of text_, to the sink (UI thread)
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
    QNetworkRequest req = request(path, query);
    // Asked for here, so Qt hands the packed bytes over as they come instead of unpacking them on
    // this thread (past its read bound, and refusing one that unpacks past 10 MB at more than 40 to 1).
    req.setRawHeader("Accept-Encoding", "gzip, deflate");
    Received answer = co_await receive(manager_->get(req), true, sink, std::move(reader));
    const int status = answer.status;
    // A stream holds the answer's text, and what its parse left: it ends on the pool.
    std::shared_ptr<Stream> stream = std::move(answer.stream);
    if (stream && stream->fed() != answer.body.size()) {
        stream->abandon();
        kit::freeInWorker(std::move(stream));
    }
    if (!stream && sink) sink->drop();  // the body is read after its end: the sink did not follow it
    const qint64 limit = inflatedLimit_;
    auto decode = [status, limit, encoding = answer.encoding, bytes = std::move(answer.body), stream] {
        if (!stream) return documentOf(status, unpacked(status, encoding, limit, bytes));
        auto outcome = stream->finish();
        return documentFrom(status, outcome.first, std::move(outcome.document), outcome.text);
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
        if (stream) stream->abandon();
        kit::freeInWorker(std::move(stream));
        if (sink) sink->drop();  // what it has is no answer
        std::rethrow_exception(failure);
    }
    if (stream) stream->settle();  // a packed body's last pieces reach the sink
    kit::freeInWorker(std::move(stream));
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

QCoro::Task<ApiClient::Received> ApiClient::receive(QNetworkReply* sent, bool asDocument,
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
        bool certificateRefused = false;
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
    // Not ignored, so the handshake fails and nothing is sent.
    QObject::connect(sent, &QNetworkReply::sslErrors, sent, [weakWatch](const QList<QSslError>&) {
        if (auto w = weakWatch.lock()) w->certificateRefused = true;
    });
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
        std::shared_ptr<PieceSink> sink;  // until the stream takes it
        std::shared_ptr<kit::json::ElementReader> reader;  // for the stream's parse
        qint64 inflatedLimit = 0;
        void take(QNetworkReply& from, const QByteArrayList& pieces, qsizetype first) {
            if (broken || first >= pieces.size()) return;
            const QVariant status = from.attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299 || (!stream && first > 0)) {
                stop();
                return;
            }
            if (!stream) {
                const Packing packing = packingOf(from.rawHeader("Content-Encoding"));
                if (packing.unknown) {  // refused as a whole once it has come
                    stop();
                    return;
                }
                // A packed body's length says little of the text's.
                const qint64 expected =
                    packing.inflate ? 0 : from.header(QNetworkRequest::ContentLengthHeader).toLongLong();
                stream = std::make_shared<Stream>(status.toInt(), packing.inflate, inflatedLimit, expected,
                                                  std::move(reader), std::move(sink));
            }
            for (qsizetype i = first; i < pieces.size(); ++i) stream->feed(pieces[i]);
        }
        void stop() {
            broken = true;
            if (stream) stream->abandon();
            stream.reset();
            if (sink) sink->drop();
            sink.reset();
        }
    };
    auto following = asDocument ? std::make_shared<Following>() : nullptr;
    if (following) {
        following->sink = std::move(sink);
        following->reader = std::move(reader);
        following->inflatedLimit = inflatedLimit_;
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
    if (transportFailed || !statusAttribute.isValid()) {
        const bool untrusted = watch->certificateRefused && error == QNetworkReply::SslHandshakeFailedError;
        throw ApiException(untrusted ? api_client::kCertificateNotVerified : api_client::kNoConnection);
    }

    const int status = statusAttribute.toInt();
    // Only a request that asked for a packed answer unpacks it here; Qt unpacks the others.
    const QByteArray encoding = asDocument ? reply->rawHeader("Content-Encoding") : QByteArray();
    const qsizetype before = body->size();
    takeAvailable(*reply, *body);
    if (status >= 200 && status <= 299) {
        std::shared_ptr<Stream> stream;
        if (following) {
            following->take(*reply, *body, before);
            if (!following->broken && following->stream) {
                stream = std::move(following->stream);
                stream->end();  // a plain body is whole in the sink: the caller keeps it
            }
        }
        co_return Received{status, std::move(*body), encoding, std::move(stream)};
    }

    // A packed body may unpack to far more than it is: never on this thread.
    const qsizetype size = packingOf(encoding).inflate ? kParseInWorkerFrom : sizeOf(*body);
    const qint64 limit = inflatedLimit_;
    auto decode = [status, encoding, limit, bytes = std::move(*body)] {
        QByteArrayList plain;
        try {
            plain = unpacked(status, encoding, limit, bytes);
        } catch (const ApiException&) {  // read as a body that is no JSON: the status says it
        }
        return failureOf(status, plain);
    };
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

QString answerTooLarge(qint64 limitBytes) {
    const qint64 mb = limitBytes >> 20;
    const QString size =
        mb >= 1024 && mb % 1024 == 0 ? QStringLiteral("%1 GB").arg(mb / 1024) : QStringLiteral("%1 MB").arg(mb);
    return QStringLiteral("The server's answer is too large to read: it unpacks to more than %1.").arg(size);
}

QString unknownEncoding(const QByteArray& contentEncoding) {
    // The service's own words, kept short and printable.
    const QString name = QString::fromLatin1(contentEncoding.trimmed().left(40)).simplified();
    return QStringLiteral("The server sent its answer packed as \"%1\", which this client cannot read.").arg(name);
}

QString defaultServerUrl() { return QStringLiteral(MOXA_DEFAULT_SERVER_URL); }

QString pathSegment(const QString& piece) { return QString::fromLatin1(QUrl::toPercentEncoding(piece)); }

}  // namespace api_client
