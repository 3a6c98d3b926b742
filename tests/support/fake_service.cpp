/*
 * Serves scripted HTTP/1.1 answers on a loopback TCP or TLS listener and records every request it
 * parses. onNewConnection gives each accepted socket a shared Connection record. serve cuts
 * buffered bytes into Requests and picks an Answer through answerFor. It then writes the answer at
 * once, parks it behind a Hold or a delay, or leaves the connection busy for a hang. respond
 * builds the head and body, and feed keeps writing large or trickling bodies as the socket drains
 * or the clock ticks, then runs the connection's afterBody step so the next pipelined request is
 * served. UnreachableService, refusedUrl and ServiceThread cover other network conditions.
 */
#include "fake_service.h"

#include "await.h"
#include "kit/async/clock.h"
#include "kit/json/json.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <zlib.h>

namespace kit_test {

namespace {

// The trailing slash matters: "/api/v1" itself does not start with it and stays a full path.
const QString kApiRoot = QStringLiteral("/api/v1/");

// "me", "/api/v1/me" -> "me"; "/health" stays a full path.
QString routeOf(const QString& path) { return path.startsWith(kApiRoot) ? path.mid(kApiRoot.size()) : path; }

// Key of scripts_: the upper-cased method, one space, then the route with any "/api/v1/" prefix
// stripped, so ("get", "/api/v1/me") and ("GET", "me") both give "GET me".
QString scriptKey(const QByteArray& method, const QString& route) {
    return QString::fromLatin1(method.toUpper()) + u' ' + routeOf(route);
}

// Reason phrase for the status line; any status not listed gets the word "Status".
QByteArray reasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Whether an Accept-Encoding header takes the coding: named, or "*", without "q=0".
bool accepts(const QByteArray& acceptEncoding, const QByteArray& coding) {
    // Only the first item naming the coding or "*" decides; later items are not looked at.
    // Example: "gzip;q=0, *" asked for gzip returns false, because the gzip item comes first.
    for (const QByteArray& item : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray name = parts.value(0).trimmed().toLower();
        if (name != coding && name != "*") continue;
        // The weight defaults to 1; a q value that does not parse reads as 0 and so refuses the
        // coding.
        double weight = 1;
        for (qsizetype i = 1; i < parts.size(); ++i)
            if (const QByteArray p = parts[i].trimmed(); p.startsWith("q=")) weight = p.mid(2).toDouble();
        return weight > 0;
    }
    // No matching item, an empty header included, refuses the coding.
    return false;
}

// The body as it goes on the line: whole after a Content-Length, or packed in chunks.
constexpr qsizetype kChunkBytes = 16 * 1024;

// Each chunk is its hex size, CRLF, the bytes and CRLF, and "0\r\n\r\n" ends the body without
// trailers. Example: 40000 bytes give chunks "4000", "4000" and "1c40" (16384 + 16384 + 7232).
// Empty input yields only the terminator.
QByteArray chunked(const QByteArray& bytes) {
    QByteArray out;
    // Only capacity: about ten framing bytes per chunk plus the terminator.
    out.reserve(bytes.size() + bytes.size() / kChunkBytes * 10 + 16);
    for (qsizetype at = 0; at < bytes.size(); at += kChunkBytes) {
        const qsizetype size = std::min(kChunkBytes, bytes.size() - at);
        out += QByteArray::number(size, 16) + "\r\n";
        out.append(bytes.constData() + at, size);
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

QString decodeQueryPart(QByteArray part) {
    // '+' becomes a blank before percent-decoding, so "%2B" still decodes to a literal plus.
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

// Splits "form-data; name=\"a\"; filename=\"b;c.jpg\"" into its parameters, quotes respected.
QHash<QByteArray, QByteArray> headerParameters(const QByteArray& value) {
    QHash<QByteArray, QByteArray> params;
    QList<QByteArray> pieces;
    QByteArray current;
    bool quoted = false;
    // A quote flips the quoted state and stays in the piece; only an unquoted ';' splits.
    for (char c : value) {
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            pieces.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    pieces.append(current);
    for (const QByteArray& piece : pieces) {
        const int eq = piece.indexOf('=');
        // Pieces without '=' (such as "form-data") are dropped; keys are lower-cased, and a
        // repeated key overwrites the earlier value.
        if (eq < 0) continue;
        QByteArray key = piece.left(eq).trimmed().toLower();
        QByteArray val = piece.mid(eq + 1).trimmed();
        // Only a value that both starts and ends with a quote loses them: "\"b;c.jpg\"" gives
        // b;c.jpg.
        if (val.size() >= 2 && val.startsWith('"') && val.endsWith('"')) val = val.mid(1, val.size() - 2);
        params.insert(key, val);
    }
    return params;
}

// Walks from one "--boundary" to the next "\r\n--boundary". A delimiter followed by "--" ends the
// walk, as does a part with no blank line after its headers; fields found so far are kept. A
// Content-Type without a boundary parameter gives no fields.
QList<FormField> parseMultipart(const QByteArray& contentType, const QByteArray& body) {
    QList<FormField> fields;
    const QByteArray boundary = headerParameters(contentType).value("boundary");
    if (boundary.isEmpty()) return fields;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        qsizetype start = pos + delimiter.size();
        if (body.mid(start, 2) == "--") break;  // the closing delimiter
        // The two bytes are skipped without being checked.
        start += 2;                             // the line break after the delimiter
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        if (next < 0) break;
        const QByteArray part = body.mid(start, next - start);
        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        if (headerEnd < 0) break;
        FormField field;
        // Lines are split on '\n' only; trimmed() removes the '\r' left at their ends.
        for (const QByteArray& line : part.left(headerEnd).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                const auto params = headerParameters(value);
                field.name = QString::fromUtf8(params.value("name"));
                field.fileName = QString::fromUtf8(params.value("filename"));
            } else if (name == "content-type") {
                field.contentType = value;
            }
        }
        // The data runs from after the blank line up to the CRLF before the next delimiter, so it
        // carries no trailing line break.
        field.data = part.mid(headerEnd + 4);
        fields.append(field);
        // Moves pos past that CRLF onto the next delimiter itself, where the loop expects it.
        pos = next + 2;
    }
    return fields;
}

}  // namespace

QByteArray compress(const QByteArray& bytes, Compression how) {
    z_stream stream{};
    // MAX_WBITS + 16 asks zlib for a gzip wrapper, a negative window asks for raw deflate, and
    // plain MAX_WBITS asks for the zlib header.
    const int window = how == Compression::Gzip ? MAX_WBITS + 16 : how == Compression::RawDeflate ? -MAX_WBITS : MAX_WBITS;
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("fake service: cannot start zlib");
    // deflateBound sizes the output so that one deflate call with Z_FINISH completes; any other
    // result ends the test run through qFatal.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) qFatal("fake service: cannot compress");
    // Shrinks the buffer to the bytes actually produced.
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Deflate and RawDeflate share the name "deflate".
QByteArray codingName(Compression how) { return how == Compression::Gzip ? "gzip" : "deflate"; }

// Each piece is a separate gzip member, and the format allows members one after another. The
// filler member is made once and appended `times` over, so the cost is the packed member size
// times `times`, not the unpacked size.
QByteArray gzipMembers(const QByteArray& head, const QByteArray& filler, qint64 times, const QByteArray& tail) {
    const QByteArray member = compress(filler, Compression::Gzip);
    QByteArray out = compress(head, Compression::Gzip);
    out.reserve(out.size() + member.size() * times + 64);
    for (qint64 i = 0; i < times; ++i) out += member;
    return out + compress(tail, Compression::Gzip);
}

const TlsIdentity& untrustedIdentity() {
    // A function-local static: made on the first call and shared by every later one.
    static const TlsIdentity identity = [] {
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString certificate = dir.filePath(QStringLiteral("certificate.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                       key, QStringLiteral("-out"), certificate});
        // Also fails when openssl cannot be started or does not finish within kWaitLimitMs; every
        // failure here ends the test run.
        if (!openssl.waitForFinished(kWaitLimitMs) || openssl.exitCode() != 0)
            qFatal("fake service: openssl could not make a certificate: %s", openssl.readAllStandardError().constData());
        QFile keyFile(key);
        QFile certificateFile(certificate);
        if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
            qFatal("fake service: the certificate openssl made cannot be read");
        TlsIdentity made{QSslCertificate(certificateFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Ec)};
        if (made.certificate.isNull() || made.key.isNull()) qFatal("fake service: the certificate openssl made is no PEM");
        return made;
    }();
    return identity;
}

// ---- Request ----

QByteArray Request::header(const QByteArray& name) const {
    // Scans in arrival order and ignores case; with duplicate headers, the first value wins.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

bool Request::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The name is matched exactly after decoding. A parameter sent without '=' has a null value, so it
// reads the same as an absent one.
QString Request::queryValue(const QString& key) const {
    for (const auto& [name, value] : query)
        if (name == key) return value;
    return {};
}

boost::json::object Request::jsonObject() const {
    // There is no parsed value for an empty or multipart body; that, or a value that is not an
    // object, gives an empty object.
    if (json && json->is_object()) return json->get_object();
    return {};
}

QList<std::pair<QString, QString>> Request::textFields() const {
    QList<std::pair<QString, QString>> texts;
    // Fields with a non-empty file name are left out.
    for (const auto& field : form)
        if (!field.isFile()) texts.append({field.name, field.text()});
    return texts;
}

const FormField* Request::formField(const QString& name) const {
    // Points into this Request's form: valid only while that list is unchanged. The first field of
    // the name wins.
    for (const auto& field : form)
        if (field.name == name) return &field;
    return nullptr;
}

// ---- Answer ----

Answer Answer::json(int status, const boost::json::value& body) {
    return raw(status, kit::json::write(body), "application/json");
}

Answer Answer::raw(int status, QByteArray body, QByteArray contentType) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

// An RGB32 picture filled black, encoded as PNG into memory.
Answer Answer::png(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    picture.save(&bytes, "PNG");
    return raw(200, bytes.data(), "image/png");
}

// No body and no content type: respond sends only "Content-Length: 0".
Answer Answer::empty(int status) {
    Answer answer;
    answer.status = status;
    return answer;
}

Answer Answer::hang() {
    Answer answer;
    // Keeps status 200, but serve returns before respond for a hang, so nothing is written.
    answer.kind = Kind::Hang;
    return answer;
}

Answer Answer::drop() {
    Answer answer;
    // serve never calls respond for a drop; finish marks the connection closing and it is
    // disconnected with nothing written.
    answer.kind = Kind::Drop;
    return answer;
}

Answer& Answer::header(QByteArray name, QByteArray value) {
    headers.append({std::move(name), std::move(value)});
    return *this;
}

Answer& Answer::delay(int ms) {
    delayMs = ms;
    return *this;
}

Answer& Answer::heldBy(std::shared_ptr<Hold> gate) {
    // Shared, so the test's Hold and every copy of this answer point at the same gate.
    hold = std::move(gate);
    return *this;
}

Answer& Answer::compressed(Compression how) {
    compression = how;
    // Packs the body as it is now: set the body first. Copies of the answer share the packed
    // bytes. serve resets compression when the request does not accept the coding, and then the
    // plain body goes out.
    packed = std::make_shared<const QByteArray>(compress(body, how));
    return *this;
}

Answer& Answer::cut(qsizetype bytes) {
    // Any value of zero or more also closes the connection after the answer; 0 sends only the
    // head.
    cutAfter = bytes;
    return *this;
}

Answer& Answer::trickle(int everyMs) {
    // Clamped to at least 1 ms, so after this call the answer always trickles.
    trickleMs = std::max(1, everyMs);
    return *this;
}

Answer Answer::large(int status, QByteArray head, QByteArray filler, qint64 times, QByteArray tail,
                     QByteArray contentType) {
    // The head is the body proper; respond adds the filler and tail and counts them into
    // Content-Length.
    Answer answer = raw(status, std::move(head), std::move(contentType));
    answer.filler = std::move(filler);
    // A negative count is taken as 0.
    answer.fillerTimes = std::max<qint64>(0, times);
    answer.tail = std::move(tail);
    return answer;
}

// ---- Hold ----

bool Hold::waitForRequest(int count, int timeoutMs) const {
    // Counts arrivals, which include answers already released.
    return pumpUntil([this, count] { return arrived_ >= count; }, timeoutMs);
}

void Hold::admit(std::function<void()> go) {
    // Every arrival is counted. Once released, `go` runs at once inside the caller; otherwise it
    // waits in arrival order.
    ++arrived_;
    if (released_) {
        go();
        return;
    }
    pending_.push_back(std::move(go));
}

void Hold::release() {
    released_ = true;
    // Taken out before running: a `go` that serves the next pipelined request re-enters admit, and
    // since released_ is already set, that request runs at once instead of joining the list being
    // walked.
    auto pending = std::exchange(pending_, {});
    for (auto& go : pending) go();
}

// Oldest first; released_ is left as it is, so later arrivals still wait.
bool Hold::releaseNext() {
    if (pending_.empty()) return false;
    auto go = std::move(pending_.front());
    // Removed before the call, so a re-entrant admit or releaseNext sees the updated list.
    pending_.erase(pending_.begin());
    go();
    return true;
}

// ---- FakeService ----

struct FakeService::Connection {
    // Bytes read but not yet taken as a whole request; may hold several pipelined requests.
    QByteArray buffer;
    bool busy = false;  // answering (late) or hanging: later requests wait
    // Set when the answer ends the connection (drop, Connection: close, cut): parsing stops, and
    // the disconnect is not counted against the client.
    bool closing = false;
    qint64 owed = 0;     // bytes of answers written to the socket
    qint64 written = 0;  // of them, the bytes that went out
    // A body still being sent: what is left of a large one, or of a trickling one.
    QByteArray left;           // a trickling body's bytes, or a large one's tail
    QByteArray filler;         // a large one's filler
    qint64 fillerLeft = 0;     // times the filler is still to go
    // True while the rest of a body (a tail or trickling bytes) is still to be written; with
    // fillerLeft it tells feed the body is unfinished.
    bool leftAfterFiller = false;
    kit::Timer trickle;        // the next byte of a trickle
    int trickleMs = 0;
    std::function<void()> afterBody;  // what the answer does once its body has gone (close, serve on)
};

// The server is created before listen() connects to it.
FakeService::FakeService() : server_(std::make_unique<QTcpServer>()) { listen(); }

FakeService::FakeService(const TlsIdentity& identity) : tls_(true) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    // The server asks no certificate of the client.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    server_ = std::move(server);
    listen();
}

void FakeService::listen() {
    // A TLS connection is pending only once its handshake is done, after newConnection.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeService::onNewConnection);
    // Port 0 lets the system pick a free port, which port() reads back; failure ends the test run.
    if (!server_->listen(QHostAddress::LocalHost, 0)) qFatal("fake service: cannot listen on 127.0.0.1");
}

FakeService::~FakeService() {
    // Closing the listener first stops new connections. Clearing the map and cutting each socket's
    // signals from this object before abort keeps the disconnected handler from counting anything
    // or scheduling a second deletion.
    server_->close();
    const auto sockets = connections_.keys();
    connections_.clear();
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

QString FakeService::url() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? QStringLiteral("https") : QStringLiteral("http")).arg(port());
}

quint16 FakeService::port() const { return server_->serverPort(); }

void FakeService::on(const QByteArray& method, const QString& route, Answer answer) {
    // Drops any handler and appends; next is kept. Example: after [A] has been served twice (next
    // = 1), adding B makes the third request take min(1, 1) = 1, that is B.
    Script& script = scripts_[scriptKey(method, route)];
    script.handler = nullptr;
    script.answers.push_back(std::move(answer));
}

void FakeService::on(const QByteArray& method, const QString& route, Handler handler) {
    Script& script = scripts_[scriptKey(method, route)];
    // Clears the answers and resets next, so a later on(Answer) starts a fresh list.
    script.answers.clear();
    script.next = 0;
    script.handler = std::move(handler);
}

// Removes the whole script, its position included.
void FakeService::clear(const QByteArray& method, const QString& route) { scripts_.remove(scriptKey(method, route)); }

QList<Request> FakeService::requests(const QByteArray& method, const QString& route) const {
    QList<Request> matching;
    // The route is normalised as serve does and the method upper-cased, so ("get", "/api/v1/me")
    // finds requests recorded with route "me".
    const QString wanted = routeOf(route);
    for (const Request& request : requests_)
        if (request.method == method.toUpper() && request.route == wanted) matching.append(request);
    return matching;
}

int FakeService::count(const QByteArray& method, const QString& route) const {
    return int(requests(method, route).size());
}

// A copy; an empty Request when nothing has come.
Request FakeService::last() const { return requests_.isEmpty() ? Request{} : requests_.last(); }

void FakeService::onNewConnection() {
    // Drains every pending connection, since one signal may stand for several.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        ++connectionsAccepted_;
        socket->setParent(nullptr);  // owned through connections_
        // Captured by the lambdas below, so the record stays reachable after it leaves
        // connections_.
        const auto connection = std::make_shared<Connection>();
        connections_.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, connection](qint64 bytes) {
            connection->written += bytes;
            // Refills a large body while filler is left or its tail is still due; a trickle is
            // driven by its timer instead.
            if (connection->fillerLeft > 0 || (connection->leftAfterFiller && connection->trickleMs == 0)) feed(socket);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, connection] {
            // Only a close the service did not start is counted: bytes still unsent mean the
            // client stopped reading; otherwise, a busy connection means it gave the request up.
            if (!connection->closing && connection->written < connection->owed) ++answersLeftUnread_;
            // Still making its answer (held, late or hanging), nothing of it written yet.
            else if (!connection->closing && connection->busy) ++requestsGivenUp_;
            // remove() succeeds only once; deleteLater because this runs inside the socket's own
            // signal.
            if (connections_.remove(socket)) socket->deleteLater();
        });
    }
}

void FakeService::serve(QTcpSocket* socket) {
    const auto found = connections_.constFind(socket);
    // Ignores sockets no longer tracked, such as after a disconnect or during destruction.
    if (found == connections_.constEnd()) return;
    const std::shared_ptr<Connection> connection = *found;
    connection->buffer += socket->readAll();
    // One request per turn. It stops while an answer is held, late, hanging or still sending, and
    // once the connection is closing; the pending bytes stay in buffer.
    while (!connection->busy && !connection->closing) {
        QByteArray& buffer = connection->buffer;
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        // The target is the second blank-separated token of the request line.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // colon > 0 skips lines with an empty name; names and values are trimmed.
            if (colon > 0) request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        // A request without Content-Length is taken as having no body.
        const qsizetype length = request.header("Content-Length").toLongLong();
        // Example: a head ending at offset 100 with Content-Length 20 needs 124 buffered bytes.
        if (buffer.size() < headerEnd + 4 + length) return;  // the body is still coming
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        const qsizetype queryStart = target.indexOf('?');
        // The path is kept percent-encoded; routes match it as sent.
        request.path = QString::fromLatin1(queryStart < 0 ? target : target.left(queryStart));
        request.route = routeOf(request.path);
        if (queryStart >= 0) {
            for (const QByteArray& pair : target.mid(queryStart + 1).split('&')) {
                // Empty pairs from "&&" or a trailing '&' are skipped; "a" without '=' gives name
                // "a" and a null value.
                if (pair.isEmpty()) continue;
                const qsizetype eq = pair.indexOf('=');
                request.query.append({decodeQueryPart(eq < 0 ? pair : pair.left(eq)),
                                      eq < 0 ? QString() : decodeQueryPart(pair.mid(eq + 1))});
            }
        }
        const QByteArray contentType = request.header("Content-Type");
        if (contentType.startsWith("multipart/form-data")) request.form = parseMultipart(contentType, request.body);
        else if (!request.body.isEmpty()) request.json = kit::json::tryParse(request.body);
        const bool closeAfter = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;

        // Recorded before its answer is made, so count() includes a request whose answer is held
        // or hanging.
        requests_.append(request);
        Answer answer = answerFor(requests_.last());
        if (answer.compression && !accepts(request.header("Accept-Encoding"), codingName(*answer.compression)))
            answer.compression.reset();
        // Out of the answer, so that a hold never released does not keep itself alive through it.
        const std::shared_ptr<Hold> hold = std::exchange(answer.hold, nullptr);
        if (answer.kind == Answer::Kind::Hang) {
            // busy is never cleared for a hang: this connection serves nothing more, and later
            // bytes stay buffered.
            connection->busy = true;
            return;
        }
        // Held or delayed work may run after the socket has been deleted on disconnect; the
        // QPointer turns that into a no-op.
        const QPointer<QTcpSocket> guard(socket);
        // Captures the answer by value, so it outlives this loop turn inside the later closures.
        const auto finish = [this, guard, connection, answer, closeAfter] {
            if (!guard) return;
            if (answer.kind == Answer::Kind::Drop || closeAfter || answer.cutAfter >= 0) connection->closing = true;
            // Kept by the connection until its body has gone: it holds the connection weakly.
            const auto ended = [this, guard, weak = std::weak_ptr<Connection>(connection)] {
                const auto connection = weak.lock();
                if (!guard || !connection) return;
                if (connection->closing) {
                    // disconnectFromHost, unlike abort, lets bytes already written go out first.
                    guard->disconnectFromHost();
                    return;
                }
                // Lets the serve loop, or the serve call that follows, go on to the next buffered
                // request.
                connection->busy = false;
            };
            if (answer.kind == Answer::Kind::Reply) respond(guard, answer);
            // respond has started a large or trickling body that is not yet all written; a large
            // one that fit in a single feed call has already finished and goes straight to ended.
            if (connection->leftAfterFiller || connection->fillerLeft > 0) {
                // The body goes on as the socket drains (or the clock moves); the connection waits.
                connection->busy = true;
                // Run by feed once the body is out: ends or frees the connection, then serves what
                // arrived meanwhile.
                connection->afterBody = [this, guard, ended] {
                    ended();
                    if (guard) serve(guard);
                };
                return;
            }
            ended();
        };
        if (hold || answer.delayMs > 0) {
            connection->busy = true;
            const int delayMs = answer.delayMs;
            // The answer (after its delay) goes when the hold opens; requests that arrived on this
            // connection meanwhile are served after it.
            const auto later = [this, guard, finish, delayMs] {
                const auto go = [this, guard, finish] {
                    finish();
                    if (guard) serve(guard);
                };
                // With the socket as context, the timer is dropped if the socket goes first. The
                // delay starts only once the hold has opened.
                if (delayMs > 0 && guard) QTimer::singleShot(delayMs, guard, go);
                else go();
            };
            if (hold) hold->admit(later);
            else later();
            // The serve call inside `go` handles the rest of the buffer, so this call stops here.
            return;
        }
        // Runs at once; unless it left the connection busy or closing, the loop takes the next
        // request.
        finish();
    }
}

Answer FakeService::answerFor(const Request& request) {
    const auto found = scripts_.find(scriptKey(request.method, request.route));
    // A script can be empty after on(Handler) was given an empty handler; it answers 404 like an
    // unscripted route.
    if (found == scripts_.end() || (!found->handler && found->answers.empty())) {
        const QString text = QStringLiteral("No route for %1 %2").arg(QString::fromLatin1(request.method), request.path);
        return Answer::json(404, {{"message", kit::json::fromQString(text)}});
    }
    Script& script = *found;
    if (script.handler) return script.handler(request);
    // Never empty here, so size() - 1 cannot wrap. Example: [422, 201] answers 422, then 201, then
    // min(2, 1) = 1, which is 201 on every later request.
    const Answer answer = script.answers[std::min(script.next, script.answers.size() - 1)];
    if (script.next < script.answers.size()) ++script.next;
    return answer;
}

void FakeService::respond(QTcpSocket* socket, const Answer& answer) {
    // Order: status line, Content-Type, then either Content-Encoding with chunked framing or
    // Content-Length, then the test's own headers (appended, so one may repeat a header set here),
    // then the blank line.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonOf(answer.status) + "\r\n";
    if (!answer.contentType.isEmpty()) head += "Content-Type: " + answer.contentType + "\r\n";
    QByteArray body;
    if (answer.compression) {
        head += "Content-Encoding: " + codingName(*answer.compression) + "\r\n";
        head += "Transfer-Encoding: chunked\r\n";
        body = chunked(*answer.packed);
    } else {
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        body = answer.body;
    }
    // Null when the socket is no longer tracked; the body is then written whole, with no large or
    // trickling part.
    const auto connection = connections_.value(socket);
    // The bytes beyond the body proper. Example: a 10-byte head, a 4-byte filler 3 times and a
    // 2-byte tail give 14, so Content-Length reads 24.
    const qint64 large = answer.fillerTimes * answer.filler.size() + answer.tail.size();
    if (large > 0 && !answer.compression) {
        // The compressed head has no Content-Length, so a large answer is not extended when
        // packed.
        head.replace("Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n",
                     "Content-Length: " + QByteArray::number(answer.body.size() + large) + "\r\n");
    }
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    // Cuts after the head is built: the head still announces the full length, and the client meets
    // the close with the body short.
    if (answer.cutAfter >= 0) body.truncate(answer.cutAfter);
    // Everything meant for the socket, filler and tail not yet written included; the disconnected
    // handler compares it with written.
    if (connection) connection->owed += head.size() + body.size() + (answer.compression ? 0 : large);
    // An empty body is written at once even when trickling. leftAfterFiller makes finish hold the
    // connection busy until feed is done.
    if (connection && answer.trickleMs > 0 && !body.isEmpty()) {
        // The head now, the body byte by byte as the clock moves.
        socket->write(head);
        connection->left = body;
        connection->leftAfterFiller = true;
        connection->trickleMs = answer.trickleMs;
        const QPointer<QTcpSocket> guard(socket);
        // Each tick writes one byte through feed; the QPointer skips ticks after the socket is
        // gone.
        connection->trickle = kit::repeating(answer.trickleMs, [this, guard] {
            if (guard) feed(guard);
        });
        return;
    }
    socket->write(head + body);
    // Filler and tail start only after head and body are queued.
    if (connection && large > 0 && !answer.compression) {
        connection->filler = answer.filler;
        connection->fillerLeft = answer.fillerTimes;
        connection->left = answer.tail;
        connection->leftAfterFiller = true;
        connection->trickleMs = 0;
        feed(socket);
    }
}

void FakeService::feed(QTcpSocket* socket) {
    const auto connection = connections_.value(socket);
    if (!connection) return;
    // A trickle writes one byte per call; a large body is written as far as the send buffer
    // allows.
    if (connection->trickleMs > 0) {
        if (!connection->left.isEmpty()) {
            socket->write(connection->left.left(1));
            connection->left.remove(0, 1);
            ++trickled_;
        }
    } else {
        // A few megabytes at most wait in the socket: the rest is made as it drains.
        constexpr qint64 kAhead = 4 << 20;
        // kAhead is 4 MiB. Example: a 1 MiB filler on an empty buffer queues four copies, then
        // stops until bytesWritten calls again.
        while (connection->fillerLeft > 0 && socket->bytesToWrite() < kAhead) {
            socket->write(connection->filler);
            --connection->fillerLeft;
        }
        // The tail goes out only once every filler copy is queued.
        if (connection->fillerLeft == 0 && !connection->left.isEmpty()) socket->write(std::exchange(connection->left, {}));
    }
    // More is still due: keep waiting for the socket or the clock.
    if (connection->fillerLeft > 0 || !connection->left.isEmpty()) return;
    connection->leftAfterFiller = false;
    connection->trickle.stop();
    connection->trickleMs = 0;
    // Taken out before the call, so a re-entrant feed cannot run it twice.
    if (auto after = std::exchange(connection->afterBody, nullptr)) after();
}

// ---- UnreachableService, refusedUrl ----

UnreachableService::UnreachableService() {
    // A backlog of 0 queues one connection; once a filler sits in it, the kernel drops every further
    // SYN and the client's connect hangs.
    server_.setListenBacklogSize(0);
    // Failure ends the test run.
    if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("unreachable service: cannot listen on 127.0.0.1");
    // Nothing is accepted, so completed connections stay in the queue and fill it.
    server_.pauseAccepting();
    for (int i = 0; i < 4; ++i) {
        auto filler = std::make_unique<QTcpSocket>();
        filler->connectToHost(QHostAddress::LocalHost, server_.serverPort());
        // The first filler gets 2000 ms, later ones 100 ms. The first that does not connect in
        // time shows the queue is full; it is kept too.
        const bool connected = filler->waitForConnected(i == 0 ? 2000 : 100);
        fillers_.push_back(std::move(filler));
        if (!connected) break;  // the backlog is full
    }
}

UnreachableService::~UnreachableService() {
    // Aborting the fillers before closing the listener drops their connections at once.
    for (auto& filler : fillers_) filler->abort();
    server_.close();
}

QString UnreachableService::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

QString refusedUrl() {
    // A port the system handed out and that is freed again, so nothing listens on it right after.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

ServiceThread::ServiceThread() {
    // The thread runs before anchor_ moves to it, so calls queued on anchor_ run on that thread;
    // the FakeService made there owns its server and sockets on that thread.
    thread_.start();
    anchor_ = new QObject;
    anchor_->moveToThread(&thread_);
    run([this] { service_ = new FakeService; });
}

ServiceThread::~ServiceThread() {
    // Deleted on its own thread through a blocking call, before the loop is told to quit.
    run([this] { delete service_; });
    // A deletion queued to the thread could come after its loop had quit, and never run.
    thread_.quit();
    thread_.wait();
    delete anchor_;  // its thread has ended, so nothing of it runs any more
}

QString ServiceThread::url() const { return service_->url(); }

void ServiceThread::on(const QByteArray& method, const QString& route, Answer answer) {
    // Capturing by reference is sound because run blocks until the call has finished.
    run([&] { service_->on(method, route, std::move(answer)); });
}

void ServiceThread::run(const std::function<void()>& fn) {
    // BlockingQueuedConnection makes the caller wait until fn has run on the service thread;
    // calling it from that thread itself would deadlock.
    QMetaObject::invokeMethod(anchor_, fn, Qt::BlockingQueuedConnection);
}

}  // namespace kit_test
