// A CUPS scheduler of the test's own: cupsd on a free loopback port, with its configuration,
// spool, cache, state, log and temporary folders inside one folder under the build folder, and no
// authentication on loopback. The system's CUPS (its folders, its socket) is never touched.
// Queues are made with the real lpadmin; their devices are socket:// addresses that SocketPrinter
// listens on, so what the backend sends can be compared byte for byte.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

namespace private_cupsd {

// A printer on a socket: every connection's bytes, complete once the peer has closed.
class SocketPrinter {
public:
    SocketPrinter() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                const auto job = std::make_shared<Job>();
                jobs_.append(job);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, job] { job->bytes += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, job] {
                    job->bytes += socket->readAll();
                    job->closed = true;
                    socket->deleteLater();
                });
            }
        });
    }
    QString uri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(server_.serverPort()); }
    // The bytes of every job whose connection has closed, in order of arrival.
    QList<QByteArray> finished() const {
        QList<QByteArray> done;
        for (const auto& job : jobs_)
            if (job->closed) done.append(job->bytes);
        return done;
    }

private:
    struct Job {
        QByteArray bytes;
        bool closed = false;
    };
    QTcpServer server_;
    QList<std::shared_ptr<Job>> jobs_;
};

class Cupsd {
public:
    // root: a folder under the build folder; a fresh sub-folder is made in it for this run.
    explicit Cupsd(const QString& root) : dir_(QDir(root).filePath(QStringLiteral("cupsd-XXXXXX"))) {}
    Cupsd(const Cupsd&) = delete;
    Cupsd& operator=(const Cupsd&) = delete;
    ~Cupsd() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(2000);
            }
        }
    }

    // Starts the scheduler and waits until it answers; false (with the reason) when it cannot run.
    bool start(QString* why) {
        const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
        if (cupsd.isEmpty()) return fail(why, QStringLiteral("cupsd is not installed (Debian packages cups, cups-daemon)"));
        if (QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {QStringLiteral("/usr/sbin")}).isEmpty())
            return fail(why, QStringLiteral("lpadmin is not installed (Debian package cups-client)"));
        if (!dir_.isValid()) return fail(why, QStringLiteral("no folder for cupsd under the build folder"));
        port_ = freePort();
        if (port_ == 0) return fail(why, QStringLiteral("no free loopback port"));

        const QString root = dir_.path();
        // The backends and filters run as the scheduler's user (lp): they must reach the spool.
        ::chmod(QFile::encodeName(root).constData(), 0755);
        for (const char* sub : {"conf", "spool", "cache", "state", "log", "tmp"}) QDir(root).mkpath(QString::fromLatin1(sub));
        ::chmod(QFile::encodeName(root + QStringLiteral("/tmp")).constData(), 01777);
        if (!write(root + QStringLiteral("/conf/cupsd.conf"), cupsdConf()) ||
            !write(root + QStringLiteral("/conf/cups-files.conf"), filesConf(root)))
            return fail(why, QStringLiteral("the configuration could not be written"));

        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(root + QStringLiteral("/log/stdout"));
        process_.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/conf/cupsd.conf"),
                               QStringLiteral("-s"), root + QStringLiteral("/conf/cups-files.conf")});
        if (!process_.waitForStarted(5000)) return fail(why, QStringLiteral("cupsd did not start: ") + process_.errorString());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            if (process_.state() == QProcess::NotRunning) return fail(why, QStringLiteral("cupsd exited: ") + logTail());
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port_);
            if (probe.waitForConnected(200)) {
                QString output;
                if (run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &output) && output.contains(u"is running")) return true;
            }
            QTest::qWait(100);
        }
        return fail(why, QStringLiteral("cupsd did not answer in time: ") + logTail());
    }

    // "127.0.0.1:port", for CUPS_SERVER and the tools' -h.
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

    // Runs a CUPS tool (lpadmin, cupsdisable, cupsreject, lpstat) against this scheduler.
    bool run(const QString& tool, QStringList arguments, QString* output = nullptr) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        arguments.prepend(server());
        arguments.prepend(QStringLiteral("-h"));
        p.start(tool, arguments);
        if (!p.waitForFinished(20000)) return false;
        if (output) *output = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QString logTail() const {
        QFile log(dir_.path() + QStringLiteral("/log/error_log"));
        QByteArray text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        QFile out(dir_.path() + QStringLiteral("/log/stdout"));
        if (out.open(QIODevice::ReadOnly)) text += out.readAll();
        return QString::fromLocal8Bit(text.right(1500));
    }

    // The scheduler's log of one job (its own lines and the scheduler's errors), the last lines
    // when it is long.
    QString jobLog(int id, int lines = 80) const {
        QFile log(dir_.path() + QStringLiteral("/log/error_log"));
        if (!log.open(QIODevice::ReadOnly)) return QStringLiteral("(no log)");
        const QByteArray tag = "[Job " + QByteArray::number(id) + "]";
        QList<QByteArray> kept;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.contains(tag) || line.startsWith("E ")) kept.append(line);
        if (kept.size() > lines) kept = kept.mid(kept.size() - lines);
        return QString::fromLocal8Bit(kept.join('\n'));
    }

private:
    static bool fail(QString* why, const QString& reason) {
        if (why) *why = reason;
        return false;
    }

    static quint16 freePort() {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
    }

    static bool write(const QString& path, const QByteArray& text) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
    }

    QByteArray cupsdConf() const {
        return "Listen 127.0.0.1:" + QByteArray::number(port_) +
               "\n"
               "LogLevel debug\n"
               "Browsing No\n"
               "WebInterface No\n"
               "DefaultAuthType None\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n";
    }

    static QByteArray filesConf(const QString& root) {
        const QByteArray r = QFile::encodeName(root);
        return "ServerRoot " + r + "/conf\nRequestRoot " + r + "/spool\nCacheDir " + r + "/cache\nStateDir " + r +
               "/state\nTempDir " + r + "/tmp\nAccessLog " + r + "/log/access_log\nErrorLog " + r +
               "/log/error_log\nPageLog " + r + "/log/page_log\nPrintcap " + r +
               "/conf/printcap\nCreateSelfSignedCerts no\n";
    }

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace private_cupsd
