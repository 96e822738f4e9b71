/*
 * Drives the sign-in notifier through a provider container and checks both the state it publishes
 * and what it leaves behind: stored values, the master key, the lock state and the number of
 * syncs. Each test function builds its own SignInFixture, so nothing carries over between tests or
 * data rows. A typical test seeds storage, reads the state once so that the notifier has built its
 * start state, sets how the fixture's parts will answer, awaits one notifier call and then
 * compares. Failures are expected to arrive as states, not as exceptions out of the awaited call.
 */
#include "features/auth/domain/auth_notifier.h"
#include "core/network/http_exception.h"
#include "features/lock/domain/lock_notifier.h"

#include "support/await_task.h"
#include "support/sign_in_fixture.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// Waits for the provider's future, so the first call in a test also makes the notifier build its
// start state from storage. That is why several tests call it and drop the result before they sign
// in.
AuthState stateOf(SignInFixture &f)
{
    return awaitTask(f.container->future(authNotifierProvider));
}

// The reference belongs to the fixture's container, so it must not outlive the fixture. Callers
// fetch it anew for each use.
AuthNotifier &notifier(SignInFixture &f)
{
    return f.container->read(authNotifierProvider.notifier);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot it is named after, which then runs once per row.
class TestAuthNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startStateFollowsTheStoredAccessToken()
    {
        SignInFixture empty;
        // An address and a password without a token must still give Idle: the access token alone
        // decides the start state.
        awaitTask(empty.storage->saveUserEmail(QStringLiteral("a@b.c")));
        awaitTask(empty.storage->savePassword(QStringLiteral("pw"))); // as an earlier version kept it
        // This first read is also what clears the old password, so the storage checks have to come
        // after it.
        QCOMPARE(stateOf(empty), AuthState(AuthStateIdle{}));
        // Only the choice it stood for stays.
        QVERIFY(!awaitTask(empty.storage->getSavedPassword()));
        // Nothing here set this choice directly; it is true because a password had been stored.
        QVERIFY(awaitTask(empty.storage->getRememberPassword()));
        // Looks at the keychain entries themselves, as an empty answer from the getter alone would
        // not prove that the entry is gone.
        QVERIFY(!empty.keychain->entries().contains(QStringLiteral("sv_saved_password")));

        // Needs a fresh fixture, because the tokens must be in storage before the notifier is
        // first read.
        SignInFixture signedIn;
        awaitTask(signedIn.storage->saveTokens(QStringLiteral("t"), QStringLiteral("r")));
        QCOMPARE(stateOf(signedIn), AuthState(AuthStateAuthenticated{}));
        // Being authenticated and being unlocked are separate: a stored token restores the first,
        // not the second.
        QCOMPARE(signedIn.container->read(lockNotifierProvider), LockState::Locked);
    }

    void passwordSignInUnlocksStartsSyncAndAppliesRememberChoice_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("forgotten") << false;
    }
    void passwordSignInUnlocksStartsSyncAndAppliesRememberChoice()
    {
        QFETCH(bool, remember);
        SignInFixture f;
        // The old password makes the remember choice true at start, as the first test shows. The
        // "forgotten" row therefore proves that login turns it back to false, not merely that it
        // was never set.
        awaitTask(f.storage->savePassword(QStringLiteral("old")));
        stateOf(f);
        QList<AuthState> seen;
        // Subscribed after the start state has settled, so the first state recorded is the one
        // login publishes. The subscription has to stay in scope while login runs.
        auto sub = f.container->listen(authNotifierProvider,
                                       [&](const AsyncValue<AuthState> &v) { seen.append(v.value()); });
        awaitTask(notifier(f).login(QStringLiteral("User@Example.com"), f.repository->correctPassword, remember));
        QCOMPARE(seen.constFirst(), AuthState(AuthStateLoading{}));
        QCOMPARE(seen.constLast(), AuthState(AuthStateAuthenticated{}));
        QCOMPARE(f.container->read(lockNotifierProvider), LockState::Unlocked);
        QCOMPARE(f.session->syncs, 1);
        // The master password is never stored: only the choice is.
        QVERIFY(!awaitTask(f.storage->getSavedPassword()));
        QCOMPARE(awaitTask(f.storage->getRememberPassword()), remember);
    }

    void failuresBecomeErrorStates_data()
    {
        // The column type must match exactly what is streamed in, so each lambda is wrapped in
        // std::function; a bare lambda has a type of its own.
        QTest::addColumn<std::function<void()>>("failure");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("credentials");
        QTest::newRow("no server") << std::function<void()>([] { throw NoServerConfiguredException(); }) << "no_server"
                                   << "Exception: no_server_configured" << false;
        QTest::newRow("404") << std::function<void()>([] {
            throw ServerEndpointNotFoundException(QStringLiteral("http://h/api/accounts/prelogin"));
        }) << "endpoint_not_found"
                             << "URL: http://h/api/accounts/prelogin" << false;
        // The form names the seconds the server was silent for (rounded, at least one).
        QTest::newRow("silent server") << std::function<void()>([] {
            HttpException silent(HttpException::Kind::ReceiveTimeout, HttpRequest{});
            // 10400 ms is 10.4 s, which gives the detail "10".
            silent.setWaitedMs(10400);
            throw silent;
        }) << "timed_out"
                                       << "10" << false;
        QTest::newRow("anything else") << std::function<void()>([] { throw StateError(QStringLiteral("boom")); })
                                       << "generic"
                                       << "Bad state: boom" << false;
    }
    void failuresBecomeErrorStates()
    {
        QFETCH(std::function<void()>, failure);
        QFETCH(QString, code);
        QFETCH(QString, detail);
        QFETCH(bool, credentials);
        SignInFixture f;
        stateOf(f);
        // The failure is thrown at prelogin, before the password can be judged, so every row
        // expects the credentials flag to be false.
        f.repository->failPrelogin = failure;
        awaitTask(notifier(f).login(QStringLiteral("a@b.c"), QStringLiteral("pw"), false));
        QCOMPARE(stateOf(f), AuthState(AuthStateError{code, detail, credentials}));
        QCOMPARE(f.container->read(lockNotifierProvider), LockState::Locked);
    }

    void wrongPasswordIsACredentialsError()
    {
        SignInFixture f;
        stateOf(f);
        // Remember is true here to show that a refused password is not stored even when the user
        // asked for it.
        awaitTask(notifier(f).login(QStringLiteral("a@b.c"), QStringLiteral("wrong"), true));
        QCOMPARE(stateOf(f), AuthState(AuthStateError{QStringLiteral("invalid_credentials"), QString(), true}));
        QVERIFY(!awaitTask(f.storage->getSavedPassword()));
    }

    void twoFactorFlow()
    {
        SignInFixture f;
        stateOf(f);
        f.repository->twoFactorProviders = {TwoFactorProvider::Email, TwoFactorProvider::Authenticator};
        awaitTask(notifier(f).login(QStringLiteral("a@b.c"), f.repository->correctPassword, false));
        // The right password alone does not finish the sign-in: the state lists both providers,
        // with Email selected.
        QCOMPARE(stateOf(f),
                 AuthState(AuthStateTwoFactorRequired{f.repository->twoFactorProviders, TwoFactorProvider::Email}));
        QVERIFY(notifier(f).hasPendingTwoFactor());

        // A wrong code keeps the second step and its pending data, so the user tries again there.
        QList<AuthState> states;
        const ProviderSubscription watching = f.container->listen(
            authNotifierProvider, [&](const AsyncValue<AuthState> &v) { states << v.value(); });
        awaitTask(notifier(f).submitTwoFactor(QStringLiteral("000000"), TwoFactorProvider::Authenticator, false));
        const QList<TwoFactorProvider> providers = f.repository->twoFactorProviders;
        // The whole list is compared, so no other state may slip in between. The third field is
        // true while the code is being checked and false once it is refused; the selection moves
        // from Email to the provider that was submitted.
        QCOMPARE(states, (QList<AuthState>{
                             AuthStateTwoFactorRequired{providers, TwoFactorProvider::Authenticator, true, QString()},
                             AuthStateTwoFactorRequired{providers, TwoFactorProvider::Authenticator, false,
                                                        QStringLiteral("invalid_2fa_code")}}));
        QVERIFY(notifier(f).hasPendingTwoFactor());
        // No sync may start before the second step succeeds; the count reaches 1 only after the
        // right code below.
        QCOMPARE(f.session->syncs, 0);

        awaitTask(notifier(f).submitTwoFactor(f.repository->correctCode, TwoFactorProvider::Authenticator, true));
        QCOMPARE(stateOf(f), AuthState(AuthStateAuthenticated{}));
        QVERIFY(!notifier(f).hasPendingTwoFactor());
        QCOMPARE(f.repository->lastProvider, TwoFactorProvider::Authenticator);
        QVERIFY(f.repository->lastRememberDevice);
        QCOMPARE(f.container->read(lockNotifierProvider), LockState::Unlocked);
        QCOMPARE(f.session->syncs, 1);
    }

    void cancellingTwoFactorDropsTheKeyAndReturnsToIdle()
    {
        SignInFixture f;
        stateOf(f);
        f.repository->twoFactorProviders = {TwoFactorProvider::Authenticator};
        awaitTask(notifier(f).login(QStringLiteral("a@b.c"), f.repository->correctPassword, false));
        // The master key already exists while the code is awaited, which is why cancelling has to
        // drop it as well as reset the state.
        QVERIFY(f.crypto().hasMasterKey());
        notifier(f).cancelTwoFactor();
        QCOMPARE(stateOf(f), AuthState(AuthStateIdle{}));
        QVERIFY(!f.crypto().hasMasterKey());

        // Nothing pending any more: nothing is sent.
        awaitTask(notifier(f).submitTwoFactor(f.repository->correctCode, TwoFactorProvider::Authenticator, false));
        QCOMPARE(stateOf(f), AuthState(AuthStateError{QStringLiteral("generic"), QString(), false}));
        // The error state alone would not show that the repository was left alone, so its calls
        // are counted.
        QCOMPARE(f.repository->twoFactorCalls, 0);
    }

    void deviceWipedRunsTheCheckWhateverItFinds_data()
    {
        QTest::addColumn<bool>("checkFails");
        QTest::newRow("no wipe pending") << false;
        QTest::newRow("check fails") << true;
    }
    // Both rows expect the same end: one check and the DeviceWiped state. A check that fails must
    // not replace that state with an error.
    void deviceWipedRunsTheCheckWhateverItFinds()
    {
        QFETCH(bool, checkFails);
        SignInFixture f;
        stateOf(f);
        f.repository->deviceWiped = true;
        f.wipeGate->fail = checkFails;
        awaitTask(notifier(f).login(QStringLiteral("a@b.c"), f.repository->correctPassword, false));
        QCOMPARE(stateOf(f), AuthState(AuthStateDeviceWiped{}));
        QCOMPARE(f.wipeGate->checks, 1);
    }

    void passkeySignIn_data()
    {
        // The outcome either returns tokens or throws, standing in for the passkey exchange.
        QTest::addColumn<std::function<PasskeyTokens()>>("outcome");
        QTest::addColumn<QString>("email");
        QTest::addColumn<AuthState>("expected");
        QTest::addColumn<QString>("storedEmail");
        const auto ok = [] { return PasskeyTokens{QStringLiteral("a"), QStringLiteral("r")}; };
        QTest::newRow("e-mail stored lower-case")
            << std::function<PasskeyTokens()>(ok) << " Me@X.org " << AuthState(AuthStateAuthenticated{}) << "me@x.org";
        QTest::newRow("no e-mail keeps the stored one")
            << std::function<PasskeyTokens()>(ok) << "" << AuthState(AuthStateAuthenticated{}) << "old@x.org";
        // Cancelling is the user's choice, so it leads back to Idle and not to an error. The
        // lambda spells out its return type because a body that only throws would be deduced as
        // void and not fit the column.
        QTest::newRow("cancelled") << std::function<PasskeyTokens()>(
            []() -> PasskeyTokens { throw PasskeyCancelledException(); })
                                   << "" << AuthState(AuthStateIdle{}) << "old@x.org";
        QTest::newRow("unsupported") << std::function<PasskeyTokens()>([]() -> PasskeyTokens {
            throw PasskeyNotSupportedException();
        }) << "" << AuthState(AuthStateError{"passkey_unsupported", "", false})
                                     << "old@x.org";
        QTest::newRow("refused") << std::function<PasskeyTokens()>([]() -> PasskeyTokens {
            throw PasskeyServerException(QStringLiteral("no_credentials"));
        }) << "" << AuthState(AuthStateError{"passkey_failed", "no_credentials", false})
                                 << "old@x.org";
    }
    void passkeySignIn()
    {
        QFETCH(std::function<PasskeyTokens()>, outcome);
        QFETCH(QString, email);
        QFETCH(AuthState, expected);
        QFETCH(QString, storedEmail);
        SignInFixture f(true);
        // A known earlier address lets each row tell an overwritten e-mail from one that was kept.
        awaitTask(f.storage->saveUserEmail(QStringLiteral("old@x.org")));
        stateOf(f);
        f.webAuthn->outcome = outcome;
        // An empty cell stands for no e-mail at all and is passed as nullopt, not as an empty
        // string.
        awaitTask(notifier(f).loginWithPasskey(email.isEmpty() ? std::nullopt : std::optional<QString>(email)));
        QCOMPARE(stateOf(f), expected);
        QCOMPARE(awaitTask(f.storage->getUserEmail()), std::optional<QString>(storedEmail));
        // No key was derived: the lock screen follows.
        QCOMPARE(f.container->read(lockNotifierProvider), LockState::Locked);
    }

    void signOutEndsLockedAndKeepsTheAccount()
    {
        SignInFixture f;
        stateOf(f);
        // Signs in with remember set, so that the check after logout can show the choice survives.
        awaitTask(notifier(f).login(QStringLiteral("a@b.c"), f.repository->correctPassword, true));
        QCOMPARE(f.container->read(lockNotifierProvider), LockState::Unlocked);
        // The vault's requests end with the account while its tokens are still there: none of
        // them can take the next account's.
        std::optional<quint64> removalsAtEnd;
        // Records the count of token removals at the moment the account ends. The optional stays
        // empty if the callback never runs, so the comparison below fails in that case too.
        f.session->onAccountEnd = [&] { removalsAtEnd = f.storage->tokenRemovals(); };
        const quint64 removalsBefore = f.storage->tokenRemovals();
        awaitTask(notifier(f).logout());
        // Equal counts prove the order: had logout removed the tokens first, the recorded count
        // would be higher than the one taken before.
        QCOMPARE(removalsAtEnd, std::optional(removalsBefore));
        QCOMPARE(stateOf(f), AuthState(AuthStateIdle{}));
        QCOMPARE(f.container->read(lockNotifierProvider), LockState::Locked);
        QVERIFY(!f.crypto().hasMasterKey());
        QVERIFY(!awaitTask(f.storage->getAccessToken()));
        QVERIFY(awaitTask(f.storage->getRememberPassword()));
        QCOMPARE(f.session->resets, 1);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
OLVARIN_TEST_GUILESS(TestAuthNotifier)
#include "tst_auth_notifier.moc"
