#include "app/core/api_client.h"

#include "kit/async/clock.h"
#include "kit/async/run_object.h"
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

// A 2xx answer that cannot be read: its status, and an empty object as its body.
[[noreturn]] void failAnswer(const QString& why, int status) { throw ApiException(why, status, {}, object{}); }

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

// The largest piece an inflated answer is handed on in: as the pieces of a plain one.
constexpr qsizetype kInflatedPiece = ApiClient::kReadBufferBytes;

// How an answer was packed, from its Content-Encoding: as it is (none, or "identity"), gzip or
// deflate (both inflated by zlib, which tells the gzip and zlib headers apart, as browsers and Qt
// do; "deflate" may also come raw, without a header, as some servers send it), or in a way the
// client never asked for.
struct Packing {
    bool inflate = false;
    bool mayBeRaw = false;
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
        if (coding == "deflate") packing.mayBeRaw = true;
    }
    if (codings > 1) packing.unknown = true;  // packed twice: asked for once
    if (packing.unknown) packing.inflate = packing.mayBeRaw = false;
    return packing;
}

// zlib's inflate over the pieces of one answer as they come, handed on in pieces of kInflatedPiece
// (the last one shorter). A stream that is damaged, ends before its end or unpacks past the limit
// fails as the answer's ApiException. A gzip stream of several members is read whole; zero bytes
// after the last one (padding some proxies add) are no data, anything else there is damage.
class Inflater {
public:
    Inflater(int status, qint64 limit, bool mayBeRaw) : status_(status), limit_(limit), mayBeRaw_(mayBeRaw) {
        if (inflateInit2(&stream_, MAX_WBITS + 32) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Takes each whole piece inflated, as it is made (so that a piece packed a thousand to one is
    // never held inflated whole).
    using Out = std::function<void(QByteArray)>;

    // The whole pieces made of it go to `out`; the rest waits for more.
    void write(const QByteArray& packed, const Out& out) {
        if (packed.isEmpty()) return;
        began_ = true;
        if (head_.size() < kHeadBytes) head_.append(packed.left(kHeadBytes - head_.size()));
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
        stream_.avail_in = uInt(packed.size());
        run(out);
    }
    // After the last piece: what is left goes to `out`.
    void finish(const Out& out) {
        if (began_ && !ended_) fail(api_client::kAnswerCut);
        if (used_ > 0) {
            buffer_.truncate(used_);
            buffer_.squeeze();
            out(std::exchange(buffer_, {}));
            used_ = 0;
        }
    }

private:
    // The header's first bytes: what a retry as raw deflate reads again.
    static constexpr qsizetype kHeadBytes = 64;

    void run(const Out& out) {
        while (stream_.avail_in > 0) {
            if (ended_) {
                if (padding_ || *stream_.next_in == 0) {
                    skipPadding();
                    continue;
                }
                if (raw_) fail(api_client::kAnswerDamaged);  // raw deflate has no members to follow
                if (inflateReset(&stream_) != Z_OK) fail(api_client::kAnswerDamaged);
                ended_ = false;
            }
            step(out);
        }
    }
    void skipPadding() {
        padding_ = true;
        for (; stream_.avail_in > 0; ++stream_.next_in, --stream_.avail_in)
            if (*stream_.next_in != 0) fail(api_client::kAnswerDamaged);
    }
    void step(const Out& out) {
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
            used_ = 0;
            out(std::exchange(buffer_, {}));
        }
        switch (result) {
        case Z_OK: break;
        case Z_STREAM_END:
            ended_ = true;
            ++streams_;
            break;
        case Z_MEM_ERROR: throw std::bad_alloc();
        case Z_BUF_ERROR:  // no progress was possible: never with input and room left
            if (made == 0 && stream_.avail_in == input) fail(api_client::kAnswerDamaged);
            break;
        case Z_DATA_ERROR:
            // "deflate" without the zlib header: its first bytes are no header, and nothing came yet.
            if (mayBeRaw_ && !raw_ && streams_ == 0 && total_ == 0 && qsizetype(stream_.total_in) <= head_.size()) {
                restartRaw(out);
                break;
            }
            fail(api_client::kAnswerDamaged);
        default: fail(api_client::kAnswerDamaged);  // Z_NEED_DICT
        }
    }
    // Reads the stream again from its first byte as raw deflate, then goes on where it was.
    void restartRaw(const Out& out) {
        Bytef* const rest = stream_.next_in;
        const uInt restSize = stream_.avail_in;
        const QByteArray again = head_.left(qsizetype(stream_.total_in));
        inflateEnd(&stream_);
        stream_ = z_stream{};
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
        raw_ = true;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(again.constData()));
        stream_.avail_in = uInt(again.size());
        run(out);
        stream_.next_in = rest;
        stream_.avail_in = restSize;
    }
    [[noreturn]] void fail(const QString& why) const { failAnswer(why, status_); }

    const int status_;
    const qint64 limit_;
    const bool mayBeRaw_;
    z_stream stream_{};
    bool began_ = false;
    bool ended_ = false;
    bool padding_ = false;
    bool raw_ = false;
    int streams_ = 0;  // ended so far
    QByteArray head_;
    QByteArray buffer_;
    qsizetype used_ = 0;
    qint64 total_ = 0;
};

// The body as it was before it was packed, read whole after its end.
QByteArrayList unpacked(int status, const QByteArray& contentEncoding, qint64 limit, const QByteArrayList& bytes) {
    const Packing packing = packingOf(contentEncoding);
    if (packing.unknown) failAnswer(api_client::unknownEncoding(contentEncoding), status);
    if (!packing.inflate) return bytes;
    Inflater inflater(status, limit, packing.mayBeRaw);
    QByteArrayList plain;
    const auto keep = [&plain](QByteArray made) { plain.append(std::move(made)); };
    for (const QByteArray& piece : bytes) inflater.write(piece, keep);
    inflater.finish(keep);
    return plain;
}

// A body's plain text read piece by piece into a value, counted against the limit; the nesting
// limit follows from its first character that is not a blank.
class BodyReader {
public:
    explicit BodyReader(qint64 limit) : budget_(std::uint64_t(limit)) {}
    void add(const QByteArray& piece) {
        if (!parser_) {
            first_ = firstNonBlank({piece});
            if (!first_) return;
            parser_.emplace(depthFor(first_), &budget_);
        }
        parser_->write(std::string_view(piece.constData(), std::size_t(piece.size())));
    }
    // 0 while only blanks came.
    char first() const { return first_; }
    bool tooLarge() const { return budget_.exceeded(); }
    std::optional<boost::json::value> finish() { return parser_ ? parser_->finish() : std::nullopt; }

private:
    kit::json::Budget budget_;
    char first_ = 0;
    std::optional<kit::json::ValueParser> parser_;
};

// The body's plain text to the reader, unpacked piece by piece when it came packed, never joined;
// fails as the answer's ApiException when it cannot be unpacked.
void readPlain(int status, const QByteArray& contentEncoding, qint64 limit, const QByteArrayList& bytes,
               BodyReader& into) {
    const Packing packing = packingOf(contentEncoding);
    if (packing.unknown) failAnswer(api_client::unknownEncoding(contentEncoding), status);
    if (!packing.inflate) {
        for (const QByteArray& piece : bytes) into.add(piece);
        return;
    }
    Inflater inflater(status, limit, packing.mayBeRaw);
    const auto read = [&into](QByteArray made) { into.add(made); };
    for (const QByteArray& piece : bytes) {
        inflater.write(piece, read);
        if (into.tooLarge()) return;
    }
    inflater.finish(read);
}

// Decodes the answer of a failed request into its exception: field errors in the answer's order, then
// the first field sentence, else the service's own message, else a sentence for the status.
// A body that cannot be unpacked, or would cost more than the limit, is read as no JSON: the status
// says it.
ApiException failureOf(int status, const QByteArray& encoding, const QByteArrayList& bytes, qint64 limit) {
    BodyReader reader(limit);
    std::optional<boost::json::value> parsed;
    try {
        readPlain(status, encoding, limit, bytes, reader);
        parsed = reader.finish();
    } catch (const ApiException&) {
    }
    object body = parsed && parsed->is_object() ? std::move(parsed->get_object()) : object{};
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

// The body of a 2xx answer as the object callers get; what reading it may build is bounded by limit.
object successOf(int status, const QByteArray& encoding, const QByteArrayList& bytes, qint64 limit) {
    BodyReader reader(limit);
    readPlain(status, encoding, limit, bytes, reader);
    if (!reader.first()) return object{{"data", nullptr}};
    auto parsed = reader.finish();
    if (!parsed && reader.tooLarge()) failAnswer(api_client::answerTooLarge(limit), status);
    // An HTML error page or a cut-off answer is no success, whatever its status says.
    if (!parsed) throw ApiException(api_client::kServerError, status, {}, object{});
    if (parsed->is_object()) return std::move(parsed->get_object());
    return object{{"data", std::move(*parsed)}};
}

// The same, as a document that frees its tree in one step, from the body's first character that is
// not a blank (0: none) and its parse (null: no JSON, or past the limit when tooLarge says so).
std::shared_ptr<const kit::json::Document> documentFrom(int status, char first, std::unique_ptr<kit::json::Document> document,
                                                        qint64 limit, bool tooLarge) {
    if (!first) return std::make_shared<const kit::json::Document>(object{{"data", nullptr}});
    if (!document && tooLarge) failAnswer(api_client::answerTooLarge(limit), status);
    if (!document) throw ApiException(api_client::kServerError, status, {}, object{});
    if (!document->root().is_object()) {
        object wrapped(document->root().storage());
        wrapped.emplace("data", std::move(document->root()));
        document->root() = std::move(wrapped);
    }
    return document;
}

std::shared_ptr<const kit::json::Document> documentOf(int status, const QByteArrayList& bytes, qint64 limit) {
    const char first = firstNonBlank(bytes);
    auto budget = std::make_shared<kit::json::Budget>(std::uint64_t(limit));
    std::unique_ptr<kit::json::Document> document;
    if (first) {
        kit::json::DocumentParser parser(std::size_t(sizeOf(bytes)), depthFor(first), budget);
        for (const QByteArray& piece : bytes)
            if (!parser.write(std::string_view(piece.constData(), std::size_t(piece.size())))) break;
        document = parser.finish();
    }
    return documentFrom(status, first, std::move(document), limit, budget->exceeded());
}

// The same for a value read as it arrived.
boost::json::object valueFrom(int status, char first, std::optional<boost::json::value> parsed, qint64 limit,
                              bool tooLarge) {
    if (!first) return object{{"data", nullptr}};
    if (!parsed && tooLarge) failAnswer(api_client::answerTooLarge(limit), status);
    if (!parsed) throw ApiException(api_client::kServerError, status, {}, object{});
    if (parsed->is_object()) return std::move(parsed->get_object());
    return object{{"data", std::move(*parsed)}};
}

// An address a file may be fetched from, and a redirect of one may go to: http or https with a host.
bool isFetchableAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

bool cancelled(const std::vector<kit::Cancel>& whom) {
    return std::any_of(whom.begin(), whom.end(), [](const kit::Cancel& c) { return c.cancelled(); });
}

// A reply that went out at all: one to no address (or one that is not http) fails on its own, at
// once, and must not be aborted as well.
bool onTheWire(const QNetworkReply& reply) { return isFetchableAddress(reply.url()); }

// The call about to be made is for someone who let it go already.
bool letGoAlready() {
    const auto scope = kit::CancelScope::current();
    return scope && scope->cancelled();
}

std::vector<kit::Cancel::Hook> onCancel(const std::vector<kit::Cancel>& whom, const std::function<void()>& fn) {
    std::vector<kit::Cancel::Hook> hooks;
    for (const kit::Cancel& cancel : whom) hooks.push_back(cancel.onCancel(fn));
    return hooks;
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

// A file outside the API follows redirects to any web address without user information, but never
// from https to http, where anyone on the way could change what it shows.
bool mayFollowOutside(const QUrl& from, const QUrl& to) {
    if (!isFetchableAddress(to) || !to.userInfo().isEmpty()) return false;
    return !(from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && to.scheme().compare(u"https", Qt::CaseInsensitive) != 0);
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
// of it is left to do after its last byte, and none of its text is kept: the text read and what the
// parse holds are both bounded by the call's limit, and passing either (or damage in a packed
// body) stops the answer at once. It is read into a document (getDocument) or a value (every other
// call). Pieces are fed in order on the UI thread and read on the pool one at a time, in order;
// the result is what documentOf (or successOf) makes of the whole body. The sink is told on the UI
// thread: a plain piece as it is fed, inflated ones on the turn after they were made (a packed
// body comes in few pieces, so the store's writes start early), the rest after finish()
// (settle()). While more than pendingAtMost() waits for the worker, the caller reads no more of the
// reply (full()), so the rest waits in the socket rather than here; the stream says when there is
// room again. Abandoned (a failure elsewhere, a cancelled call), the parse stops where it is.
class ApiClient::Stream : public std::enable_shared_from_this<ApiClient::Stream> {
public:
    // What the stream asks of the reply, on the UI thread.
    struct Calls {
        std::function<void()> stop;  // the answer cannot be read: end it now
        std::function<void()> room;  // the worker caught up: read on
    };
    // What waits for the worker at most: an eighth of the call's limit, between 512 KiB and 4 MiB.
    static qsizetype pendingFor(qint64 limit) {
        return qsizetype(std::clamp<qint64>(limit / 8, 2 * kReadBufferBytes, 16 * kReadBufferBytes));
    }

    Stream(int status, const Packing& packing, qint64 limit, qint64 expectedSize, bool asDocument,
           std::shared_ptr<kit::json::ElementReader> reader, std::shared_ptr<PieceSink> sink, Calls calls)
        : status_(status),
          limit_(limit),
          // An answer's stated length is believed up to its limit.
          expected_(std::size_t(std::clamp<qint64>(expectedSize, 0, limit))),
          asDocument_(asDocument),
          pendingAtMost_(pendingFor(limit)),
          budget_(std::make_shared<kit::json::Budget>(std::uint64_t(limit))),
          reader_(std::move(reader)),
          sink_(std::move(sink)),
          delivers_(packing.inflate && sink_),
          calls_(std::move(calls)),
          here_(new QObject) {
        if (packing.inflate) inflater_.emplace(status, limit, packing.mayBeRaw);
    }

    // UI thread.
    void feed(const QByteArray& piece) {
        bool start = false;
        {
            std::lock_guard lock(queueMutex_);
            pending_.push_back(piece);
            pendingBytes_ += piece.size();
            // What waits is held by the reading too: counted until it has been read.
            budget_->spend(std::uint64_t(piece.size()));
            start = !scheduled_;
            scheduled_ = true;
        }
        if (start) QtConcurrent::run([self = shared_from_this()] { self->readPending(); });
        if (inflater_) return;
        if (sink_) sink_->piece(piece);
    }
    // UI thread: too much waits for the worker; it calls room() once it has caught up.
    bool full() {
        std::lock_guard lock(queueMutex_);
        if (pendingBytes_ <= pendingAtMost_) return false;
        wantsRoom_ = true;
        return true;
    }
    // UI thread: the last piece was fed. A plain body is then whole in the sink.
    void end() {
        if (!inflater_) completeSink();
    }
    // UI thread, once finish() has returned: a packed body's last pieces go to the sink.
    void settle() {
        deliver();
        completeSink();
    }
    // UI thread: the answer failed, was replaced or is not wanted any more; whatever is still
    // pending is not read, and a parse under way stops.
    void abandon() {
        abandoned_ = true;
        if (auto* parsing = parsing_.load()) parsing->stop();
        if (sink_) std::exchange(sink_, nullptr)->drop();
    }
    // Why the stream stopped the answer (none while it did not).
    std::exception_ptr failure() const {
        std::lock_guard lock(errorMutex_);
        return error_;
    }

    // In a worker, after the last piece was fed: the first character that is not a blank (0: none),
    // the document (or the value) of all pieces (none when they are no JSON) and whether the limit
    // stopped it. Abandoned meanwhile, it fails as a call that got no answer.
    struct Outcome {
        char first = 0;
        std::unique_ptr<kit::json::Document> document;
        std::optional<boost::json::value> value;
        bool tooLarge = false;
    };
    Outcome finish() {
        readPending();
        std::lock_guard reading(readMutex_);
        if (const auto error = failure()) {
            quiet();
            std::rethrow_exception(error);
        }
        if (abandoned_) {
            quiet();
            throw ApiException(api_client::kNoConnection);
        }
        if (inflater_) {
            try {
                inflater_->finish([this](QByteArray piece) { made(std::move(piece)); });
            } catch (const Abandoned&) {
                quiet();
                throw ApiException(api_client::kNoConnection);
            }
            announce();
        }
        Outcome outcome;
        outcome.first = first_;
        if (document_) outcome.document = document_->finish();
        if (value_) outcome.value = value_->finish();
        if (abandoned_) throw ApiException(api_client::kNoConnection);  // the parse has ended
        outcome.tooLarge = budget_->exceeded();
        return outcome;
    }
    // In a worker, for a stream that was abandoned or failed: returns once no part of its parse runs
    // any more, so that nothing of the answer is taken after its caller has heard the outcome.
    void ended() {
        abandoned_ = true;
        std::lock_guard reading(readMutex_);
        quiet();
    }

private:
    // Under readMutex_: the document's batches still running end, and none starts.
    void quiet() {
        if (!document_) return;
        document_->stop();
        try {
            (void)document_->finish();
        } catch (...) {  // the reader's own failure: the answer has failed already
        }
    }
    void readPending() {
        std::lock_guard reading(readMutex_);  // pieces are taken only under it, so they stay in order
        for (;;) {
            QByteArray piece;
            bool room = false;
            {
                std::lock_guard lock(queueMutex_);
                if (pending_.empty()) {
                    scheduled_ = false;
                    return;
                }
                piece = std::move(pending_.front());
                pending_.pop_front();
                pendingBytes_ -= piece.size();
                if (wantsRoom_ && pendingBytes_ <= pendingAtMost_ / 2) {
                    wantsRoom_ = false;
                    room = true;
                }
            }
            if (room) post([](Stream& self) { self.calls_.room(); });
            const Held held{*budget_, piece.size()};
            if (abandoned_) continue;
            try {
                if (budget_->exceeded()) failAnswer(api_client::answerTooLarge(limit_), status_);
                if (!inflater_) {
                    read(piece);
                    continue;
                }
                inflater_->write(piece, [this](QByteArray made) { this->made(std::move(made)); });
                announce();
            } catch (const Abandoned&) {  // the rest of that piece is not inflated
            } catch (...) {  // damaged, too large, or out of memory: the reader of the result gets it
                {
                    std::lock_guard lock(errorMutex_);
                    error_ = std::current_exception();
                }
                abandoned_ = true;
                post([](Stream& self) { self.calls_.stop(); });
            }
        }
    }
    // Thrown out of the inflater once the stream is abandoned: what it would make is not read.
    struct Abandoned {};
    // A piece of text counted while it is read, let go of after.
    struct Held {
        kit::json::Budget& budget;
        qsizetype bytes;
        ~Held() { budget.release(std::uint64_t(bytes)); }
    };
    // An inflated piece, as it is made: parsed, and queued for the sink.
    void made(QByteArray piece) {
        if (abandoned_) throw Abandoned();
        if (!budget_->spend(std::uint64_t(piece.size()))) {
            budget_->release(std::uint64_t(piece.size()));
            failAnswer(api_client::answerTooLarge(limit_), status_);
        }
        const Held held{*budget_, piece.size()};
        read(piece);
        if (!delivers_) return;
        std::lock_guard out(deliverMutex_);
        toDeliver_.push_back(std::move(piece));
    }
    // The sink hears of the pieces queued on the next turn of the UI thread.
    void announce() {
        if (!delivers_ || delivering_.exchange(true)) return;
        {
            std::lock_guard out(deliverMutex_);
            if (toDeliver_.empty()) {
                delivering_ = false;
                return;
            }
        }
        post([](Stream& self) {
            self.delivering_ = false;
            self.deliver();
        });
    }
    // One piece of the plain text, counted against the limit. The nesting limit depends on the first
    // character, so blanks before it are no part of the parse.
    void read(const QByteArray& piece) {
        if (!inflater_) {  // a packed body is counted as it is inflated
            text_ += piece.size();
            if (text_ > limit_) failAnswer(api_client::answerTooLarge(limit_), status_);
        }
        if (!first_) {
            first_ = firstNonBlank({piece});
            if (!first_) return;
            if (asDocument_) {
                document_.emplace(expected_, depthFor(first_), budget_);
                document_->lift(std::move(reader_));  // only a root object's array is lifted
                parsing_ = &*document_;
                if (abandoned_) document_->stop();
            } else {
                value_.emplace(depthFor(first_), budget_.get());
            }
        }
        const std::string_view text(piece.constData(), std::size_t(piece.size()));
        const bool ok = document_ ? document_->write(text) : value_->write(text);
        if (ok) return;
        if (budget_->exceeded()) failAnswer(api_client::answerTooLarge(limit_), status_);
        // No JSON (an HTML error page, say): the rest is not worth reading.
        throw ApiException(api_client::kServerError, status_, {}, object{});
    }
    // Runs on the UI thread, weakly: a stream that ended meanwhile delivered everything, or nothing
    // is wanted of it.
    template <typename Fn>
    void post(Fn fn) {
        QMetaObject::invokeMethod(
            here_.get(),
            [weak = weak_from_this(), fn] {
                if (const auto self = weak.lock()) fn(*self);
            },
            Qt::QueuedConnection);
    }
    // UI thread: the inflated pieces made so far go to the sink; a stream that failed lets the sink go
    // at once.
    void deliver() {
        if (!sink_ || !inflater_) return;
        if (abandoned_) {
            std::exchange(sink_, nullptr)->drop();
            return;
        }
        std::deque<QByteArray> fresh;
        {
            std::lock_guard out(deliverMutex_);
            fresh.swap(toDeliver_);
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

    const int status_;
    const qint64 limit_;
    const std::size_t expected_;
    const bool asDocument_;
    const qsizetype pendingAtMost_;
    const std::shared_ptr<kit::json::Budget> budget_;
    std::shared_ptr<kit::json::ElementReader> reader_;
    std::shared_ptr<PieceSink> sink_;  // UI thread only
    const bool delivers_;              // inflated pieces go to a sink
    const Calls calls_;                // UI thread only
    std::unique_ptr<QObject, DeleteLater> here_;  // on the UI thread, where the stream's calls are made
    std::atomic<bool> delivering_{false};  // a delivery is posted
    std::atomic<bool> abandoned_{false};
    std::mutex queueMutex_;
    std::deque<QByteArray> pending_;
    qsizetype pendingBytes_ = 0;
    bool scheduled_ = false;
    bool wantsRoom_ = false;
    std::mutex readMutex_;
    mutable std::mutex errorMutex_;
    std::exception_ptr error_;
    std::optional<Inflater> inflater_;
    char first_ = 0;
    qint64 text_ = 0;  // plain bytes read so far
    std::optional<kit::json::DocumentParser> document_;
    std::optional<kit::json::ValueParser> value_;
    std::atomic<kit::json::DocumentParser*> parsing_{nullptr};  // the document's parse, to stop it
    std::mutex deliverMutex_;
    std::deque<QByteArray> toDeliver_;  // inflated pieces the sink has not had yet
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
    const bool other = address != serverUrl_;
    serverUrl_ = address;
    apiRoot_ = address + QStringLiteral("/api/v1/");
    // What went to the old address is no one's any more (the client's state is new already).
    if (other) std::exchange(addressInForce_, kit::Cancel()).cancel();
}

void ApiClient::setToken(std::optional<QString> token) {
    const bool other = token != token_;
    token_ = std::move(token);
    if (other) std::exchange(tokenInForce_, kit::Cancel()).cancel();
}

void ApiClient::setTimeouts(int connectMs, int receiveMs) {
    connectTimeoutMs_ = connectMs;
    receiveTimeoutMs_ = receiveMs;
}

ApiClient::Bounds ApiClient::capped(Bounds bounds) const {
    if (answerCap_) bounds.answerBytes = std::min(bounds.answerBytes, *answerCap_);
    return bounds;
}

QNetworkRequest ApiClient::request(const QString& path, const Query& query) const {
    // Let go before it is made: it goes nowhere (its reply fails at once, and the call with it).
    if (letGoAlready()) return QNetworkRequest();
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
    // Asked for here, so Qt hands packed bytes over as they come and the client unpacks them off
    // this thread, as every common server packs them; Qt would unpack them on it, take a gzip
    // answer padded with zeros for an empty one, and refuse one beyond 10 MB packed tighter than
    // 40 to 1.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    if (token_) request.setRawHeader("Authorization", "Bearer " + token_->toUtf8());
    if (branchId_) request.setRawHeader("X-Branch-Id", QByteArray::number(*branchId_));
    // HTTP/1.1 only: the time-outs tell the connect phase from the receive phase by requestSent.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The bearer token is the only credential: no cookies go out or are kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

QCoro::Task<boost::json::object> ApiClient::get(QString path, Query query, Bounds bounds) {
    return exchange(manager_->get(request(path, query)), bounds);
}

QCoro::Task<std::shared_ptr<const kit::json::Document>> ApiClient::getDocument(
    QString path, Query query, std::shared_ptr<PieceSink> sink, std::shared_ptr<kit::json::ElementReader> reader,
    Bounds bounds) {
    QNetworkRequest req = request(path, query);
    bounds = capped(bounds);
    Call call{Reading::Document, bounds, false, sink, std::move(reader)};
    Received answer = co_await receive(manager_->get(req), std::move(call));
    const int status = answer.status;
    // A stream holds what its parse left: it ends on the pool.
    std::shared_ptr<Stream> stream = std::move(answer.stream);
    if (!stream && sink) sink->drop();  // the body is read after its end: the sink did not follow it
    const qint64 limit = bounds.answerBytes;
    auto decode = [status, limit, encoding = answer.encoding, bytes = std::move(answer.body), stream] {
        if (!stream) return documentOf(status, unpacked(status, encoding, limit, bytes), limit);
        auto outcome = stream->finish();
        return documentFrom(status, outcome.first, std::move(outcome.document), limit, outcome.tooLarge);
    };
    // Whoever the call was for may still let it go: its parse stops then.
    const std::vector<kit::Cancel::Hook> hooks = onCancel(answer.whom, [stream] {
        if (stream) stream->abandon();
    });
    // A document is asked for because the answer is large: it is always read in a worker.
    std::shared_ptr<const kit::json::Document> document;
    std::exception_ptr failure;
    try {
        document = co_await kit::runInWorker(std::move(decode));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && cancelled(answer.whom)) failure = std::make_exception_ptr(ApiException(api_client::kNoConnection));
    if (failure) {
        if (stream) stream->abandon();
        kit::freeInWorker(std::move(stream));
        kit::freeInWorker(std::move(document));
        if (sink) sink->drop();  // what it has is no answer
        std::rethrow_exception(failure);
    }
    if (stream) stream->settle();  // a packed body's last pieces reach the sink
    kit::freeInWorker(std::move(stream));
    co_return document;
}

QCoro::Task<boost::json::object> ApiClient::post(QString path, std::optional<boost::json::object> data, Bounds bounds) {
    QNetworkRequest req = request(path);
    QByteArray body;
    if (data) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        body = kit::json::write(*data);
    }
    return exchange(manager_->post(req, body), bounds);
}

QCoro::Task<boost::json::object> ApiClient::put(QString path, boost::json::object body, Bounds bounds) {
    QNetworkRequest req = request(path);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return exchange(manager_->put(req, kit::json::write(body)), bounds);
}

QCoro::Task<boost::json::object> ApiClient::patch(QString path, boost::json::object body, Bounds bounds) {
    QNetworkRequest req = request(path);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return exchange(manager_->sendCustomRequest(req, "PATCH", kit::json::write(body)), bounds);
}

QCoro::Task<boost::json::object> ApiClient::del(QString path, Bounds bounds) {
    return exchange(manager_->deleteResource(request(path)), bounds);
}

QCoro::Task<boost::json::object> ApiClient::upload(QString path, boost::json::object fields, QString fileField,
                                                   QString filePath, QString method, Bounds bounds) {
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
    co_return co_await exchange(reply, bounds);
}

QCoro::Task<QByteArray> ApiClient::fetch(QUrl url, Bounds bounds) {
    const QUrl address = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    if (!isFetchableAddress(address)) throw ApiException(api_client::kNoConnection);
    QNetworkRequest req(letGoAlready() ? QUrl() : address);
    req.setRawHeader("Accept", "image/*, */*;q=0.5");
    req.setRawHeader("Accept-Encoding", "gzip, deflate");
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Credentials the manager may have kept are never offered.
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    req.setMaximumRedirectsAllowed(5);
    bounds = capped(bounds);
    Call call{Reading::Bytes, bounds, true, nullptr, nullptr};
    Received answer = co_await receive(manager_->get(req), std::move(call));
    const int status = answer.status;
    const qint64 limit = bounds.answerBytes;
    const QByteArray encoding = answer.encoding;
    auto join = [status, limit, encoding, bytes = std::move(answer.body)]() mutable {
        QByteArrayList plain = unpacked(status, encoding, limit, std::exchange(bytes, {}));
        // Each piece goes as it is copied, so the bytes are held about once.
        QByteArray whole;
        whole.reserve(sizeOf(plain));
        while (!plain.isEmpty()) whole.append(plain.takeFirst());
        return whole;
    };
    co_return co_await kit::runInWorker(std::move(join));
}

QCoro::Task<boost::json::object> ApiClient::exchange(QNetworkReply* sent, Bounds bounds) {
    bounds = capped(bounds);
    Call call{Reading::Value, bounds, false, nullptr, nullptr};
    Received answer = co_await receive(sent, std::move(call));
    const int status = answer.status;
    const qint64 limit = bounds.answerBytes;
    std::shared_ptr<Stream> stream = std::move(answer.stream);
    if (!stream) co_return successOf(status, answer.encoding, answer.body, limit);  // small and plain
    // Read as it arrived: what is left of its parse ends on the pool, and stops when the call is let go.
    const std::vector<kit::Cancel::Hook> hooks = onCancel(answer.whom, [stream] { stream->abandon(); });
    auto decode = [status, limit, stream] {
        auto outcome = stream->finish();
        return valueFrom(status, outcome.first, std::move(outcome.value), limit, outcome.tooLarge);
    };
    std::optional<boost::json::object> value;
    std::exception_ptr failure;
    try {
        value = co_await kit::runInWorker(std::move(decode));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && cancelled(answer.whom)) failure = std::make_exception_ptr(ApiException(api_client::kNoConnection));
    if (failure) {
        stream->abandon();
        kit::freeInWorker(std::move(stream));
        kit::freeInWorker(std::move(value));
        std::rethrow_exception(failure);
    }
    kit::freeInWorker(std::move(stream));
    co_return std::move(*value);
}

QCoro::Task<ApiClient::Received> ApiClient::receive(QNetworkReply* sent, Call call) {
    // The reply's signals move the one timer from the connect phase to the receive phase, and the
    // deadline runs beside it from the start; the timers and the handlers hold the watch weakly or
    // through the reply, so nothing outlives the exchange.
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
    // Whom it is for: the page's scope (when one stands), the token it went with, the address.
    std::vector<kit::Cancel> whom;
    if (auto scope = kit::CancelScope::current()) whom.push_back(std::move(*scope));
    if (!call.outside && !call.bounds.keepsItsAnswer) {
        if (token_) whom.push_back(tokenInForce_);
        whom.push_back(addressInForce_);
    }
    struct Watch {
        bool requestSent = false;
        bool timedOut = false;
        bool cancelled = false;
        bool redirectRefused = false;
        bool certificateRefused = false;
        bool tooLarge = false;      // more came than the limit allows
        bool failureCut = false;    // a failure's answer longer than is read of one
        bool streamFailed = false;  // the parse that follows the body stopped it
        kit::Timer timer;
        kit::Timer deadline;
        std::vector<kit::Cancel::Hook> hooks;
    };
    const std::shared_ptr<bool> alive = alive_;
    const int receiveMs = receiveTimeoutMs_;
    const Bounds bounds = call.bounds;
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
        if (auto w = weakWatch.lock(); w && !w->timedOut) {
            w->requestSent = true;
            w->timer = kit::singleShot(receiveMs, expire);
        }
    };
    watch->timer = kit::singleShot(connectTimeoutMs_, expire);
    // However the service answers, the whole call ends by its deadline: a trickle re-arms the
    // silence time-out with every byte, never this one.
    watch->deadline = kit::singleShot(bounds.deadlineMs, expire);
    QObject::connect(sent, &QNetworkReply::requestSent, sent, heard);
    QObject::connect(sent, &QNetworkReply::metaDataChanged, sent, heard);
    QObject::connect(sent, &QNetworkReply::downloadProgress, sent, heard);
    QObject::connect(sent, &QNetworkReply::readyRead, sent, heard);  // progress is told at most every 100 ms
    // Not ignored, so the handshake fails and nothing is sent.
    QObject::connect(sent, &QNetworkReply::sslErrors, sent, [weakWatch](const QList<QSslError>&) {
        if (auto w = weakWatch.lock()) w->certificateRefused = true;
    });
    // A body on its way means the connection stands; sending has no time-out of its own.
    QObject::connect(sent, &QNetworkReply::uploadProgress, sent, [weakWatch](qint64 bytesSent, qint64) {
        if (auto w = weakWatch.lock(); w && bytesSent > 0 && !w->requestSent) w->timer.stop();
    });
    // The body is taken as it arrives, so that no single copy of a large answer is made here; a body
    // read as it arrives goes to its parse and is not kept here at all.
    auto body = std::make_shared<QByteArrayList>();
    const std::weak_ptr<QByteArrayList> weakBody = body;
    // A 2xx body is read as it arrives while every piece so far is of one (a redirect's own body
    // aside): always for a document; for a value once it is large or packed (a small plain one is
    // kept in `early` and read here after its end). Any other is read after the end.
    struct Following {
        bool broken = false;
        bool asDocument = false;
        std::shared_ptr<Stream> stream;
        QByteArrayList early;
        qsizetype earlyBytes = 0;
        std::shared_ptr<PieceSink> sink;  // until the stream takes it
        std::shared_ptr<kit::json::ElementReader> reader;  // for the stream's parse
        qint64 limit = 0;
        Stream::Calls calls;
        // True when the pieces went to the stream (or wait for it); false when they belong to the body.
        bool take(QNetworkReply& from, const QByteArrayList& fresh, const QByteArrayList& kept) {
            if (broken || fresh.isEmpty()) return false;
            const QVariant status = from.attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const int code = status.toInt();
            // A redirect's own body is dropped once it is followed, or read as the failure it is.
            if (!stream && code >= 300 && code <= 399) return false;
            if (!status.isValid() || code < 200 || code > 299 || (!stream && !kept.isEmpty())) {
                stop();
                return false;
            }
            if (!stream) {
                const Packing packing = packingOf(from.rawHeader("Content-Encoding"));
                if (packing.unknown) {  // refused as a whole once it has come
                    stop();
                    return false;
                }
                if (!asDocument && !packing.inflate) {
                    // A small answer is read here, whole, after its end.
                    qsizetype more = 0;
                    for (const QByteArray& piece : fresh) more += piece.size();
                    if (earlyBytes + more < kParseInWorkerFrom) {
                        early.append(fresh);
                        earlyBytes += more;
                        return true;
                    }
                }
                // A packed body's length says little of the text's.
                const qint64 expected =
                    packing.inflate ? 0 : from.header(QNetworkRequest::ContentLengthHeader).toLongLong();
                stream = std::make_shared<Stream>(code, packing, limit, expected, asDocument, std::move(reader),
                                                  std::move(sink), calls);
                for (const QByteArray& piece : std::exchange(early, {})) stream->feed(piece);
                earlyBytes = 0;
            }
            for (const QByteArray& piece : fresh) stream->feed(piece);
            return true;
        }
        std::vector<std::shared_ptr<Stream>> stopped;  // their parse may still be ending
        void stop() {
            broken = true;
            if (stream) {
                stream->abandon();
                stopped.push_back(std::move(stream));
            }
            stream.reset();
            early.clear();
            if (sink) sink->drop();
            sink.reset();
        }
    };
    auto following = call.reading == Reading::Bytes ? nullptr : std::make_shared<Following>();
    const std::weak_ptr<Following> weakFollowing = following;
    const qint64 limit = bounds.answerBytes;
    // Takes what waits, unless the parse is behind; past the limit, the answer ends here. Every
    // piece read counts, packed or not: a packed body is counted again as it is inflated. Of a
    // failure, no more is read than its message needs.
    auto received = std::make_shared<qint64>(0);
    const std::function<void()> pull = [weakBody, weakFollowing, weakWatch, reply, received, limit] {
        auto b = weakBody.lock();
        if (!b || !reply) return;
        const auto f = weakFollowing.lock();
        if (f && f->stream && f->stream->full()) return;  // the rest waits in the socket
        QByteArrayList fresh;
        takeAvailable(*reply, fresh);
        for (const QByteArray& piece : fresh) *received += piece.size();
        if (*received > limit) {
            if (auto w = weakWatch.lock()) w->tooLarge = true;
            reply->abort();
            return;
        }
        if (f && f->take(*reply, fresh, *b)) return;
        b->append(fresh);
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (code >= 300 && code <= 399) return;  // a redirect's body is dropped
        if ((code < 200 || code > 299) && sizeOf(*b) > kFailureAnswerBytes) {
            if (auto w = weakWatch.lock()) w->failureCut = true;
            reply->abort();
        }
    };
    if (following) {
        following->asDocument = call.reading == Reading::Document;
        following->sink = std::move(call.sink);
        following->reader = std::move(call.reader);
        following->limit = limit;
        following->calls.stop = [weakWatch, reply] {
            if (auto w = weakWatch.lock()) w->streamFailed = true;
            if (reply && !reply->isFinished()) reply->abort();
        };
        following->calls.room = pull;
    }
    // Let go by whom it was for: the parse stops at once, the reply on the next turn (its end would
    // otherwise run the caller's code inside the change that let it go).
    for (const kit::Cancel& cancel : whom) {
        watch->hooks.push_back(cancel.onCancel([weakWatch, weakFollowing, reply] {
            if (auto w = weakWatch.lock()) w->cancelled = true;
            if (auto f = weakFollowing.lock()) f->stop();
            if (reply)
                QMetaObject::invokeMethod(
                    reply, [reply] {
                        if (reply && !reply->isFinished() && onTheWire(*reply)) reply->abort();
                    },
                    Qt::QueuedConnection);
        }));
    }
    QObject::connect(sent, &QNetworkReply::readyRead, sent, pull);
    const QUrl origin = sent->url();
    const bool outside = call.outside;
    QObject::connect(sent, &QNetworkReply::redirected, sent, [weakWatch, weakBody, weakFollowing, reply, origin,
                                                              outside](const QUrl& target) {
        if (!reply) return;
        if (auto b = weakBody.lock()) b->clear();  // what came before the redirect is not the answer
        if (auto f = weakFollowing.lock(); f && (f->stream || !f->early.isEmpty())) f->stop();
        const QUrl resolved = reply->url().resolved(target);
        if (outside ? mayFollowOutside(reply->url(), resolved) : mayFollow(origin, resolved)) {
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

    // Let go before it was made: it was made to go nowhere, and fails on its own.
    if (cancelled(whom) && onTheWire(*reply)) reply->abort();
    co_await sent;

    watch->timer.stop();
    watch->deadline.stop();
    watch->hooks.clear();
    // A parse that was stopped (or failed) ends before the caller hears of it.
    if (following) {
        std::vector<std::shared_ptr<Stream>> ending = std::exchange(following->stopped, {});
        if (watch->streamFailed && following->stream) ending.push_back(following->stream);
        if (!ending.empty()) {
            auto end = [ending] {
                for (const auto& stream : ending) stream->ended();
            };
            co_await kit::runInWorker(std::move(end));
        }
    }
    if (reply) reply->deleteLater();
    if (!*alive || !reply) throw ApiException(api_client::kNoConnection);
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Let go by whom it was for: no answer is anyone's now.
    if (watch->cancelled || cancelled(whom)) throw ApiException(api_client::kNoConnection);
    // The answer was ended here: what it could not be read for is the outcome.
    if (watch->streamFailed && following && following->stream)
        if (const auto why = following->stream->failure()) std::rethrow_exception(why);
    if (watch->tooLarge) failAnswer(api_client::answerTooLarge(limit), statusAttribute.toInt());
    if (watch->timedOut) throw ApiException(api_client::kTooSlow);
    if (watch->redirectRefused) throw failureOf(statusAttribute.toInt(), QByteArray(), QByteArrayList(), limit);
    if (watch->failureCut) throw failureOf(statusAttribute.toInt(), QByteArray(), QByteArrayList(), limit);
    const QNetworkReply::NetworkError error = reply->error();
    // Connection and proxy errors (codes below 200) mean no whole answer came, even after a status line.
    const bool transportFailed = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    if (transportFailed || !statusAttribute.isValid()) {
        const bool untrusted = watch->certificateRefused && error == QNetworkReply::SslHandshakeFailedError;
        throw ApiException(untrusted ? api_client::kCertificateNotVerified : api_client::kNoConnection);
    }

    const int status = statusAttribute.toInt();
    // Every request asked for a packed answer itself, so Qt left it packed.
    const QByteArray encoding = reply->rawHeader("Content-Encoding");
    QByteArrayList rest;
    takeAvailable(*reply, rest);
    for (const QByteArray& piece : rest) *received += piece.size();
    if (*received > limit) failAnswer(api_client::answerTooLarge(limit), status);
    if (!following || !following->take(*reply, rest, *body)) body->append(rest);
    if (status >= 200 && status <= 299) {
        std::shared_ptr<Stream> stream;
        QByteArrayList kept = std::move(*body);
        if (following && !following->broken) {
            if (following->stream) {
                stream = std::move(following->stream);
                stream->end();  // a plain body is whole in the sink: the caller keeps it
            } else {
                kept = std::move(following->early);  // small and plain: read by the caller
            }
        }
        co_return Received{status, std::move(kept), encoding, std::move(stream), std::move(whom)};
    }

    // Of a failure, only what its message needs is read.
    if (sizeOf(*body) > kFailureAnswerBytes) body->clear();
    const qint64 failureLimit = std::min(limit, kFailureAnswerBytes);
    // A packed body may unpack to far more than it is: never on this thread.
    const qsizetype size = packingOf(encoding).inflate ? kParseInWorkerFrom : sizeOf(*body);
    auto decode = [status, encoding, failureLimit, bytes = std::move(*body)] {
        return failureOf(status, encoding, bytes, failureLimit);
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

namespace {

// The client of the pictures, owned by the application object until it closes.
class PictureClient : public QObject {
public:
    ApiClient client{QString()};
};

QCoro::Task<QByteArray> noPicture() {
    throw ApiException(kNoConnection);
    co_return QByteArray();
}

}  // namespace

std::function<QCoro::Task<QByteArray>(QUrl url)> pictureSource() {
    static QPointer<PictureClient> pictures;
    if (!pictures) {
        pictures = new PictureClient;
        kit::keepForTheRun(pictures);
    }
    return [held = pictures](QUrl url) { return held ? held->client.fetch(std::move(url)) : noPicture(); };
}

QString pathSegment(const QString& piece) { return QString::fromLatin1(QUrl::toPercentEncoding(piece)); }

}  // namespace api_client
