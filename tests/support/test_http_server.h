#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

struct TestHttpRequest
{
    QByteArray method;
    QString path;   // without the query
    QString target; // path plus query, as sent
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QUrlQuery form() const { return QUrlQuery(QString::fromUtf8(body)); }
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

// Holds the answers given it until released (answers due after the release go at once).
class TestHttpHold : public QObject
{
    Q_OBJECT
public:
    void release()
    {
        m_released = true;
        Q_EMIT released();
    }
    bool isReleased() const { return m_released; }

Q_SIGNALS:
    void released();

private:
    bool m_released = false;
};

struct TestHttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;                    // wait before answering
    bool stall = false;                 // accept the request and never answer
    bool drop = false;                  // close the connection without an answer (once released, when held)
    int trickleMs = 0;                  // send the head at once, then the body one byte per this many ms
    int trickleBytes = 1;               // bytes per trickle step
    qint64 stallAfterBytes = -1;        // a trickled body stops after this many bytes, the connection kept open
    std::shared_ptr<TestHttpHold> hold; // the answer waits for its release (after delayMs)
    // Instead of the body: this many filler bytes with no length announced, handed over as the
    // client takes them and ended by closing the connection; a client that hangs up early
    // stops the flow (see floodedBytes()).
    qint64 floodBytes = 0;

    static TestHttpResponse json(int status, const QByteArray &body) { return {status, body}; }
    static TestHttpResponse json(const QJsonDocument &doc, int status = 200)
    {
        return {status, doc.toJson(QJsonDocument::Compact)};
    }
    static TestHttpResponse empty(int status) { return {status, {}, {}}; }
};

// A small HTTP/1.1 server for tests, listening on 127.0.0.1 on an ephemeral port, in the
// test's own thread. Plain or TLS (with a throwaway certificate). Keeps every request it saw.
class TestHttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<TestHttpResponse(const TestHttpRequest &)>;

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool listen(quint16 port = 0);
    bool listenTls(const QSslCertificate &certificate, const QSslKey &key, quint16 port = 0);
    // Accepts connections and never says a word: a client's TLS handshake never ends, so its
    // connect phase stalls. baseUrl() is an https URL.
    bool listenSilent(quint16 port = 0);
    void close();

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>" or "https://…"

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<TestHttpRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // The filler bytes of flood answers that went into sockets so far.
    qint64 floodedBytes() const { return m_flooded; }

private:
    void acceptConnection(QTcpSocket *socket);
    void processBuffer(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const TestHttpResponse &response);
    void trickle(QTcpSocket *socket, QByteArray rest, const TestHttpResponse &how);
    void flood(QTcpSocket *socket, qint64 bytes);

    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    Handler m_handler;
    QList<TestHttpRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    qint64 m_flooded = 0;
};

// A throwaway self-signed certificate for CN=localhost with SAN 127.0.0.1 (or the names given),
// made by the openssl tool.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
    QString sha256Hex() const; // lower-case hex of the SHA-256 of the DER

    static TestCertificate generate(const QString &subjectAltName = QStringLiteral("IP:127.0.0.1,DNS:localhost"));
};
