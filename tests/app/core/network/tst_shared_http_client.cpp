/*
 * Runs the shared HTTP client against servers on the loopback address, to check which TLS
 * certificates it accepts and when a request that fails at the internal URL goes out again to the
 * external one. The certificate rows build a client straight from a ServerConfig. The failover
 * tests store both URLs as settings, load them into a ProviderContainer and read the client from
 * there; they then compare the caller's result with the requests the servers recorded and with the
 * configuration's activeUrl, which stays unset unless a retry succeeded.
 */
#include "support/test_storage.h"
#include "core/config/server_config_notifier.h"
#include "core/network/http_client_provider.h"
#include "http_test_helpers.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

using Kind = HttpException::Kind;

// The shared client as the account services get it: certificate policy and failover.
class TestSharedHttpClient : public QObject
{
    Q_OBJECT

    TestCertificate m_cert;
    // Filled by initTestCase with the digest as openssl prints it; certificatePolicy builds its
    // matching pins from it.
    QString m_opensslFingerprint;

    static TestHttpResponse answerWith(const char *name)
    {
        // The body names the server that answered: answerWith("tls") gives {"server":"tls"}. The
        // name goes in unescaped, so it must not hold quotes or backslashes.
        return TestHttpResponse::json(200, QByteArray("{\"server\":\"") + name + "\"}");
    }

    // A configuration stored the way the setup page stores it, loaded into a fresh container.
    static std::unique_ptr<ProviderContainer> configured(TestStorage &storage, const QString &internal,
                                                         const QString &external)
    {
        storage.setSetting("server_internal_url", internal);
        storage.setSetting("server_external_url", external);
        // Kept low because the "silent" row has to sit out this time-out in full.
        storage.setSetting("server_connect_timeout", "1");
        auto container = storage.container();
        // The load is awaited here so that a test can read httpClientProvider right afterwards and
        // get a client that already knows the stored URLs.
        awaitTask(container->future(serverConfigProvider));
        return container;
    }

private Q_SLOTS:
    // Qt Test runs this once before the other slots and skips them if it fails, so no test has to
    // check the certificate again.
    void initTestCase()
    {
        m_cert = TestCertificate::generate();
        QVERIFY(!m_cert.certificate.isNull());
        // The form a user copies from openssl: upper case, colon-separated.
        QTemporaryDir dir;
        QFile pem(dir.filePath("cert.pem"));
        QVERIFY(pem.open(QIODevice::WriteOnly));
        pem.write(m_cert.certificate.toPem());
        // Closed before openssl starts, so that the buffered PEM text is on disk when the other
        // process reads it.
        pem.close();
        QProcess openssl;
        openssl.start("openssl", {"x509", "-noout", "-fingerprint", "-sha256", "-in", pem.fileName()});
        // This also fails when openssl is not on the PATH, since a process that never started
        // cannot finish.
        QVERIFY(openssl.waitForFinished(120000));
        const QString output = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
        // Keeps what follows the label: "sha256 Fingerprint=AB:CD" becomes "AB:CD". Without a '='
        // indexOf gives -1 and the whole output is kept; if that is empty, the check for a colon
        // below fails.
        m_opensslFingerprint = output.mid(output.indexOf('=') + 1);
        QVERIFY2(m_opensslFingerprint.contains(':') && m_opensslFingerprint == m_opensslFingerprint.toUpper(),
                 qPrintable(output));
    }

    void certificatePolicy_data()
    {
        // Either a keyword that certificatePolicy turns into a form of the real fingerprint, or
        // the pin itself; empty text means no pin.
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("allowSelfSigned");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("openssl form") << "openssl" << false << true;
        QTest::newRow("lower case with spaces") << "spaced" << false << true;
        QTest::newRow("hyphen separated") << "hyphen" << true << false;
        // Of the right length for a SHA-256 digest in hex, so it is refused because it does not
        // match. Allowing self-signed certificates does not soften a pin that is set.
        QTest::newRow("wrong pin, self-signed allowed") << QString(64, 'a') << true << false;
        QTest::newRow("self-signed allowed, no pin") << "" << true << true;
        QTest::newRow("nothing allowed") << "" << false << false;
    }

    void certificatePolicy()
    {
        QFETCH(QString, pin);
        QFETCH(bool, allowSelfSigned);
        QFETCH(bool, accepted);
        if (pin == "openssl")
            pin = m_opensslFingerprint;
        else if (pin == "spaced")
            pin = m_opensslFingerprint.toLower().replace(':', ' ');
        else if (pin == "hyphen")
            pin = m_opensslFingerprint.replace(':', '-');

        TestHttpServer server;
        QVERIFY(server.listenTls(m_cert.certificate, m_cert.key));
        server.setHandler([](const TestHttpRequest &) { return answerWith("tls"); });
        // An empty pin becomes nullopt, so the last two rows test a configuration without a pin,
        // not one with a blank pin.
        const ServerConfig config(server.baseUrl(), std::nullopt, 3, 10, allowSelfSigned,
                                  pin.isEmpty() ? std::nullopt : std::optional<QString>(pin));
        const auto client = buildSharedHttpClient(config, nullptr);
        // Holds the failure the request ended in, or nothing when it succeeded.
        const auto failure = httpFailureOf(client->get("/api/alive"));
        if (accepted) {
            QVERIFY2(!failure, failure ? qPrintable(failure->code()) : "");
        } else {
            QVERIFY(failure);
            // The kind is checked too, because a server that could not be reached would also give
            // a failure and let this row pass for the wrong reason.
            QCOMPARE(failure->kind(), Kind::BadCertificate);
        }
    }

private:
    // The internal server as each row wants it: refusing, silent (a TLS handshake that never
    // ends: connect time-out) or taking the request and never answering (receive time-out).
    struct Unreachable
    {
        // Both servers are members so that they go on listening for as long as the test uses url.
        // At most one of them is started; "refused" starts neither.
        QTcpServer silent;
        TestHttpServer stalling;
        QString url;

        explicit Unreachable(const QString &kind)
        {
            if (kind == "refused") {
                url = QString("http://127.0.0.1:%1").arg(closedLoopbackPort());
            } else if (kind == "silent") {
                silent.listen(QHostAddress::LocalHost);
                // The https scheme matters: TCP connects at once, but nobody answers the
                // handshake. With plain http the connection would count as made and only the
                // answer would be missing, which is the stalling case.
                url = QString("https://127.0.0.1:%1").arg(silent.serverPort());
            } else {
                stalling.listen();
                // The server still records the request it leaves unanswered, so a test can count
                // what arrived.
                stalling.setHandler([](const TestHttpRequest &) {
                    TestHttpResponse never;
                    never.stall = true;
                    return never;
                });
                url = stalling.baseUrl();
            }
        }
    };

    // That internal address, and an external one that answers every request.
    struct Failover
    {
        Unreachable down;
        TestHttpServer external;
        TestStorage storage;
        // Declared last and therefore destroyed first, while the storage and both servers still
        // exist.
        std::unique_ptr<ProviderContainer> container;

        explicit Failover(const QString &internal) : down(internal)
        {
            // Has to listen before baseUrl() is asked for below, as the port is not fixed
            // beforehand.
            external.listen();
            external.setHandler([](const TestHttpRequest &) { return answerWith("external"); });
            container = configured(storage, down.url, external.baseUrl());
        }
    };

    // With a bearer token, and a short wait for the answer the stalling server never gives.
    static HttpRequest bearerRequest(const QByteArray &method, const QString &path)
    {
        HttpRequest request;
        request.headers = {{"Authorization", "Bearer token"}};
        request.receiveTimeoutMs = 300;
        request.method = method;
        request.path = path;
        return request;
    }

private Q_SLOTS:
    void unreachableInternalFailsOverOnce_data()
    {
        QTest::addColumn<QString>("internal");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("refused connection") << "refused" << QByteArray("GET");
        QTest::newRow("connect time-out") << "silent" << QByteArray("GET");
        QTest::newRow("answer timed out") << "stalled" << QByteArray("GET");
        // HEAD changes nothing on the server, so like GET it may be sent a second time.
        QTest::newRow("HEAD, refused connection") << "refused" << QByteArray("HEAD");
    }

    void unreachableInternalFailsOverOnce()
    {
        QFETCH(QString, internal);
        QFETCH(QByteArray, method);
        Failover f(internal);
        // Shared ownership keeps this client alive during send(): the failover changes the
        // configuration, and the container's client has another base URL afterwards.
        const auto client = f.container->read(httpClientProvider).shared_from_this();
        QCOMPARE(client->options().baseUrl, f.down.url);

        const HttpResponse answer = awaitTask(client->send(bearerRequest(method, "/api/devices")));
        QCOMPARE(answer.status, 200);
        // Exactly one: the retry reaches the external server and is not repeated there.
        QCOMPARE(f.external.requests().size(), 1);
        const TestHttpRequest &retried = f.external.requests().first();
        QCOMPARE(retried.method, method);
        QCOMPARE(retried.path, QString("/api/devices"));
        QCOMPARE(retried.header("authorization"), QByteArray("Bearer token"));

        // The successful retry is remembered, so a client read from now on starts at the external
        // URL and does not have to wait for the internal one to fail again.
        QCOMPARE(awaitTask(f.container->future(serverConfigProvider)).activeUrl(),
                 std::optional<QString>(f.external.baseUrl()));
        QCOMPARE(f.container->read(httpClientProvider).options().baseUrl, f.external.baseUrl());
    }

    // A write whose answer never came may have been carried out: sent again elsewhere it would
    // create a second item. It fails, and the other URL hears nothing of it.
    void writesAreNeverSentTwice_data()
    {
        QTest::addColumn<QString>("internal");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<Kind>("failure");
        QTest::newRow("POST, answer timed out") << "stalled" << QByteArray("POST") << Kind::ReceiveTimeout;
        QTest::newRow("PUT, answer timed out") << "stalled" << QByteArray("PUT") << Kind::ReceiveTimeout;
        QTest::newRow("DELETE, answer timed out") << "stalled" << QByteArray("DELETE") << Kind::ReceiveTimeout;
        // A refused connection means the POST was not carried out, yet it is not retried either:
        // the method decides, not the kind of failure.
        QTest::newRow("POST, refused connection") << "refused" << QByteArray("POST") << Kind::ConnectionError;
    }

    void writesAreNeverSentTwice()
    {
        QFETCH(QString, internal);
        QFETCH(QByteArray, method);
        QFETCH(Kind, failure);
        Failover f(internal);
        HttpRequest request = bearerRequest(method, "/api/secrets/items");
        request.body = R"({"Key":"2.x|y|z"})";
        const auto error = httpFailureOf(f.container->read(httpClientProvider).send(request));
        QVERIFY(error);
        QCOMPARE(error->kind(), failure);
        // Only the stalling server can count requests; on a refused port nobody listens. One
        // request shows that the write is not repeated at the same server either.
        if (internal == "stalled") {
            QCOMPARE(f.down.stalling.requests().size(), 1);
            QCOMPARE(f.down.stalling.requests().first().method, method);
        }
        QVERIFY(f.external.requests().isEmpty());
        QVERIFY(!awaitTask(f.container->future(serverConfigProvider)).activeUrl());
    }

    // A 500 is an answer, so the internal server was reached. The caller gets that status even
    // though a working external server is configured.
    void errorStatusIsNeverRetried()
    {
        TestHttpServer internal;
        TestHttpServer external;
        QVERIFY(internal.listen() && external.listen());
        internal.setHandler([](const TestHttpRequest &) { return TestHttpResponse::json(500, "{}"); });
        external.setHandler([](const TestHttpRequest &) { return answerWith("external"); });
        TestStorage storage;
        auto container = configured(storage, internal.baseUrl(), external.baseUrl());

        const auto failure = httpFailureOf(container->read(httpClientProvider).get("/api/x"));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 500);
        QVERIFY(external.requests().isEmpty());
        QVERIFY(!awaitTask(container->future(serverConfigProvider)).activeUrl());
    }

    void failedRetryGivesFirstError_data()
    {
        QTest::addColumn<bool>("externalListens");
        QTest::newRow("external answers 503") << true;
        QTest::newRow("external refuses too") << false;
    }

    void failedRetryGivesFirstError()
    {
        QFETCH(bool, externalListens);
        TestHttpServer external;
        QVERIFY(external.listen());
        external.setHandler([](const TestHttpRequest &) { return TestHttpResponse::json(503, "{}"); });
        // The external server listens in both rows, but in the second its address is not the
        // configured one, so it must see no request at all.
        const QString externalUrl = externalListens ? external.baseUrl()
                                                    : QString("http://127.0.0.1:%1").arg(closedLoopbackPort());
        const QString internalUrl = QString("http://127.0.0.1:%1").arg(closedLoopbackPort());
        TestStorage storage;
        auto container = configured(storage, internalUrl, externalUrl);

        const auto failure = httpFailureOf(container->read(httpClientProvider).get("/api/x"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Kind::ConnectionError);
        // Where both addresses refuse, either error would be a ConnectionError; the base URL shows
        // that the caller got the internal one.
        QCOMPARE(failure->request().baseUrl, internalUrl);
        QCOMPARE(external.requests().size(), externalListens ? 1 : 0);
        QVERIFY(!awaitTask(container->future(serverConfigProvider)).activeUrl());
    }

    // The external URL is stored as empty text, which has to count as no URL: the caller gets the
    // internal server's connection error.
    void noExternalUrlNoFailover()
    {
        TestStorage storage;
        auto container = configured(storage, QString("http://127.0.0.1:%1").arg(closedLoopbackPort()), "");
        const auto failure = httpFailureOf(container->read(httpClientProvider).get("/api/x"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Kind::ConnectionError);
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// below it, or the test does not link.
OLVARIN_TEST_GUILESS(TestSharedHttpClient)
#include "tst_shared_http_client.moc"
