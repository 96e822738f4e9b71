/*
 * Posts one request through QNetworkAccessManager to a TestHttpServer, first over plain HTTP and
 * then over TLS. The handler echoes the body, so the reply shows what arrived, and the recorded
 * request shows how path and query were split.
 */
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

// The shared test server must speak plain HTTP and TLS to QNetworkAccessManager.
class TestTestHttpServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersPlainAndTls()
    {
        TestCertificate cert = TestCertificate::generate();
        QVERIFY(!cert.certificate.isNull());
        // SHA-256 gives 32 bytes, two hex digits each.
        QCOMPARE(cert.sha256Hex().size(), 64);

        for (bool tls : {false, true}) {
            TestHttpServer server;
            QVERIFY(tls ? server.listenTls(cert.certificate, cert.key) : server.listen());
            server.setHandler(
                [](const TestHttpRequest &r) { return TestHttpResponse::json(201, "{\"echo\":\"" + r.body + "\"}"); });
            QNetworkAccessManager nam;
            QNetworkRequest request(QUrl(server.baseUrl() + "/api/x?a=1"));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
            QNetworkReply *reply = nam.post(request, QByteArray("hi"));
            if (tls) {
                // The certificate is self-signed, so the client would refuse it; this must be set
                // before the event loop runs the handshake.
                reply->ignoreSslErrors();
            }
            QSignalSpy finished(reply, &QNetworkReply::finished);
            // Client and server share this thread, and wait() runs the event loop that serves
            // both.
            QVERIFY(finished.wait(10000));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
            QCOMPARE(reply->readAll(), QByteArray("{\"echo\":\"hi\"}"));
            QCOMPARE(server.requests().size(), 1);
            QCOMPARE(server.requests().first().path, QString("/api/x"));
            QCOMPARE(server.requests().first().query.queryItemValue("a"), QString("1"));
            reply->deleteLater();
        }
    }
};

OLVARIN_TEST_GUILESS(TestTestHttpServer)
#include "tst_test_http_server.moc"
