/*
 * Drives the login, two-factor and lock screens as a user would and checks what they show and what
 * reaches the repository, the session and the storage. A test sets up a fixture, mostly waits for
 * the sign-in provider to settle, then builds a small router that swaps screens when the provider
 * container reports a new sign-in or lock state. Input goes in through named child widgets, and
 * results are read back from widgets, from the container or from counters on the fixture. Work
 * runs in tasks, so a result that comes later is polled with the QTRY macros. Two tests go through
 * a local HTTP server instead of scripted repository answers.
 */
#include "core/widgets/localization_scope.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/auth/presentation/login_page.h"
#include "core/widgets/password_field.h"
#include "features/auth/presentation/two_factor_page.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/lock/presentation/lock_screen.h"

#include "core/config/server_config_notifier.h"

#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/server_sign_in_fixture.h"
#include "support/sign_in_fixture.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QtTest>

namespace {

// The sign-in rows of the first-screen router: a screen is replaced only when the sign-in or
// lock state calls for another kind of screen.
class MiniRouter : public QWidget
{
public:
    // The stack is made before the two subscriptions because route() works on it. The last call
    // picks the first screen from the state already there. If sign-in is still loading at that
    // point, screen() stays null until a listener fires.
    explicit MiniRouter(ProviderContainer &container) : m_container(container)
    {
        new LocalizationScope(this, QStringLiteral("en"));
        m_stack = new QStackedLayout(this);
        m_auth = container.listen(authNotifierProvider, [this](const auto &) { route(); });
        m_lock = container.listen(lockNotifierProvider, [this](const auto &) { route(); });
        resize(480, 800);
        route();
    }
    // Null until route() has placed a first screen, which is why tests cast or check the result
    // before using it.
    QWidget *screen() const { return m_stack->currentWidget(); }

private:
    // Runs for both listeners and reads both providers afresh, so it doesn't matter which one
    // fired. A page of the right kind is reused by pointer, which keeps its typed text and error
    // messages, and tests compare pointers to prove that.
    void route()
    {
        const AsyncValue<AuthState> auth = m_container.read(authNotifierProvider);
        // A loading state says nothing about the next screen, so the present one stays until there
        // is a result.
        if (auth.isLoading())
            return;
        // A result without a value counts as idle and therefore leads to the login page.
        const AuthState state = auth.valueOrNull().value_or(AuthState(AuthStateIdle{}));
        QWidget *next = nullptr;
        if (std::holds_alternative<AuthStateAuthenticated>(state)) {
            // The lock state matters just for a signed-in user. Locked gives the lock screen, and
            // any other state gives a plain label that stands for the vault, so tests recognise an
            // unlocked vault by casting the screen to QLabel.
            if (m_container.read(lockNotifierProvider) == LockState::Locked)
                next = qobject_cast<LockScreen *>(screen()) ? screen() : new LockScreen(m_container);
            else
                next = new QLabel(QStringLiteral("vault"));
        } else if (const auto *twoFactor = std::get_if<AuthStateTwoFactorRequired>(&state)) {
            // As the application's router: the page stays while the second step does.
            next = qobject_cast<TwoFactorPage *>(screen()) ? screen() : new TwoFactorPage(m_container, *twoFactor);
        } else {
            next = qobject_cast<LoginPage *>(screen()) ? screen() : new LoginPage(m_container);
        }
        // Without this test a reused page would be removed and scheduled for deletion below while
        // still being the wanted screen.
        if (next == screen())
            return;
        // Leaving the layout does not delete a widget, so that is done here. Deletion waits for
        // the event loop because route() can be reached from a handler of the old page itself.
        // Until then the old page is still a child of the router, and a search from the root can
        // find its widgets too.
        if (QWidget *old = screen()) {
            m_stack->removeWidget(old);
            old->deleteLater();
        }
        m_stack->addWidget(next);
        m_stack->setCurrentWidget(next);
    }

    // Held by reference, so the container must outlive the router. The tests get this by declaring
    // the fixture first, as locals are destroyed in reverse order.
    ProviderContainer &m_container;
    QStackedLayout *m_stack;
    // Both subscriptions are kept as long as the router, since their callbacks capture it.
    ProviderSubscription m_auth;
    ProviderSubscription m_lock;
};

// Gives an empty string when there is no snack bar, so tests can compare with empty to prove that
// no pop-up appeared.
QString snackText(QWidget *root)
{
    auto *bar = root->findChild<SnackBar *>();
    return bar ? bar->text() : QString();
}

// Searches the whole subtree for the first widget with this type and object name. The result is
// null when either differs, and most callers use it unchecked, so renaming a widget in a page
// crashes the test instead of failing it. Passing the page rather than the root keeps other
// screens out of the search.
template<typename W>
W *child(QWidget *root, const char *name)
{
    return root->findChild<W *>(QString::fromLatin1(name));
}

} // namespace

// Each test slot makes its own fixture, so no sign-in state carries over between slots or data
// rows. Slots ending in _data supply the rows of the slot with the same name.
class TestSignInPages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void savedCredentialsFillTheForm_data()
    {
        QTest::addColumn<bool>("passwordRemembered");
        QTest::newRow("remembered") << true;
        QTest::newRow("only the e-mail") << false;
    }
    // The stored password is used just to tick the remember box. It is not written into the
    // password field, which must be empty in both rows.
    void savedCredentialsFillTheForm()
    {
        QFETCH(bool, passwordRemembered);
        SignInFixture f;
        // The account is stored before the provider and the page exist, so both start with it in
        // place.
        awaitTask(f.storage->saveUserEmail(QStringLiteral("me@x.org")));
        if (passwordRemembered)
            awaitTask(f.storage->savePassword(QStringLiteral("pw")));
        awaitTask(f.container->future(authNotifierProvider));
        MiniRouter root(*f.container);
        // Polled because the page fills in the stored values some time after it is built.
        QTRY_COMPARE(child<QLineEdit>(&root, "emailField")->text(), QString("me@x.org"));
        QTRY_COMPARE(child<QCheckBox>(&root, "rememberBox")->isChecked(), passwordRemembered);
        QVERIFY(child<QLineEdit>(&root, "passwordField")->text().isEmpty());
        // The router is not shown in this test, so isVisible() would be false for every widget.
        // isVisibleTo() asks whether the button would show if the router did.
        QVERIFY(!child<QPushButton>(&root, "passkeyButton")->isVisibleTo(&root));
    }

    void fieldRulesStopAnIncompleteForm_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // The number of login calls the repository must have received: 0 when the form stops the
        // input, 1 when it lets it through.
        QTest::addColumn<int>("sent");
        QTest::newRow("blank e-mail") << "   "
                                      << "pw"
                                      << "Enter your email" << 0;
        QTest::newRow("empty password") << "a@b.c"
                                        << ""
                                        << "Enter your password" << 0;
        // Three spaces are refused as an e-mail in the first row but accepted as a password here,
        // so the password must not be trimmed before the empty check.
        QTest::newRow("spaces are a password") << "a@b.c"
                                               << "   "
                                               << "" << 1;
    }
    void fieldRulesStopAnIncompleteForm()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(int, sent);
        SignInFixture f;
        awaitTask(f.container->future(authNotifierProvider));
        MiniRouter root(*f.container);
        // Shown for real because the labels are filtered with isVisible() below.
        root.show();
        child<QLineEdit>(&root, "emailField")->setText(email);
        child<QLineEdit>(&root, "passwordField")->setText(password);
        child<QPushButton>(&root, "signInButton")->click();
        // With 0 expected this passes at once, and the message check that follows is what proves
        // the form stopped the input. With 1 it waits for the call.
        QTRY_COMPARE(f.repository->loginCalls, sent);
        // Collects every visible error label in the router, not just the expected one. A blank
        // e-mail must therefore give exactly one message, and an accepted form none at all.
        QStringList shown;
        for (QLabel *label : root.findChildren<QLabel *>())
            if (label->isVisible() && label->property("role") == "error-text")
                shown << label->text();
        QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
    }

    void errorMessages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("credentials");
        QTest::addColumn<QString>("text");
        // The code alone would not name the credentials, so the text has to come from the flag.
        QTest::newRow("credentials flag wins") << "generic" << true << "Invalid email or password";
        QTest::newRow("no server") << "no_server" << false << "No server configured";
        QTest::newRow("404") << "endpoint_not_found" << false
                             << "Invalid server URL. Please check the configured address.";
        QTest::newRow("passkey") << "passkey_failed" << false << "Passkey sign-in failed. Try again.";
        QTest::newRow("other") << "something" << false << "Login failed. Please try again.";
    }
    void errorMessages()
    {
        QFETCH(QString, code);
        QFETCH(bool, credentials);
        QFETCH(QString, text);
        const auto l = lookupAppLocalizations(QStringLiteral("en"));
        // The function is static, so the texts are checked without building a page. The detail
        // string appears in none of the expected texts, which shows that it is not passed on to
        // the user.
        QCOMPARE(LoginPage::localizeError(*l, AuthStateError{code, QStringLiteral("detail"), credentials}), text);
    }

    void twoFactorSignInThroughTheScreens()
    {
        SignInFixture f;
        awaitTask(f.container->future(authNotifierProvider));
        // Set before signing in, because the answer to the login is what carries the providers to
        // the page.
        f.repository->twoFactorProviders = {TwoFactorProvider::Authenticator, TwoFactorProvider::YubiKey};
        MiniRouter root(*f.container);
        root.show();
        child<QLineEdit>(&root, "emailField")->setText(QStringLiteral("a@b.c"));
        child<QLineEdit>(&root, "passwordField")->setText(f.repository->correctPassword);
        // Return in the password field has to submit the form just as the button does.
        QTest::keyClick(child<QLineEdit>(&root, "passwordField"), Qt::Key_Return);

        // The static cast on the next line relies on this check having passed.
        QTRY_VERIFY(qobject_cast<TwoFactorPage *>(root.screen()));
        auto *page = static_cast<TwoFactorPage *>(root.screen());
        QCOMPARE(page->selectedProvider(), TwoFactorProvider::Authenticator);
        // One chip for each of the two providers offered.
        QCOMPARE(page->findChildren<QPushButton *>(QStringLiteral("providerChip")).size(), 2);

        // Wrong code: the page stays, with the code field emptied and the page's own message under it.
        auto *code = child<QLineEdit>(page, "codeField");
        // Sent as key presses so that the field's input rules apply one character at a time. The
        // letters are dropped and input stops at six digits, so 12ab3456789 leaves 123456.
        QTest::keyClicks(code, QStringLiteral("12ab3456789"));
        QCOMPARE(code->text(), QString("123456"));
        code->setText(QStringLiteral("000000"));
        child<QPushButton>(page, "verifyButton")->click();
        auto *error = child<QLabel>(page, "codeError");
        QTRY_VERIFY(error->isVisibleTo(page));
        QCOMPARE(error->text(), QString("Invalid code. Please try again."));
        // Compares pointers: a rebuilt page of the same kind would fail here, and the local
        // pointers used below would dangle.
        QCOMPARE(root.screen(), page);
        QVERIFY(code->text().isEmpty());
        QVERIFY(code->isEnabled());
        // A refused code must not start a sync. The count reaches 1 after the right code further
        // down.
        QCOMPARE(f.session->syncs, 0);

        // The right code on the same page.
        child<QCheckBox>(page, "rememberDeviceBox")->setChecked(true);
        child<QLineEdit>(page, "codeField")->setText(f.repository->correctCode);
        QTest::keyClick(child<QLineEdit>(page, "codeField"), Qt::Key_Return);
        // Until the vault label is the screen, the expression yields an empty string, so the
        // comparison can be retried without touching a null pointer.
        QTRY_COMPARE(qobject_cast<QLabel *>(root.screen()) ? qobject_cast<QLabel *>(root.screen())->text() : QString(),
                     QString("vault"));
        QCOMPARE(f.container->read(lockNotifierProvider), LockState::Unlocked);
        QCOMPARE(f.session->syncs, 1);
        // The ticked box has to travel with the code to the repository.
        QVERIFY(f.repository->lastRememberDevice);
    }

    // The whole way through the real sign-in repository against a server that asks for a code.
    void twoFactorSignInAgainstAServer()
    {
        ServerSignInFixture s;
        // Three answers chosen by the code in the form: none asks for a second step and lists the
        // providers, a wrong one is refused without that list, and the right one returns tokens.
        // The list mixes a string and a number, so the reader must accept both forms.
        s.answerToken = [](const TestHttpRequest &request) {
            const QString code = request.form().queryItemValue(QStringLiteral("twoFactorToken"));
            if (code.isEmpty())
                return TestHttpResponse::json(400, R"({"error":"invalid_grant","TwoFactorProviders":["1",0]})");
            if (code != QLatin1String("424242"))
                return TestHttpResponse::json(400, R"({"error":"invalid_grant"})");
            return TestHttpResponse::json(
                200, R"({"access_token":"acc","refresh_token":"ref","token_type":"Bearer","expires_in":3600})");
        };
        QVERIFY(s.start());
        SignInFixture &f = s.fixture;
        MiniRouter root(*f.container);
        root.show();

        child<QLineEdit>(&root, "emailField")->setText(QStringLiteral(" User@Example.com "));
        child<QLineEdit>(&root, "passwordField")->setText(QStringLiteral("master password"));
        child<QPushButton>(&root, "signInButton")->click();
        // Waits longer than the macro's default of five seconds, since the whole sign-in with a
        // real HTTP exchange happens in between.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TwoFactorPage *>(root.screen()), 10000);
        auto *page = static_cast<TwoFactorPage *>(root.screen());
        QCOMPARE(page->selectedProvider(), TwoFactorProvider::Email);

        child<QLineEdit>(page, "codeField")->setText(QStringLiteral("111111"));
        child<QPushButton>(page, "verifyButton")->click();
        // Why the field was emptied stays under it, not in a message that goes away by itself.
        auto *error = child<QLabel>(page, "codeError");
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisibleTo(page), 10000);
        QCOMPARE(error->text(), QString("Invalid code. Please try again."));
        // The message must be in the page alone, so no snack bar may repeat it.
        QVERIFY(snackText(&root).isEmpty());
        QCOMPARE(root.screen(), page);
        auto *code = child<QLineEdit>(page, "codeField");
        QVERIFY(code->text().isEmpty());
        // A screen reader gets the reason through the field itself, so its description must match
        // the visible message.
        QCOMPARE(code->accessibleDescription(), error->text());

        // The pending second step is still there: the right code, typed on the same page, signs in.
        QTest::keyClicks(code, QStringLiteral("424242"));
        // Typing a new code withdraws the old message before anything is sent.
        QVERIFY(!error->isVisibleTo(page));
        child<QPushButton>(page, "verifyButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QLabel *>(root.screen()), 10000);
        QCOMPARE(awaitTask(f.container->future(authNotifierProvider)), AuthState(AuthStateAuthenticated{}));
        QCOMPARE(f.container->read(lockNotifierProvider), LockState::Unlocked);
        QCOMPARE(f.session->syncs, 1);
        // One request without a code, one with the wrong code and one with the right code. A
        // higher count would mean that a step was repeated.
        QCOMPARE(s.tokenRequests, 3);
        // Fully decoded because the @ may be percent-encoded in the form. The check also relies on
        // the token request being the last one the server received.
        QCOMPARE(s.server.requests().constLast().form().queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded),
                 QString("user@example.com"));
        QCOMPARE(awaitTask(f.storage->getAccessToken()), std::optional<QString>(QStringLiteral("acc")));
    }

    // A token endpoint silent past the receive limit: the form says so where it stays, with the
    // seconds waited and the setting to raise, no pop-up takes its place, and the log tells
    // what timed out without a word of the form; a second press does the same.
    void silentTokenEndpointIsToldOnTheForm()
    {
        ServerSignInFixture s;
        // Takes the request and sends nothing back, which leaves the client to run into its own
        // receive limit.
        s.answerToken = [](const TestHttpRequest &) {
            TestHttpResponse silent;
            silent.stall = true;
            return silent;
        };
        SignInFixture &f = s.fixture;
        // Stored before the server setup and the first read of the configuration, and confirmed
        // just below, so the test waits about a second per press instead of the usual limit.
        f.prefs->setValue(QStringLiteral("sv_server-receive-timeout"), QStringLiteral("1"));
        QVERIFY(s.start());
        QCOMPARE(awaitTask(f.container->future(serverConfigProvider)).receiveTimeoutSeconds(), 1);
        MiniRouter root(*f.container);
        root.show();
        auto *page = qobject_cast<LoginPage *>(root.screen());
        QVERIFY(page);
        auto *note = child<QLabel>(page, "failureNote");
        QVERIFY(!note->isVisible());

        // Capturing starts after the setup, so the lines counted below come from the two presses.
        LogCapture log;
        child<QLineEdit>(page, "emailField")->setText(QStringLiteral("user@example.com"));
        child<QLineEdit>(page, "passwordField")->setText(QStringLiteral("master password"));
        // The second round starts with the note of the first still visible, which is what makes
        // the hidden-note check inside the loop worthwhile.
        for (int press = 1; press <= 2; ++press) {
            child<QPushButton>(page, "signInButton")->click();
            // Checked straight after the click with no waiting, so the sign-in must be marked as
            // running before the click handler returns.
            QVERIFY(isSignInRunning(*f.container));
            QVERIFY(!note->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!isSignInRunning(*f.container), 30000);
            QCOMPARE(root.screen(), page);
            QVERIFY(note->isVisible());
            // Exactly one request per press: 1 after the first and 2 after the second, so a
            // timeout does not lead to a silent retry.
            QCOMPARE(s.tokenRequests, press);
        }
        // The number of seconds is left open and both singular and plural pass, so the wording is
        // fixed but not the measured time. The setting's name must follow in the same text.
        static const QRegularExpression told(
            QStringLiteral("^The server did not answer the sign-in: nothing arrived for \\d+ seconds?\\. .*"
                           "server-receive-timeout"));
        QVERIFY2(told.match(note->text()).hasMatch(), qPrintable(note->text()));
        QCOMPARE(note->accessibleName(), note->text());
        QCOMPARE(snackText(&root), QString());

        const QString lines = log.text();
        // One line for each press, naming the kind of timeout, the method and the path.
        QCOMPARE(lines.count(QStringLiteral("[Auth] sign-in failed: timed_out | receive timeout POST "
                                            "/identity/connect/token")),
                 2);
        // The log must hold neither the password nor the start of the e-mail address. On failure
        // the captured lines are printed.
        QVERIFY2(!lines.contains(QStringLiteral("master password")) && !lines.contains(QStringLiteral("user@")),
                 qPrintable(lines));
    }

    void twoFactorCodeFieldFollowsTheProvider()
    {
        SignInFixture f;
        awaitTask(f.container->future(authNotifierProvider));
        QWidget root;
        new LocalizationScope(&root, QStringLiteral("en"));
        // The page is built directly from a hand-made state, without the router or a login,
        // because just its reaction to the provider chips is tested.
        auto *page = new TwoFactorPage(
            *f.container,
            AuthStateTwoFactorRequired{
                {TwoFactorProvider::Authenticator, TwoFactorProvider::YubiKey, TwoFactorProvider::WebAuthn},
                TwoFactorProvider::Authenticator},
            &root);
        root.show();
        auto *code = child<QLineEdit>(page, "codeField");
        QTest::keyClicks(code, QStringLiteral("123"));
        const auto chips = page->findChildren<QPushButton *>(QStringLiteral("providerChip"));
        // Chips are reached by index, so they must follow the order of the provider list: 0
        // Authenticator, 1 YubiKey, 2 WebAuthn.
        QCOMPARE(chips.at(1)->text(), QString("YubiKey"));
        chips.at(1)->click();
        // The three digits belonged to the other provider and must not be left in front of the new
        // code.
        QVERIFY(code->text().isEmpty());
        // Fifty letters are typed and 44 are kept, the length of a YubiKey OTP. Letters pass here
        // although the authenticator field drops them, so both the filter and the limit change
        // with the provider.
        const QString otp(50, QLatin1Char('c'));
        QTest::keyClicks(code, otp);
        QCOMPARE(code->text(), otp.left(44));
        QCOMPARE(code->placeholderText(), QString("Insert your YubiKey and touch it to generate the OTP"));

        // WebAuthn has no code to type, so the field and its button both go.
        chips.at(2)->click();
        QVERIFY(!code->isVisibleTo(page));
        QVERIFY(!child<QPushButton>(page, "verifyButton")->isVisibleTo(page));
    }

    void oneProviderShowsNoChipsAndBackReturnsToIdle()
    {
        SignInFixture f;
        awaitTask(f.container->future(authNotifierProvider));
        f.repository->twoFactorProviders = {TwoFactorProvider::Email};
        // The login is finished before the router is built, so the router has to open the
        // two-factor page as its first screen instead of arriving from the login page.
        awaitTask(f.container->read(authNotifierProvider.notifier)
                      .login(QStringLiteral("a@b.c"), f.repository->correctPassword, false));
        MiniRouter root(*f.container);
        root.show();
        auto *page = qobject_cast<TwoFactorPage *>(root.screen());
        QVERIFY(page);
        // Passes whether the page makes no chip or makes one and hides it.
        for (QPushButton *chip : page->findChildren<QPushButton *>(QStringLiteral("providerChip")))
            QVERIFY(!chip->isVisibleTo(page));
        child<QToolButton>(page, "backButton")->click();
        // Going back must drop the pending second step from the sign-in state itself, not just
        // change the screen.
        QCOMPARE(awaitTask(f.container->future(authNotifierProvider)), AuthState(AuthStateIdle{}));
        QTRY_VERIFY(qobject_cast<LoginPage *>(root.screen()));
    }

    void wrongPasswordOnTheLockScreen()
    {
        SignInFixture f;
        // With tokens stored before the provider is first read, the app starts signed in but
        // locked, and the router opens the lock screen.
        awaitTask(f.storage->saveTokens(QStringLiteral("a"), QStringLiteral("r")));
        awaitTask(f.container->future(authNotifierProvider));
        MiniRouter root(*f.container);
        root.show();
        // Focus is given to a window that is really on screen, so the focus checks below need it
        // exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        auto *lock = qobject_cast<LockScreen *>(root.screen());
        QVERIFY(lock);
        auto *field = child<PasswordField>(lock, "passwordField");
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("wrong"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(child<QLabel>(lock, "errorText")->text(), QString("Incorrect password"));
        // After a refusal the field is empty, focused and usable again, so the next attempt can be
        // typed at once. The second half of the test relies on this.
        QVERIFY(field->text().isEmpty());
        QVERIFY(field->hasFocus());
        QVERIFY(!lock->isBusy());

        QTest::keyClicks(field, f.repository->correctPassword);
        child<QPushButton>(lock, "unlockButton")->click();
        QTRY_VERIFY(qobject_cast<QLabel *>(root.screen()));
        // The single sync belongs to the successful unlock, and the wrong password must add none.
        QCOMPARE(f.session->syncs, 1);
    }

    void signOutFromTheLockScreenShowsTheLoginPageWithTheAccount()
    {
        SignInFixture f;
        awaitTask(f.storage->saveTokens(QStringLiteral("a"), QStringLiteral("r")));
        awaitTask(f.storage->saveUserEmail(QStringLiteral("me@x.org")));
        awaitTask(f.storage->savePassword(QStringLiteral("pw")));
        awaitTask(f.container->future(authNotifierProvider));
        MiniRouter root(*f.container);
        root.show();
        // Searched from the current screen, with no changes set as unsent, so the click signs out
        // without a question.
        child<QPushButton>(root.screen(), "signOutButton")->click();
        QTRY_VERIFY(qobject_cast<LoginPage *>(root.screen()));
        // Signing out removes the access token but keeps the stored e-mail and password, so the
        // login page comes up filled in with the remember box ticked.
        QTRY_COMPARE(child<QLineEdit>(&root, "emailField")->text(), QString("me@x.org"));
        QTRY_VERIFY(child<QCheckBox>(&root, "rememberBox")->isChecked());
        QVERIFY(!awaitTask(f.storage->getAccessToken()));
    }

    // Changes the server has not taken stay behind with a sign-out: the lock screen says how
    // many and offers to stay; without any it signs out at once, as before.
    void signOutFromTheLockScreenWarnsOfUnsentChanges_data()
    {
        // The two counts are reported in separate paragraphs, and a count of zero leaves its
        // paragraph out.
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("warning");
        // The last paragraph counts every change left behind, the refused ones with the waiting ones.
        const auto note = [](int count) {
            return count == 1 ? QStringLiteral("This change stays on this device and shows again only when you sign in "
                                               "to this account.")
                              : QStringLiteral("These %1 changes stay on this device and show again only when you "
                                               "sign in to this account.")
                                    .arg(count);
        };
        QTest::newRow("waiting") << 3 << 0 << "3 changes have not reached the server yet.\n\n" + note(3);
        // One change left behind is spoken of as one.
        QTest::newRow("refused") << 0 << 1 << "1 change was refused by the server.\n\n" + note(1);
        // Covers singular and plural in one text: 1 waiting and 2 refused, with a last paragraph
        // for 1 + 2 = 3 changes.
        QTest::newRow("both") << 1 << 2
                              << "1 change has not reached the server yet.\n\n2 changes were refused by the server.\n\n"
                                     + note(3);
    }
    void signOutFromTheLockScreenWarnsOfUnsentChanges()
    {
        QFETCH(int, waiting);
        QFETCH(int, refused);
        QFETCH(QString, warning);
        SignInFixture f;
        // Set before the lock screen is used, since sign-out decides by these counts whether to
        // ask.
        f.session->unsent = UnsentChanges{waiting, refused};
        awaitTask(f.storage->saveTokens(QStringLiteral("a"), QStringLiteral("r")));
        awaitTask(f.storage->saveUserEmail(QStringLiteral("me@x.org")));
        awaitTask(f.storage->savePassword(QStringLiteral("pw")));
        awaitTask(f.container->future(authNotifierProvider));
        MiniRouter root(*f.container);
        root.show();
        auto *lock = qobject_cast<LockScreen *>(root.screen());
        QVERIFY(lock);
        child<QPushButton>(lock, "signOutButton")->click();
        QDialog *dialog = nullptr;
        // The dialog is opened some time after the click, so the search is repeated until it gives
        // a pointer. The extra parentheses mark the assignment as intended.
        QTRY_VERIFY((dialog = lock->findChild<QDialog *>("signOutUnsentConfirm")));
        QCOMPARE(dialog->findChild<QLabel *>("dialogText")->text(), warning);
        QPushButton *stay = dialog->findChild<QPushButton *>("cancel");
        QCOMPARE(stay->text(), QStringLiteral("Stay signed in"));
        QCOMPARE(dialog->findChild<QPushButton *>("confirm")->text(), QStringLiteral("Sign out"));
        stay->click();
        // Nothing is supposed to happen after Stay, so there is no condition to poll. The short
        // pause gives a sign-out started by mistake time to show itself.
        QTest::qWait(50);
        QCOMPARE(root.screen(), lock);
        QVERIFY(awaitTask(f.storage->getAccessToken()));
        QVERIFY(!lock->isBusy());

        child<QPushButton>(lock, "signOutButton")->click();
        // The first dialog may still exist as a hidden child, so being found is not enough and the
        // dialog must also be visible.
        QTRY_VERIFY((dialog = lock->findChild<QDialog *>("signOutUnsentConfirm")) && dialog->isVisible());
        dialog->findChild<QPushButton *>("confirm")->click();
        QTRY_VERIFY(qobject_cast<LoginPage *>(root.screen()));
        QVERIFY(!awaitTask(f.storage->getAccessToken()));
    }
};

// Follows the class because the generated meta-object code included after it needs the full
// definition.
OLVARIN_TEST(TestSignInPages)
#include "tst_sign_in_pages.moc"
