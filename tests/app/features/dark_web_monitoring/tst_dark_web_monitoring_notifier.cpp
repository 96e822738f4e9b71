/*
 * Drives the dark web check from the vault's login items to the report in the notifier's state,
 * with a fake server answering the POSTs. Most tests build a Fixture with a vault, set the
 * server's answers, run checkEmails to its end and then read the state. Together they pin which
 * addresses leave the app, how they are split into requests and how answers are matched back to
 * items. The rest cover a missing token or vault, failed requests, and a vault reset before or
 * during a check.
 */
#include "features/dark_web_monitoring/domain/dark_web_monitoring_notifier.h"
#include "support/account_check_fixture.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// The inherited constructor takes the vault, or nullopt for one that is not loaded, then whether a
// token is stored, then a base URL to use instead of the fake server's.
struct Fixture : AccountCheckFixture
{
    using AccountCheckFixture::AccountCheckFixture;

    DarkWebMonitoringNotifier &notifier() { return container->read(darkWebMonitoringProvider.notifier); }
    AsyncValue<DarkWebMonitoringReport> state() { return container->read(darkWebMonitoringProvider); }
    // Waits for the check to finish before it reads the state, so the report is the final one.
    // Tests that expect an error await checkEmails themselves and look at hasError instead.
    DarkWebMonitoringReport check()
    {
        awaitTask(notifier().checkEmails());
        return state().value();
    }
    // Rebuilds what was sent from the request bodies the server recorded: one inner list for each
    // POST, with the addresses in the order they were sent.
    QList<QStringList> batches() const
    {
        QList<QStringList> sent;
        for (const TestHttpRequest &r : server.matching("POST", "/api/dark-web-monitoring/check")) {
            QStringList emails;
            for (const QJsonValue &e : r.json().object().value("emails").toArray())
                emails << e.toString();
            sent << emails;
        }
        return sent;
    }
};

// The first breach carries awkward values on purpose: a fractional count and data classes that are
// not strings. The second leaves out the date, the count and the data classes, so it also shows
// that a breach may lack them and still be listed.
const QJsonArray kBreaches{QJsonObject{{"name", "Adobe"},
                                       {"title", "Adobe"},
                                       {"breachDate", "2013-10-04"},
                                       {"pwnCount", 152445165.7},
                                       {"dataClasses", QJsonArray{"Email addresses", 3, true}},
                                       {"isSensitive", false},
                                       {"domain", "adobe.com"},
                                       {"description", "…"},
                                       {"isVerified", true}},
                           QJsonObject{{"name", "Secret"}, {"title", ""}, {"isSensitive", true}}};

} // namespace

// Which addresses are sent, in what batches, and how the server's verdicts reach the report.
class TestDarkWebMonitoringNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addressesAreTrimmedLowerCasedAndDistinct()
    {
        // Items a and b hold the same address once trimmed and lower-cased. The next five must
        // yield nothing: no dot in the domain, a space inside, two at signs, no user name, and a
        // note instead of a login.
        Fixture f(loadedVault({loginItem("a", "p", " Ann@Example.com "), loginItem("b", "p", "ann@example.com"),
                               loginItem("nodot", "p", "ann@example"), loginItem("space", "p", "an n@x.org"),
                               loginItem("twoAt", "p", "a@b@c.org"), loginItem("noUser", "p"), noteItem("n"),
                               loginItem("c", "p", "bob@example.org")}));
        f.server.setBreaches("ann@example.com", kBreaches);
        const DarkWebMonitoringReport report = f.check();
        QCOMPARE(f.batches(), (QList<QStringList>{{"ann@example.com", "bob@example.org"}}));
        const TestHttpRequest request = f.server.matching("POST", "/api/dark-web-monitoring/check").first();
        QCOMPARE(request.header("authorization"), QByteArray("Bearer access-0"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QVERIFY(report.checked);
        // The two counts measure different things. Two distinct addresses were checked, ann and
        // bob, while the two compromised entries are items a and b, which share ann's address.
        QCOMPARE(report.checkedCount, 2);
        QCOMPARE(report.compromisedCount(), 2);
        QCOMPARE(report.items.at(0).item.id, "a");
        QCOMPARE(report.items.at(1).item.id, "b");
        QCOMPARE(report.items.at(0).email, "ann@example.com");
        const BreachInfo adobe = report.items.at(0).breaches.at(0);
        // The fraction is cut off, not rounded: 152445165.7 becomes 152445165, where rounding
        // would give 152445166.
        QCOMPARE(adobe.pwnCount, 152445165);
        // The number 3 and the value true are turned into text instead of being dropped or failing
        // the whole answer.
        QCOMPARE(adobe.dataClasses, (QStringList{"Email addresses", "3", "true"}));
        QCOMPARE(adobe.breachDate, "2013-10-04");
        QVERIFY(report.items.at(0).breaches.at(1).isSensitive);
    }

    void sendsBatchesOfFifty()
    {
        QList<VaultItem> items;
        for (int i = 0; i < 120; ++i)
            items.append(loginItem(QString::number(i), "p", QStringLiteral("user%1@example.com").arg(i)));
        Fixture f(loadedVault(items));
        const DarkWebMonitoringReport report = f.check();
        QList<int> sizes;
        for (const QStringList &batch : f.batches())
            sizes << int(batch.size());
        // 120 distinct addresses fill two batches of 50 and leave 20. The third batch therefore
        // holds user100 to user119, in vault order.
        QCOMPARE(sizes, (QList<int>{50, 50, 20}));
        QCOMPARE(f.batches().at(2).last(), "user119@example.com");
        QCOMPARE(report.checkedCount, 120);
        QCOMPARE(report.compromisedCount(), 0);
    }

    void compromisedWithoutBreachesOrInAnotherFormListsNothing()
    {
        Fixture f(loadedVault({loginItem("a", "p", "ann@example.com")}));
        f.server.setBreaches("ann@example.com", {});
        QCOMPARE(f.check().compromisedCount(), 0);
        // This answer calls the address compromised and does list a breach, but spells it in
        // capitals. Results are matched to the lower-cased address exactly as sent, so item a
        // stays out of the report.
        f.server.addRoute("POST", "/api/dark-web-monitoring/check", [](const TestHttpRequest &) {
            return TestHttpResponse::json(
                200,
                R"({"success":true,"data":{"results":[{"email":"ANN@example.com","isCompromised":true,"breaches":[{"name":"X"}]}]}})");
        });
        QCOMPARE(f.check().compromisedCount(), 0);
    }

    void withoutTokenNothingIsChecked()
    {
        Fixture f(loadedVault({loginItem("a", "p", "ann@example.com")}), false);
        const DarkWebMonitoringReport report = f.check();
        QVERIFY(!report.checked);
        QCOMPARE(report.checkedCount, 0);
        // Looks at all requests, not just those of the check, so a missing token must stop the
        // work before anything goes out.
        QVERIFY(f.server.requests().isEmpty());
    }

    void vaultNotLoadedChangesNothing()
    {
        Fixture f(std::nullopt);
        // Lets the provider settle on its first state, so that what is read afterwards shows the
        // effect of checkEmails alone.
        awaitTask(f.container->future(darkWebMonitoringProvider));
        awaitTask(f.notifier().checkEmails());
        QVERIFY(!f.state().value().checked);
        QVERIFY(f.server.requests().isEmpty());
    }

    void unsuccessfulBatchIsSkipped()
    {
        QList<VaultItem> items;
        // 60 addresses make a batch of 50 and one of 10, so the second request starts at user50.
        for (int i = 0; i < 60; ++i)
            items.append(loginItem(QString::number(i), "p", QStringLiteral("user%1@example.com").arg(i)));
        Fixture f(loadedVault(items));
        f.server.setBreaches("user55@example.com", kBreaches);
        f.server.setBreaches("user5@example.com", kBreaches);
        int calls = 0;
        f.server.addRoute("POST", "/api/dark-web-monitoring/check", [&calls](const TestHttpRequest &r) {
            if (++calls == 1)
                return TestHttpResponse::json(200, R"({"success":false,"data":{"results":[]}})");
            // Index 5 of the second batch is user55. The same index in the first batch would be
            // user5, which must not appear because that batch was answered with success false.
            const QString email = r.json().object().value("emails").toArray().at(5).toString();
            return TestHttpResponse::json(QJsonDocument(QJsonObject{
                {"success", true},
                {"data",
                 QJsonObject{{"results", QJsonArray{QJsonObject{
                                             {"email", email}, {"isCompromised", true}, {"breaches", kBreaches}}}}}}}));
        });
        const DarkWebMonitoringReport report = f.check();
        // The addresses of the skipped batch still count as checked: 50 + 10 = 60.
        QCOMPARE(report.checkedCount, 60);
        QCOMPARE(report.compromisedCount(), 1);
        QCOMPARE(report.items.first().email, "user55@example.com");
    }

    // The message column holds only a part of the expected error text, since the test looks for it
    // with contains. The last two rows answer with status 200, so there it is the body that must
    // cause the error.
    void serverFailuresBecomeTheErrorState_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused token") << 401 << QByteArray(R"({"message":"Unauthorized"})") << "HTTP 401";
        QTest::newRow("server error") << 500 << QByteArray("boom") << "HTTP 500: boom";
        QTest::newRow("not an object") << 200 << QByteArray("[]") << "not a JSON object";
        QTest::newRow("breach of the wrong shape")
            << 200
            << QByteArray(
                   R"({"success":true,"data":{"results":[{"email":"ann@example.com","isCompromised":true,"breaches":[{"pwnCount":"many"}]}]}})")
            << "pwnCount is not a number";
    }
    void serverFailuresBecomeTheErrorState()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Fixture f(loadedVault({loginItem("a", "p", "ann@example.com")}));
        // Only one request fails, which lets the check at the end of the test succeed against the
        // server's usual answer.
        f.server.failNext("POST", "/api/dark-web-monitoring/check", status, 1, body);
        awaitTask(f.notifier().checkEmails());
        QVERIFY(f.state().hasError());
        QVERIFY2(f.state().errorMessage().contains(message), qPrintable(f.state().errorMessage()));
        // The next check starts afresh.
        QVERIFY(f.check().checked);
    }

    void unreachableServerIsAnError()
    {
        Fixture f(loadedVault({loginItem("a", "p", "ann@example.com")}), true, QStringLiteral("http://127.0.0.1:1"));
        awaitTask(f.notifier().checkEmails());
        QVERIFY(f.state().hasError());
    }

    void lockDropsTheReport()
    {
        Fixture f(loadedVault({loginItem("a", "p", "ann@example.com")}));
        f.server.setBreaches("ann@example.com", kBreaches);
        // Keeps a listener on the provider through the reset and until the test ends.
        ProviderSubscription watch = f.container->listen(darkWebMonitoringProvider, [](auto) {});
        QCOMPARE(f.check().compromisedCount(), 1);
        f.container->read(serverVaultNotifierProvider.notifier).reset();
        // The reset may reach this provider only after the event loop has run, so the state is
        // polled instead of read once.
        QTRY_VERIFY(f.state().hasValue());
        QVERIFY(!f.state().value().checked);
        QVERIFY(f.state().value().items.isEmpty());
    }

    // The answer to a check still out at a lock names the last session's items: it shows nowhere.
    void answerAfterTheLockShowsNothing()
    {
        Fixture f(loadedVault({loginItem("a", "p", "ann@example.com")}));
        auto hold = std::make_shared<TestHttpHold>();
        f.server.addRoute("POST", "/api/dark-web-monitoring/check", [hold](const TestHttpRequest &) {
            TestHttpResponse answer = TestHttpResponse::json(QJsonDocument(QJsonObject{
                {"results", QJsonArray{QJsonObject{
                                {"email", "ann@example.com"}, {"isCompromised", true}, {"breaches", kBreaches}}}}}));
            answer.hold = hold;
            return answer;
        });
        ProviderSubscription watch = f.container->listen(darkWebMonitoringProvider, [](auto) {});
        QCoro::Task<> checking = f.notifier().checkEmails();
        // The request must have reached the server before the reset. Otherwise the vault would be
        // gone before the check was under way, and no late answer would exist to test.
        QTRY_COMPARE(f.server.count("POST", "/api/dark-web-monitoring/check"), 1);
        f.container->read(serverVaultNotifierProvider.notifier).reset();
        QTRY_VERIFY(f.state().hasValue());
        hold->release();
        // Runs the check to its end, so the late answer has been dealt with before the state is
        // read. Without this wait the checks below could pass merely because the answer had not
        // arrived yet.
        awaitTask(std::move(checking));
        QVERIFY(f.state().hasValue());
        QVERIFY(!f.state().value().checked);
        QVERIFY(f.state().value().items.isEmpty());
    }
};

// The test class is declared in a source file, so its moc output has to be included after it.
OLVARIN_TEST_GUILESS(TestDarkWebMonitoringNotifier)
#include "tst_dark_web_monitoring_notifier.moc"
