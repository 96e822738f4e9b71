/*
 * Serves HTTP/1.1 on the loopback address from the event loop of the thread it lives in. Bytes
 * from an accepted socket collect in m_buffers until processBuffer can cut out a whole request,
 * which is recorded and given to the handler. The handler's response then decides whether the
 * answer goes out at once, later, in small steps, as a flood or not at all. TestCertificate makes
 * the key and certificate that listenTls needs.
 */
#include "support/test_http_server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent) {}

TestHttpServer::~TestHttpServer()
{
    close();
}

bool TestHttpServer::listen(quint16 port)
{
    // Listening again replaces the former server and aborts its sockets; the handler, the recorded
    // requests and the flood count stay.
    close();
    m_tls = false;
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several queued connections, so the queue is emptied until it
        // gives null.
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            acceptConnection(socket);
    });
    return m_server->listen(QHostAddress::LocalHost, port);
}

bool TestHttpServer::listenTls(const QSslCertificate &certificate, const QSslKey &key, quint16 port)
{
    close();
    m_tls = true;
    auto *server = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(config);
    m_server = server;
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            acceptConnection(socket);
    });
    return m_server->listen(QHostAddress::LocalHost, port);
}

bool TestHttpServer::listenSilent(quint16 port)
{
    close();
    // No TLS is spoken here: the flag only changes the scheme in baseUrl(), so that a client opens
    // with a handshake.
    m_tls = true;
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // The entry in m_buffers is what lets close() find and abort the socket.
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            m_buffers.insert(socket, {}); // kept open, never read
    });
    return m_server->listen(QHostAddress::LocalHost, port);
}

void TestHttpServer::close()
{
    if (!m_server)
        return;
    m_server->close();
    // The loop needs its own list of keys: abort() on a connected socket emits disconnected at
    // once, and the handler from acceptConnection then removes the entry from m_buffers.
    const auto sockets = m_buffers.keys();
    for (QTcpSocket *socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
    m_buffers.clear();
    m_server->deleteLater();
    m_server = nullptr;
}

quint16 TestHttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(port());
}

void TestHttpServer::acceptConnection(QTcpSocket *socket)
{
    m_buffers.insert(socket, {});
    // TCP may cut a request anywhere, so bytes are appended and the buffer is parsed again on each
    // arrival.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        m_buffers[socket].append(socket->readAll());
        processBuffer(socket);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
}

void TestHttpServer::processBuffer(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    // Several requests may arrive in one read; the loop takes them in turn until no whole one is
    // left.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        TestHttpRequest request;
        // "POST /api/x?a=1 HTTP/1.1" gives the method POST, the path "/api/x" and the query a=1.
        // value() gives an empty array for a missing part, so a short line leaves fields empty
        // instead of reading out of range.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = QString::fromUtf8(requestLine.value(1));
        const qsizetype q = request.target.indexOf('?');
        request.path = q < 0 ? request.target : request.target.left(q);
        if (q >= 0)
            request.query = QUrlQuery(request.target.mid(q + 1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // Only the first colon splits, so "Host: localhost:80" keeps "localhost:80" as its
            // value. Of a repeated header the last value stays.
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 counts the blank line's "\r\n\r\n": with headerEnd 50 and length 10, 64 bytes are
        // needed. Until then nothing is recorded or removed, and the next arrival parses the head
        // anew.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        // Recorded before the handler runs, so stalled and dropped requests show up in requests()
        // too.
        m_requests.append(request);

        const TestHttpResponse response = m_handler ? m_handler(request) : TestHttpResponse::empty(404);
        if (response.stall)
            continue;
        if (response.drop && !response.hold) {
            // abort() runs the disconnected handler, which removes the entry that `buffer` refers
            // to, so the loop must not go on.
            socket->abort();
            return;
        }
        QPointer<QTcpSocket> guarded(socket);
        // The delay runs first and the hold is looked at only afterwards, so a release during the
        // delay lets the answer go when the delay ends. The socket may be deleted in either wait,
        // hence a check of `guarded` after each.
        const auto answerWhenReleased = [this, guarded, response] {
            if (!guarded)
                return;
            // Held and dropped: the connection closes without an answer once released.
            const auto answerNow = [this, guarded, response] {
                if (!guarded)
                    return;
                if (response.drop)
                    guarded->abort();
                else
                    answer(guarded, response);
            };
            if (!response.hold || response.hold->isReleased()) {
                answerNow();
                return;
            }
            // Single shot, so a second release() does not answer twice. The connected lambda
            // carries a copy of response and so keeps the hold alive until the release.
            connect(response.hold.get(), &TestHttpHold::released, this, answerNow, Qt::SingleShotConnection);
        };
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, this, answerWhenReleased);
        else
            answerWhenReleased();
    }
}

void TestHttpServer::answer(QTcpSocket *socket, const TestHttpResponse &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    if (response.floodBytes > 0) {
        // A flood answer ignores the response's own body, content type and headers.
        socket->write(out + "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
        flood(socket, response.floodBytes);
        return;
    }
    if (!response.contentType.isEmpty() && !response.body.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    socket->write(out);
    if (response.trickleMs > 0) {
        // Content-Length has already announced the full body: with 100 bytes and stallAfterBytes
        // 30, the client goes on waiting for the other 70. A negative value sends the whole body.
        trickle(socket, response.stallAfterBytes >= 0 ? response.body.left(response.stallAfterBytes) : response.body,
                response);
        return;
    }
    // Written on its own, a body is handed to the socket shared rather than copied: a vault's
    // megabytes cost the server no fresh memory of its own.
    socket->write(response.body);
}

void TestHttpServer::trickle(QTcpSocket *socket, QByteArray rest, const TestHttpResponse &how)
{
    if (rest.isEmpty())
        return;
    // At least 1, or `rest` would never shrink. Ten bytes with trickleBytes 4 go out as 4, 4 and
    // 2, the first step at once.
    const int step = std::max(1, how.trickleBytes);
    socket->write(rest.left(step));
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(how.trickleMs, this, [this, guarded, rest = rest.mid(step), how] {
        if (guarded)
            trickle(guarded, rest, how);
    });
}

namespace {

// Flood answers go out in chunks of this size, topped up as the client reads: the server never
// holds more than a few chunks itself.
constexpr qint64 kFloodChunk = 64 * 1024;

} // namespace

void TestHttpServer::flood(QTcpSocket *socket, qint64 bytes)
{
    const QByteArray chunk(kFloodChunk, 'x');
    // Shared, because connect() stores a copy of topUp, and that copy and the direct call below
    // must count down the same number.
    auto left = std::make_shared<qint64>(bytes);
    auto topUp = [this, socket, chunk, left] {
        // The limit is checked before each write, so less than five chunks (320 KiB) wait in the
        // socket. A flood of 100000 bytes goes out as 65536 and then 34464.
        while (*left > 0 && socket->bytesToWrite() < 4 * kFloodChunk
               && socket->state() == QAbstractSocket::ConnectedState) {
            const qint64 size = std::min(kFloodChunk, *left);
            socket->write(chunk.left(size));
            *left -= size;
            m_flooded += size;
        }
        // Closing waits for the socket's buffer to drain as well, since the close is what tells
        // the client that the body is complete.
        if (*left == 0 && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, this, topUp);
    topUp();
}

QString TestCertificate::sha256Hex() const
{
    return QString::fromLatin1(QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex());
}

TestCertificate TestCertificate::generate(const QString &subjectAltName)
{
    QTemporaryDir dir;
    const QString keyPath = dir.filePath("key.pem");
    const QString certPath = dir.filePath("cert.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath, "-out", certPath,
                              "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=" + subjectAltName});
    openssl.closeWriteChannel();
    // Blocks the caller for up to a minute. A file that cannot be opened afterwards leaves its
    // part of the result null, which callers can test with isNull().
    openssl.waitForFinished(60000);
    TestCertificate result;
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (certFile.open(QIODevice::ReadOnly))
        result.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    if (keyFile.open(QIODevice::ReadOnly))
        result.key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    return result;
}
