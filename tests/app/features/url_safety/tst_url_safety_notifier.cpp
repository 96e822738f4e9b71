/*
 * Runs the URL check against a test server and follows the verdicts from the request body to the
 * report, the notifier's lookups and the marks of the item detail. A test loads a vault into the
 * fixture, sets the server's threats or failures, starts the check and then reads the resulting
 * state or the requests the server recorded. Further cases cover batch sizes, a missing token, a
 * failing server, certificate pinning and the loss of the report when the vault is reset.
 */
#include "features/url_safety/domain/url_safety_notifier.h"
#include "features/url_safety/presentation/url_safety_marks_adapter.h"
#include "features/vault/presentation/detail/url_safety_marks.h"
#include "support/account_check_fixture.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QtTest>

namespace {

struct Fixture : AccountCheckFixture
{
    using AccountCheckFixture::AccountCheckFixture;

    UrlSafetyNotifier &notifier() { return container->read(urlSafetyProvider.notifier); }
    AsyncValue<UrlSafetyReport> state() { return container->read(urlSafetyProvider); }
    // Suits checks that end in a report, since value() is taken without looking for an error.
    // Tests that expect a failure await checkUrls() themselves and inspect state().
    UrlSafetyReport check()
    {
        awaitTask(notifier().checkUrls());
        return state().value();
    }
    // Rebuilt from the bodies the server received, one list per request, so both the split into
    // batches and the order inside them can be compared.
    QList<QStringList> batches() const
    {
        QList<QStringList> sent;
        for (const TestHttpRequest &r : server.matching("POST", "/api/url-safety/check")) {
            QStringList urls;
            for (const QJsonValue &u : r.json().object().value("urls").toArray())
                urls << u.toString();
            sent << urls;
        }
        return sent;
    }
};

} // namespace

// Which URIs are sent, in what batches, how verdicts reach the report and the item detail.
class TestUrlSafetyNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void verdictsReachTheItemsInVaultOrder()
    {
        // Eight URIs in all: the blank one is dropped and three repeats of the evil one are
        // merged, which leaves four to send.
        Fixture f(loadedVault(
            {loginItem("a", "p", {}, {"https://safe.example", "https://evil.example"}),
             loginItem("b", "p", {}, {"   ", " https://spaced.example "}),
             loginItem("c", "p", {}, {"https://evil.example"}),
             loginItem("d", "p", {}, {"https://nothreat.example", "https://evil.example", "https://evil.example"}),
             noteItem("n")}));
        f.server.setUrlThreat("https://evil.example", "SOCIAL_ENGINEERING");
        // Unsafe, but with an empty threat word: it must still be reported, as Unknown.
        f.server.setUrlThreat("https://nothreat.example", "");
        // The spaces belong to the key. The URI is sent as stored, and its verdict has to find the
        // item by that same text.
        f.server.setUrlThreat(" https://spaced.example ", "MALWARE");
        const UrlSafetyReport report = f.check();
        // One batch, in the order in which each URI first occurs in the vault.
        QCOMPARE(f.batches(), (QList<QStringList>{{"https://safe.example", "https://evil.example",
                                                   " https://spaced.example ", "https://nothreat.example"}}));
        QCOMPARE(f.server.requests().first().header("authorization"), QByteArray("Bearer access-0"));
        QVERIFY(report.checked);
        QCOMPARE(report.checkedCount, 4);
        // The note "n" has no URIs and is absent. Item "a" is listed with a single entry because
        // its safe URI adds none.
        QCOMPARE(itemIds(report.items), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(report.items.at(0).entries.size(), 1);
        QCOMPARE(report.items.at(0).entries.first().threatType, UrlThreatType::Phishing);
        QCOMPARE(report.items.at(1).entries.first().threatType, UrlThreatType::Malware);
        // "d" carries the flagged URI twice and an unsafe one without a threat word.
        QCOMPARE(report.items.at(3).entries.size(), 3);
        // The phishing entries come before the Unknown one, although the URI without a threat word
        // is the first of "d".
        QCOMPARE(report.items.at(3).entries.at(0).threatType, UrlThreatType::Phishing);
        QCOMPARE(report.items.at(3).entries.at(2).threatType, UrlThreatType::Unknown);

        // Lookups compare the exact text: another letter case or a trailing slash makes a
        // different URI, which has no verdict.
        QVERIFY(f.notifier().isUrlFlagged("https://evil.example"));
        QVERIFY(!f.notifier().isUrlFlagged("https://EVIL.example"));
        QVERIFY(!f.notifier().isUrlFlagged("https://evil.example/"));
        QCOMPARE(f.notifier().threatTypeFor("https://evil.example"), UrlThreatType::Phishing);
        // No value means the URI is not flagged, unlike Unknown, which marks an unsafe URI whose
        // threat word is not recognised.
        QCOMPARE(f.notifier().threatTypeFor("https://safe.example"), std::nullopt);
    }

    void threatWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("type");
        QTest::newRow("malware") << "MALWARE" << int(UrlThreatType::Malware);
        QTest::newRow("phishing") << "SOCIAL_ENGINEERING" << int(UrlThreatType::Phishing);
        QTest::newRow("unwanted") << "UNWANTED_SOFTWARE" << int(UrlThreatType::UnwantedSoftware);
        QTest::newRow("harmful") << "HARMFUL_APPLICATION" << int(UrlThreatType::HarmfulApplication);
        // Words are matched with their case, so the lower-case form falls through to Unknown.
        QTest::newRow("other") << "malware" << int(UrlThreatType::Unknown);
    }
    void threatWords()
    {
        QFETCH(QString, word);
        QFETCH(int, type);
        QCOMPARE(int(urlThreatTypeFromWire(word)), type);
    }

    void sendsBatchesOfFiveHundred()
    {
        QList<VaultItem> items;
        // 600 items with two distinct URIs each make 1200, sent as 500, 500 and 200. The limit
        // counts URIs, not items: the first batch is full after 250 items.
        for (int i = 0; i < 600; ++i)
            items.append(loginItem(
                QString::number(i), "p", {},
                {QStringLiteral("https://a%1.example").arg(i), QStringLiteral("https://b%1.example").arg(i)}));
        Fixture f(loadedVault(items));
        const UrlSafetyReport report = f.check();
        QList<int> sizes;
        for (const QStringList &batch : f.batches())
            sizes << int(batch.size());
        QCOMPARE(sizes, (QList<int>{500, 500, 200}));
        QCOMPARE(report.checkedCount, 1200);
        QCOMPARE(report.flaggedCount(), 0);
    }

    // A missing token is not an error: check() still gets a report, one whose checked flag is
    // false, and no request leaves.
    void withoutTokenNothingIsChecked()
    {
        Fixture f(loadedVault({loginItem("a", "p", {}, {"https://x.example"})}), false);
        const UrlSafetyReport report = f.check();
        QVERIFY(!report.checked);
        QVERIFY(f.server.requests().isEmpty());
    }

    // The error message carries both the status and the server's own words. With no report to
    // consult, a lookup answers "not flagged" and does not fail.
    void serverFailureIsTheErrorState()
    {
        Fixture f(loadedVault({loginItem("a", "p", {}, {"https://x.example"})}));
        f.server.failNext("POST", "/api/url-safety/check", 503, 1, "down for maintenance");
        awaitTask(f.notifier().checkUrls());
        QVERIFY(f.state().hasError());
        QVERIFY(f.state().errorMessage().contains("HTTP 503: down for maintenance"));
        QVERIFY(!f.notifier().isUrlFlagged("https://x.example"));
    }

    // The check uses the server's certificate policy: a pinned self-signed certificate is
    // accepted, and without the pin it is refused.
    void followsTheServersCertificatePolicy()
    {
        const TestCertificate certificate = TestCertificate::generate();
        TestHttpServer tls;
        QVERIFY(tls.listenTls(certificate.certificate, certificate.key));
        // Every request gets the same flagged verdict, so a count of one at the end shows that the
        // connection was accepted and the answer read.
        tls.setHandler([](const TestHttpRequest &) {
            const QJsonObject result{{"url", "https://x.example"}, {"isSafe", false}, {"threatType", "MALWARE"}};
            return TestHttpResponse::json(
                QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonObject{{"results", QJsonArray{result}}}}}));
        });
        {
            // Same server and vault as below but no pin stored, so the self-signed certificate
            // ends the check in an error.
            Fixture refused(loadedVault({loginItem("a", "p", {}, {"https://x.example"})}), true, tls.baseUrl());
            awaitTask(refused.notifier().checkUrls());
            QVERIFY(refused.state().hasError());
        }
        Fixture f(loadedVault({loginItem("a", "p", {}, {"https://x.example"})}), true, tls.baseUrl());
        // The order matters: the pin is stored, the config is invalidated and its reload awaited
        // before the check starts. Otherwise the check could still run on a config read before the
        // pin existed.
        awaitTask(f.storage.storage->savePinnedCertSha256(certificate.sha256Hex()));
        f.container->invalidate(serverConfigProvider);
        awaitTask(f.container->future(serverConfigProvider));
        QCOMPARE(f.check().flaggedCount(), 1);
    }

    void itemDetailMarksFollowTheReport()
    {
        Fixture f(loadedVault({loginItem("a", "p", {}, {"https://evil.example"})}), true, std::nullopt,
                  {urlSafetyMarksProvider.overrideWith(makeUrlSafetyMarks)});
        f.server.setUrlThreat("https://evil.example", "MALWARE");
        // Read before the check, so that the spy is connected in time and the URI can be seen to
        // change from unflagged to flagged.
        UrlSafetyMarks &marks = f.container->read(urlSafetyMarksProvider);
        QSignalSpy changed(&marks, &UrlSafetyMarks::changed);
        QVERIFY(!marks.isUrlFlagged("https://evil.example"));
        f.check();
        // At least one signal is asked for, not an exact number, so extra notifications on the way
        // to the report do no harm.
        QVERIFY(changed.count() >= 1);
        QVERIFY(marks.isUrlFlagged("https://evil.example"));
        QCOMPARE(marks.threatTypeFor("https://evil.example"), UrlThreatType::Malware);
    }

    void lockDropsTheReport()
    {
        Fixture f(loadedVault({loginItem("a", "p", {}, {"https://evil.example"})}));
        f.server.setUrlThreat("https://evil.example", "MALWARE");
        // The callback does nothing; the subscription gives the provider a listener while the
        // vault is reset.
        ProviderSubscription watch = f.container->listen(urlSafetyProvider, [](auto) {});
        QCOMPARE(f.check().flaggedCount(), 1);
        // Resetting the vault's notifier stands in for the lock. The report depends on that vault
        // and must go with it.
        f.container->read(serverVaultNotifierProvider.notifier).reset();
        // The state may take a few turns of the event loop to settle, so the test waits for a
        // value before it asks whether the old verdict is gone.
        QTRY_VERIFY(f.state().hasValue());
        QVERIFY(!f.notifier().isUrlFlagged("https://evil.example"));
    }
};

OLVARIN_TEST_GUILESS(TestUrlSafetyNotifier)
#include "tst_url_safety_notifier.moc"
