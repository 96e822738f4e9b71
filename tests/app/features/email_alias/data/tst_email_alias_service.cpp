/*
 * Checks the alias service over real HTTP against a local server: the request it sends, how it
 * reads answers, and how it ends on refusals, odd JSON, missing configuration and stalls. A case
 * installs a handler, builds a service whose endpoints lead to that server, and folds the result
 * of generate() into one string, so aliases and failures are compared the same way. The server is
 * shared by the cases, so init() must have it listening, with an empty request log, before a case
 * uses it.
 */
#include "core/network/http_exception.h"
#include "features/email_alias/data/email_alias_service.h"
#include "foundation/state/provider_container.h"

#include "support/await_task.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QtTest>

namespace {

// What a call ended with: the alias, or the failure's kind and code.
QString outcomeOf(QCoro::Task<GeneratedAlias> task)
{
    // The task is awaited inside the try because a failure in the coroutine surfaces there.
    // Handlers are tried in order, so CodedException comes last and cannot hide the two more
    // specific outcomes. Other exception types leave the function and fail the test.
    try {
        return QStringLiteral("alias ") + awaitTask(std::move(task)).email;
    } catch (const HttpException &e) {
        // The status is added only when it is not zero: a refusal reads "http bad response 401",
        // while a timeout, which has no status, reads "http receive timeout".
        return QStringLiteral("http ") + HttpException::kindName(e.kind())
               + (e.status() ? QStringLiteral(" %1").arg(e.status()) : QString());
    } catch (const JsonTypeError &) {
        return QStringLiteral("shape");
    } catch (const CodedException &e) {
        return e.code();
    }
}

} // namespace

class TestEmailAliasService : public QObject
{
    Q_OBJECT
private:
    // QTest creates one object for the whole run, so handler and request log carry over from one
    // case to the next unless they are replaced.
    TestHttpServer m_server;

    EmailAliasService service(EmailAliasProvider provider, const QString &key, const QString &url,
                              EmailAliasLimits limits = {})
    {
        // One url serves as both endpoints, so the path and headers of the request are what tell
        // the two providers apart.
        return EmailAliasService(
            EmailAliasConfig{provider, key},
            [url] {
                // The url is captured by value because the service keeps this callback after the
                // helper has returned.
                return readyTask<EmailAliasEndpoints>(EmailAliasEndpoints{url, url});
            },
            limits);
    }

private Q_SLOTS:
    void init()
    {
        // QTest calls init() before every data row too, so listen() has to succeed repeatedly on
        // the same server.
        QVERIFY(m_server.listen());
        // Requests left from an earlier case would upset the checks on size(), first() and
        // isEmpty().
        m_server.clearRequests();
    }

    void addyRequestAndAnswer()
    {
        m_server.setHandler([](const TestHttpRequest &) {
            return TestHttpResponse::json(201, R"({"data":{"id":"x","email":"abc@anonaddy.me"}})");
        });
        // The temporary service lives until the end of this statement, and outcomeOf() awaits the
        // task within it, so the coroutine does not outlive its object.
        QCOMPARE(outcomeOf(service(EmailAliasProvider::Addy, "K", m_server.baseUrl()).generate()),
                 QStringLiteral("alias abc@anonaddy.me"));
        // A failed QCOMPARE returns from the function, so first() below is not reached with an
        // empty list.
        QCOMPARE(m_server.requests().size(), 1);
        const TestHttpRequest &r = m_server.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/api/v1/aliases"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer K"));
        QCOMPARE(r.header("X-Requested-With"), QByteArray("XMLHttpRequest"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        // The whole object is compared, so an additional field in the body would fail as well.
        QCOMPARE(r.json().object(), QJsonObject({{"description", "Olvarin"}}));
    }

    void simpleLoginRequestAndAnswer()
    {
        m_server.setHandler([](const TestHttpRequest &) {
            // The answer carries "alias" with a different value to prove that the address is taken
            // from "email".
            return TestHttpResponse::json(201, R"({"alias":"x","email":"random.word@simplelogin.com"})");
        });
        QCOMPARE(outcomeOf(service(EmailAliasProvider::Simplelogin, "K", m_server.baseUrl()).generate()),
                 QStringLiteral("alias random.word@simplelogin.com"));
        const TestHttpRequest &r = m_server.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/api/alias/random/new"));
        // Here the key is sent bare, in Authentication and without the Bearer prefix that Addy
        // gets; the usual Authorization header must stay absent.
        QCOMPARE(r.header("Authentication"), QByteArray("K"));
        QVERIFY(!r.headers.contains("authorization"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        // The JSON content type is sent even though this request has no body.
        QVERIFY(r.body.isEmpty());
    }

    void answersAndTheirFailures_data()
    {
        // The provider travels through the table as an int and is cast back to the enum in the
        // test function.
        QTest::addColumn<int>("provider");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        const int addy = int(EmailAliasProvider::Addy);
        const int sl = int(EmailAliasProvider::Simplelogin);
        // A missing, null or empty value ends in the provider's own "empty response" code, whereas
        // a value of the wrong JSON type ends in "shape". So {"data":null} gives
        // addy_empty_response, but {"data":[1]} gives shape.
        QTest::newRow("addy without data") << addy << 201 << QByteArray(R"({"message":"ok"})") << "addy_empty_response";
        QTest::newRow("addy data null") << addy << 201 << QByteArray(R"({"data":null})") << "addy_empty_response";
        QTest::newRow("addy empty email")
            << addy << 201 << QByteArray(R"({"data":{"email":""}})") << "addy_empty_response";
        QTest::newRow("addy data not an object") << addy << 201 << QByteArray(R"({"data":[1]})") << "shape";
        // Status 200 is accepted like 201, so the outcome here comes from the body alone.
        QTest::newRow("addy answer not an object") << addy << 200 << QByteArray("[]") << "shape";
        QTest::newRow("addy 401") << addy << 401 << QByteArray(R"({"message":"Unauthenticated."})")
                                  << "http bad response 401";
        QTest::newRow("simplelogin empty email")
            << sl << 201 << QByteArray(R"({"email":""})") << "simplelogin_empty_response";
        QTest::newRow("simplelogin without email") << sl << 201 << QByteArray(R"({})") << "simplelogin_empty_response";
        // A number is not converted to text; 5 is a type error, not the alias "5".
        QTest::newRow("simplelogin email a number") << sl << 201 << QByteArray(R"({"email":5})") << "shape";
        QTest::newRow("simplelogin not JSON") << sl << 200 << QByteArray("<html>") << "shape";
        QTest::newRow("simplelogin 401") << sl << 401 << QByteArray(R"({"error":"Wrong api key"})")
                                         << "http bad response 401";
        // The status decides before the body matters: an empty body would not parse as JSON, yet
        // the outcome is the 429.
        QTest::newRow("simplelogin 429") << sl << 429 << QByteArray() << "http bad response 429";
    }
    void answersAndTheirFailures()
    {
        QFETCH(int, provider);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        m_server.setHandler([=](const TestHttpRequest &) { return TestHttpResponse::json(status, body); });
        QCOMPARE(outcomeOf(service(EmailAliasProvider(provider), "K", m_server.baseUrl()).generate()), outcome);
    }

    void incompleteConfigurationAsksNothing_data()
    {
        QTest::addColumn<std::optional<EmailAliasProvider>>("provider");
        QTest::addColumn<std::optional<QString>>("key");
        QTest::newRow("addy without key") << std::optional(EmailAliasProvider::Addy) << std::optional<QString>();
        // A key that is present but empty counts as no key, the same as the nullopt of the row
        // above.
        QTest::newRow("empty key") << std::optional(EmailAliasProvider::Simplelogin) << std::optional<QString>("");
        QTest::newRow("key without provider") << std::optional<EmailAliasProvider>() << std::optional<QString>("K");
    }
    void incompleteConfigurationAsksNothing()
    {
        QFETCH(std::optional<EmailAliasProvider>, provider);
        QFETCH(std::optional<QString>, key);
        EmailAliasService incomplete(EmailAliasConfig{provider, key});
        QCOMPARE(outcomeOf(incomplete.generate()), QStringLiteral("email_alias_not_configured"));
        // The configuration is checked before anything is sent, so the server must have seen no
        // request.
        QVERIFY(m_server.requests().isEmpty());
    }

    void stalledServicesTimeOut_data()
    {
        QTest::addColumn<bool>("connectStall");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("TLS handshake never ends") << true << "http connection timeout";
        QTest::newRow("no answer") << false << "http receive timeout";
    }
    void stalledServicesTimeOut()
    {
        QFETCH(bool, connectStall);
        QFETCH(QString, outcome);
        TestHttpServer stalling;
        // Both limits start well above the 5000 ms bound checked at the end, and each row lowers
        // just one of them to 300 ms. Only the lowered limit can therefore end the call in time,
        // and the outcome names which one it was.
        EmailAliasLimits limits{10000, 15000};
        if (connectStall) {
            // Nothing ever answers the handshake, and that wait has to count against connectMs:
            // the expected outcome is a connection timeout, not a receive timeout.
            QVERIFY(stalling.listenSilent());
            limits.connectMs = 300;
        } else {
            QVERIFY(stalling.listen());
            stalling.setHandler([](const TestHttpRequest &) {
                TestHttpResponse answer;
                answer.stall = true;
                return answer;
            });
            limits.receiveMs = 300;
        }
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(outcomeOf(service(EmailAliasProvider::Addy, "K", stalling.baseUrl(), limits).generate()), outcome);
        // The bound leaves ample slack over 300 ms for a slow machine, yet stays below the 10000
        // ms that an ignored connect limit would take. The measured time is printed on failure.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }
};

// The class has Q_OBJECT in a .cpp file, so the .moc include after this line is needed to link its
// meta-object.
OLVARIN_TEST_GUILESS(TestEmailAliasService)
#include "tst_email_alias_service.moc"
