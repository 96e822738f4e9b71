#include "core/network/http_client.h"
#include "http_test_helpers.h"
#include "support/test_http_server.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using Kind = HttpException::Kind;

class TestHttpClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_cert = TestCertificate::generate(); QVERIFY(!m_cert.certificate.isNull()); }

    void sendsJsonFormAndHeaders()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const TestHttpRequest &r) {
            return TestHttpResponse::json(200, "{\"method\":\"" + r.method + "\"}");
        });
        auto client = HttpClient::create({.baseUrl = server.baseUrl() + "/",
                                          .headers = {{"Content-Type", "application/json"},
                                                      {"X-Default", "d"}}});

        HttpRequestOptions options;
        options.headers = {{"x-default", "overridden"}, {"Authorization", "Bearer t"}};
        options.query.addQueryItem("a", "1 2");
        const HttpResponse got = awaitTask(client->get("/api/sync", options));
        QCOMPARE(got.status, 200);
        QCOMPARE(got.jsonObject().value("method").toString(), QString("GET"));
        QCOMPARE(got.header("content-type"), QByteArray("application/json"));

        awaitTask(client->postJson("api/ciphers", QJsonDocument(QJsonObject{{"name", "x"}})));
        awaitTask(client->putJson("/api/ciphers/1", QJsonDocument(QJsonArray{1, 2})));
        awaitTask(client->deleteJson("/api/ciphers/1"));
        awaitTask(client->postForm("/identity/connect/token",
                                         {{"grant_type", "password"}, {"scope", "api offline_access"},
                                          {"user&name", "a+b=c@d.e"}}));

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
        QCOMPARE(requests[4].header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(requests[4].body,
                 QByteArray("grant_type=password&scope=api%20offline_access&user%26name=a%2Bb%3Dc%40d.e"));
    }

    void uploadsMultipartAndDownloadsBytes()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        const QByteArray binary("\x00\x01\xff\r\n--x", 8);
        server.setHandler([&](const TestHttpRequest &r) {
            if (r.method == "GET")
                return TestHttpResponse{200, binary, "application/octet-stream"};
            return TestHttpResponse::empty(200);
        });
        auto client = HttpClient::create({.baseUrl = server.baseUrl(),
                                          .headers = {{"Content-Type", "application/json"}}});
        MultipartBody body;
        body.addField("key", "2.abc|def");
        body.addFile("data", "photo \"1\".jpg", binary);
        awaitTask(client->postMultipart("/api/ciphers/1/attachment/2", body));
        QCOMPARE(awaitTask(client->download("/files/2")), binary);

        const TestHttpRequest &upload = server.requests().first();
        const QByteArray type = upload.header("content-type");
        QVERIFY2(type.startsWith("multipart/form-data; boundary="), type);
        const QByteArray boundary = type.mid(type.indexOf('=') + 1);
        const QByteArray expected = "--" + boundary + "\r\n"
                                    "Content-Disposition: form-data; name=\"key\"\r\n\r\n2.abc|def\r\n"
                                    "--" + boundary + "\r\n"
                                    "Content-Disposition: form-data; name=\"data\"; filename=\"photo %221%22.jpg\"\r\n"
                                    "Content-Type: application/octet-stream\r\n\r\n" + binary + "\r\n"
                                    "--" + boundary + "--\r\n";
        QCOMPARE(upload.body, expected);
    }

    // The body is taken from the reply while it arrives; it must come out whole and in order
    // however the server frames it, and a length the server only claims must not be trusted.
    void bodiesArriveWholeHoweverFramed_data()
    {
        QTest::addColumn<QString>("framing");
        QTest::newRow("announced length, written in pieces") << "length";
        QTest::newRow("chunked, no length") << "chunked";
        QTest::newRow("closed connection ends the body") << "close";
        QTest::newRow("length far larger than sent") << "lie";
    }

    void bodiesArriveWholeHoweverFramed()
    {
        QFETCH(QString, framing);
        QByteArray body(3 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 7 % 251);

        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost));
        connect(&raw, &QTcpServer::pendingConnectionAvailable, this, [&] {
            QTcpSocket *socket = raw.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                socket->readAll();
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
                if (framing == "length")
                    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
                else if (framing == "lie")
                    head += "Content-Length: 100000000000\r\n";
                else if (framing == "chunked")
                    head += "Transfer-Encoding: chunked\r\n";
                else
                    head += "Connection: close\r\n";
                socket->write(head + "\r\n");
                constexpr qsizetype kPiece = 100000;
                for (qsizetype at = 0; at < body.size(); at += kPiece) {
                    const QByteArray piece = body.mid(at, kPiece);
                    if (framing == "chunked")
                        socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
                    else
                        socket->write(piece);
                }
                if (framing == "chunked")
                    socket->write("0\r\n\r\n");
                if (framing == "close" || framing == "lie")
                    socket->disconnectFromHost();
            });
        });

        auto client = HttpClient::create({.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(raw.serverPort()),
                                          .receiveTimeoutMs = 5000});
        if (framing == "lie") {
            const auto failure = httpFailureOf(client->get("/big"));
            QVERIFY(failure);
            QCOMPARE(int(failure->kind()), int(Kind::ConnectionError));
            return;
        }
        const QByteArray received = awaitTask(client->download("/big"));
        QCOMPARE(received.size(), body.size());
        QVERIFY(received == body);
    }

    void reportsFailureKinds_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("error status keeps body") << "status500" << int(Kind::BadResponse) << 500;
        QTest::newRow("404 without body") << "status404" << int(Kind::BadResponse) << 404;
        QTest::newRow("refused connection") << "refused" << int(Kind::ConnectionError) << 0;
        QTest::newRow("connection dropped") << "drop" << int(Kind::ConnectionError) << 0;
        QTest::newRow("no first byte") << "stall" << int(Kind::ReceiveTimeout) << 0;
        QTest::newRow("body stalls after headers") << "bodyStall" << int(Kind::ReceiveTimeout) << 200;
        QTest::newRow("TLS handshake never completes") << "handshakeStall" << int(Kind::ConnectTimeout) << 0;
        QTest::newRow("no base URL") << "noBase" << int(Kind::Unknown) << 0;
        QTest::newRow("cancelled") << "cancel" << int(Kind::Cancel) << 0;
    }

    void reportsFailureKinds()
    {
        QFETCH(QString, scenario);
        QFETCH(int, kind);
        QFETCH(int, status);

        TestHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([&](const TestHttpRequest &) {
            TestHttpResponse response = TestHttpResponse::json(500, "{\"message\":\"boom\"}");
            if (scenario == "status404")
                response = TestHttpResponse::empty(404);
            response.stall = scenario == "stall" || scenario == "cancel";
            response.drop = scenario == "drop";
            return response;
        });
        // Raw servers: one that sends headers and half a body, one that never speaks TLS.
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost));
        connect(&raw, &QTcpServer::pendingConnectionAvailable, this, [&] {
            QTcpSocket *socket = raw.nextPendingConnection();
            if (scenario == "bodyStall") {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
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

        auto client = HttpClient::create(
            {.baseUrl = base, .connectTimeoutMs = 400, .sendTimeoutMs = 400, .receiveTimeoutMs = 400});
        HttpRequestOptions options;
        if (scenario == "cancel") {
            options.cancelToken = HttpCancelToken::create();
            QTimer::singleShot(100, options.cancelToken.get(), &HttpCancelToken::cancel);
        }
        const auto failure = httpFailureOf(client->get("/api/x", options));
        QVERIFY(failure);
        QCOMPARE(int(failure->kind()), kind);
        QCOMPARE(failure->status(), status);
        if (scenario == "status500") {
            QCOMPARE(failure->body(), QByteArray("{\"message\":\"boom\"}"));
            QVERIFY2(failure->code().startsWith("HTTP 500: {\"message\":\"boom\"}"), qPrintable(failure->code()));
        }
        if (scenario == "bodyStall")
            QVERIFY(failure->response());
        QCOMPARE(failure->isConnectionFailure(),
                 kind == int(Kind::ConnectionError) || kind == int(Kind::ReceiveTimeout)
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
                response.delayMs = 1500;
                return response;
            });
            auto client = HttpClient::create({.baseUrl = server.baseUrl(),
                                              .connectTimeoutMs = 1000,
                                              .receiveTimeoutMs = 5000,
                                              .acceptRejectedCertificate = [](const QByteArray &) { return true; }});
            QCOMPARE(awaitTask(client->postJson("/api/x", QJsonDocument(QJsonObject{}))).status, 200);
            QCOMPARE(awaitTask(client->get("/api/x")).status, 200);  // kept-alive connection
            auto fresh = HttpClient::create(client->options());
            QCOMPARE(awaitTask(fresh->get("/api/x")).status, 200);   // new connection, no body
        }
    }

    void rejectedCertificateGoesToDecider()
    {
        TestHttpServer server;
        QVERIFY(server.listenTls(m_cert.certificate, m_cert.key));
        server.setHandler([](const TestHttpRequest &) { return TestHttpResponse::json(200, "{}"); });

        const auto refused = httpFailureOf(HttpClient::create({.baseUrl = server.baseUrl()})->get("/"));
        QVERIFY(refused);
        QCOMPARE(refused->kind(), Kind::BadCertificate);

        QByteArray seen;
        auto client = HttpClient::create({.baseUrl = server.baseUrl(),
                                          .acceptRejectedCertificate = [&](const QByteArray &der) {
                                              seen = der;
                                              return true;
                                          }});
        QCOMPARE(awaitTask(client->get("/")).status, 200);
        QCOMPARE(seen, m_cert.certificate.toDer());
    }

    void interceptorsSeeFailures()
    {
        struct Retry : HttpInterceptor
        {
            int calls = 0;
            QCoro::Task<std::optional<HttpResponse>> onError(const HttpException &error, HttpClient &client) override
            {
                ++calls;
                if (error.status() != 401 || error.request().extra.value("retried").toBool())
                    co_return std::nullopt;
                HttpRequest again = error.request();
                again.extra.insert("retried", true);
                again.setHeader("Authorization", "Bearer fresh");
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
        auto retry = std::make_shared<Retry>();
        client->addInterceptor(retry);

        HttpRequestOptions options;
        options.headers = {{"Authorization", "Bearer stale"}};
        QCOMPARE(awaitTask(client->get("/api/sync", options)).jsonObject().value("ok"), QJsonValue(true));
        QCOMPARE(retry->calls, 1);

        const auto failure = httpFailureOf(client->get("/always401", options));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 401);
        QVERIFY(failure->request().extra.value("retried").toBool());
        QCOMPARE(retry->calls, 3); // the first failure and the retry's, no loop
    }

private:
    TestCertificate m_cert;
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
