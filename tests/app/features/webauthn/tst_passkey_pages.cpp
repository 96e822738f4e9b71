/*
 * Drives the passkey settings tile, the management page and the login page's passkey button as
 * widgets, against a fake passkey server and a software authenticator. A test builds a fixture,
 * sets what the server or the authenticator will answer, arms handlers for the dialogs it expects,
 * and then clicks. Results are read back from visible labels, the snack bar, the requests the
 * server recorded and the ceremonies the authenticator noted. Dialog handlers have to be armed
 * before the click that leads to the dialog. Requests run through the event loop, so checks that
 * depend on them poll instead of comparing once.
 */
#include "support/passkey_env.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/auth/presentation/login_page.h"
#include "features/webauthn/domain/passkey_list_notifier.h"
#include "features/webauthn/presentation/passkey_management_page.h"
#include "features/webauthn/presentation/passkey_settings_tile.h"
#include "support/accessible_tree.h"
#include "support/dialog_driver.h"
#include "support/sign_in_fixture.h"
#include "test_main/olvarin_test.h"

#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <ctime>

namespace {

// Builds one credential as the server lists it. `extra` goes in after the defaults, so a key given
// there replaces the default one: passing "createdAt" changes the date instead of adding a second
// entry.
QJsonObject passkeyRecord(const QString &id, std::initializer_list<QPair<QString, QJsonValue>> extra = {})
{
    QJsonObject record{{"id", id}, {"name", "Key " + id}, {"createdAt", "2024-03-07T10:00:00Z"}};
    for (const auto &[key, value] : extra)
        record.insert(key, value);
    return record;
}

// Ids run from "0" to count - 1, so the records differ in id and name; a count of 0 gives an empty
// array.
QJsonArray passkeyRecords(int count)
{
    QJsonArray records;
    for (int i = 0; i < count; ++i)
        records.append(passkeyRecord(QString::number(i)));
    return records;
}

// The server, authenticator and container come from the base, which is built before the widgets
// here and destroyed after them. Tiles and pages under `root` are therefore gone before the
// container they were given.
struct PageFixture : PasskeyEnv
{
    QWidget root;
    // Owned by `root`, which deletes it. Searches for snack bars and opened pages start at `root`,
    // so they also find what is placed beside the host.
    QWidget *host = new QWidget(&root);

    // The records and the authenticator's availability are set before a tile or page exists, so
    // the first load already sees them.
    explicit PageFixture(QJsonArray records = {}, bool supported = true)
    {
        new LocalizationScope(&root, QStringLiteral("en"));
        server.credentials = records;
        authenticator->available = supported;
        root.resize(600, 800);
        host->resize(600, 800);
        root.show();
    }
    AsyncValue<QList<PasskeyCredential>> list() { return container->read(passkeyListProvider); }
    // Returns once the list has left its loading state, whether with a value or an error. A
    // request count taken afterwards therefore includes the first load. A timeout just warns and
    // still returns the page.
    PasskeyManagementPage *openPage()
    {
        auto *page = PasskeyManagementPage::open(host, *container);
        // The tests' own checks then fail on the page's state; this says why.
        if (!QTest::qWaitFor([this] { return !list().isLoading(); }, 5000))
            qWarning("the passkey list did not finish loading");
        return page;
    }
    // An empty string stands for no snack bar, so a polling compare can call this before one has
    // appeared.
    QString snackText()
    {
        SnackBar *bar = root.findChild<SnackBar *>();
        return bar ? bar->text() : QString();
    }
    // Visibility is judged relative to the page: a label counts unless it, or a widget between it
    // and the page, is hidden. Whether the page itself is on screen makes no difference.
    QStringList shownTexts(QWidget *page, const char *name)
    {
        QStringList texts;
        for (QLabel *label : page->findChildren<QLabel *>(QLatin1String(name)))
            if (label->isVisibleTo(page))
                texts << label->text();
        return texts;
    }
    int sent(const QByteArray &method, const QString &path) { return int(server.requestsTo(method, path).size()); }
};

// Answers the PIN dialogs as they come, one answer each ("" cancels); notes what each showed
// under its field, and whether it was masked and fully named.
struct PinAnswers
{
    // Used up from the front, one per dialog. A cancelling "" has to come last, because the
    // handler returns there without arming itself for another dialog.
    QStringList answers;
    QStringList shownErrors;
    bool maskedAndNamed = true;

    // Arms a handler for one dialog, which arms the next while answers remain. The handler keeps a
    // pointer to this object, so the object must outlive the dialogs.
    void start()
    {
        whenDialogShows(QStringLiteral("passkeyPinDialog"), [this](QDialog *dialog) {
            auto *field = dialog->findChild<QLineEdit *>("passkeyPinField");
            auto *error = dialog->findChild<QLabel *>("passkeyPinError");
            // Accumulates over the dialogs: one that fails a condition leaves the flag false,
            // whatever later ones show.
            maskedAndNamed = maskedAndNamed && field->echoMode() == QLineEdit::Password && field->hasFocus()
                             && unnamedInteractiveElements(dialog).isEmpty();
            // A hidden error label is noted as "", so the first dialog of a ceremony, with no
            // wrong try behind it, adds an empty entry.
            shownErrors << (error->isVisibleTo(dialog) ? error->text() : QString());
            const QString answer = answers.takeFirst();
            if (answer.isEmpty()) {
                dialog->findChild<QPushButton *>("passkeyPinCancel")->click();
                return;
            }
            // Typed as key events and submitted with Return, so the field's own input handling and
            // the dialog's reaction to Return are exercised too.
            QTest::keyClicks(field, answer);
            QTest::keyClick(field, Qt::Key_Return);
            if (!answers.isEmpty())
                start();
        });
    }
};

// The login page over the real passkey service and the server's routes, with one passkey
// registered on the software key and an old sign-in stored.
struct LoginFixture
{
    // Declared before `f`, whose initializer needs the server's base URL for the HTTP client; it
    // is also destroyed after `f`. The page's parent `root` comes later still, so it goes before
    // the container in `f`.
    FakePasskeyServer server;
    SignInFixture f{false, SignInFixture::Scripted, {httpClientProvider.overrideWithValue(clientFor(server))}};
    QWidget root;
    LoginPage *page = nullptr;

    LoginFixture()
    {
        // Registration runs on the authenticator, so it is made available first. The stored
        // "old-access" token is what the tests later expect to see replaced, left alone, or kept
        // out of the sign-in requests.
        f.authenticator->available = true;
        awaitTask(f.storage->saveTokens(QStringLiteral("old-access"), QStringLiteral("old-refresh")));
        awaitTask(f.container->read(webAuthnServiceProvider).registerPasskey(QStringLiteral("k")));
        // Lets the sign-in state finish its first load before the page is built on it.
        awaitTask(f.container->future(authNotifierProvider));
        new LocalizationScope(&root, QStringLiteral("en"));
        page = new LoginPage(*f.container, &root);
        root.resize(480, 800);
        root.show();
    }
    static std::shared_ptr<HttpClient> clientFor(FakePasskeyServer &server)
    {
        HttpClientOptions options;
        options.baseUrl = server.http.baseUrl();
        return HttpClient::create(options);
    }
};

// Also used to build the keys of canned replies, which are the method, a space and the path, as in
// "DELETE /api/webauthn/credentials/a".
const QString kCredentials = QStringLiteral("/api/webauthn/credentials");
const QString kRegisterBegin = QStringLiteral("/api/webauthn/register/begin");

} // namespace

// Each test builds its own fixture, so no list, token or canned reply carries over to the next.
// The time zone set at the start is shared by the whole process.
class TestPasskeyPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // East of Greenwich: a passkey made late in the UTC evening shows the next day.
        qputenv("TZ", "Asia/Tokyo");
        // Makes the C library take up the TZ value just set, so it has to follow the assignment.
        tzset();
    }

    // The rows cover the wordings of the subtitle: none, singular, plural and shortened, where
    // 1200 becomes 1.2K. The last row has 3 passkeys on the server to show that the count gives
    // way to the platform message.
    void tileCountsThePasskeys_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("none") << 0 << true << "Use a passkey to sign in passwordlessly";
        QTest::newRow("one") << 1 << true << "1 passkey registered";
        QTest::newRow("two") << 2 << true << "2 passkeys registered";
        QTest::newRow("many, in the compact form") << 1200 << true << "1.2K passkeys registered";
        QTest::newRow("no authenticator layer") << 3 << false << "Passkeys are not available on this platform.";
    }
    void tileCountsThePasskeys()
    {
        QFETCH(int, count);
        QFETCH(bool, supported);
        QFETCH(QString, subtitle);
        PageFixture f(passkeyRecords(count), supported);
        auto *tile = new PasskeySettingsTile(*f.container, f.host);
        tile->show();
        // Skipped without an authenticator: this check reads the list provider itself, and that
        // row expects no request for the list at all.
        if (supported)
            QTRY_VERIFY(f.list().hasValue());
        QTRY_COMPARE(tile->subtitle(), subtitle);
        QCOMPARE(tile->isEnabled(), supported);
        QCOMPARE(tile->accessibleText(), QStringLiteral("Passkeys"));
        // Without an authenticator the account's list is not even asked for.
        QCOMPARE(f.sent("GET", kCredentials), supported ? 1 : 0);

        // Pressing the disabled tile must open nothing, hence 0 pages in the unsupported row.
        tile->press();
        QCOMPARE(f.root.findChildren<PasskeyManagementPage *>().size(), supported ? 1 : 0);
    }

    void tileKeepsTheLastCountWhileAReloadRuns()
    {
        PageFixture f(passkeyRecords(2));
        auto *tile = new PasskeySettingsTile(*f.container, f.host);
        QTRY_COMPARE(tile->subtitle(), QStringLiteral("2 passkeys registered"));

        // The delay keeps the reload in flight while the loading state is checked, and the failure
        // then shows what the tile falls back to.
        TestHttpResponse slowFailure = TestHttpResponse::json(500, "{}");
        slowFailure.delayMs = 300;
        f.server.canned.insert("GET " + kCredentials, slowFailure);
        auto reload = f.container->read(passkeyListProvider.notifier).refresh();
        // Compared at once, without polling: the notifier has to be loading as soon as refresh()
        // returns, and the tile must still show the old count at that moment.
        QVERIFY(f.list().isLoading());
        QCOMPARE(tile->subtitle(), QStringLiteral("2 passkeys registered"));
        // Once the reload has failed the old count is dropped, and the subtitle is the same as for
        // an account with no passkeys.
        awaitTask(std::move(reload));
        QVERIFY(f.list().hasError());
        QCOMPARE(tile->subtitle(), QStringLiteral("Use a passkey to sign in passwordlessly"));
    }

    void pageShowsTheListByItsState()
    {
        // Only "a" has a last use and a backup state, so those labels are expected once for two
        // passkeys. "b" overrides its creation time with one late in the UTC evening.
        PageFixture f({passkeyRecord("a", {{"lastUsedAt", "2024-04-01T12:00:00Z"}, {"backupState", true}}),
                       passkeyRecord("b", {{"createdAt", "2024-03-06T23:30:00Z"}})});
        // Set before the page opens, so its first load fails and the retry button is there to be
        // clicked.
        f.server.canned.insert("GET " + kCredentials, TestHttpResponse::json(503, "{}"));
        auto *page = f.openPage();
        QTRY_COMPARE(f.shownTexts(page, "passkeyLoadError"), QStringList{"Couldn't load passkeys"});
        auto *retry = page->findChild<QPushButton *>("passkeyRetryButton");
        QTRY_VERIFY(retry && retry->isVisibleTo(page));

        TestHttpResponse slow;
        // Replaces the failing reply under the same key with the fixture's records, wrapped in the
        // success and data envelope. It is canned so that it can be delayed, which leaves time to
        // see the busy indicator.
        slow = TestHttpResponse::json(QJsonDocument(
            QJsonObject{{"success", true}, {"data", QJsonObject{{"credentials", f.server.credentials}}}}));
        slow.delayMs = 200;
        f.server.canned.insert("GET " + kCredentials, slow);
        retry->click();
        QTRY_VERIFY(page->findChild<BusyIndicator *>("passkeyListLoading")->isVisibleTo(page));
        QTRY_COMPARE(f.shownTexts(page, "passkeyName"), (QStringList{"Key a", "Key b"}));
        // Tokyo is nine hours ahead of UTC: 10:00 on March 6 plus one day is 19:00 on March 7 for
        // "a", and 23:30 on March 6 is 08:30 on March 7 for "b". Both therefore show the same day.
        QCOMPARE(f.shownTexts(page, "passkeyCreated"), (QStringList{"Created: 3/7/2024", "Created: 3/7/2024"}));
        QCOMPARE(f.shownTexts(page, "passkeyLastUsed"), QStringList{"Last used: 4/1/2024"});
        QCOMPARE(f.shownTexts(page, "passkeySynced"), QStringList{"Synced across devices"});
        QCOMPARE(unnamedInteractiveElements(page), QStringList());
        QCOMPARE(page->findChild<QPushButton *>("passkeyAddButton")->text(), QStringLiteral("Add new passkey"));
    }

    void pageWithoutPasskeysOrWithoutAnAuthenticator_data()
    {
        QTest::addColumn<bool>("supported");
        QTest::newRow("supported, empty") << true;
        QTest::newRow("no authenticator layer") << false;
    }
    void pageWithoutPasskeysOrWithoutAnAuthenticator()
    {
        QFETCH(bool, supported);
        PageFixture f({}, supported);
        auto *page = f.openPage();
        // Without an authenticator the add button is not merely hidden: no such child exists.
        QCOMPARE(bool(page->findChild<QPushButton *>("passkeyAddButton")), supported);
        QTRY_COMPARE(f.shownTexts(page, "passkeyUnsupportedText"),
                     supported ? QStringList() : QStringList{"Passkeys are not available on this platform."});
        // The empty-list text is expected in both rows, so in the unsupported one it stands
        // together with the platform message.
        QTRY_COMPARE(f.shownTexts(page, "passkeyEmpty"),
                     QStringList{"No passkeys registered yet. Add one to sign in without a password."});
    }

    // The typed name is trimmed, so "  YubiKey 5 " is sent as "YubiKey 5" and three blanks count
    // as no name. The cancelled prompt still has a registered name, because the begin request goes
    // out before the authenticator is asked.
    void addingAPasskey_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cancelPrompt");
        QTest::addColumn<QString>("registeredName"); // empty: nothing is sent
        QTest::addColumn<QString>("snack");
        QTest::newRow("create") << "passkeyCreateButton"
                                << "  YubiKey 5 " << false << "YubiKey 5"
                                << "Passkey registered successfully";
        QTest::newRow("create with a blank name") << "passkeyCreateButton"
                                                  << "   " << false << ""
                                                  << "";
        QTest::newRow("cancel") << "passkeyCancelButton"
                                << "YubiKey" << false << ""
                                << "";
        QTest::newRow("prompt cancelled") << "passkeyCreateButton"
                                          << "YubiKey" << true << "YubiKey"
                                          << "Passkey registration failed";
    }
    void addingAPasskey()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(bool, cancelPrompt);
        QFETCH(QString, registeredName);
        QFETCH(QString, snack);
        PageFixture f;
        if (cancelPrompt)
            f.authenticator->failWith = PasskeyAuthenticatorError::Kind::Cancelled;
        auto *page = f.openPage();
        // Taken after the first load has finished, as the baseline for telling whether a reload
        // followed.
        const int listed = f.sent("GET", kCredentials);
        // Also the sign that the handler ran: it stays false until the dialog has appeared and
        // passed its checks.
        bool named = false;
        whenDialogShows(QStringLiteral("passkeyAddDialog"), [&](QDialog *dialog) {
            auto *field = dialog->findChild<QLineEdit *>("passkeyNameField");
            named = unnamedInteractiveElements(dialog).isEmpty() && field->hasFocus();
            field->setText(typed);
            dialog->findChild<QPushButton *>(button)->click();
        });
        page->findChild<QPushButton *>("passkeyAddButton")->click();
        QTRY_VERIFY(named);
        if (registeredName.isEmpty()) {
            // There is no event to wait for when nothing should happen, so a stray request gets
            // 100 ms to show up before the counts are checked.
            QTest::qWait(100);
            QCOMPARE(f.sent("POST", kRegisterBegin), 0);
            QVERIFY(f.authenticator->creations.isEmpty());
            return;
        }
        QTRY_COMPARE(f.snackText(), snack);
        QCOMPARE(f.server.requestsTo("POST", kRegisterBegin).first().json().object().value("name").toString(),
                 registeredName);
        // Only a registration that went through reloads the list.
        QCOMPARE(f.sent("GET", kCredentials), listed + (cancelPrompt ? 0 : 1));
    }

    // A wrong PIN uses up one try before the message is made: 8 becomes "7 tries left" and 2
    // becomes "1 try left", in the singular. With 1 try the wrong PIN blocks the key, so no second
    // dialog comes and just one entry is noted.
    void registeringWithAKeyThatHasAPin_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<QStringList>("answers"); // "" cancels the PIN dialog
        QTest::addColumn<QStringList>("shownErrors");
        QTest::addColumn<QString>("snack");
        QTest::newRow("right PIN") << 8 << QStringList{"1234"} << QStringList{""} << "Passkey registered successfully";
        QTest::newRow("wrong, then right") << 8 << QStringList{"9999", "1234"}
                                           << QStringList{"", "Wrong PIN. 7 tries left before the key blocks its PIN."}
                                           << "Passkey registered successfully";
        QTest::newRow("last try") << 2 << QStringList{"9999", "1234"}
                                  << QStringList{"", "Wrong PIN. 1 try left before the key blocks its PIN."}
                                  << "Passkey registered successfully";
        QTest::newRow("cancelled") << 8 << QStringList{""} << QStringList{""} << "Passkey registration failed";
        QTest::newRow("blocked by the last wrong PIN")
            << 1 << QStringList{"9999"} << QStringList{""}
            << "This security key's PIN is blocked after too many wrong tries. Reset the key to use it again.";
    }

    // Most security keys have a PIN: the page asks for it, masked, and the ceremony goes on with
    // it; a wrong PIN says how many tries the key has left.
    void registeringWithAKeyThatHasAPin()
    {
        QFETCH(int, retries);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, shownErrors);
        QFETCH(QString, snack);
        PageFixture f;
        f.authenticator->pin = QByteArray("1234");
        f.authenticator->pinRetries = retries;
        auto *page = f.openPage();
        whenDialogShows(QStringLiteral("passkeyAddDialog"), [](QDialog *dialog) {
            dialog->findChild<QLineEdit *>("passkeyNameField")->setText("YubiKey");
            dialog->findChild<QPushButton *>("passkeyCreateButton")->click();
        });
        // Takes a copy of the answers. The handlers use up that copy, so `answers` is still
        // complete for the count below.
        PinAnswers pins{answers};
        pins.start();
        page->findChild<QPushButton *>("passkeyAddButton")->click();
        QTRY_COMPARE(f.snackText(), snack);
        QCOMPARE(pins.shownErrors, shownErrors);
        QVERIFY(pins.maskedAndNamed);
        // The first try goes without a PIN; each try after it carries what was typed.
        QCOMPARE(f.authenticator->creations.first().pin.isEmpty(), true);
        // One try without a PIN plus one for each answer that is not a cancel: "9999" and "1234"
        // give 1 + 2 - 0 = 3, and a lone "" gives 1 + 1 - 1 = 1.
        QCOMPARE(f.authenticator->creations.size(), qsizetype(1 + answers.size() - answers.count(QString())));
        const bool registered = snack == QLatin1String("Passkey registered successfully");
        if (registered)
            QCOMPARE(f.authenticator->creations.last().pin.toByteArray(), QByteArray("1234"));
        // The completing request goes out only when the authenticator made a credential, so a
        // cancelled or blocked ceremony ends without one.
        QCOMPARE(f.sent("POST", "/api/webauthn/register/complete"), registered ? 1 : 0);
    }

    // A status of 200 leaves the reply to the fake server; another status is canned for the DELETE
    // route.
    void deletingAPasskey_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("snack");
        QTest::newRow("dismissed") << false << 200 << "";
        QTest::newRow("confirmed") << true << 200 << "";
        QTest::newRow("refused by the server") << true << 500 << "Failed to delete passkey";
    }
    void deletingAPasskey()
    {
        QFETCH(bool, confirm);
        QFETCH(int, status);
        QFETCH(QString, snack);
        PageFixture f({passkeyRecord("a")});
        if (status != 200)
            f.server.canned.insert("DELETE " + kCredentials + "/a", TestHttpResponse::json(status, "{}"));
        auto *page = f.openPage();
        QString message;
        // Collects the text of every label, since the test looks for the sentence and not for a
        // particular widget. The text also shows that the dialog came up.
        whenDialogShows(QStringLiteral("passkeyDeleteDialog"), [&](QDialog *dialog) {
            for (QLabel *label : dialog->findChildren<QLabel *>())
                message += label->text() + QLatin1Char('|');
            if (confirm)
                dialog->findChild<QPushButton *>("confirmButton")->click();
            else
                pressEscape(dialog);
        });
        // The delete button belongs to a listed passkey, so it is polled for until the list has
        // been drawn.
        QTRY_VERIFY(page->findChild<QToolButton *>("passkeyDeleteButton"));
        auto *remove = page->findChild<QToolButton *>("passkeyDeleteButton");
        QCOMPARE(remove->accessibleName(), QStringLiteral("Delete: Key a"));
        remove->click();
        QTRY_VERIFY2(message.contains(QStringLiteral("The passkey \"Key a\" will no longer be usable to sign in.")),
                     qPrintable(message));
        if (!confirm) {
            QTest::qWait(100);
            QCOMPARE(f.sent("DELETE", kCredentials + "/a"), 0);
            return;
        }
        QTRY_COMPARE(f.sent("DELETE", kCredentials + "/a"), 1);
        // A successful delete shows no snack bar. Its sign is the second GET: the first load is
        // one, and the reload after the delete makes two.
        if (snack.isEmpty())
            QTRY_COMPARE(f.sent("GET", kCredentials), 2);
        else
            QTRY_COMPARE(f.snackText(), snack);
    }

    // The login page's passkey button, through the real service to the server's routes.
    void loginPageSignsInWithAPasskey()
    {
        LoginFixture login;
        SignInFixture &f = login.f;
        FakePasskeyServer &server = login.server;
        QWidget &root = login.root;
        LoginPage *page = login.page;
        auto *button = page->findChild<QPushButton *>("passkeyButton");
        QVERIFY(button->isVisibleTo(&root));
        QCOMPARE(button->accessibleName(), QStringLiteral("Sign in with passkey"));
        QCOMPARE(unnamedInteractiveElements(page), QStringList());
        button->click();
        // The stored token starts as "old-access", so seeing "pk-access" means that the whole
        // ceremony ran and its result was saved.
        QTRY_COMPARE(awaitTask(f.storage->getAccessToken()), std::optional<QString>(QStringLiteral("pk-access")));
        const TestHttpRequest begin = server.requestsTo("POST", "/api/webauthn/login/begin").first();
        // The sign-in names no account: the body is an empty object. Neither request may carry the
        // old token that is still in storage.
        QCOMPARE(begin.body, QByteArray("{}"));
        QVERIFY(!begin.headers.contains("authorization"));
        QVERIFY(!server.requestsTo("POST", "/api/webauthn/login/complete").first().headers.contains("authorization"));
    }

    // With 0 tries the key is blocked from the start, so that row expects the message without a
    // PIN dialog.
    void loginPageAsksForTheKeysPin_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("snack");
        QTest::newRow("PIN given") << 8 << true << "";
        QTest::newRow("PIN blocked")
            << 0 << false
            << "This security key's PIN is blocked after too many wrong tries. Reset the key to use it again.";
    }

    // Signing in with a key that has a PIN: the dialog over the login page, then the sign-in.
    void loginPageAsksForTheKeysPin()
    {
        QFETCH(int, retries);
        QFETCH(bool, signedIn);
        QFETCH(QString, snack);
        LoginFixture login;
        SignInFixture &f = login.f;
        FakePasskeyServer &server = login.server;
        QWidget &root = login.root;
        LoginPage *page = login.page;
        // Set after the fixture has registered its passkey, so that registration went through
        // without a PIN and only the sign-in meets one.
        f.authenticator->pin = QByteArray("2580");
        f.authenticator->pinRetries = retries;
        PinAnswers pins{{"2580"}};
        if (signedIn)
            pins.start();
        page->findChild<QPushButton *>("passkeyButton")->click();
        if (signedIn) {
            QTRY_COMPARE(awaitTask(f.storage->getAccessToken()), std::optional<QString>(QStringLiteral("pk-access")));
            QCOMPARE(pins.shownErrors, QStringList{""});
            QVERIFY(pins.maskedAndNamed);
            QCOMPARE(f.authenticator->assertions.last().pin.toByteArray(), QByteArray("2580"));
        } else {
            // A refused sign-in stops at the authenticator: nothing is sent to complete it, and
            // the earlier token stays in storage.
            QTRY_VERIFY(root.findChild<SnackBar *>());
            QCOMPARE(root.findChild<SnackBar *>()->text(), snack);
            QVERIFY(server.requestsTo("POST", "/api/webauthn/login/complete").isEmpty());
            QCOMPARE(awaitTask(f.storage->getAccessToken()), std::optional<QString>(QStringLiteral("old-access")));
        }
    }
};

// The test class with Q_OBJECT is defined in this source file, so its moc output is included here,
// after the definition it needs.
OLVARIN_TEST(TestPasskeyPages)
#include "tst_passkey_pages.moc"
