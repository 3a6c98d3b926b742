// A file server over TLS on 127.0.0.1 for the updater: it serves one body to every GET, with or
// without a Content-Length, can hold the rest of the body back until the test releases it, can
// cut the connection part-way, and records the request heads. Its certificate (tests/gate/data)
// is trusted for the lifetime of the server through Qt's default TLS configuration.
#pragma once

#include <QFile>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSet>
#include <QSslSocket>
#include <QTcpServer>
#include <memory>
#include <optional>

namespace gate_test {

class DownloadServer final : public QTcpServer {
public:
    // What the next requests are answered with.
    QByteArray body;
    int status = 200;
    bool withLength = true;
    // Bytes of the body sent at once; the rest waits for release(). None: the whole body.
    std::optional<qsizetype> holdAfter;
    // Closes the connection after this many body bytes.
    std::optional<qsizetype> cutAfter;

    // Request heads as received, one per request.
    QList<QByteArray> heads;

    DownloadServer() {
        QFile certFile(QStringLiteral(GATE_DATA_DIR "/download-server.crt"));
        QFile keyFile(QStringLiteral(GATE_DATA_DIR "/download-server.key"));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            qFatal("download server: certificate files are missing");
        certificate_ = QSslCertificate(certFile.readAll(), QSsl::Pem);
        key_ = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        previous_ = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusted = previous_;
        trusted.addCaCertificate(certificate_);
        QSslConfiguration::setDefaultConfiguration(trusted);
        if (!listen(QHostAddress::LocalHost, 0)) qFatal("download server: cannot listen on 127.0.0.1");
    }
    ~DownloadServer() override {
        for (const auto& socket : sockets_)
            if (socket) socket->abort();
        close();
        QSslConfiguration::setDefaultConfiguration(previous_);
    }

    QString url(const QString& path = QStringLiteral("/setup.exe")) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    // Sends what was held back, then ends the answer; later requests are not held.
    void release() {
        released_ = true;
        for (const auto& socket : sockets_) {
            if (!socket || !held_.contains(socket.data())) continue;
            held_.remove(socket.data());
            finish(socket, body.mid(*holdAfter));
        }
    }

protected:
    void incomingConnection(qintptr handle) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate_);
        socket->setPrivateKey(key_);
        sockets_ << QPointer<QSslSocket>(socket);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            heads << buffer->left(end);
            buffer->clear();
            answer(socket);
        });
        socket->startServerEncryption();
    }

private:
    void answer(QSslSocket* socket) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") + "\r\n";
        head += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
        if (withLength) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += "\r\n";
        socket->write(head);
        if (cutAfter) {
            socket->write(body.left(*cutAfter));
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        if (holdAfter && !released_) {
            socket->write(body.left(*holdAfter));
            held_.insert(socket);
            return;
        }
        finish(socket, body);
    }

    void finish(QSslSocket* socket, const QByteArray& rest) {
        socket->write(rest);
        socket->disconnectFromHost();  // without a length, the close ends the body
    }

    QSslCertificate certificate_;
    QSslKey key_;
    QSslConfiguration previous_;
    QList<QPointer<QSslSocket>> sockets_;
    QSet<QSslSocket*> held_;
    bool released_ = false;
};

}  // namespace gate_test
