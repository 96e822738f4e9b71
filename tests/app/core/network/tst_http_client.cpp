/*
 * Drives HttpClient over real loopback sockets and checks both what a server receives and what the
 * caller gets back, as a response or as an HttpException. Where the answer is well formed,
 * TestHttpServer plays the server and records requests. Where framing, timing or a broken
 * connection matters, a plain QTcpServer writes the raw HTTP bytes. Those servers mostly live on
 * the test's own thread, so they answer only while awaitTask runs the event loop, and
 * BodyWriterThread covers the tests that must not depend on that. Table-driven tests take their
 * rows from the slot of the same name ending in _data. The TLS tests share one certificate, made
 * once before the first test.
 */
#include "core/network/http_client.h"
#include "http_test_helpers.h"
#include "support/deflated_bytes.h"
#include "support/queued_call_counter.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <future>
#include <thread>

#include <zlib.h>

using Kind = HttpException::Kind;

namespace {

// Answers one request from a thread of its own, so that its body goes out whether or not the
// test's thread runs its event loop.
class BodyWriterThread
{
public:
    // Returns only when the server is listening, so port() is valid as soon as the object exists.
    // The thread is started in the constructor's body and not in the initializer list, because
    // m_thread is declared before the flags that the thread writes.
    explicit BodyWriterThread(QByteArray body)
    {
        std::promise<quint16> listening;
        // The future must be taken before the promise is moved into the lambda. The lambda is
        // mutable because set_value changes the captured promise.
        std::future<quint16> port = listening.get_future();
        m_thread = std::thread([this, body = std::move(body), listening = std::move(listening)]() mutable {
            // Server and socket are created inside the thread that uses them, as Qt requires of
            // sockets. This thread runs no event loop, so each step goes through a blocking
            // waitFor call.
            QTcpServer server;
            server.listen(QHostAddress::LocalHost);
            listening.set_value(server.serverPort());
            // If no client comes within a minute the thread ends with both flags still false, so
            // the destructor's join does not hang.
            if (!server.waitForNewConnection(60000))
                return;
            QTcpSocket *socket = server.nextPendingConnection();
            QByteArray head;
            // A head may come in several reads, so it is gathered until the blank line. The loop
            // also ends when the client closes or stays silent for a minute.
            while (!head.contains("\r\n\r\n") && socket->waitForReadyRead(60000))
                head += socket->readAll();
            // Set before the first byte of the answer goes out, so a test that sees it knows that
            // the request no longer needs its event loop.
            m_requested = true;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
            socket->write(body);
            // Without an event loop nothing flushes the write buffer by itself; each wait hands a
            // part of it to the system. Zero bytes left means that the system has taken them all,
            // not that the client has read them.
            while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(60000)) {}
            m_written = true;
            socket->disconnectFromHost();
            // With nothing left to send, disconnectFromHost may already have closed the socket,
            // and then there is no disconnection to wait for.
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(60000);
        });
        // Blocks until the thread has called set_value. Only the constructing thread writes
        // m_port, so it need not be atomic like the two flags.
        m_port = port.get();
    }
    // The thread writes the flags through `this`, so it must have ended before the members go.
    // Destroying a std::thread that is still joinable would also end the program.
    ~BodyWriterThread() { m_thread.join(); }

    quint16 port() const { return m_port; }
    bool requested() const { return m_requested; }
    bool written() const { return m_written; }

private:
    std::thread m_thread;
    quint16 m_port = 0;
    // Atomic because the writer thread sets them while the test's thread polls them.
    std::atomic<bool> m_requested = false;
    std::atomic<bool> m_written = false;
};

// The body as a server sends it under Content-Encoding gzip or deflate.
QByteArray encoded(const QByteArray &plain, const QString &coding)
{
    // zlib's window bits choose the wrapper: MAX_WBITS alone gives the zlib format, which HTTP
    // calls deflate, and adding 16 gives a gzip header and trailer.
    return deflatedBytes(plain, coding == "gzip" ? 16 + MAX_WBITS : MAX_WBITS, Z_BEST_SPEED);
}

// True once `received` holds a whole request: its head and as many body bytes as it announced.
bool wholeRequest(const QByteArray &received)
{
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    // Searched for in the head alone, so that the same words in a body do not count. Being static,
    // the pattern is compiled once for all calls.
    static const QRegularExpression length(QStringLiteral("content-length:\\s*(\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = length.match(QString::fromLatin1(received.first(headEnd)));
    // The 4 is the blank line's "\r\n\r\n". With headEnd at 80 and "Content-Length: 2", 86 bytes
    // make a whole request; with 85 the result is 1 >= 2, so false. A request that names no length
    // is whole at the blank line.
    return received.size() - headEnd - 4 >= (match.hasMatch() ? match.captured(1).toLongLong() : 0);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase first. The slots
// share only m_cert; servers and clients are local to each test, so no connection or recorded
// request carries over.
class TestHttpClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the remaining tests, so they can use m_cert without
        // checking it again.
        m_cert = TestCertificate::generate();
        QVERIFY(!m_cert.certificate.isNull());
    }

    void sendsJsonFormAndHeaders()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setHandler(
            [](const TestHttpRequest &r) { return TestHttpResponse::json(200, "{\"method\":\"" + r.method + "\"}"); });
        // The base URL ends in a slash, and the paths below come with and without a leading one.
        // Both must join with a single slash: "/api/sync" and "api/ciphers" arrive as /api/sync
        // and /api/ciphers.
        auto client = HttpClient::create(
            {.baseUrl = server.baseUrl() + "/", .headers = {{"Content-Type", "application/json"}, {"X-Default", "d"}}});

        HttpRequestOptions options;
        // The name differs from the client's default only in case, and it must replace that
        // default for this one request. The POST that follows gets "d" again.
        options.headers = {{"x-default", "overridden"}, {"Authorization", "Bearer t"}};
        options.query.addQueryItem("a", "1 2");
        const HttpResponse got = awaitTask(client->get("/api/sync", options));
        QCOMPARE(got.status, 200);
        QCOMPARE(got.jsonObject().value("method").toString(), QString("GET"));
        QCOMPARE(got.header("content-type"), QByteArray("application/json"));

        awaitTask(client->postJson("api/ciphers", QJsonDocument(QJsonObject{{"name", "x"}})));
        awaitTask(client->putJson("/api/ciphers/1", QJsonDocument(QJsonArray{1, 2})));
        awaitTask(client->deleteJson("/api/ciphers/1"));
        awaitTask(client->postForm(
            "/identity/connect/token",
            {{"grant_type", "password"}, {"scope", "api offline_access"}, {"user&name", "a+b=c@d.e"}}));

        // Each call was awaited before the next began, so the indexes follow the order of the
        // calls.
        const auto &requests = server.requests();
        QCOMPARE(requests.size(), 5);
        QCOMPARE(requests[0].path, QString("/api/sync"));
        QCOMPARE(requests[0].query.queryItemValue("a", QUrl::FullyDecoded), QString("1 2"));
        QCOMPARE(requests[0].header("x-default"), QByteArray("overridden"));
        QCOMPARE(requests[0].header("authorization"), QByteArray("Bearer t"));
        QCOMPARE(requests[1].method, QByteArray("POST"));
        QCOMPARE(requests[1].path, QString("/api/ciphers"));
        QCOMPARE(requests[1].json().object().value("name").toString(), QString("x"));
        QCOMPARE(requests[1].header("x-default"), QByteArray("d"));
        QCOMPARE(requests[2].method, QByteArray("PUT"));
        QCOMPARE(requests[2].json().array(), QJsonArray({1, 2}));
        QCOMPARE(requests[3].method, QByteArray("DELETE"));
        QVERIFY(requests[3].body.isEmpty());
        // The form's own type must win over the client's default of application/json.
        QCOMPARE(requests[4].header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // Names are escaped as well as values: "user&name" becomes user%26name, or the ampersand
        // would split the pair. A space goes out as %20 and a plus as %2B, because form decoders
        // read a bare plus as a space. The fields keep the order they were given in.
        QCOMPARE(requests[4].body,
                 QByteArray("grant_type=password&scope=api%20offline_access&user%26name=a%2Bb%3Dc%40d.e"));
    }

    void uploadsMultipartAndDownloadsBytes()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        // The length is passed because the bytes start with a NUL, which would otherwise end the
        // array at once. The line break and two dashes look like the start of a multipart
        // delimiter and must pass through as content.
        const QByteArray binary("\x00\x01\xff\r\n--x", 8);
        server.setHandler([&](const TestHttpRequest &r) {
            if (r.method == "GET")
                return TestHttpResponse{200, binary, "application/octet-stream"};
            return TestHttpResponse::empty(200);
        });
        // The JSON default must give way to the multipart type, since without the boundary in the
        // header a server cannot split the body.
        auto client = HttpClient::create(
            {.baseUrl = server.baseUrl(), .headers = {{"Content-Type", "application/json"}}});
        MultipartBody body;
        body.addField("key", "2.abc|def");
        // The quotes would end the filename parameter early, so the expected part has them as %22.
        body.addFile("data", "photo \"1\".jpg", binary);
        awaitTask(client->postMultipart("/api/ciphers/1/attachment/2", body));
        QCOMPARE(awaitTask(client->download("/files/2")), binary);

        const TestHttpRequest &upload = server.requests().first();
        const QByteArray type = upload.header("content-type");
        QVERIFY2(type.startsWith("multipart/form-data; boundary="), type);
        // The client chooses the boundary, so the expected body is built around the one it
        // announced.
        const QByteArray boundary = type.mid(type.indexOf('=') + 1);
        const QByteArray expected =
            "--" + boundary
            + "\r\n"
              "Content-Disposition: form-data; name=\"key\"\r\n\r\n2.abc|def\r\n"
              "--"
            + boundary
            + "\r\n"
              "Content-Disposition: form-data; name=\"data\"; filename=\"photo %221%22.jpg\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\n"
            + binary
            + "\r\n"
              "--"
            + boundary + "--\r\n";
        // Comparing all the bytes also fixes the order of the parts, the CRLF before each
        // delimiter and the closing "--".
        QCOMPARE(upload.body, expected);
    }

    // The body is taken from the reply while it arrives; it must come out whole and in order
    // however the server frames it, and a length the server only claims must not be trusted.
    void bodiesArriveWholeHoweverFramed_data()
    {
        // The value picks the server's branches below. Both chunked values start with "chunked",
        // which is what the code that writes the pieces tests for.
        QTest::addColumn<QString>("framing");
        QTest::newRow("announced length, written in pieces") << "length";
        QTest::newRow("chunked, no length") << "chunked";
        // The chunks frame the body; a length beside them does not count.
        QTest::newRow("chunked, a length beside") << "chunked, length";
        QTest::newRow("closed connection ends the body") << "close";
        QTest::newRow("length far larger than sent") << "lie";
        // Qt unpacks these; the announced length is the one of the bytes on the wire.
        QTest::newRow("gzip, encoded length") << "gzip";
        QTest::newRow("deflate, encoded length") << "deflate";
    }

    void bodiesArriveWholeHoweverFramed()
    {
        QFETCH(QString, framing);
        QByteArray body(3 << 20, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, and 100000 is not a multiple of that: it leaves
        // 102. A lost, doubled or swapped piece therefore shifts the bytes and shows up in the
        // comparison.
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 7 % 251);

        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost));
        connect(&raw, &QTcpServer::pendingConnectionAvailable, this, [&] {
            QTcpSocket *socket = raw.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                socket->readAll();
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
                // Only the two codings change the bytes on the wire. What the client returns is
                // compared with the plain body in each case.
                const QByteArray sent = framing == "gzip" || framing == "deflate" ? encoded(body, framing) : body;
                if (framing == "length")
                    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
                else if (framing == "gzip" || framing == "deflate")
                    head += "Content-Encoding: " + framing.toLatin1()
                            + "\r\nContent-Length: " + QByteArray::number(sent.size()) + "\r\n";
                else if (framing == "lie")
                    head += "Content-Length: 100000000000\r\n";
                else if (framing == "chunked")
                    head += "Transfer-Encoding: chunked\r\n";
                else if (framing == "chunked, length")
                    head += "Transfer-Encoding: chunked\r\nContent-Length: 10\r\n";
                else
                    head += "Connection: close\r\n";
                socket->write(head + "\r\n");
                constexpr qsizetype kPiece = 100000;
                // 3 MiB is 3145728 bytes, so the plain body goes out as 31 pieces of 100000 and
                // one of 45728. Chunk sizes are written in hexadecimal: 186a0 for the full ones
                // and b2a0 for the last.
                for (qsizetype at = 0; at < sent.size(); at += kPiece) {
                    const QByteArray piece = sent.mid(at, kPiece);
                    if (framing.startsWith("chunked"))
                        socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
                    else
                        socket->write(piece);
                }
                // A chunk of size zero is the end mark of a chunked body. Without it the client
                // would wait for another chunk until its receive time-out.
                if (framing.startsWith("chunked"))
                    socket->write("0\r\n\r\n");
                // For "close" the end of the connection is the only end of the body.
                // disconnectFromHost sends what is still buffered first, so nothing is cut off.
                // The other framings leave the connection open, and the client has to find the end
                // by itself.
                if (framing == "close" || framing == "lie")
                    socket->disconnectFromHost();
            });
        });

        auto client = HttpClient::create(
            {.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(raw.serverPort()), .receiveTimeoutMs = 5000});
        // All 3 MiB arrive here, yet they fall short of the announced 100 GB, so the request must
        // fail and not return what came.
        if (framing == "lie") {
            const auto failure = httpFailureOf(client->get("/big"));
            QVERIFY(failure);
            QCOMPARE(int(failure->kind()), int(Kind::ConnectionError));
            return;
        }
        const QByteArray received = awaitTask(client->download("/big"));
        // The sizes are compared first, so that a short or doubled body is reported as two
        // numbers.
        QCOMPARE(received.size(), body.size());
        QVERIFY(received == body);
    }

    // A connection that closes before the announced length leaves part of a body. Qt may end such
    // a reply as complete, most often when the close comes with the last bytes: however the close
    // is timed, the part is no answer and the request fails as a broken connection.
    void aBodyCutShortOfItsLengthFails_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<int>("sentBytes");
        QTest::addColumn<qint64>("announcedBytes");
        QTest::addColumn<bool>("pauseBeforeClosing");
        // A length far beyond what comes makes Qt's early end the likelier.
        const QList<QPair<int, qint64>> cuts = {{10, 11}, {10, 100'000'000'000}, {3 << 20, 100'000'000'000}};
        // Three verbs, three cuts and two ways to close make 18 rows. The cut of 10 out of 11
        // bytes is the closest miss there can be: a single byte is lacking.
        for (const char *verb : {"get", "download", "postJson"}) {
            for (const auto &[sent, announced] : cuts) {
                for (const bool pause : {false, true}) {
                    QTest::addRow("%s, %d of %lld bytes, closed %s", verb, sent, announced,
                                  pause ? "after a pause" : "with the last bytes")
                        << QString::fromLatin1(verb) << sent << announced << pause;
                }
            }
        }
    }
    void aBodyCutShortOfItsLengthFails()
    {
        QFETCH(QString, verb);
        QFETCH(int, sentBytes);
        QFETCH(qint64, announcedBytes);
        QFETCH(bool, pauseBeforeClosing);
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost));
        connect(&raw, &QTcpServer::pendingConnectionAvailable, this, [&] {
            QTcpSocket *socket = raw.nextPendingConnection();
            // Shared between the calls of the slot below, because a POST's head and body may come
            // in separate reads. The slot holds the pointer, so the buffer goes when the
            // connection does.
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [&, socket, received] {
                *received += socket->readAll();
                // Answering and closing after the head alone would cut off a client that is still
                // sending, and the test would then fail the request for another reason than the
                // short body.
                if (!wholeRequest(*received))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(announcedBytes) + "\r\n\r\n" + QByteArray(sentBytes, 'x'));
                if (!pauseBeforeClosing) {
                    // The close waits for the buffered bytes, so the end of the connection follows
                    // directly on the last of them.
                    socket->disconnectFromHost();
                    return;
                }
                // A 3 MiB answer leaves in several writes, each with its own signal, so the pause
                // starts only when nothing is left to write. The timer is bound to the socket and
                // does not fire once that is gone.
                connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                    if (socket->bytesToWrite() == 0)
                        QTimer::singleShot(50, socket, [socket] { socket->disconnectFromHost(); });
                });
            });
        });

        auto client = HttpClient::create({.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(raw.serverPort())});
        const auto failure = verb == "download" ? httpFailureOf(client->download("/files/1"))
                             : verb == "get"
                                 ? httpFailureOf(client->get("/api/sync"))
                                 : httpFailureOf(client->postJson("/api/ciphers", QJsonDocument(QJsonObject{})));
        // Must come before the next lines, which read the failure and need one to be there.
        QVERIFY2(failure, "a part of the body was taken for the answer");
        QCOMPARE(int(failure->kind()), int(Kind::ConnectionError));
        QVERIFY(failure->isConnectionFailure());
    }

    // An answer to HEAD announces the length of the body a GET would get, and a 204 has no body
    // whatever it announces: neither is a body cut short.
    void answersWithoutABodyOweNoLength_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("HEAD") << QByteArray("HEAD") << 200;
        QTest::newRow("204 No Content") << QByteArray("DELETE") << 204;
    }
    void answersWithoutABodyOweNoLength()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost));
        connect(&raw, &QTcpServer::pendingConnectionAvailable, this, [&] {
            QTcpSocket *socket = raw.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, status] {
                socket->readAll();
                // The answer ends at the blank line and the connection stays open, so a client
                // that believed the 1234 bytes would run into its receive time-out.
                socket->write("HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\nContent-Length: 1234\r\n\r\n");
            });
        });
        // A client that waited for a body would otherwise wait for good.
        auto client = HttpClient::create(
            {.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(raw.serverPort()), .receiveTimeoutMs = 5000});
        // Built by hand and passed to send(), which takes the method as plain bytes and so lets
        // one test cover HEAD and DELETE.
        HttpRequest request;
        request.method = method;
        request.path = "/api/ciphers/1";
        HttpResponse answer;
        try {
            answer = awaitTask(client->send(request));
        } catch (const HttpException &e) {
            // Reports the exception's own text, which tells a time-out from a body taken as cut
            // short.
            QFAIL(e.what());
        }
        QCOMPARE(answer.status, status);
        QVERIFY(answer.body.isEmpty());
    }

    // A vault's answer may come in while the UI thread is busy elsewhere; the network thread
    // then queues all of it. The body still arrives whole and once. (How it is taken a little per
    // turn of the event loop: tst_reply_body_collector, where all of it is there at once.)
    void aBodyQueuedUpWhileTheUiWasBusyArrivesWholeAndOnce()
    {
        // 48 MiB is far more than socket buffers usually hold. The server can finish writing only
        // if the client's side keeps reading while this thread is blocked.
        QByteArray body(48 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 13 % 253);
        BodyWriterThread server(body);
        auto client = HttpClient::create({.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.port())});
        // Kept as a task and not awaited yet, so that the test decides when its event loop runs.
        QCoro::Task<QByteArray> download = client->download("/big");

        // The request goes out from the event loop; then the loop does not come round while
        // the answer arrives.
        QTRY_VERIFY_WITH_TIMEOUT(server.requested(), 60000);
        // msleep blocks without handling events, unlike QTest::qWait. At 5 ms a turn the loop
        // gives up after 12000 turns, one minute.
        for (int waited = 0; !server.written() && waited < 60000; waited += 5)
            QThread::msleep(5);
        QVERIFY(server.written());
        // written() tells only that the server's system has taken the bytes. The pause gives the
        // network thread time to read what is still on its way before the loop runs again.
        QThread::msleep(200);

        // A QCoro task can be moved but not copied, so its ownership goes to awaitTask here.
        const QByteArray received = awaitTask(std::move(download));
        QCOMPARE(received.size(), body.size());
        QVERIFY(received == body);
    }

    // A body received on the network thread arrives whole, and the calling thread hears of it
    // once: read on the calling thread, every piece of it was a turn of that thread's loop.
    void aBodyReceivedOnTheNetworkThreadCostsTheCallerNoTurnPerPiece()
    {
        QByteArray body(48 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 11 % 241);
        BodyWriterThread server(body);
        auto client = HttpClient::create({.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.port())});
        HttpRequestOptions options;
        // The one setting that differs from the test above; without it the pieces would be read on
        // this thread.
        options.receiveOnNetworkThread = true;
        // Created after the server and the client and directly before the download, to keep their
        // setup out of the measurement.
        QueuedCallCounter counter;
        const QByteArray received = awaitTask(client->download("/big", options));
        QCOMPARE(received.size(), body.size());
        QVERIFY(received == body);
        // The answer's own news (a handful, whatever the body) against tens of pieces read here.
        QVERIFY2(counter.count() < 10, qPrintable(QStringLiteral("%1 queued calls").arg(counter.count())));
    }

    void reportsFailureKinds_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("onNetworkThread");
        // Received on the network thread, a request fails alike (a cancellable one stays here).
        for (const bool onNetworkThread : {false, true}) {
            // Returns the row by reference, so that the values can be streamed into it at the
            // call. The suffix keeps the names of the two passes apart. The temporary string
            // behind qPrintable lasts until newRow has copied the name.
            const auto row = [onNetworkThread](const char *name) -> QTestData & {
                return QTest::newRow(onNetworkThread ? qPrintable(QStringLiteral("%1, network thread").arg(name))
                                                     : name);
            };
            row("error status keeps body") << "status500" << int(Kind::BadResponse) << 500 << onNetworkThread;
            row("404 without body") << "status404" << int(Kind::BadResponse) << 404 << onNetworkThread;
            // Status 0 stands for a failure before any status line came. The row whose body stalls
            // has 200, because its head did arrive.
            row("refused connection") << "refused" << int(Kind::ConnectionError) << 0 << onNetworkThread;
            row("connection dropped") << "drop" << int(Kind::ConnectionError) << 0 << onNetworkThread;
            row("no first byte") << "stall" << int(Kind::ReceiveTimeout) << 0 << onNetworkThread;
            row("body stalls after headers") << "bodyStall" << int(Kind::ReceiveTimeout) << 200 << onNetworkThread;
            row("TLS handshake never completes")
                << "handshakeStall" << int(Kind::ConnectTimeout) << 0 << onNetworkThread;
            row("no base URL") << "noBase" << int(Kind::Unknown) << 0 << onNetworkThread;
            row("cancelled") << "cancel" << int(Kind::Cancel) << 0 << onNetworkThread;
        }
    }

    void reportsFailureKinds()
    {
        QFETCH(QString, scenario);
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(bool, onNetworkThread);

        TestHttpServer server;
        QVERIFY(server.listen());
        // The answer starts as a 500 with a body, and the scenario then changes it. The scenarios
        // that use the raw server, a closed port or no base URL do not reach this handler.
        server.setHandler([&](const TestHttpRequest &) {
            TestHttpResponse response = TestHttpResponse::json(500, "{\"message\":\"boom\"}");
            if (scenario == "status404")
                response = TestHttpResponse::empty(404);
            // A cancelled request also needs a silent server, or the answer would be there before
            // the cancel.
            response.stall = scenario == "stall" || scenario == "cancel";
            response.drop = scenario == "drop";
            return response;
        });
        // Raw servers: one that sends headers and half a body, one that never speaks TLS.
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost));
        // For "handshakeStall" the connection is accepted and then left alone. TCP connects, but
        // the client's TLS greeting gets no reply, so the connect time-out has to cover the
        // handshake as well.
        connect(&raw, &QTcpServer::pendingConnectionAvailable, this, [&] {
            QTcpSocket *socket = raw.nextPendingConnection();
            if (scenario == "bodyStall") {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    // Sends 4 of the 100 announced bytes and keeps the connection open. Closing it
                    // would turn the expected time-out into a connection error.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf");
                });
            }
        });

        QString base = server.baseUrl();
        if (scenario == "refused")
            base = QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort());
        else if (scenario == "bodyStall")
            base = QStringLiteral("http://127.0.0.1:%1").arg(raw.serverPort());
        else if (scenario == "handshakeStall")
            base = QStringLiteral("https://127.0.0.1:%1").arg(raw.serverPort());
        else if (scenario == "noBase")
            base.clear();

        // The three limits are equal, so the reported kind shows which phase got stuck and not
        // which limit was the lowest.
        auto client = HttpClient::create(
            {.baseUrl = base, .connectTimeoutMs = 400, .sendTimeoutMs = 400, .receiveTimeoutMs = 400});
        HttpRequestOptions options;
        options.receiveOnNetworkThread = onNetworkThread;
        if (scenario == "cancel") {
            options.cancelToken = HttpCancelToken::create();
            // At 100 ms the cancel comes well before the 400 ms limits, so a time-out cannot win.
            // `options` keeps the token alive until the request has ended.
            QTimer::singleShot(100, options.cancelToken.get(), &HttpCancelToken::cancel);
        }
        const auto failure = httpFailureOf(client->get("/api/x", options));
        QVERIFY(failure);
        QCOMPARE(int(failure->kind()), kind);
        QCOMPARE(failure->status(), status);
        if (scenario == "status500") {
            QCOMPARE(failure->body(), QByteArray("{\"message\":\"boom\"}"));
            // Only the beginning is compared, so code() may go on after the body.
            QVERIFY2(failure->code().startsWith("HTTP 500: {\"message\":\"boom\"}"), qPrintable(failure->code()));
        }
        // The head had arrived before the stall, so the failure must carry a response even though
        // the body is incomplete.
        if (scenario == "bodyStall")
            QVERIFY(failure->response());
        // Checks both directions: the connection error and the two time-outs count as connection
        // failures, while a bad status, a missing base URL and a cancel do not. The stalled body
        // counts although its status is 200.
        QCOMPARE(failure->isConnectionFailure(), kind == int(Kind::ConnectionError) || kind == int(Kind::ReceiveTimeout)
                                                     || kind == int(Kind::ConnectTimeout));
    }

    // A server slower than the connect time-out but within the receive time-out must succeed:
    // the connect timer may only cover the connection itself.
    void slowAnswerWithinReceiveTimeout()
    {
        for (bool tls : {false, true}) {
            TestHttpServer server;
            QVERIFY(tls ? server.listenTls(m_cert.certificate, m_cert.key) : server.listen());
            server.setHandler([](const TestHttpRequest &) {
                TestHttpResponse response = TestHttpResponse::json(200, "{}");
                // Lies between the two limits below, 1000 and 5000 ms. A connect timer still
                // running after the connection is made would fail these requests at 1000.
                response.delayMs = 1500;
                return response;
            });
            auto client = HttpClient::create({.baseUrl = server.baseUrl(),
                                              .connectTimeoutMs = 1000,
                                              .receiveTimeoutMs = 5000,
                                              .allowSelfSignedCerts = true});
            // The three requests cover a POST on a new connection, a GET on the same client, and a
            // GET from a second client with the same options, which cannot reuse the first one's
            // connection.
            QCOMPARE(awaitTask(client->postJson("/api/x", QJsonDocument(QJsonObject{}))).status, 200);
            QCOMPARE(awaitTask(client->get("/api/x")).status, 200); // kept-alive connection
            auto fresh = HttpClient::create(client->options());
            QCOMPARE(awaitTask(fresh->get("/api/x")).status, 200); // new connection, no body
        }
    }

    void rejectedCertificateGoesToThePolicy()
    {
        TestHttpServer server;
        QVERIFY(server.listenTls(m_cert.certificate, m_cert.key));
        server.setHandler([](const TestHttpRequest &) { return TestHttpResponse::json(200, "{}"); });

        // The client is a temporary here. It lives to the end of the full expression, and
        // httpFailureOf has awaited the request by then.
        const auto refused = httpFailureOf(HttpClient::create({.baseUrl = server.baseUrl()})->get("/"));
        QVERIFY(refused);
        QCOMPARE(refused->kind(), Kind::BadCertificate);

        // The same certificate passes on its pin alone, without allowSelfSignedCerts.
        auto pinned = HttpClient::create({.baseUrl = server.baseUrl(), .pinnedCertSha256 = m_cert.sha256Hex()});
        QCOMPARE(awaitTask(pinned->get("/")).status, 200);
    }

    // A redirect would take the bearer token, or on 307/308 the sign-in form, to wherever the
    // answer points: it is a failure with its status instead.
    void redirectsAreNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        for (int status : {301, 302, 303, 307, 308})
            QTest::newRow(QByteArray::number(status).constData()) << status;
    }
    void redirectsAreNotFollowed()
    {
        QFETCH(int, status);
        // Would answer 200, so a followed redirect shows up twice: as a success where a failure is
        // expected, and as a request recorded here.
        TestHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        elsewhere.setHandler([](const TestHttpRequest &) { return TestHttpResponse::json(200, "{}"); });
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([&](const TestHttpRequest &r) {
            TestHttpResponse moved = TestHttpResponse::empty(status);
            moved.headers.append({"Location", (elsewhere.baseUrl() + r.path).toUtf8()});
            return moved;
        });
        auto client = HttpClient::create({.baseUrl = server.baseUrl()});
        HttpRequestOptions options;
        options.headers = {{"Authorization", "Bearer secret"}};
        // The elements of a braced list are evaluated in order, so both requests have finished
        // before the loop's first check.
        for (const auto &failure :
             {httpFailureOf(client->get("/api/sync", options)),
              httpFailureOf(client->postForm("/identity/connect/token", {{"password", "hash"}}, options))}) {
            QVERIFY(failure);
            QCOMPARE(failure->kind(), Kind::BadResponse);
            QCOMPARE(failure->status(), status);
        }
        // One request for each call: a redirect is neither followed nor tried again.
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    // A pin holds on every connection, also when the platform trusts the chain; the self-signed
    // choice accepts an untrusted chain, never a certificate made out for another host.
    void certificatePolicy_data()
    {
        // `pin` is a keyword that the test turns into a real fingerprint, because the certificate
        // does not exist in a fixed form when the rows are written.
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("otherHost");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("allowSelfSigned");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("trusted, no policy") << true << false << "" << false << true;
        QTest::newRow("trusted, wrong pin") << true << false << "wrong" << false << false;
        QTest::newRow("trusted, right pin") << true << false << "right" << false << true;
        QTest::newRow("untrusted, right pin") << false << false << "right" << false << true;
        // A pin outranks the self-signed choice: when it does not match, allowing untrusted chains
        // does not help.
        QTest::newRow("untrusted, wrong pin, self-signed allowed") << false << false << "wrong" << true << false;
        QTest::newRow("untrusted, self-signed allowed") << false << false << "" << true << true;
        QTest::newRow("other host, self-signed allowed") << false << true << "" << true << false;
        // A matching pin identifies the certificate itself, so neither the chain nor the host name
        // has to fit.
        QTest::newRow("other host, right pin") << false << true << "right" << false << true;
    }
    void certificatePolicy()
    {
        QFETCH(bool, trusted);
        QFETCH(bool, otherHost);
        QFETCH(QString, pin);
        QFETCH(bool, allowSelfSigned);
        QFETCH(bool, accepted);
        // Static, so it is generated on first use and then serves all rows.
        static const TestCertificate elsewhere = TestCertificate::generate(QStringLiteral("DNS:elsewhere.example"));
        const TestCertificate &cert = otherHost ? elsewhere : m_cert;
        QVERIFY(!cert.certificate.isNull());
        // Copied before the change below, so that there is something to put back.
        const QSslConfiguration platform = QSslConfiguration::defaultConfiguration();
        if (trusted) {
            QSslConfiguration withTestCa = platform;
            // The certificate becomes its own trust anchor, which is how a row gets a chain that
            // the platform accepts. This must be in place before the client connects.
            withTestCa.addCaCertificate(cert.certificate);
            QSslConfiguration::setDefaultConfiguration(withTestCa);
        }
        // The default configuration belongs to the whole process. The guard restores it even when
        // a failed check returns early; otherwise later rows would find the certificate trusted.
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(platform); });
        TestHttpServer server;
        QVERIFY(server.listenTls(cert.certificate, cert.key));
        server.setHandler([](const TestHttpRequest &) { return TestHttpResponse::json(200, "{}"); });
        // The right pin is given in upper case, so its letter case must not matter. The wrong one
        // has the proper length of a SHA-256 in hexadecimal, 64 digits, so it is refused for its
        // value and not for its form.
        const QString pinText = pin == "right"   ? cert.sha256Hex().toUpper()
                                : pin == "wrong" ? QString(64, 'a')
                                                 : QString();
        auto client = HttpClient::create(
            {.baseUrl = server.baseUrl(), .pinnedCertSha256 = pinText, .allowSelfSignedCerts = allowSelfSigned});
        HttpRequestOptions options;
        options.headers = {{"Authorization", "Bearer secret"}};
        const auto failure = httpFailureOf(client->get("/api/sync", options));
        if (accepted) {
            // An accepted connection leaves `failure` empty, so what() is read only when there is
            // one.
            QVERIFY2(!failure, failure ? failure->what() : "");
            QCOMPARE(server.requests().size(), 1);
        } else {
            QVERIFY(failure);
            QCOMPARE(failure->kind(), Kind::BadCertificate);
            // The request carries a bearer token. That no request was recorded shows that the
            // certificate was judged before the headers went out.
            QVERIFY(server.requests().isEmpty());
        }
    }

    void bodyOverTheCapFails_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("length announced") << true;
        QTest::newRow("length not announced") << false;
    }
    void bodyOverTheCapFails()
    {
        QFETCH(bool, announced);
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost));
        const QByteArray body(64 * 1024, 'x');
        QObject::connect(&raw, &QTcpServer::newConnection, &raw, [&] {
            QTcpSocket *socket = raw.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &body, announced] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n");
                // Without a length the client can learn the size only by counting what arrives,
                // and the closed connection marks the end. With a length it could already tell
                // from the head.
                socket->write(announced ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
                                        : QByteArray("Connection: close\r\n\r\n"));
                socket->write(body);
                if (!announced)
                    socket->disconnectFromHost();
            });
        });
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(raw.serverPort());
        // The body has 65536 bytes. A cap of 65535 must fail it and a cap of exactly 65536 must
        // let it through, so the limit itself is still allowed.
        auto capped = HttpClient::create({.baseUrl = base, .maxBodyBytes = body.size() - 1});
        const auto failure = httpFailureOf(capped->get("/api/sync"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Kind::ResponseTooLarge);
        auto roomy = HttpClient::create({.baseUrl = base, .maxBodyBytes = body.size()});
        QCOMPARE(awaitTask(roomy->get("/api/sync")).body.size(), body.size());
    }

    // Each byte arrives well within the receive time-out; the whole answer never does.
    void tricklingAnswerHitsTheOverallDeadline()
    {
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost));
        QObject::connect(&raw, &QTcpServer::newConnection, &raw, [&] {
            QTcpSocket *socket = raw.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
                // A child of the socket, so the dripping stops when the connection is destroyed.
                auto *drip = new QTimer(socket);
                QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
                // One byte every 50 ms makes about 14 bytes before the 700 ms deadline, while all
                // 100000 would take well over an hour. A timer that starts again with each byte
                // would not fire in that time.
                drip->start(50);
            });
        });
        auto client = HttpClient::create({.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(raw.serverPort()),
                                          .receiveTimeoutMs = 1000,
                                          .totalTimeoutMs = 700});
        QElapsedTimer clock;
        clock.start();
        const auto failure = httpFailureOf(client->get("/api/sync"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Kind::ReceiveTimeout);
        // The wide margin over 700 ms allows for a slow machine and still proves that the deadline
        // ended the request.
        QVERIFY2(clock.elapsed() < 5000, QByteArray::number(clock.elapsed()).constData());
    }

    // A server that carries a write out and then closes the connection without an answer hears
    // it once, on a new connection as on a kept-alive one: the client fails, and nothing beneath
    // it sends the write again. The failure says that the request went out, so that the caller
    // knows the write may have been carried out.
    void aWriteWhoseConnectionDropsIsSentOnce_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keptAlive");
        for (const char *method : {"POST", "PUT", "DELETE"}) {
            // qstrcmp compares the text; == on two char pointers would compare addresses.
            const QByteArray body = qstrcmp(method, "DELETE") == 0 ? QByteArray() : QByteArray(R"({"name":"x"})");
            QTest::addRow("%s, new connection", method) << QByteArray(method) << body << false;
            QTest::addRow("%s, kept-alive connection", method) << QByteArray(method) << body << true;
        }
    }
    void aWriteWhoseConnectionDropsIsSentOnce()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        QFETCH(bool, keptAlive);
        TestHttpServer server;
        QVERIFY(server.listen());
        int writes = 0;
        server.setHandler([&writes](const TestHttpRequest &r) {
            if (r.method == "GET")
                return TestHttpResponse::json(200, "{}");
            // Counts the writes as the server sees them, so a resend by any layer below the test
            // would show as 2.
            ++writes;
            TestHttpResponse dropped;
            dropped.drop = true;
            return dropped;
        });
        auto client = HttpClient::create({.baseUrl = server.baseUrl()});
        // Leaves an open connection behind for the write to reuse.
        if (keptAlive)
            awaitTask(client->get("/api/sync"));
        HttpRequest request;
        request.method = method;
        request.path = "/api/ciphers";
        request.body = body;
        request.setHeader("Content-Type", "application/json");
        try {
            awaitTask(client->send(request));
            QFAIL("the write did not fail");
        } catch (const HttpException &e) {
            QCOMPARE(e.kind(), Kind::ConnectionError);
            QVERIFY(e.requestSent());
        }
        QCOMPARE(writes, 1);
        // A refused connection sent nothing.
        const quint16 port = server.port();
        // The port was read while the server still listened. Now nothing answers there, and a new
        // client is used so that no earlier connection can play a part.
        server.close();
        auto closed = HttpClient::create({.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port)});
        try {
            awaitTask(closed->send(request));
            QFAIL("the write did not fail");
        } catch (const HttpException &e) {
            // Same request and again a failure, but here the caller may conclude that the write
            // was not carried out.
            QVERIFY(!e.requestSent());
        }
    }

    void interceptorsSeeFailures()
    {
        // Signs a request in again after a 401. Returning nullopt lets the failure stand, and
        // returning a response puts that in its place. The resend goes through the same client, so
        // when it fails this interceptor is called once more, from within its own first call.
        struct Retry : HttpInterceptor
        {
            int calls = 0;
            QCoro::Task<std::optional<HttpResponse>> onError(HttpException error, HttpClient &client) override
            {
                ++calls;
                // The mark in `extra` travels with the request and ends the recursion: a request
                // that already has it is not sent a third time.
                if (error.status() != 401 || error.request().extra.value("retried").toBool())
                    co_return std::nullopt;
                HttpRequest again = error.request();
                again.extra.insert("retried", true);
                again.setHeader("Authorization", "Bearer fresh");
                // If the resend fails, its exception leaves this coroutine and becomes the failure
                // that the caller sees.
                co_return co_await client.send(again);
            }
        };
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const TestHttpRequest &r) {
            if (r.path == "/always401" || r.header("authorization") != "Bearer fresh")
                return TestHttpResponse::json(401, "{}");
            return TestHttpResponse::json(200, "{\"ok\":true}");
        });
        auto client = HttpClient::create({.baseUrl = server.baseUrl()});
        // The test keeps its own pointer so that it can read `calls` afterwards.
        auto retry = std::make_shared<Retry>();
        client->addInterceptor(retry);

        HttpRequestOptions options;
        options.headers = {{"Authorization", "Bearer stale"}};
        QCOMPARE(awaitTask(client->get("/api/sync", options)).jsonObject().value("ok"), QJsonValue(true));
        // The retry succeeded, so only the first 401 came through onError.
        QCOMPARE(retry->calls, 1);

        const auto failure = httpFailureOf(client->get("/always401", options));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 401);
        // The mark shows that the caller got the retry's failure and not the first one.
        QVERIFY(failure->request().extra.value("retried").toBool());
        QCOMPARE(retry->calls, 3); // the first failure and the retry's, no loop
    }

private:
    // Set once in initTestCase and only read afterwards, so the order of the TLS tests does not
    // matter.
    TestCertificate m_cert;
};

// The class with Q_OBJECT is defined in this .cpp, so the code moc generates for it has to be
// included after the class; without it the test would not link.
OLVARIN_TEST_GUILESS(TestHttpClient)
#include "tst_http_client.moc"
