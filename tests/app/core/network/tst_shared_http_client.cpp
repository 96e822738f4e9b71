#include "support/test_storage.h"
#include "core/config/server_config_notifier.h"
#include "core/network/http_client_provider.h"
#include "http_test_helpers.h"
#include "support/test_http_server.h"

#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

using Kind = HttpException::Kind;

// The shared client as the account services get it: certificate policy and failover.
class TestSharedHttpClient : public QObject
{
    Q_OBJECT

    TestCertificate m_cert;
    QString m_opensslFingerprint;

    static TestHttpResponse answerWith(const char *name)
    {
        return TestHttpResponse::json(200, QByteArray("{\"server\":\"") + name + "\"}");
    }

    // A configuration stored the way the setup page stores it, loaded into a fresh container.
    static std::unique_ptr<ProviderContainer> configured(TestStorage &storage, const QString &internal,
                                                         const QString &external)
    {
        storage.setSetting("server_internal_url", internal);
        storage.setSetting("server_external_url", external);
        storage.setSetting("server_connect_timeout", "1");
        auto container = storage.container();
        awaitTask(container->future(serverConfigProvider));
        return container;
    }

private slots:
    void initTestCase()
    {
        m_cert = TestCertificate::generate();
        QVERIFY(!m_cert.certificate.isNull());
        // The form a user copies from openssl: upper case, colon-separated.
        QTemporaryDir dir;
        QFile pem(dir.filePath("cert.pem"));
        QVERIFY(pem.open(QIODevice::WriteOnly));
        pem.write(m_cert.certificate.toPem());
        pem.close();
        QProcess openssl;
        openssl.start("openssl", {"x509", "-noout", "-fingerprint", "-sha256", "-in", pem.fileName()});
        QVERIFY(openssl.waitForFinished(120000));
        const QString output = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
        m_opensslFingerprint = output.mid(output.indexOf('=') + 1);
        QVERIFY2(m_opensslFingerprint.contains(':') && m_opensslFingerprint == m_opensslFingerprint.toUpper(),
                 qPrintable(output));
    }

    void certificatePolicy_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("allowSelfSigned");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("openssl form") << "openssl" << false << true;
        QTest::newRow("lower case with spaces") << "spaced" << false << true;
        QTest::newRow("hyphen separated") << "hyphen" << true << false;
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
        const ServerConfig config(server.baseUrl(), std::nullopt, 3, 10, allowSelfSigned,
                                  pin.isEmpty() ? std::nullopt : std::optional<QString>(pin));
        const auto client = buildSharedHttpClient(config, nullptr);
        const auto failure = httpFailureOf(client->get("/api/alive"));
        if (accepted) {
            QVERIFY2(!failure, failure ? qPrintable(failure->code()) : "");
        } else {
            QVERIFY(failure);
            QCOMPARE(failure->kind(), Kind::BadCertificate);
        }
    }

    void unreachableInternalFailsOverOnce_data()
    {
        QTest::addColumn<QString>("internal");
        QTest::newRow("refused connection") << "refused";
        QTest::newRow("connect time-out") << "silent";
    }

    void unreachableInternalFailsOverOnce()
    {
        QFETCH(QString, internal);
        TestHttpServer external;
        QVERIFY(external.listen());
        external.setHandler([](const TestHttpRequest &) { return answerWith("external"); });
        // Accepts connections and never speaks TLS: the handshake runs into the connect time-out.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString internalUrl = internal == "refused"
                                        ? QString("http://127.0.0.1:%1").arg(closedLoopbackPort())
                                        : QString("https://127.0.0.1:%1").arg(silent.serverPort());

        TestStorage storage;
        auto container = configured(storage, internalUrl, external.baseUrl());
        const auto client = container->read(httpClientProvider).shared_from_this();
        QCOMPARE(client->options().baseUrl, internalUrl);

        HttpRequestOptions options;
        options.headers = {{"Authorization", "Bearer token"}};
        const HttpResponse answer = awaitTask(client->postJson("/api/devices", QJsonDocument(QJsonObject{{"a", 1}}),
                                                               options));
        QCOMPARE(answer.jsonObject().value("server").toString(), QString("external"));
        QCOMPARE(external.requests().size(), 1);
        const TestHttpRequest &retried = external.requests().first();
        QCOMPARE(retried.method, QByteArray("POST"));
        QCOMPARE(retried.path, QString("/api/devices"));
        QCOMPARE(retried.header("authorization"), QByteArray("Bearer token"));
        QCOMPARE(retried.json().object().value("a").toInt(), 1);

        QCOMPARE(awaitTask(container->future(serverConfigProvider)).activeUrl(),
                 std::optional<QString>(external.baseUrl()));
        QCOMPARE(container->read(httpClientProvider).options().baseUrl, external.baseUrl());
    }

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
        const QString externalUrl = externalListens ? external.baseUrl()
                                                    : QString("http://127.0.0.1:%1").arg(closedLoopbackPort());
        const QString internalUrl = QString("http://127.0.0.1:%1").arg(closedLoopbackPort());
        TestStorage storage;
        auto container = configured(storage, internalUrl, externalUrl);

        const auto failure = httpFailureOf(container->read(httpClientProvider).get("/api/x"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Kind::ConnectionError);
        QCOMPARE(failure->request().baseUrl, internalUrl);
        QCOMPARE(external.requests().size(), externalListens ? 1 : 0);
        QVERIFY(!awaitTask(container->future(serverConfigProvider)).activeUrl());
    }

    void noExternalUrlNoFailover()
    {
        TestStorage storage;
        auto container = configured(storage, QString("http://127.0.0.1:%1").arg(closedLoopbackPort()), "");
        const auto failure = httpFailureOf(container->read(httpClientProvider).get("/api/x"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Kind::ConnectionError);
    }
};

QTEST_GUILESS_MAIN(TestSharedHttpClient)
#include "tst_shared_http_client.moc"
