// Removals outside the vault count as done only on the API's own answer. A network's sign-in page
// comes with 200 too: the removal then fails with the coded "answer not recognised" and what the
// screen shows stays. An empty 2xx is what the API gives for a removal, whatever type a proxy
// labels it with.

#include "core/errors.h"
#include "core/network/api_answer.h"
#include "core/network/http_client_provider.h"
#include "features/devices/domain/devices_notifier.h"
#include "features/emergency_access/data/emergency_access_repository.h"
#include "features/secrets_manager/data/secrets_repository.h"
#include "features/webauthn/data/web_authn_repository.h"
#include "support/await_task.h"
#include "support/test_http_server.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

using Removal = std::function<QCoro::Task<>(ProviderContainer &)>;

const QByteArray kPortalPage = "<!DOCTYPE html><html><body>Welcome aboard. Accept the terms to go on.</body></html>";

// One removal together with the request it must send; the tests compare method and path with the
// last request the server received.
struct RemovalRoute
{
    QByteArray method;
    QString path;
    Removal removal;
};

// A container whose HTTP client talks to a local server. Each GET gets a list with one device,
// whatever its path, and each other method gets the answer the test chose.
struct RemovalFixture
{
    // Members are destroyed in reverse order, so the container goes before the storage and the
    // server it was set up with.
    TestHttpServer server;
    TestStorage store;
    std::unique_ptr<ProviderContainer> container;

    explicit RemovalFixture(TestHttpResponse changeAnswer)
    {
        // Must come before baseUrl() is read below for the client's options.
        server.listen();
        awaitTask(store.storage->saveTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1")));
        // The answer is captured by value because the handler is still called after the
        // constructor's parameter is gone.
        server.setHandler([changeAnswer](const TestHttpRequest &request) {
            // Reads keep working even when changes meet the portal's page; otherwise the device
            // list could not be filled before the removal is tried.
            if (request.method != "GET")
                return changeAnswer;
            // The id is the one the device route revokes, so the list's count afterwards tells
            // about that very device.
            const QJsonObject device{{"id", "d1"},
                                     {"name", "Laptop"},
                                     {"type", 10},
                                     {"deviceIdentifier", "ident-d1"},
                                     {"lastSeenAt", "2024-03-07T09:05:00Z"},
                                     {"isCurrent", false}};
            return TestHttpResponse::json(QJsonDocument(QJsonObject{{"data", QJsonArray{device}}}));
        });
        HttpClientOptions options;
        options.baseUrl = server.baseUrl();
        container = store.container({httpClientProvider.overrideWithValue(HttpClient::create(options))});
    }
};

// The passkey route is the fall-through: a name added to kRoutes without a branch here would run
// the passkey removal under the new name.
RemovalRoute route(const QString &name)
{
    if (name == QLatin1String("device"))
        return {"DELETE", QStringLiteral("/api/devices/d1"), [](ProviderContainer &c) -> QCoro::Task<> {
                    // The lambda is a coroutine without captures: it uses only its parameter, a
                    // reference, so the container must outlive the task.
                    co_await c.read(devicesNotifierProvider.notifier).revoke(QStringLiteral("d1"));
                }};
    if (name == QLatin1String("emergency contact"))
        return {"DELETE", QStringLiteral("/api/emergency-access/e1"), [](ProviderContainer &c) -> QCoro::Task<> {
                    co_await c.read(emergencyAccessRepositoryProvider).remove(QStringLiteral("e1"));
                }};
    if (name == QLatin1String("secret"))
        return {"DELETE", QStringLiteral("/api/secrets/items/s1"), [](ProviderContainer &c) -> QCoro::Task<> {
                    co_await c.read(secretsRepositoryProvider).deleteSecret(QStringLiteral("s1"));
                }};
    if (name == QLatin1String("machine account"))
        return {"DELETE", QStringLiteral("/api/secrets/machine-accounts/m1"),
                [](ProviderContainer &c) -> QCoro::Task<> {
                    co_await c.read(secretsRepositoryProvider).deleteMachineAccount(QStringLiteral("m1"));
                }};
    return {"DELETE", QStringLiteral("/api/webauthn/credentials/p1"), [](ProviderContainer &c) -> QCoro::Task<> {
                co_await c.read(webAuthnRepositoryProvider).deleteCredential(QStringLiteral("p1"));
            }};
}

// Both data functions loop over these names: 5 rows for the portal's page, and 5 x 3 = 15 for the
// empty answers.
const QStringList kRoutes = {QStringLiteral("device"), QStringLiteral("emergency contact"), QStringLiteral("secret"),
                             QStringLiteral("machine account"), QStringLiteral("passkey")};

} // namespace

class TestRemovalsNeedTheServersAnswer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aPortalsPageIsNotARemoval_data()
    {
        QTest::addColumn<QString>("route");
        for (const QString &name : kRoutes)
            QTest::newRow(qPrintable(name)) << name;
    }

    void aPortalsPageIsNotARemoval()
    {
        QFETCH(QString, route);
        RemovalFixture f(TestHttpResponse{200, kPortalPage, "text/html; charset=utf-8"});
        DevicesNotifier &devices = f.container->read(devicesNotifierProvider.notifier);
        awaitTask(devices.refresh());
        // The starting point for the last check: with an empty list, an unchanged count would
        // prove nothing.
        QCOMPARE(devices.state().devices.size(), 1);

        // The leading :: is needed, as QFETCH has declared a local string of the same name that
        // hides the function.
        const RemovalRoute removal = ::route(route);
        try {
            awaitTask(removal.removal(*f.container));
            // Reached only when the removal ends without throwing; QFAIL records the failure and
            // returns from the test.
            QFAIL("a portal's page was taken for the server's answer");
        } catch (const CodedException &e) {
            QCOMPARE(e.code(), ApiAnswer::kUnrecognisedCode);
        }
        // Shows that the removal did go out, so the exception came after the request and not in
        // place of it.
        QCOMPARE(f.server.requests().constLast().method, removal.method);
        QCOMPARE(f.server.requests().constLast().path, removal.path);
        // The revoked device is still listed: nothing was revoked.
        QCOMPARE(devices.state().devices.size(), 1);
    }

    void anEmptyAnswerIsTheServersWhateverItsType_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("contentType");
        for (const QString &name : kRoutes) {
            // The empty byte array stands for an answer to which the test adds no Content-Type
            // header.
            for (const QByteArray &type : {QByteArray("text/html"), QByteArray("application/json"), QByteArray()})
                QTest::addRow("%s, %s", qPrintable(name), type.isEmpty() ? "no type" : type.constData())
                    << name << type;
        }
    }

    void anEmptyAnswerIsTheServersWhateverItsType()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, contentType);
        TestHttpResponse empty = TestHttpResponse::empty(200);
        if (!contentType.isEmpty())
            empty.headers.append({"Content-Type", contentType});
        RemovalFixture f(empty);
        // No catch here: a removal that refuses the empty answer throws, and that fails the test.
        // The temporary route lives until the end of the statement, so its function outlasts the
        // wait.
        awaitTask(::route(route).removal(*f.container));
        // Guards against a removal that succeeds without asking the server, or asks at another
        // path.
        QCOMPARE(f.server.requests().constLast().path, ::route(route).path);
    }
};

OLVARIN_TEST(TestRemovalsNeedTheServersAnswer)
#include "tst_removals_need_the_servers_answer.moc"
