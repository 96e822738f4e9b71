/*
 * Checks the cloud backup layer below the widgets: backup names and list order, stored sign-ins,
 * the connection status, and the browser sign-in with its client id. Most tests build a container
 * around an in-memory keychain, put an entry into it directly or through the credentials store,
 * and read the result back through the service or the status provider. The keychain holds one
 * entry per provider type, and that entry is the state these parts share. One test swaps the
 * providers for gated ones to control when each answers. Expected failures are compared as the
 * text that cloudFailureText makes of them.
 */
#include "app/features/cloud_backup/cloud_failure_text.h"
#include "core/errors.h"
#include "core/storage/owned_storage_registry.h"
#include "features/cloud_backup/data/cloud_backup_providers.h"
#include "features/cloud_backup/domain/cloud_backup_naming.h"
#include "features/cloud_backup/presentation/cloud_backup_page_backend.h"
#include "platform/clock/clock.h"
#include "platform/preferences/preferences_store_provider.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_url_opener.h"
#include "support/in_memory_keychain.h"
#include "support/scoped_time_zone.h"
#include "test_main/olvarin_test.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Has the three text fields a readable sign-in needs, with the expiry in the form saveTokens
// writes: milliseconds and no zone.
const QString kValidTokens = QStringLiteral(
    R"({"access_token":"a","refresh_token":"r","expires_at":"2026-01-01T13:00:00.000"})");

// The whole cloud backup wiring of the root container over an in-memory keychain, a throwaway
// preferences file, a clock at 12:00 on 1 January 2026 and a browser that opens nothing.
struct CloudContainer
{
    QTemporaryDir dir;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeUrlOpener> browser = std::make_shared<FakeUrlOpener>();
    // Must stay the last member. Its initializer uses the directory and the fakes above, which are
    // set up in declaration order, and it is destroyed first, while the preferences file's
    // directory still exists.
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>(std::vector<Override>{
        keychainProvider.overrideWithValue(keychain),
        clockProvider.overrideWithValue(clock),
        urlOpenerProvider.overrideWithValue(browser),
        preferencesStoreProvider.overrideWithValue(
            std::make_shared<PreferencesStore>(dir.filePath(QStringLiteral("olvarin.ini")))),
    });

    CloudBackupService &service() { return container->read(cloudBackupServiceProvider); }
    // Drops the status computed earlier before asking again. Without that, a second call after a
    // keychain write could still show the old answers.
    CloudAuthStatus status()
    {
        container->invalidate(cloudAuthStatusProvider);
        return awaitTask(container->future(cloudAuthStatusProvider));
    }
};

// Answers isAuthenticated only when the test opens the gate; counts the questions.
class GatedProvider : public QObject, public CloudBackupProvider
{
    Q_OBJECT
public:
    // Adds up over the object's whole life, so a second round of questions brings it to 2.
    int asked = 0;
    bool answer = false;
    // Looked at only after the gate opens, so a test may set it, like the answer, at any time
    // before that.
    bool fails = false;

    QCoro::Task<bool> isAuthenticated() override
    {
        // Counted before the first suspension. A QCoro task runs at once up to that point, so the
        // count has risen by the time the call returns.
        ++asked;
        // The signal is not remembered: emitted before this wait begins, it would be lost and the
        // question would stay open.
        co_await qCoro(this, &GatedProvider::opened);
        if (fails)
            throw CodedException(QStringLiteral("gated failure"));
        co_return answer;
    }
    // The remaining operations finish at once with nothing, since the test with this provider only
    // asks for the status.
    QCoro::Task<> authenticate() override { co_return; }
    QCoro::Task<> signOut() override { co_return; }
    QCoro::Task<QString> uploadBackup(QString) override { co_return QString(); }
    QCoro::Task<QList<CloudBackupFile>> listBackups() override { co_return QList<CloudBackupFile>(); }
    QCoro::Task<> downloadBackup(QString, QString) override { co_return; }

Q_SIGNALS:
    void opened();
};

} // namespace

class TestCloudBackupService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a _data slot first and then the slot of the same name once for each row.
    void backupNamesFollowTheLocalStartTime_data();
    void backupNamesFollowTheLocalStartTime();
    void listsSortNewestFirst();
    void providerTypesKeepTheirOrderNamesAndKeys();
    void storedTokensSurviveAWriteAndRead();
    void unreadableSignInsCountAsSignedOut_data();
    void unreadableSignInsCountAsSignedOut();
    void statusHasFiveEntriesAndOneBadEntryTouchesOnlyItsProvider();
    void statusFailsWhenTheKeychainFails();
    void statusAsksAllFiveAtOnce();
    void megaSessionIsStoredAsThreeTexts();
    void iCloudDriveIsNotAvailableHere();
    void signingOutForgetsOnlyThatProvider();
    void cloudSignInsAreErasedByRemoteWipe();
    void clientIdIsKeptAndAnAbandonedSignInStopsAtOnce();
};

void TestCloudBackupService::backupNamesFollowTheLocalStartTime_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("name");
    QTest::newRow("morning") << QDateTime(QDate(2025, 3, 1), QTime(9, 5)) << "olvarin_backup_2025-03-01_09-05.db";
    // Seconds are dropped, not rounded: 23:59:59 stays 23-59 and does not slip into the next year.
    QTest::newRow("last minute of a year")
        << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)) << "olvarin_backup_2025-12-31_23-59.db";
    QTest::newRow("midnight") << QDateTime(QDate(2026, 1, 1), QTime(0, 0)) << "olvarin_backup_2026-01-01_00-00.db";
    // Month, day, hour and minute are padded to two digits, but the year is not: 987 stays three
    // digits long.
    QTest::newRow("year without leading zeros")
        << QDateTime(QDate(987, 6, 7), QTime(8, 9)) << "olvarin_backup_987-06-07_08-09.db";
    // Clocks give instants in UTC: the name is still in local time (Tokyo, nine hours east).
    QTest::newRow("instant in UTC") << QDateTime(QDate(2025, 3, 1), QTime(0, 5), Qt::UTC)
                                    << "olvarin_backup_2025-03-01_09-05.db";
    // 15:30 in UTC plus nine hours is 00:30 on the next day, so the day, the month and the year in
    // the name all change.
    QTest::newRow("instant in UTC, the previous day there")
        << QDateTime(QDate(2025, 12, 31), QTime(15, 30), Qt::UTC) << "olvarin_backup_2026-01-01_00-30.db";
    // 19:05 at five hours west is 00:05 in UTC on 1 March, and that is 09:05 in Tokyo.
    QTest::newRow("instant with an offset")
        << QDateTime(QDate(2025, 2, 28), QTime(19, 5), QTimeZone(-5 * 3600)) << "olvarin_backup_2025-03-01_09-05.db";
}

void TestCloudBackupService::backupNamesFollowTheLocalStartTime()
{
    QFETCH(QDateTime, start);
    QFETCH(QString, name);
    // Holds the local zone at Tokyo until the end of the test, so the rows with a zone give the
    // same names on every machine. It has to come before the name is made.
    const ScopedTimeZone tokyo("Asia/Tokyo");
    QCOMPARE(cloudBackupName(start), name);
}

void TestCloudBackupService::listsSortNewestFirst()
{
    const QDateTime base(QDate(2025, 3, 1), QTime(9, 0));
    // The times put a first, b second and c last. The list starts as b, c, a, so neither leaving
    // it alone nor reversing it would pass.
    QList<CloudBackupFile> files{
        {"b", "b", base.addSecs(60)}, {"c", "c", base.addDays(-1)}, {"a", "a", base.addDays(2)}};
    sortCloudBackupsNewestFirst(files);
    QCOMPARE(files.at(0).id, QStringLiteral("a"));
    QCOMPARE(files.at(1).id, QStringLiteral("b"));
    QCOMPARE(files.at(2).id, QStringLiteral("c"));
}

// The order counts because the status tests below read their values by position. The keys count
// because sign-ins are found by them: under a changed key, an entry already stored would no longer
// be read.
void TestCloudBackupService::providerTypesKeepTheirOrderNamesAndKeys()
{
    QStringList names, keys;
    for (const CloudProviderType type : kCloudProviderTypes) {
        names << cloudProviderDisplayName(type);
        keys << cloudProviderKeychainKey(type);
    }
    QCOMPARE(names, (QStringList{"Google Drive", "OneDrive", "Dropbox", "MEGA", "iCloud Drive"}));
    QCOMPARE(keys, (QStringList{"cloud_google", "cloud_onedrive", "cloud_dropbox", "cloud_mega", "cloud_icloud"}));
}

void TestCloudBackupService::storedTokensSurviveAWriteAndRead()
{
    CloudContainer c;
    CloudCredentialsStore &store = c.container->read(cloudCredentialsStoreProvider);
    // Quotes, signs and milliseconds are in here to show that nothing is lost or altered on the
    // way through JSON.
    const OAuthTokens tokens{"access+/=", "refresh\"quoted\"", QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 789))};
    awaitTask(store.saveTokens(CloudProviderType::OneDrive, tokens));

    // Looks at the raw entry, past the store's own reading, to pin the stored format. QJsonObject
    // returns its keys sorted, hence the alphabetical list.
    const QJsonObject stored = QJsonDocument::fromJson(c.keychain->entries().value("cloud_onedrive").toUtf8()).object();
    QCOMPARE(stored.keys(), (QStringList{"access_token", "expires_at", "refresh_token"}));
    QCOMPARE(stored.value("expires_at").toString(), QStringLiteral("2026-02-03T04:05:06.789"));

    const std::optional<OAuthTokens> read = awaitTask(store.loadTokens(CloudProviderType::OneDrive));
    QVERIFY(read);
    QCOMPARE(read->accessToken, tokens.accessToken);
    QCOMPARE(read->refreshToken, tokens.refreshToken);
    QCOMPARE(read->expiresAt, tokens.expiresAt);
    // No margin: expired only after the moment itself.
    QVERIFY(!read->isExpired(tokens.expiresAt));
    QVERIFY(read->isExpired(tokens.expiresAt.addMSecs(1)));
}

void TestCloudBackupService::unreadableSignInsCountAsSignedOut_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("readable");
    QTest::newRow("valid") << kValidTokens << true;
    // The expiry may carry a zone or not; both forms are read.
    QTest::newRow("date with a zone")
        << R"({"access_token":"a","refresh_token":"r","expires_at":"2026-01-01T13:00:00Z"})" << true;
    // From here on each row breaks one thing: the JSON itself, its outermost type, a missing
    // field, a field's type, and the text of the date.
    QTest::newRow("not JSON") << "not json" << false;
    QTest::newRow("an array") << "[1,2]" << false;
    QTest::newRow("refresh token missing") << R"({"access_token":"a","expires_at":"2026-01-01T13:00:00"})" << false;
    QTest::newRow("access token a number")
        << R"({"access_token":1,"refresh_token":"r","expires_at":"2026-01-01T13:00:00"})" << false;
    QTest::newRow("unreadable date") << R"({"access_token":"a","refresh_token":"r","expires_at":"tomorrow"})" << false;
}

void TestCloudBackupService::unreadableSignInsCountAsSignedOut()
{
    QFETCH(QString, stored);
    QFETCH(bool, readable);
    CloudContainer c;
    // Written straight to the keychain, because the store could not produce the broken texts.
    awaitTask(c.keychain->write(QStringLiteral("cloud_google"), stored));
    QCOMPARE(awaitTask(c.container->read(cloudCredentialsStoreProvider).loadTokens(CloudProviderType::GoogleDrive))
                 .has_value(),
             readable);
    // The service has to agree with the store: a broken entry means signed out and does not raise
    // an error.
    QCOMPARE(awaitTask(c.service().isAuthenticated(CloudProviderType::GoogleDrive)), readable);
    // The entry stays until a sign-in replaces it.
    QCOMPARE(c.keychain->entries().value("cloud_google"), stored);
}

void TestCloudBackupService::statusHasFiveEntriesAndOneBadEntryTouchesOnlyItsProvider()
{
    CloudContainer c;
    const CloudAuthStatus none = c.status();
    // Keys and values come out in the order of the provider types, so the lists below read as
    // Google Drive, OneDrive, Dropbox, MEGA, iCloud Drive.
    QCOMPARE(none.keys(), QList<CloudProviderType>(kCloudProviderTypes.begin(), kCloudProviderTypes.end()));
    // With an empty keychain each provider is present with false; none is left out of the map.
    QCOMPARE(none.values(), QList<bool>(5, false));

    // Google's access token expired an hour ago: still connected, it is refreshed on use.
    awaitTask(c.keychain->write(
        QStringLiteral("cloud_google"),
        QStringLiteral(R"({"access_token":"a","refresh_token":"r","expires_at":"2026-01-01T11:00:00Z"})")));
    awaitTask(c.keychain->write(QStringLiteral("cloud_onedrive"), kValidTokens));
    awaitTask(c.keychain->write(QStringLiteral("cloud_dropbox"), QStringLiteral("not json")));
    const CloudAuthStatus status = c.status();
    QCOMPARE(status.keys(), QList<CloudProviderType>(kCloudProviderTypes.begin(), kCloudProviderTypes.end()));
    // The broken Dropbox entry gives false for Dropbox alone, and the two readable ones still
    // count. MEGA and iCloud Drive have no entry.
    QCOMPARE(status.values(), (QList<bool>{true, true, false, false, false}));

    // Replacing the broken entry is enough to connect Dropbox again; nothing about the earlier
    // failure is kept.
    awaitTask(c.keychain->write(QStringLiteral("cloud_dropbox"), kValidTokens));
    QCOMPARE(c.status().values(), (QList<bool>{true, true, true, false, false}));
}

void TestCloudBackupService::statusFailsWhenTheKeychainFails()
{
    CloudContainer c;
    // Unlike an unreadable entry, a keychain that can't be read must not pass for signed out. The
    // whole status fails and carries the keychain's error.
    c.keychain->setFailing(true);
    c.container->invalidate(cloudAuthStatusProvider);
    QCOMPARE(cloudFailureText(c.container->future(cloudAuthStatusProvider)),
             QStringLiteral("keychain_error: keychain unavailable"));
}

void TestCloudBackupService::statusAsksAllFiveAtOnce()
{
    std::array<GatedProvider, 5> gated;
    QMap<CloudProviderType, CloudBackupProvider *> providers;
    // Position i in the array answers for provider type i, so gated[3] below is MEGA and gated[1]
    // is OneDrive.
    for (std::size_t i = 0; i < gated.size(); ++i)
        providers.insert(kCloudProviderTypes[i], &gated[i]);
    gated[3].answer = true;
    // The service gets plain pointers into the array, which is declared earlier and therefore
    // outlives it.
    CloudBackupService service(providers);

    // The same providers serve both rounds, first with five answers and then with OneDrive
    // failing. That is why the expected count of questions is 1 and then 2.
    for (const bool oneFails : {false, true}) {
        gated[1].fails = oneFails;
        // Kept without awaiting it, so the test can look at the counts while the answers are
        // outstanding. Had the service asked one provider after another, only the first count
        // would have gone up.
        QCoro::Task<CloudAuthStatus> asking = service.authStatus();
        // Every provider has been asked while none has answered yet.
        for (const GatedProvider &provider : gated)
            QCOMPARE(provider.asked, oneFails ? 2 : 1);
        // The last answers first.
        for (auto it = gated.rbegin(); it != gated.rend(); ++it)
            Q_EMIT it->opened();
        // By now all five gates are open, so the failure of one is reported with no question left
        // waiting.
        if (oneFails) {
            QCOMPARE(cloudFailureText(std::move(asking)), QStringLiteral("Exception: gated failure"));
        } else {
            const CloudAuthStatus status = awaitTask(std::move(asking));
            // MEGA was the second to answer, after iCloud Drive, yet its true stands in fourth
            // place: answers are filed by provider and not by arrival.
            QCOMPARE(status.values(), (QList<bool>{false, false, false, true, false}));
        }
    }
}

void TestCloudBackupService::megaSessionIsStoredAsThreeTexts()
{
    CloudContainer c;
    CloudCredentialsStore &store = c.container->read(cloudCredentialsStoreProvider);
    // No entry at all gives an empty result, not an error.
    QVERIFY(!awaitTask(store.loadMegaSession()));
    // The master key comes before the session id in this call. All three are texts, so swapping
    // them would compile; the comparison below would catch it.
    awaitTask(store.saveMegaSession("me@example.org", "AARBQzMONluMUJxQMD0THd", "sid-1"));
    const QJsonObject stored = QJsonDocument::fromJson(c.keychain->entries().value("cloud_mega").toUtf8()).object();
    QCOMPARE(
        stored,
        (QJsonObject{{"email", "me@example.org"}, {"session_id", "sid-1"}, {"master_key", "AARBQzMONluMUJxQMD0THd"}}));
    const auto session = awaitTask(store.loadMegaSession());
    QVERIFY(session);
    QCOMPARE(*session,
             (QMap<QString, QString>{
                 {"email", "me@example.org"}, {"session_id", "sid-1"}, {"master_key", "AARBQzMONluMUJxQMD0THd"}}));

    // Not JSON, the master key missing, and the master key as a number: a session is read whole or
    // not at all.
    for (const char *broken : {"not json", R"({"email":"me@example.org","session_id":"s"})",
                               R"({"email":"e","session_id":"s","master_key":7})"}) {
        awaitTask(c.keychain->write(QStringLiteral("cloud_mega"), QString::fromUtf8(broken)));
        QVERIFY2(!awaitTask(store.loadMegaSession()), broken);
    }
}

void TestCloudBackupService::iCloudDriveIsNotAvailableHere()
{
    CloudContainer c;
    const QString unavailable = QStringLiteral("Exception: icloud_unavailable");
    // Asking whether it is connected gives a quiet false, while the four real operations below
    // fail with one and the same text.
    QVERIFY(!awaitTask(c.service().isAuthenticated(CloudProviderType::ICloud)));
    QCOMPARE(cloudFailureText(c.service().authenticate(CloudProviderType::ICloud)), unavailable);
    QCOMPARE(cloudFailureText(c.service().listBackups(CloudProviderType::ICloud)), unavailable);
    QCOMPARE(cloudFailureText(c.service().uploadBackup(CloudProviderType::ICloud, c.dir.filePath("x.db"))),
             unavailable);
    QCOMPARE(cloudFailureText(
                 c.service().downloadBackup(CloudProviderType::ICloud, "olvarin_backup_x.db", c.dir.filePath("x.db"))),
             unavailable);
    // Disconnecting it changes nothing, not even a stray entry under its key.
    awaitTask(c.keychain->write(QStringLiteral("cloud_icloud"), QStringLiteral("left by someone")));
    // Succeeds without doing anything, whereas signing out of OneDrive in the next test removes
    // its entry.
    awaitTask(c.service().signOut(CloudProviderType::ICloud));
    QCOMPARE(c.keychain->entries().value("cloud_icloud"), QStringLiteral("left by someone"));
    // The stray entry does not make it look connected either.
    QVERIFY(!c.status().value(CloudProviderType::ICloud));
    // The refused sign-in above stopped before any browser was opened.
    QVERIFY(c.browser->opened.isEmpty());
}

void TestCloudBackupService::signingOutForgetsOnlyThatProvider()
{
    CloudContainer c;
    // Three connected providers, so the removal of the middle one can be seen against a neighbour
    // on each side.
    for (const char *key : {"cloud_google", "cloud_onedrive", "cloud_dropbox"})
        awaitTask(c.keychain->write(QString::fromLatin1(key), kValidTokens));
    awaitTask(c.service().signOut(CloudProviderType::OneDrive));
    // Checks that the entry itself is gone, not just reported as signed out. The other two remain
    // as they were.
    QCOMPARE(c.keychain->entries().keys(), (QStringList{"cloud_dropbox", "cloud_google"}));
    QCOMPARE(c.status().values(), (QList<bool>{true, false, true, false, false}));
}

void TestCloudBackupService::cloudSignInsAreErasedByRemoteWipe()
{
    const QStringList owned = OwnedStorageRegistry::all().keychainKeys;
    // Goes through all provider types, so a new provider fails here until its keychain key is
    // added to the registry.
    for (const CloudProviderType type : kCloudProviderTypes)
        QVERIFY2(owned.contains(cloudProviderKeychainKey(type)), qPrintable(cloudProviderKeychainKey(type)));
    // The client id is kept in the preferences and not in the keychain, so it is looked up
    // separately.
    QVERIFY(OwnedStorageRegistry::ownsPreference(QStringLiteral("cloud_dropbox_client_id")));
}

// The page's backend over the real wiring: a client id entered on the page is the preference the
// providers read, used by the next sign-in; an abandoned browser sign-in is cancelled at once and
// its loopback listener stops taking connections.
void TestCloudBackupService::clientIdIsKeptAndAnAbandonedSignInStopsAtOnce()
{
    CloudContainer c;
    CloudBackupPageBackend &backend = c.container->read(cloudBackupPageBackendProvider);
    PreferencesStore &preferences = c.container->read(preferencesStoreProvider);
    QCOMPARE(backend.clientId(CloudProviderType::GoogleDrive), QString());
    // Without a client id the sign-in fails before a browser opens; the count of exactly one
    // opened address further down depends on that.
    QCOMPARE(cloudFailureText(backend.authenticate(CloudProviderType::GoogleDrive)),
             QStringLiteral("Exception: oauth_sign_in_failed (no client id is configured for Google Drive)"));

    // The spaces around the id are cut off before it is stored, as text pasted into a field often
    // brings some along.
    backend.setClientId(CloudProviderType::GoogleDrive, QStringLiteral("  my-desktop-app "));
    QCOMPARE(preferences.value(QStringLiteral("cloud_google_client_id")), std::optional<QString>("my-desktop-app"));
    QCOMPARE(backend.clientId(CloudProviderType::GoogleDrive), QStringLiteral("my-desktop-app"));
    QCOMPARE(backend.clientId(CloudProviderType::Dropbox), QString());

    // The call runs up to the point where it waits for the browser's answer. The address is
    // therefore already open when it returns, and the next line needs no event loop.
    QCoro::Task<> signingIn = backend.authenticate(CloudProviderType::GoogleDrive);
    QCOMPARE(c.browser->opened.size(), 1);
    const QUrlQuery asked(c.browser->opened.first());
    QCOMPARE(asked.queryItemValue(QStringLiteral("client_id")), QStringLiteral("my-desktop-app"));
    // The redirect address is percent-encoded inside the query and must be fully decoded before
    // its host and port can be read.
    const QUrl redirect(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
    // Another service's cancel leaves this sign-in waiting.
    backend.cancelSignIn(CloudProviderType::Dropbox);
    QTcpSocket probe;
    // Connecting shows that the listener is still up after Dropbox's cancel. The abort below
    // closes the probe at once, so the same socket can try the port again later.
    probe.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
    QVERIFY(probe.waitForConnected(5000));
    probe.abort();

    backend.cancelSignIn(CloudProviderType::GoogleDrive);
    // The cancelled task ends with an error of its own, so whoever awaits it is not left hanging.
    QCOMPARE(cloudFailureText(std::move(signingIn)), QStringLiteral("Exception: oauth_sign_in_failed (cancelled)"));
    probe.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
    QVERIFY(!probe.waitForConnected(5000));
    // Refused, and not merely timed out: nothing listens on the port any more.
    QCOMPARE(probe.error(), QAbstractSocket::ConnectionRefusedError);
    QVERIFY(!awaitTask(c.service().isAuthenticated(CloudProviderType::GoogleDrive)));

    // Only spaces leave nothing after trimming, and that removes the preference instead of storing
    // an empty text. The page then reads an empty id, as at the start.
    backend.setClientId(CloudProviderType::GoogleDrive, QStringLiteral("   "));
    QCOMPARE(preferences.value(QStringLiteral("cloud_google_client_id")), std::nullopt);
    QCOMPARE(backend.clientId(CloudProviderType::GoogleDrive), QString());
}

OLVARIN_TEST_GUILESS(TestCloudBackupService)
#include "tst_cloud_backup_service.moc"
