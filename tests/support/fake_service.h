// A scripted stand-in for the service: a real HTTP/1.1 server on 127.0.0.1 (ephemeral port) that
// answers what the test scripted and records every request. It runs on the test's event loop, so
// kit_test::await(...) serves it while the client waits.
//
//   kit_test::FakeService service;
//   service.on("GET", "me", kit_test::Answer::json(200, {{"user", {{"id", 7}}}}));
//   service.on("POST", "pos/sales", kit_test::Answer::json(422, {{"message", "Out of stock."}}));
//   service.on("POST", "pos/sales", kit_test::Answer::json(201, {{"sale", {{"id", 1}}}}));  // then this, again and again
//   service.on("GET", "inventory/stock", [](const kit_test::Request& r) {
//       return kit_test::Answer::json(200, {{"page", r.queryValue("page").toInt()}});
//   });
//   ApiClient api(service.url());
//   api.setToken(u"t0ken"_qs);
//   auto me = kit_test::await(api.get(u"me"_qs));
//   QCOMPARE(service.count("GET", "me"), 1);
//   QCOMPARE(service.last().header("Authorization"), QByteArray("Bearer t0ken"));
//
// Routes are the API path relative to "/api/v1/" without the leading "/" ("me", "pos/sales"), or a
// full path beginning with "/" ("/health"). They match the path as sent (percent-encoded), without
// the query. Each request takes the next answer scripted for its route; the last one repeats. An
// unscripted route answers 404 {"message": "No route for GET /api/v1/..."}.
//
// An answer can be packed as a web server in front of a service packs it, when the request accepts
// that (Answer::compressed), and the service can speak TLS with a certificate nobody trusts
// (FakeService(untrustedIdentity())).
#pragma once

#include "await.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QThread>
#include <boost/json.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpSocket;

namespace kit_test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// How a web server packs an answer: gzip, or deflate in the zlib format (as most servers send it)
// or raw, without the zlib header (as some do).
enum class Compression { Gzip, Deflate, RawDeflate };
// The bytes packed that way, whole.
QByteArray compress(const QByteArray& bytes, Compression how);
// Its name in Accept-Encoding and Content-Encoding: "gzip", "deflate".
QByteArray codingName(Compression how);
// A gzip body of several members: head, then filler `times` over, then tail. It unpacks to
// head + filler x times + tail and costs only a member per piece to make, so an answer that
// unpacks to gigabytes (a bomb) takes a few megabytes and no time.
QByteArray gzipMembers(const QByteArray& head, const QByteArray& filler, qint64 times, const QByteArray& tail);

// One field of a multipart form.
struct FormField {
    QString name;
    QString fileName;  // empty for a text field
    QByteArray contentType;
    QByteArray data;
    bool isFile() const { return !fileName.isEmpty(); }
    QString text() const { return QString::fromUtf8(data); }
};

// One request as the service saw it.
struct Request {
    QByteArray method;
    QString path;   // as sent, percent-encoded, without the query: "/api/v1/me"
    QString route;  // the path relative to "/api/v1/" ("me"), or the full path outside it
    QList<std::pair<QString, QString>> query;  // decoded ("+" is a blank), in order
    HeaderList headers;
    QByteArray body;
    std::optional<boost::json::value> json;  // the body parsed, when it is JSON
    QList<FormField> form;                    // the fields of a multipart form, in order

    // Case-insensitive; the first header of that name, or an empty array.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The first value of a query parameter, or a null QString.
    QString queryValue(const QString& key) const;
    // The body as a JSON object (an empty one when it is none).
    boost::json::object jsonObject() const;
    // The form's text fields as (name, value), in order.
    QList<std::pair<QString, QString>> textFields() const;
    const FormField* formField(const QString& name) const;
};

// A gate the test opens: answers made with Answer::heldBy(hold) wait, each on its own connection,
// until the test releases them. Nothing depends on real time.
//
//   auto hold = kit_test::Hold::make();
//   service.on("POST", "pos/sales", kit_test::Answer::json(201, sale).heldBy(hold));
//   page->complete();
//   QVERIFY(hold->waitForRequest());     // the request is in, its answer is held
//   QVERIFY(button->isEnabled() == false);
//   hold->release();                     // every held answer goes, and later ones are not held
class Hold {
public:
    static std::shared_ptr<Hold> make() { return std::make_shared<Hold>(); }

    // Answers waiting on this hold now.
    int waiting() const { return int(pending_.size()); }
    // Requests that reached this hold so far (released ones included).
    int arrived() const { return arrived_; }
    bool isReleased() const { return released_; }
    // Pumps the event loop until `count` requests have reached the hold (false after the limit).
    bool waitForRequest(int count = 1, int timeoutMs = kWaitLimitMs) const;

    // Lets every waiting answer go; answers that reach the hold later are not held.
    void release();
    // Lets only the oldest waiting answer go; the hold stays closed (false when none waits).
    bool releaseNext();
    // Closes the hold again for answers that arrive from now on.
    void close() { released_ = false; }

    // Used by the service: runs `go` now when released, else when released.
    void admit(std::function<void()> go);

private:
    std::vector<std::function<void()>> pending_;
    int arrived_ = 0;
    bool released_ = false;
};

// What the service does with one request.
struct Answer {
    enum class Kind { Reply, Hang, Drop };

    Kind kind = Kind::Reply;
    int status = 200;
    QByteArray body;
    QByteArray contentType;  // none when empty
    HeaderList headers;
    int delayMs = 0;  // real milliseconds before the answer (or the drop)
    std::shared_ptr<Hold> hold;  // when set, the answer (or the drop) waits for its release
    std::optional<Compression> compression;  // when the request accepts it
    std::shared_ptr<const QByteArray> packed;  // the body compressed, made once for every copy
    qsizetype cutAfter = -1;  // bytes of the body sent before the connection closes; all when < 0
    int trickleMs = 0;        // a byte of the body every this many ms on kit::clock(); all at once when 0
    // A body made as it goes out (Answer::large): the body is its head, then filler `fillerTimes`
    // over, then tail.
    QByteArray filler, tail;
    qint64 fillerTimes = 0;

    static Answer json(int status, const boost::json::value& body);
    // Any bytes with their content type ("text/html", or "application/json" for hand-written JSON).
    static Answer raw(int status, QByteArray body, QByteArray contentType);
    // A status without a body.
    static Answer empty(int status = 204);
    // 200 with a small black PNG picture (a logo, a photo).
    static Answer png(int width = 8, int height = 8);
    // Head, filler `times` over, then tail, with its Content-Length, made as the socket drains: an
    // answer of hundreds of megabytes costs the test nothing to hold (not packed, not cut).
    static Answer large(int status, QByteArray head, QByteArray filler, qint64 times, QByteArray tail,
                        QByteArray contentType);
    // Reads the request and never answers; the connection stays open.
    static Answer hang();
    // Reads the request and closes the connection without a status line.
    static Answer drop();

    Answer& header(QByteArray name, QByteArray value);
    // Real time: only for what must actually be slow (a time-out of the client). To order events,
    // hold the answer and release it.
    Answer& delay(int ms);
    // Waits for the hold's release before answering (or dropping).
    Answer& heldBy(std::shared_ptr<Hold> gate);
    // Packed that way when the request's Accept-Encoding accepts it, and then sent with
    // Content-Encoding and in chunks of 16 KiB without Content-Length, as a web server sends it; as
    // it is otherwise. Call it after the body is set.
    Answer& compressed(Compression how);
    // Sends the head and only the first bytes of the body as they go on the line (packed and in
    // chunks, when it is), then closes the connection: a server that died mid-answer.
    Answer& cut(qsizetype bytes);
    // Sends the head at once, then the body one byte every everyMs on kit::clock(): a test moves a
    // fake clock to let each byte go. Not for a large answer.
    Answer& trickle(int everyMs);
};

// A certificate for 127.0.0.1 and its key, self-signed (made once per run with the openssl
// program): no system trusts it.
struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};
const TlsIdentity& untrustedIdentity();

using Handler = std::function<Answer(const Request&)>;

class FakeService : public QObject {
    Q_OBJECT
public:
    FakeService();
    // Over TLS with that certificate: "https://127.0.0.1:<port>".
    explicit FakeService(const TlsIdentity& identity);
    ~FakeService() override;

    // "http://127.0.0.1:<port>": give it to ApiClient as the server address.
    QString url() const;
    quint16 port() const;

    // Adds an answer to the route's script.
    void on(const QByteArray& method, const QString& route, Answer answer);
    // Answers every request of the route by calling the handler (replaces the route's script).
    void on(const QByteArray& method, const QString& route, Handler handler);
    // Forgets the route's script (it answers 404 again).
    void clear(const QByteArray& method, const QString& route);

    const QList<Request>& requests() const { return requests_; }
    QList<Request> requests(const QByteArray& method, const QString& route) const;
    int count(const QByteArray& method, const QString& route) const;
    // The latest request (an empty one when none came).
    Request last() const;
    void clearRequests() { requests_.clear(); }
    // TCP connections accepted so far (keep-alive reuses them).
    int connectionsAccepted() const { return connectionsAccepted_; }
    // Connections the client closed before the answer written to them had gone out whole: the
    // client stopped reading it.
    int answersLeftUnread() const { return answersLeftUnread_; }
    // Connections the client closed while their answer was still being made (held, late or
    // hanging): the client gave the request up.
    int requestsGivenUp() const { return requestsGivenUp_; }
    // Bytes of trickling bodies sent so far.
    qint64 trickled() const { return trickled_; }

private:
    struct Script {
        std::vector<Answer> answers;
        std::size_t next = 0;
        Handler handler;
    };
    struct Connection;

    void onNewConnection();
    void serve(QTcpSocket* socket);
    Answer answerFor(const Request& request);
    void respond(QTcpSocket* socket, const Answer& answer);
    // Writes more of a large or trickling body.
    void feed(QTcpSocket* socket);

    void listen();

    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    QHash<QString, Script> scripts_;
    QList<Request> requests_;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> connections_;
    int connectionsAccepted_ = 0;
    int answersLeftUnread_ = 0;
    int requestsGivenUp_ = 0;
    qint64 trickled_ = 0;
};

// A loopback address whose connection never completes: a listener that stopped accepting and whose
// backlog is full, so the client's connect waits until its own time-out.
class UnreachableService {
public:
    UnreachableService();
    ~UnreachableService();
    QString url() const;

private:
    QTcpServer server_;
    std::vector<std::unique_ptr<QTcpSocket>> fillers_;
};

// A loopback address on which nothing listens: the connection is refused at once.
QString refusedUrl();

// The fake service on a thread of its own: it goes on answering while the test's event loop is kept
// busy, and serving a large answer takes nothing from a loop being measured.
class ServiceThread {
public:
    ServiceThread();
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;
    QString url() const;
    void on(const QByteArray& method, const QString& route, Answer answer);

private:
    void run(const std::function<void()>& fn);
    QThread thread_;
    QObject* anchor_ = nullptr;
    FakeService* service_ = nullptr;
};

}  // namespace kit_test
