/*
 * Runs the Dropbox, Google Drive and OneDrive backup providers against HTTP servers on the local
 * machine and checks the exact requests they send, the tokens they store and the text of their
 * failures. A test builds a CloudFixture, changes the answers of its servers if needed, asks the
 * fixture for a provider, awaits one of the provider's tasks and then reads back what the servers,
 * the keychain and the temporary directory hold. The clock stands still at kStart, so expiry times
 * and backup names can be compared exactly. Tokens come either from a full browser sign-in or
 * straight from storeTokens.
 */
#include "app/features/cloud_backup/cloud_failure_text.h"
#include "core/errors.h"
#include "features/cloud_backup/data/cloud_credentials_store.h"
#include "features/cloud_backup/data/dropbox_provider.h"
#include "features/cloud_backup/data/google_drive_provider.h"
#include "features/cloud_backup/data/one_drive_provider.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/in_memory_keychain.h"
#include "support/log_capture.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The same id is expected in the authorization address, in the code exchange and in the refresh
// form.
const QString kClientId = QStringLiteral("olvarin-test-client");
const QString kCallbackText = QStringLiteral(
    "Anmeldung abgeschlossen. Sie können diese Seite schließen und zu Olvarin zurückkehren.");
// Characters that a body which is not form-encoded would garble.
const QString kRefreshToken = QStringLiteral("refresh+/= &token");
// Local time, because backup names are expected to carry the local hour and minute: this instant
// gives 2025-03-01_09-05, with the 30 seconds dropped.
const QDateTime kStart(QDate(2025, 3, 1), QTime(9, 5, 30), Qt::LocalTime);

// The user's browser: visits the authorization address and follows the service's redirect
// back to the application's loopback listener, as a real browser does.
class FollowingBrowser : public UrlOpener
{
public:
    // Returns as soon as the request is queued. The redirects run later in the event loop, so a
    // test that needs the final page has to wait for it rather than read it right after the
    // sign-in.
    bool open(const QUrl &url) override
    {
        // Recorded before the refusal check, so a refused attempt still counts as one opened
        // address.
        opened.append(url);
        if (refuses)
            return false;
        QNetworkReply *reply = m_network.get(QNetworkRequest(url));
        // The reply is also the context object, so the connection ends with it. Unfinished replies
        // belong to m_network and go with the browser.
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            page = reply->readAll();
            // The reply is still emitting its signal here, so it can only be deleted once control
            // is back in the event loop.
            reply->deleteLater();
        });
        return true;
    }

    // The addresses asked for, in order; the first one holds the authorization parameters that the
    // sign-in test takes apart.
    QList<QUrl> opened;
    QByteArray page;      // what the browser shows at the end of the redirects
    bool refuses = false; // as a desktop without a browser

private:
    QNetworkAccessManager m_network;
};

// How the fake authorization server answers the browser.
enum class AuthorizeAnswer { Code, Denied, WrongState };

// A fake authorization server, fake API and content hosts on 127.0.0.1, the browser above, an
// in-memory keychain and a clock at 9:05:30 on 1 March 2025.
struct CloudFixture
{
    // Members are initialised in the order they are declared: the store takes the keychain and the
    // sign-in takes the browser, so the keychain and the browser have to stay above them.
    TestHttpServer auth, api, content;
    InMemoryKeychain keychain;
    CloudCredentialsStore store{keychain};
    FollowingBrowser browser;
    OAuthSignIn signIn{browser, OAuthSignInLimits{std::chrono::seconds(10), 5000, 5000}, kCallbackText};
    FakeClock clock{kStart};
    // Read when a request arrives, not when the handler is set, so a test can change it after the
    // fixture is built and before it signs in.
    AuthorizeAnswer authorizeAnswer = AuthorizeAnswer::Code;
    // Also read per request. This default is a complete answer: with the clock standing at
    // 9:05:30, a lifetime of 3600 seconds puts the expiry at 10:05:30.
    TestHttpResponse tokenAnswer = TestHttpResponse::json(
        200, R"({"access_token":"at-1","refresh_token":"rt-1","expires_in":3600,"token_type":"bearer"})");
    // Holds the uploaded snapshot and the downloaded files; QTemporaryDir removes it with the
    // fixture.
    QTemporaryDir dir;

    CloudFixture()
    {
        auth.listen();
        api.listen();
        content.listen();
        // One handler plays both ends of the authorization service. It keeps a pointer to the
        // fixture, so the fixture must stay where it was built.
        auth.setHandler([this](const TestHttpRequest &request) {
            if (request.path == QLatin1String("/authorize")) {
                // The address arrives percent-encoded inside another query, so it is fully decoded
                // before it is used as a URL of its own.
                QUrl back(request.query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
                QUrlQuery answer;
                if (authorizeAnswer == AuthorizeAnswer::Denied)
                    answer.addQueryItem("error", "access_denied");
                else
                    answer.addQueryItem("code", "code-42");
                // The state normally goes back unchanged, which is how the application recognises
                // its own sign-in. In the WrongState case the code is still a good one and only
                // the state differs, so the state alone must cause the refusal.
                answer.addQueryItem("state", authorizeAnswer == AuthorizeAnswer::WrongState
                                                 ? QStringLiteral("forged")
                                                 : request.query.queryItemValue("state", QUrl::FullyDecoded));
                // The answer becomes the whole query of the loopback address, and the 302 below
                // sends the browser there.
                back.setQuery(answer);
                TestHttpResponse redirect = TestHttpResponse::empty(302);
                redirect.headers.append({QByteArray("Location"), back.toEncoded()});
                return redirect;
            }
            // Every path but /authorize ends here, so the code exchange and the token refresh get
            // the same tokenAnswer.
            return tokenAnswer;
        });
    }

    // Points a provider at the local servers. It depends on the constructor having set them
    // listening, since the addresses come from their base URLs.
    OAuthProviderSettings settings(CloudProviderType type) const
    {
        OAuthProviderSettings s;
        s.clientId = kClientId;
        s.authorizeUrl = QUrl(auth.baseUrl() + "/authorize");
        s.tokenUrl = QUrl(auth.baseUrl() + "/token");
        // The prefixes reappear in the request paths the tests expect: /2/files/list_folder for
        // Dropbox, /v1.0/me/drive/... for OneDrive and a bare /drive/v3/files for Google Drive.
        s.apiBaseUrl = type == CloudProviderType::Dropbox    ? api.baseUrl() + "/2"
                       : type == CloudProviderType::OneDrive ? api.baseUrl() + "/v1.0"
                                                             : api.baseUrl();
        // Set for all three services, but the OneDrive download follows a link from the API's
        // answer instead, which is why its expected path has no /2 in front.
        s.contentBaseUrl = content.baseUrl() + "/2";
        return s;
    }

    // Builds a provider on the fixture's own store, sign-in and clock. Pass custom settings to
    // change a client id or a timeout; without them the standard ones for the type are used.
    std::unique_ptr<OAuthCloudProvider> provider(CloudProviderType type,
                                                 std::optional<OAuthProviderSettings> custom = {})
    {
        // These are plain pointers into the fixture, so a provider must not outlive it. The tests
        // declare the fixture first, which destroys it last.
        const OAuthCloudProvider::Dependencies d{&store, &signIn, &clock};
        const OAuthProviderSettings s = custom.value_or(settings(type));
        switch (type) {
        case CloudProviderType::GoogleDrive: return std::make_unique<GoogleDriveProvider>(d, s);
        case CloudProviderType::OneDrive: return std::make_unique<OneDriveProvider>(d, s);
        // Dropbox doubles as the default, so the function returns a provider for any value of the
        // enum.
        default: return std::make_unique<DropboxProvider>(d, s);
        }
    }

    // Puts a signed-in state in place without a browser, going through the real store so that the
    // provider reads the entry in its usual format. Expiry is given relative to the clock: kStart
    // plus 60 seconds is still valid, kStart minus 1 second has already expired.
    void storeTokens(CloudProviderType type, const QDateTime &expiresAt,
                     const QString &access = QStringLiteral("at-stored"))
    {
        awaitTask(store.saveTokens(type, OAuthTokens{access, kRefreshToken, expiresAt}));
    }
    // Reads through the store rather than the keychain, so the result is empty when no usable
    // sign-in is there.
    std::optional<OAuthTokens> stored(CloudProviderType type) { return awaitTask(store.loadTokens(type)); }

    // Writes the bytes to snapshot.db and returns its path. A second call on the same fixture
    // overwrites the first file. The QFile closes as the function returns, so the bytes are on
    // disk before a provider opens the path.
    QString localFile(const QByteArray &bytes)
    {
        const QString path = dir.filePath("snapshot.db");
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }
    // Counts across all three servers, so a zero proves that neither a token request nor an API or
    // content request went out.
    int requestsSent() const { return int(auth.requests().size() + api.requests().size() + content.requests().size()); }
};

// A missing file yields a marker text instead of empty bytes, so a comparison can tell a file that
// is absent from one that is empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Qt Test runs the private slots as tests and feeds each one the rows of the slot with the same
// name and the suffix _data. Tests share no state, as each row builds a new CloudFixture.
class TestOAuthCloudProviders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signInUsesPkceAndNoSecret_data();
    void signInUsesPkceAndNoSecret();
    void incompleteOrRefusedSignInsStoreNothing_data();
    void incompleteOrRefusedSignInsStoreNothing();
    void signInNeedsAClientIdAndABrowser();
    void notSignedInSendsNothing_data();
    void notSignedInSendsNothing();
    void dropboxUploadNamesTheBackupInItsFolder();
    void dropboxListingToleratesAnExistingFolder();
    void dropboxListingStopsOnOtherFailures_data();
    void dropboxListingStopsOnOtherFailures();
    void expiredTokensAreRefreshedOnce_data();
    void expiredTokensAreRefreshedOnce();
    void failedRefreshKeepsTheStoredSignIn();
    void downloadsReplaceTheDestinationOnlyWhenComplete();
    void googleDriveFindsOrCreatesItsFolder();
    void oneDriveUsesTheAppFolderAndAnUncredentialedLink();
    void stalledServiceTimesOut();
    void downloadsStopAtTheListedSize_data();
    void downloadsStopAtTheListedSize();
};

// The extra column holds the one parameter that differs by service. OneDrive asks for a lasting
// sign-in through the offline_access scope instead, so its name is empty and the test skips that
// check.
void TestOAuthCloudProviders::signInUsesPkceAndNoSecret_data()
{
    QTest::addColumn<CloudProviderType>("type");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("extraName");
    QTest::addColumn<QString>("extraValue");
    QTest::newRow("Dropbox") << CloudProviderType::Dropbox
                             << "files.content.write files.content.read files.metadata.read"
                             << "token_access_type"
                             << "offline";
    QTest::newRow("Google Drive") << CloudProviderType::GoogleDrive << "https://www.googleapis.com/auth/drive.file"
                                  << "prompt"
                                  << "consent";
    QTest::newRow("OneDrive") << CloudProviderType::OneDrive << "Files.ReadWrite.AppFolder offline_access" << QString()
                              << QString();
}

// Follows one sign-in from end to end: the address opened in the browser, the code exchange, the
// stored tokens, the log and finally the sign-out.
void TestOAuthCloudProviders::signInUsesPkceAndNoSecret()
{
    QFETCH(CloudProviderType, type);
    QFETCH(QString, scope);
    QFETCH(QString, extraName);
    QFETCH(QString, extraValue);
    CloudFixture f;
    // Starts capturing before the provider exists, so the search for secrets at the end covers the
    // whole sign-in.
    LogCapture log;
    auto provider = f.provider(type);
    QVERIFY(!awaitTask(provider->isAuthenticated()));

    // Returns once the code has come back through the loopback listener and been exchanged; only
    // then are there tokens to look at.
    awaitTask(provider->authenticate());

    QCOMPARE(f.browser.opened.size(), 1);
    const QUrlQuery authorize(f.browser.opened.first());
    // Decodes fully, because scopes contain spaces or slashes and the redirect address is a URL
    // inside a URL.
    const auto param = [&authorize](const char *name) {
        return authorize.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
    QCOMPARE(param("response_type"), QStringLiteral("code"));
    QCOMPARE(param("client_id"), kClientId);
    QCOMPARE(param("scope"), scope);
    QCOMPARE(param("code_challenge_method"), QStringLiteral("S256"));
    // The value is different for each sign-in, so only a minimum length can be checked.
    QVERIFY(param("state").size() >= 16);
    if (!extraName.isEmpty())
        QCOMPARE(param(qPrintable(extraName)), extraValue);
    const QUrl redirect(param("redirect_uri"));
    QCOMPARE(redirect.scheme(), QStringLiteral("http"));
    QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
    // QUrl::port gives -1 when an address names no port, so this demands an explicit one, the port
    // the listener really uses.
    QVERIFY(redirect.port() > 0);
    // The page the browser ends on speaks the user's language, not Qt's English.
    QTRY_VERIFY(QString::fromUtf8(f.browser.page).contains(kCallbackText));

    const QList<TestHttpRequest> &seen = f.auth.requests();
    // The authorization server also saw the browser's visit to /authorize, so the code exchange
    // has to be picked out by its path.
    QList<TestHttpRequest> tokenRequests;
    for (const TestHttpRequest &request : seen) {
        if (request.path == QLatin1String("/token"))
            tokenRequests.append(request);
    }
    // A code can be redeemed only once, so a second exchange would be refused by a real service.
    QCOMPARE(tokenRequests.size(), 1);
    const TestHttpRequest &token = tokenRequests.first();
    QCOMPARE(token.method, QByteArray("POST"));
    QCOMPARE(token.path, QStringLiteral("/token"));
    QCOMPARE(token.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    const QUrlQuery form = token.form();
    QCOMPARE(form.queryItemValue("grant_type"), QStringLiteral("authorization_code"));
    QCOMPARE(form.queryItemValue("code"), QStringLiteral("code-42"));
    QCOMPARE(form.queryItemValue("client_id"), kClientId);
    // OAuth requires the exchange to repeat the redirect address used for the authorization,
    // including the port.
    QCOMPARE(form.queryItemValue("redirect_uri", QUrl::FullyDecoded), redirect.toString());
    // PKCE sets 43 characters as the shortest permitted verifier.
    const QString verifier = form.queryItemValue("code_verifier");
    QVERIFY(verifier.size() >= 43);
    // The challenge went out through the browser and the verifier only now. Computing the
    // challenge again from the verifier shows that the two belong to the same pair, which is what
    // the service checks.
    QCOMPARE(param("code_challenge"), PkcePair::challengeFor(verifier));
    // A public client: no secret in the request, in any form.
    QVERIFY(!form.hasQueryItem("client_secret"));
    // The other place a client secret could travel is an Authorization header on the token
    // request.
    QVERIFY(token.header("authorization").isEmpty());
    QVERIFY(!f.browser.opened.first().toString().contains("secret"));

    // Loaded from the store, so this proves that the tokens were saved and not just held by the
    // provider.
    const std::optional<OAuthTokens> tokens = f.stored(type);
    QVERIFY(tokens);
    QCOMPARE(tokens->accessToken, QStringLiteral("at-1"));
    QCOMPARE(tokens->refreshToken, QStringLiteral("rt-1"));
    // The service sends a lifetime in seconds and the store keeps a point in time: 9:05:30 plus
    // 3600 seconds is 10:05:30.
    QCOMPARE(tokens->expiresAt, kStart.addSecs(3600));
    QVERIFY(awaitTask(provider->isAuthenticated()));
    // Tokens and codes never reach the log.
    const QString logged = log.text();
    // The verifier is made up during the sign-in, so it is taken from the request instead of being
    // a fixed text like the others.
    for (const QString &secret : {QStringLiteral("at-1"), QStringLiteral("rt-1"), QStringLiteral("code-42"), verifier})
        QVERIFY2(!logged.contains(secret), qPrintable(logged));

    awaitTask(provider->signOut());
    // Looks at the raw keychain, so an entry left behind empty or unreadable would be noticed as
    // well.
    QVERIFY(f.keychain.entries().isEmpty());
    QCOMPARE(f.auth.requests().size(), seen.size()); // nothing is revoked at the service
}

// The first three rows each leave out one of access token, refresh token and lifetime, and all
// must end in the same failure. The enum travels as an int and is cast back in the test.
void TestOAuthCloudProviders::incompleteOrRefusedSignInsStoreNothing_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("tokenBody");
    QTest::addColumn<int>("tokenStatus");
    QTest::addColumn<QString>("failure");
    const QByteArray good = R"({"access_token":"at-1","refresh_token":"rt-1","expires_in":3600})";
    const QString incomplete = QStringLiteral("Exception: cloud_no_access (Dropbox)");
    QTest::newRow("no refresh token") << int(AuthorizeAnswer::Code)
                                      << QByteArray(R"({"access_token":"at-1","expires_in":3600})") << 200
                                      << incomplete;
    QTest::newRow("no lifetime") << int(AuthorizeAnswer::Code)
                                 << QByteArray(R"({"access_token":"at-1","refresh_token":"rt-1"})") << 200
                                 << incomplete;
    QTest::newRow("no access token") << int(AuthorizeAnswer::Code)
                                     << QByteArray(R"({"refresh_token":"rt-1","expires_in":3600})") << 200
                                     << incomplete;
    QTest::newRow("code refused") << int(AuthorizeAnswer::Code) << QByteArray(R"({"error":"invalid_grant"})") << 400
                                  << QStringLiteral("Exception: HTTP 400");
    // This row and the next carry a complete token answer on purpose: a provider that wrongly went
    // on to the exchange would succeed and store tokens, and the test would show it.
    QTest::newRow("user denied") << int(AuthorizeAnswer::Denied) << good << 200
                                 << QStringLiteral("Exception: oauth_sign_in_failed (access_denied)");
    QTest::newRow("answer of another sign-in")
        << int(AuthorizeAnswer::WrongState) << good << 200
        << QStringLiteral("Exception: oauth_sign_in_failed (the answer does not belong to this sign-in)");
}

// Runs a Dropbox sign-in that must fail and leave the keychain as empty as it was.
void TestOAuthCloudProviders::incompleteOrRefusedSignInsStoreNothing()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, tokenBody);
    QFETCH(int, tokenStatus);
    QFETCH(QString, failure);
    CloudFixture f;
    f.authorizeAnswer = AuthorizeAnswer(answer);
    f.tokenAnswer = TestHttpResponse::json(tokenStatus, tokenBody);
    auto provider = f.provider(CloudProviderType::Dropbox);

    const QString failed = cloudFailureText(provider->authenticate());
    // Only the start is compared, since a failure text may go on after the status; the full text
    // is printed on a mismatch.
    QVERIFY2(failed.startsWith(failure), qPrintable(failed));
    QVERIFY(f.keychain.entries().isEmpty());
    // In the Code rows a request to /token is expected, because the exchange itself is what fails
    // there.
    if (AuthorizeAnswer(answer) != AuthorizeAnswer::Code) {
        // No code exchange after a refusal.
        for (const TestHttpRequest &request : f.auth.requests())
            QCOMPARE(request.path, QStringLiteral("/authorize"));
    }
}

// Covers two failures that come before any request: no client id, where not even the browser is
// tried, and a browser that will not open.
void TestOAuthCloudProviders::signInNeedsAClientIdAndABrowser()
{
    CloudFixture f;
    OAuthProviderSettings settings = f.settings(CloudProviderType::OneDrive);
    settings.clientId.clear();
    auto provider = f.provider(CloudProviderType::OneDrive, settings);
    // The message names the service, so the user can tell which one is not configured.
    QCOMPARE(cloudFailureText(provider->authenticate()),
             QStringLiteral("Exception: oauth_sign_in_failed (no client id is configured for OneDrive)"));
    QVERIFY(f.browser.opened.isEmpty());
    QCOMPARE(f.requestsSent(), 0);

    // The same fixture is used again. Nothing was opened in the first half, so the single address
    // counted below belongs to the Dropbox attempt.
    f.browser.refuses = true;
    auto dropbox = f.provider(CloudProviderType::Dropbox);
    QCOMPARE(cloudFailureText(dropbox->authenticate()),
             QStringLiteral("Exception: oauth_sign_in_failed (the browser could not be opened)"));
    QCOMPARE(f.browser.opened.size(), 1);
    QCOMPARE(f.requestsSent(), 0);
    QVERIFY(f.keychain.entries().isEmpty());
}

// Three services times three operations give nine rows, named in the form "Dropbox upload".
void TestOAuthCloudProviders::notSignedInSendsNothing_data()
{
    QTest::addColumn<CloudProviderType>("type");
    QTest::addColumn<QString>("operation");
    // The names are C strings because addRow formats them in the manner of printf.
    const QList<QPair<CloudProviderType, const char *>> services{{CloudProviderType::Dropbox, "Dropbox"},
                                                                 {CloudProviderType::GoogleDrive, "Google Drive"},
                                                                 {CloudProviderType::OneDrive, "OneDrive"}};
    for (const auto &[type, name] : services) {
        for (const char *operation : {"upload", "list", "download"})
            QTest::addRow("%s %s", name, operation) << type << QString::fromLatin1(operation);
    }
}

// Each operation must notice the missing sign-in before it sends anything.
void TestOAuthCloudProviders::notSignedInSendsNothing()
{
    QFETCH(CloudProviderType, type);
    QFETCH(QString, operation);
    CloudFixture f;
    // An entry that cannot be read is the same as none.
    awaitTask(f.keychain.write(cloudProviderKeychainKey(type), QStringLiteral("not json")));
    auto provider = f.provider(type);
    // Only the path is made here, no file, so the last check can show that a refused download does
    // not leave one behind.
    const QString destination = f.dir.filePath("restored.db");
    QString failed;
    if (operation == "upload")
        failed = cloudFailureText(provider->uploadBackup(f.localFile("vault")));
    else if (operation == "list")
        failed = cloudFailureText(provider->listBackups());
    else
        failed = cloudFailureText(provider->downloadBackup(QStringLiteral("some-id"), destination));
    QCOMPARE(failed, QStringLiteral("Exception: cloud_not_connected (") + cloudProviderDisplayName(type) + u')');
    QCOMPARE(f.requestsSent(), 0);
    QVERIFY(!QFileInfo::exists(destination));
}

// Checks the whole upload request: the address, the JSON argument in the header, the token and the
// body.
void TestOAuthCloudProviders::dropboxUploadNamesTheBackupInItsFolder()
{
    CloudFixture f;
    // One minute of validity left is enough for the stored token to be used without a refresh.
    f.storeTokens(CloudProviderType::Dropbox, kStart.addSecs(60));
    // The answer also contains a name and a path; the id is what uploadBackup has to return.
    f.content.setHandler([](const TestHttpRequest &) {
        return TestHttpResponse::json(
            200, R"({"id":"id:abc123","name":"olvarin_backup_2025-03-01_09-05.db","path_lower":"/x"})");
    });
    auto provider = f.provider(CloudProviderType::Dropbox);
    // The literal holds 15 characters and a zero byte. The length of 16 keeps that zero, where a
    // plain conversion would stop before it. With the filler the body is 70016 bytes, and a
    // provider that treated it as text would cut it short.
    const QByteArray bytes = QByteArray("SQLite format 3\0", 16) + QByteArray(70000, '\x7f');

    QCOMPARE(awaitTask(provider->uploadBackup(f.localFile(bytes))), QStringLiteral("id:abc123"));

    QCOMPARE(f.content.requests().size(), 1);
    const TestHttpRequest &upload = f.content.requests().first();
    QCOMPARE(upload.method, QByteArray("POST"));
    QCOMPARE(upload.path, QStringLiteral("/2/files/upload"));
    // The name comes from the clock, 9:05:30 giving 09-05. With mode add and autorename true,
    // Dropbox keeps an existing backup of the same minute and gives the new one another name.
    QCOMPARE(
        upload.header("dropbox-api-arg"),
        QByteArray(R"({"path":"/olvarin_backups/olvarin_backup_2025-03-01_09-05.db","mode":"add","autorename":true})"));
    QCOMPARE(upload.header("content-type"), QByteArray("application/octet-stream"));
    QCOMPARE(upload.header("authorization"), QByteArray("Bearer at-stored"));
    QCOMPARE(upload.body, bytes);
    // No folder is made before an upload.
    QCOMPARE(f.api.requests().size(), 0);
}

// Listing first tries to create the folder and takes the answer 409 as a sign that it is already
// there. The rest of the test covers filtering, order and times.
void TestOAuthCloudProviders::dropboxListingToleratesAnExistingFolder()
{
    CloudFixture f;
    f.storeTokens(CloudProviderType::Dropbox, kStart.addSecs(60));
    f.api.setHandler([](const TestHttpRequest &request) {
        if (request.path.endsWith("create_folder_v2"))
            return TestHttpResponse::json(409, R"({"error_summary":"path/conflict/folder/"})");
        // Four entries go in and three come out. backup.db is dropped because its name does not
        // begin with olvarin_backup_, while the .txt file stays, so the beginning of the name
        // decides and not the extension.
        return TestHttpResponse::json(200, R"({"entries":[
            {"name":"olvarin_backup_2025-01-01_10-00.db","path_lower":"/olvarin_backups/olvarin_backup_2025-01-01_10-00.db","client_modified":"2025-01-01T10:00:00Z"},
            {"name":"backup.db","path_lower":"/olvarin_backups/backup.db","client_modified":"2025-02-01T10:00:00Z"},
            {"name":"olvarin_backup_old.txt","path_lower":"/olvarin_backups/olvarin_backup_old.txt"},
            {"name":"olvarin_backup_2025-02-20_08-30.db","path_lower":"/olvarin_backups/olvarin_backup_2025-02-20_08-30.db","client_modified":"2025-02-20T08:30:00Z"}
        ],"cursor":"c","has_more":false})");
    });
    auto provider = f.provider(CloudProviderType::Dropbox);

    // Expected newest first: the entry without a time at 1 March 9:05:30, then 20 February, then 1
    // January. The service sent them in another order, so the provider has to sort.
    const QList<CloudBackupFile> files = awaitTask(provider->listBackups());

    QStringList names;
    for (const CloudBackupFile &file : files)
        names << file.name;
    // The entry without a time counts as written now, so it comes first.
    QCOMPARE(names, (QStringList{"olvarin_backup_old.txt", "olvarin_backup_2025-02-20_08-30.db",
                                 "olvarin_backup_2025-01-01_10-00.db"}));
    QCOMPARE(files.at(0).modified, kStart);
    // For a listed Dropbox backup the id is its path, which is what a later download sends back to
    // the service.
    QCOMPARE(files.at(1).id, QStringLiteral("/olvarin_backups/olvarin_backup_2025-02-20_08-30.db"));
    // The service gives UTC and the list holds local time.
    QCOMPARE(files.at(1).modified, QDateTime(QDate(2025, 2, 20), QTime(8, 30), Qt::UTC).toLocalTime());

    const QList<TestHttpRequest> &seen = f.api.requests();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).path, QStringLiteral("/2/files/create_folder_v2"));
    // With autorename false, Dropbox reports the existing folder as a conflict instead of making a
    // second one under a new name.
    QCOMPARE(seen.at(0).json().object(), (QJsonObject{{"path", "/olvarin_backups"}, {"autorename", false}}));
    QCOMPARE(seen.at(1).path, QStringLiteral("/2/files/list_folder"));
    QCOMPARE(seen.at(1).json().object(), (QJsonObject{{"path", "/olvarin_backups"}}));
    QCOMPARE(seen.at(1).header("content-type"), QByteArray("application/json"));
    QCOMPARE(seen.at(1).header("authorization"), QByteArray("Bearer at-stored"));
}

// The listing in the first row is valid, so only the refused folder can make it fail. The other
// rows create the folder and then send a listing that cannot be used.
void TestOAuthCloudProviders::dropboxListingStopsOnOtherFailures_data()
{
    QTest::addColumn<int>("folderStatus");
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QString>("failure");
    QTest::newRow("folder creation refused") << 403 << QByteArray(R"({"entries":[]})") << "Exception: HTTP 403";
    QTest::newRow("listing without entries")
        << 200 << QByteArray(R"({"cursor":"c"})") << R"(Exception: cloud_unexpected_answer (Dropbox))";
    QTest::newRow("entries not a list") << 200 << QByteArray(R"({"entries":{}})")
                                        << R"(Exception: cloud_unexpected_answer (Dropbox))";
    // The name marks it as a backup, but without a path it would have no id to download by, so the
    // whole listing fails instead of leaving it out.
    QTest::newRow("backup without a path") << 200 << QByteArray(R"({"entries":[{"name":"olvarin_backup_x.db"}]})")
                                           << R"(Exception: cloud_unexpected_answer (Dropbox))";
}

// Shows that 409 is the tolerated answer to folder creation and that 403 is not.
void TestOAuthCloudProviders::dropboxListingStopsOnOtherFailures()
{
    QFETCH(int, folderStatus);
    QFETCH(QByteArray, listing);
    QFETCH(QString, failure);
    CloudFixture f;
    f.storeTokens(CloudProviderType::Dropbox, kStart.addSecs(60));
    f.api.setHandler([&](const TestHttpRequest &request) {
        if (request.path.endsWith("create_folder_v2"))
            return TestHttpResponse::json(folderStatus, "{}");
        return TestHttpResponse::json(200, listing);
    });
    auto provider = f.provider(CloudProviderType::Dropbox);
    const QString failed = cloudFailureText(provider->listBackups());
    QVERIFY2(failed.startsWith(failure), qPrintable(failed));
    // A refused folder ends the operation after one request; otherwise the listing is the second.
    QCOMPARE(f.api.requests().size(), folderStatus == 200 ? 2 : 1);
}

// The services differ when a refresh answer has no lifetime: Dropbox falls back to four hours, 4
// times 3600 being 14400 seconds, while Google Drive and OneDrive fail. A refresh token in the
// answer must not replace the stored one.
void TestOAuthCloudProviders::expiredTokensAreRefreshedOnce_data()
{
    QTest::addColumn<CloudProviderType>("type");
    QTest::addColumn<QByteArray>("refreshAnswer");
    QTest::addColumn<qint64>("lifetime"); // -1: the refresh fails
    QTest::newRow("Dropbox, lifetime given")
        << CloudProviderType::Dropbox << QByteArray(R"({"access_token":"at-new","expires_in":600})") << qint64(600);
    QTest::newRow("Dropbox, no lifetime: four hours")
        << CloudProviderType::Dropbox << QByteArray(R"({"access_token":"at-new","refresh_token":"rt-ignored"})")
        << qint64(14400);
    QTest::newRow("Google Drive") << CloudProviderType::GoogleDrive
                                  << QByteArray(
                                         R"({"access_token":"at-new","expires_in":3599,"refresh_token":"rt-ignored"})")
                                  << qint64(3599);
    QTest::newRow("Google Drive, no lifetime")
        << CloudProviderType::GoogleDrive << QByteArray(R"({"access_token":"at-new"})") << qint64(-1);
    // Here the lifetime is a JSON string instead of a number, and it must still be read as 3600.
    QTest::newRow("OneDrive") << CloudProviderType::OneDrive
                              << QByteArray(R"({"access_token":"at-new","expires_in":"3600"})") << qint64(3600);
    QTest::newRow("OneDrive, no lifetime")
        << CloudProviderType::OneDrive << QByteArray(R"({"access_token":"at-new"})") << qint64(-1);
    QTest::newRow("Dropbox, no access token")
        << CloudProviderType::Dropbox << QByteArray(R"({"expires_in":600})") << qint64(-1);
}

// Lists backups with an expired token. The provider has to refresh first, store the result and use
// the new token for the API.
void TestOAuthCloudProviders::expiredTokensAreRefreshedOnce()
{
    QFETCH(CloudProviderType, type);
    QFETCH(QByteArray, refreshAnswer);
    QFETCH(qint64, lifetime);
    CloudFixture f;
    LogCapture log;
    // Expired by a single second on the test clock.
    f.storeTokens(type, kStart.addSecs(-1));
    f.tokenAnswer = TestHttpResponse::json(200, refreshAnswer);
    // Answers all three services, so every row can share it.
    f.api.setHandler([](const TestHttpRequest &request) {
        if (request.path.endsWith("create_folder_v2"))
            return TestHttpResponse::json(409, "{}");
        // Google Drive looks for its folder at the same path it lists from; the requested fields
        // tell the two apart. Finding folder-1 here spares the test a folder creation.
        if (request.path.endsWith("/drive/v3/files") && request.query.queryItemValue("fields") == "files(id)")
            return TestHttpResponse::json(200, R"({"files":[{"id":"folder-1"}]})");
        // An empty list under each service's own key, entries for Dropbox, files for Google Drive
        // and value for OneDrive, so whichever the provider reads is valid and empty.
        return TestHttpResponse::json(200, R"({"entries":[],"files":[],"value":[]})");
    });
    auto provider = f.provider(type);

    // A failed refresh must leave the old tokens stored and must not try the API with the expired
    // one.
    if (lifetime < 0) {
        QVERIFY(cloudFailureText(provider->listBackups()).contains("Exception: cloud_no_access"));
        QCOMPARE(f.stored(type)->accessToken, QStringLiteral("at-stored"));
        QCOMPARE(f.api.requests().size(), 0);
        return;
    }
    QVERIFY(awaitTask(provider->listBackups()).isEmpty());

    // For Dropbox and Google Drive the listing takes two API requests, and both have to share this
    // one refresh.
    QCOMPARE(f.auth.requests().size(), 1);
    const TestHttpRequest &refresh = f.auth.requests().first();
    QCOMPARE(refresh.path, QStringLiteral("/token"));
    QCOMPARE(refresh.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    const QUrlQuery form = refresh.form();
    QCOMPARE(form.queryItemValue("grant_type"), QStringLiteral("refresh_token"));
    // The stored token contains characters with a meaning in forms, so getting it back whole
    // proves that it was encoded correctly.
    QCOMPARE(form.queryItemValue("refresh_token", QUrl::FullyDecoded), kRefreshToken);
    QCOMPARE(form.queryItemValue("client_id"), kClientId);
    QVERIFY(!form.hasQueryItem("client_secret"));
    QVERIFY(refresh.header("authorization").isEmpty());

    const std::optional<OAuthTokens> renewed = f.stored(type);
    QCOMPARE(renewed->accessToken, QStringLiteral("at-new"));
    // Still the token from the first sign-in, even in the rows where the service sent rt-ignored.
    QCOMPARE(renewed->refreshToken, kRefreshToken);
    // Counted from the clock, not from the old expiry: 600 seconds give 9:15:30.
    QCOMPARE(renewed->expiresAt, kStart.addSecs(lifetime));
    for (const TestHttpRequest &request : f.api.requests())
        QCOMPARE(request.header("authorization"), QByteArray("Bearer at-new"));
    QVERIFY(!log.text().contains("at-new"));

    // The renewed token is used as it stands until it expires.
    QVERIFY(awaitTask(provider->listBackups()).isEmpty());
    // The clock has not moved, so the second listing finds the renewed token still valid and the
    // count stays at one.
    QCOMPARE(f.auth.requests().size(), 1);
}

// A refused refresh fails the upload but does not sign the user out.
void TestOAuthCloudProviders::failedRefreshKeepsTheStoredSignIn()
{
    CloudFixture f;
    f.storeTokens(CloudProviderType::Dropbox, kStart.addSecs(-1));
    // Keeps the raw keychain text, so any rewriting of the entry would show, not just a changed
    // token.
    const QString before = f.keychain.entries().value("cloud_dropbox");
    f.tokenAnswer = TestHttpResponse::json(400, R"({"error":"invalid_grant"})");
    auto provider = f.provider(CloudProviderType::Dropbox);
    QVERIFY(cloudFailureText(provider->uploadBackup(f.localFile("vault"))).startsWith("Exception: HTTP 400"));
    QCOMPARE(f.keychain.entries().value("cloud_dropbox"), before);
    // The upload itself must not start without a valid token.
    QCOMPARE(f.content.requests().size(), 0);
}

// Downloads twice to the same destination: once with success over an existing file, then with a
// server error that has to leave the first download untouched.
void TestOAuthCloudProviders::downloadsReplaceTheDestinationOnlyWhenComplete()
{
    CloudFixture f;
    f.storeTokens(CloudProviderType::Dropbox, kStart.addSecs(60));
    const QByteArray backup = QByteArray("SQLite format 3\0", 16) + QByteArray(5000, 'b');
    // The handler holds this by reference, so setting it later changes the answer without a new
    // handler.
    bool fail = false;
    f.content.setHandler([&](const TestHttpRequest &) {
        if (fail)
            return TestHttpResponse::json(500, R"({"error":"boom"})");
        TestHttpResponse answer{200, backup, "application/octet-stream"};
        // Dropbox describes a downloaded file in this response header, as the body is the file
        // itself.
        answer.headers.append({QByteArray("Dropbox-API-Result"), QByteArray(R"({"name":"olvarin_backup_x.db"})")});
        return answer;
    });
    auto provider = f.provider(CloudProviderType::Dropbox);
    const QString destination = f.dir.filePath("download.db");
    QFile existing(destination);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("an earlier, longer content that must not survive in any part of the file");
    existing.close();

    // The space and the accented letter test how the path is put into a header.
    const QString id = QStringLiteral("/olvarin_backups/olvarin_backup_2025-03-01_09-05 é.db");
    awaitTask(provider->downloadBackup(id, destination));
    QCOMPARE(readAll(destination), backup);
    const TestHttpRequest &request = f.content.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QStringLiteral("/2/files/download"));
    QVERIFY(request.body.isEmpty());
    // Dropbox refuses a download that declares a body type.
    QCOMPARE(request.header("content-type"), QByteArray());
    // The header is ASCII; the path's other characters are escaped in the JSON.
    QCOMPARE(request.header("dropbox-api-arg"),
             QByteArray(R"({"path":"/olvarin_backups/olvarin_backup_2025-03-01_09-05 \u00e9.db"})"));
    // Reading the JSON back must give the original id, so the escaping loses nothing.
    QCOMPARE(QJsonDocument::fromJson(request.header("dropbox-api-arg")).object().value("path").toString(), id);

    fail = true;
    QVERIFY(cloudFailureText(provider->downloadBackup(id, destination)).startsWith("Exception: HTTP 500"));
    QCOMPARE(readAll(destination), backup);
    // Hidden files are listed too, so a partial file left behind by the failed download would be
    // found. The directory holds nothing else because this test never calls localFile.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"download.db"});
}

// Goes through upload, listing and download on one provider. The server remembers whether the
// folder was created, so the listing can show that it is found again.
void TestOAuthCloudProviders::googleDriveFindsOrCreatesItsFolder()
{
    CloudFixture f;
    f.storeTokens(CloudProviderType::GoogleDrive, kStart.addSecs(60));
    bool folderExists = false;
    f.api.setHandler([&](const TestHttpRequest &request) {
        // The folder lookup asks for files(id) only, while the listing uses the same path with
        // more fields and falls through to the last answer.
        if (request.method == "GET" && request.path == "/drive/v3/files"
            && request.query.queryItemValue("fields") == "files(id)")
            return TestHttpResponse::json(200, folderExists ? R"({"files":[{"id":"folder-1"}]})" : R"({"files":[]})");
        if (request.method == "POST" && request.path == "/drive/v3/files") {
            // From here on the lookup finds folder-1.
            folderExists = true;
            return TestHttpResponse::json(200, R"({"id":"folder-1"})");
        }
        if (request.path == "/upload/drive/v3/files")
            return TestHttpResponse::json(200, R"({"id":"file-9"})");
        // The id in this test contains a slash, which has to be escaped to stay one path segment.
        // The server accepts the path in both its encoded and its decoded form.
        if (request.path == "/drive/v3/files/file%2F9" || request.path == "/drive/v3/files/file/9")
            return TestHttpResponse{200, "backup bytes", "application/octet-stream"};
        // file-9 is older than file-8 but comes first, so a provider that sorted the list itself
        // would be noticed.
        return TestHttpResponse::json(200, R"({"files":[
            {"id":"file-9","name":"olvarin_backup_2025-03-01_09-05.db","modifiedTime":"2025-03-01T08:05:31.000Z"},
            {"id":"file-8","name":"olvarin_backup_2025-03-02_10-00.db","modifiedTime":"2025-03-02T10:00:00Z"}]})");
    });
    auto provider = f.provider(CloudProviderType::GoogleDrive);
    // Line breaks and text that looks like a boundary must pass through the multipart body
    // unchanged.
    const QByteArray bytes("vault bytes\r\n--not-a-boundary\r\n");

    QCOMPARE(awaitTask(provider->uploadBackup(f.localFile(bytes))), QStringLiteral("file-9"));
    // A copy of the list, because the server's own requests are cleared further down. The three
    // are the lookup, the creation of the folder and the upload.
    QList<TestHttpRequest> seen = f.api.requests();
    QCOMPARE(seen.size(), 3);
    QCOMPARE(
        seen.at(0).query.queryItemValue("q", QUrl::FullyDecoded),
        QStringLiteral("name='Olvarin Backups' and mimeType='application/vnd.google-apps.folder' and trashed=false"));
    QCOMPARE(seen.at(1).json().object(),
             (QJsonObject{{"name", "Olvarin Backups"}, {"mimeType", "application/vnd.google-apps.folder"}}));
    const TestHttpRequest &upload = seen.at(2);
    QCOMPARE(upload.method, QByteArray("POST"));
    QCOMPARE(upload.query.queryItemValue("uploadType"), QStringLiteral("multipart"));
    QCOMPARE(upload.query.queryItemValue("fields"), QStringLiteral("id"));
    QCOMPARE(upload.header("authorization"), QByteArray("Bearer at-stored"));
    QVERIFY(upload.header("content-type").startsWith("multipart/form-data; boundary="));
    // The parent folder-1 is the id from the creation answer, so the upload has to wait for it.
    const QByteArray metadata = R"({"name":"olvarin_backup_2025-03-01_09-05.db","parents":["folder-1"]})";
    const qsizetype metadataAt = upload.body.indexOf(metadata);
    const qsizetype fileAt = upload.body.indexOf(bytes);
    // The metadata part has to come before the file. indexOf gives -1 for a missing part, which
    // fails this check too.
    QVERIFY(metadataAt > 0 && fileAt > metadataAt);
    QVERIFY(upload.body.indexOf("name=\"metadata\"") < metadataAt);
    QVERIFY(upload.body.indexOf("name=\"file\"") > metadataAt);

    // The next listing finds the folder instead of making another.
    f.api.clearRequests();
    const QList<CloudBackupFile> files = awaitTask(provider->listBackups());
    seen = f.api.requests();
    // One lookup and one listing, with no POST to create a folder.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).method, QByteArray("GET"));
    const TestHttpRequest &listing = seen.at(1);
    QCOMPARE(listing.query.queryItemValue("q", QUrl::FullyDecoded),
             QStringLiteral("'folder-1' in parents and name contains 'olvarin_backup_' and trashed=false"));
    QCOMPARE(listing.query.queryItemValue("fields", QUrl::FullyDecoded),
             QStringLiteral("files(id,name,modifiedTime,size)"));
    QCOMPARE(listing.query.queryItemValue("orderBy", QUrl::FullyDecoded), QStringLiteral("modifiedTime desc"));
    // The service's order stands as given.
    QCOMPARE(files.size(), 2);
    // The time in the answer has milliseconds and is in UTC, and must come out as the local
    // equivalent of 8:05:31.
    QCOMPARE(files.at(0), (CloudBackupFile{"file-9", "olvarin_backup_2025-03-01_09-05.db",
                                           QDateTime(QDate(2025, 3, 1), QTime(8, 5, 31), Qt::UTC).toLocalTime()}));
    QCOMPARE(files.at(1).id, QStringLiteral("file-8"));

    f.api.clearRequests();
    const QString destination = f.dir.filePath("restored.db");
    awaitTask(provider->downloadBackup(QStringLiteral("file/9"), destination));
    QCOMPARE(readAll(destination), QByteArray("backup bytes"));
    // With alt=media Google Drive sends the content of the file instead of its metadata.
    QCOMPARE(f.api.requests().first().query.queryItemValue("alt"), QStringLiteral("media"));
    QCOMPARE(f.api.requests().first().header("authorization"), QByteArray("Bearer at-stored"));
}

// Covers the OneDrive requests. A download takes two steps: the API gives a link, then the file is
// fetched from that link without the token.
void TestOAuthCloudProviders::oneDriveUsesTheAppFolderAndAnUncredentialedLink()
{
    CloudFixture f;
    f.storeTokens(CloudProviderType::OneDrive, kStart.addSecs(60));
    // The order of the checks sorts the requests: PUT is the upload, a path under items is the
    // request for the link, and whatever is left is the listing.
    f.api.setHandler([&f](const TestHttpRequest &request) {
        if (request.method == "PUT")
            return TestHttpResponse::json(200, R"({"id":"item-1","name":"olvarin_backup_2025-03-01_09-05.db"})");
        if (request.path.startsWith("/v1.0/me/drive/items/"))
            return TestHttpResponse::json(QJsonDocument(
                QJsonObject{{"@microsoft.graph.downloadUrl", f.content.baseUrl() + "/download/item-1?tempauth=xyz"}}));
        return TestHttpResponse::json(200, R"({"value":[
            {"id":"item-2","name":"olvarin_backup_2025-03-02_10-00.db","lastModifiedDateTime":"2025-03-02T10:00:00Z"},
            {"id":"item-1","name":"olvarin_backup_2025-03-01_09-05.db","lastModifiedDateTime":"2025-03-01T08:05:31Z"}]})");
    });
    f.content.setHandler([](const TestHttpRequest &) {
        return TestHttpResponse{200, "onedrive bytes", "application/octet-stream"};
    });
    auto provider = f.provider(CloudProviderType::OneDrive);

    QCOMPARE(awaitTask(provider->uploadBackup(f.localFile("vault"))), QStringLiteral("item-1"));
    // Copied, since later requests are added to the same list while this one is still being
    // checked.
    const TestHttpRequest upload = f.api.requests().first();
    // The file is addressed by name below the app folder, so no folder has to be looked up or
    // created first and the upload is the very first request.
    QCOMPARE(upload.path,
             QStringLiteral("/v1.0/me/drive/special/approot:/olvarin_backup_2025-03-01_09-05.db:/content"));
    QCOMPARE(upload.header("content-type"), QByteArray("application/octet-stream"));
    QCOMPARE(upload.body, QByteArray("vault"));

    const QList<CloudBackupFile> files = awaitTask(provider->listBackups());
    const TestHttpRequest listing = f.api.requests().at(1);
    QCOMPARE(listing.method, QByteArray("GET"));
    QCOMPARE(listing.path, QStringLiteral("/v1.0/me/drive/special/approot/children"));
    QCOMPARE(listing.query.queryItemValue("$filter", QUrl::FullyDecoded),
             QStringLiteral("startswith(name,'olvarin_backup_')"));
    QCOMPARE(listing.query.queryItemValue("$select", QUrl::FullyDecoded),
             QStringLiteral("id,name,lastModifiedDateTime,size"));
    QCOMPARE(listing.query.queryItemValue("$orderby", QUrl::FullyDecoded), QStringLiteral("lastModifiedDateTime desc"));
    QCOMPARE(files.size(), 2);
    QCOMPARE(files.at(0).id, QStringLiteral("item-2"));

    const QString destination = f.dir.filePath("restored.db");
    awaitTask(provider->downloadBackup(QStringLiteral("item-1"), destination));
    QCOMPARE(readAll(destination), QByteArray("onedrive bytes"));
    // The third API request, after the upload and the listing.
    const TestHttpRequest locate = f.api.requests().at(2);
    QCOMPARE(locate.path, QStringLiteral("/v1.0/me/drive/items/item-1"));
    // Asks only for the link, the one field a download needs.
    QCOMPARE(locate.query.queryItemValue("$select", QUrl::FullyDecoded),
             QStringLiteral("@microsoft.graph.downloadUrl"));
    QCOMPARE(locate.header("authorization"), QByteArray("Bearer at-stored"));
    QCOMPARE(f.content.requests().size(), 1);
    QCOMPARE(f.content.requests().first().path, QStringLiteral("/download/item-1"));
    // The link carries its own permission in its query, so the bearer token must not be sent along
    // to the content host.
    QVERIFY(f.content.requests().first().header("authorization").isEmpty());

    // A listing entry whose time cannot be read fails the listing.
    f.api.setHandler([](const TestHttpRequest &) {
        // This is stricter than the Dropbox listing above, where an entry with no time at all
        // counts as written now.
        return TestHttpResponse::json(
            200, R"({"value":[{"id":"i","name":"olvarin_backup_x.db","lastModifiedDateTime":"yesterday"}]})");
    });
    QCOMPARE(cloudFailureText(provider->listBackups()),
             QStringLiteral("Exception: cloud_unexpected_answer (OneDrive)"));
}

// A server that accepts the request but never answers must end in a timeout instead of a hang.
void TestOAuthCloudProviders::stalledServiceTimesOut()
{
    CloudFixture f;
    f.storeTokens(CloudProviderType::OneDrive, kStart.addSecs(60));
    f.api.setHandler([](const TestHttpRequest &) {
        TestHttpResponse stalled;
        stalled.stall = true;
        return stalled;
    });
    OAuthProviderSettings settings = f.settings(CloudProviderType::OneDrive);
    // Over plain HTTP a body-less request shows no connect; the wait counts from the start.
    settings.connectTimeoutMs = 300;
    // Short enough to keep the test quick; both waits get the same value.
    settings.receiveTimeoutMs = 300;
    auto provider = f.provider(CloudProviderType::OneDrive, settings);
    QElapsedTimer timer;
    timer.start();
    const QString failed = cloudFailureText(provider->listBackups());
    QVERIFY2(failed.startsWith("Exception: receive timeout"), qPrintable(failed));
    // The bound is far above the 300 milliseconds to allow for a slow machine, and still shows
    // that the wait ends by itself.
    QVERIFY(timer.elapsed() < 5000);
}

// All three services must apply the limit, although their listings and download routes differ.
void TestOAuthCloudProviders::downloadsStopAtTheListedSize_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("Dropbox") << int(CloudProviderType::Dropbox);
    QTest::newRow("Google Drive") << int(CloudProviderType::GoogleDrive);
    QTest::newRow("OneDrive") << int(CloudProviderType::OneDrive);
}

// The listing says how large each backup is; a download that goes past it is refused before
// the rest is read, and the destination keeps what it had.
void TestOAuthCloudProviders::downloadsStopAtTheListedSize()
{
    QFETCH(int, type);
    const auto service = CloudProviderType(type);
    // Has to match the size written in the three listings below.
    constexpr qint64 kListed = 5000;
    // 256 MiB, or 268435456 bytes, so stopping early is easy to tell from reading everything.
    constexpr qint64 kFlood = qint64(256) << 20;
    CloudFixture f;
    f.storeTokens(service, kStart.addSecs(60));
    // Serves all three providers. The requests that belong to one service are answered by path,
    // and whatever is left over is Google Drive's download.
    f.api.setHandler([&f](const TestHttpRequest &request) {
        if (request.path.endsWith("/files/create_folder_v2"))
            return TestHttpResponse::json(200, "{}");
        if (request.path.endsWith("/files/list_folder"))
            return TestHttpResponse::json(200, R"({"entries":[{"name":"olvarin_backup_a.db",
                "path_lower":"/olvarin_backups/olvarin_backup_a.db","client_modified":"2025-03-01T09:05:00Z","size":5000}]})");
        // Has to come before the plain check of the same path: only the folder lookup asks for a
        // mimeType, and otherwise it would be answered with the file listing.
        if (request.path == "/drive/v3/files"
            && request.query.queryItemValue("q", QUrl::FullyDecoded).contains("mimeType"))
            return TestHttpResponse::json(200, R"({"files":[{"id":"folder-1"}]})");
        // Google Drive gives the size as a string and the other two as a number; both must be
        // understood as 5000.
        if (request.path == "/drive/v3/files")
            return TestHttpResponse::json(200, R"({"files":[{"id":"file-1","name":"olvarin_backup_a.db",
                "modifiedTime":"2025-03-01T09:05:00Z","size":"5000"}]})");
        if (request.path.endsWith("/approot/children"))
            return TestHttpResponse::json(200, R"({"value":[{"id":"item-1","name":"olvarin_backup_a.db",
                "lastModifiedDateTime":"2025-03-01T09:05:00Z","size":5000}]})");
        if (request.path.startsWith("/v1.0/me/drive/items/"))
            return TestHttpResponse::json(
                QJsonDocument(QJsonObject{{"@microsoft.graph.downloadUrl", f.content.baseUrl() + "/download/item-1"}}));
        TestHttpResponse flood;
        flood.floodBytes = kFlood; // Google Drive's file itself
        return flood;
    });
    // Dropbox and OneDrive send the file itself from the content host.
    f.content.setHandler([](const TestHttpRequest &) {
        TestHttpResponse flood;
        flood.floodBytes = kFlood;
        return flood;
    });
    auto provider = f.provider(service);
    // The listing has to come first and on the same provider: downloadBackup is given only an id,
    // so this is where the size of 5000 bytes becomes known to it.
    const QList<CloudBackupFile> files = awaitTask(provider->listBackups());
    QCOMPARE(files.size(), 1);
    const QString destination = f.dir.filePath("download.db");
    QFile existing(destination);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("what was there before");
    existing.close();

    const QString failed = cloudFailureText(provider->downloadBackup(files.first().id, destination));
    QVERIFY2(failed.startsWith("Exception: response too large"), qPrintable(failed));
    QCOMPARE(readAll(destination), QByteArray("what was there before"));
    const qint64 sent = f.api.floodedBytes() + f.content.floodedBytes();
    // Some data beyond the limit must have been sent for the download to notice it. The upper
    // bound of 64 MiB leaves room for what the server had already put into network buffers when
    // the connection was dropped.
    QVERIFY2(sent > kListed && sent < kFlood / 4, qPrintable(QString::number(sent)));
}

// The test class is declared with Q_OBJECT in a source file, so its generated moc code has to be
// included at the end, after the class is complete.
OLVARIN_TEST_GUILESS(TestOAuthCloudProviders)
#include "tst_oauth_cloud_providers.moc"
