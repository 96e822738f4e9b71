/*
 * Drives the app's lock through sign-in, idle time, explicit locking and password unlock, and
 * checks what each leaves behind. Each test builds its own fixture, so keys, session counters and
 * temporary state start fresh, and nearly all of them go through signIn() first to reach Unlocked.
 * Two kinds of time are in play: the fixture's clock moves only by advance(), while settle() and
 * the awaited tasks let real asynchronous work finish. A timer must therefore be settled before
 * the clock is advanced, or the advance would pass before the timer exists.
 */
#include "features/auth/domain/auth_notifier.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/vault/domain/vault_store.h"
#include "platform/files/private_temp_dir.h"

#include "support/await_task.h"
#include "support/fake_server_vault.h"
#include "support/fake_clipboard.h"
#include "support/sign_in_fixture.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Signs in with the password, which releases the lock and starts the idle timer.
void signIn(SignInFixture &f)
{
    // The notifier's first state is awaited before login() is called, so that the initial load
    // cannot finish later and overlap with the sign-in.
    awaitTask(f.container->future(authNotifierProvider));
    awaitTask(f.container->read(authNotifierProvider.notifier)
                  .login(QStringLiteral("a@b.c"), f.repository->correctPassword, false));
    QCOMPARE(f.container->read(lockNotifierProvider), LockState::Unlocked);
}

// The server vault's store over a fake server: its session counts the idle time of this lock.
std::vector<Override> withServerStore()
{
    // Each call makes a new fake server, so tests share no vault data. The store is given as a
    // factory, which means it is built inside the container when vaultStoreProvider is read.
    return {serverVaultPartsProvider.overrideWithValue(sharedPartsOf(std::make_shared<FakeServerVault>())),
            vaultStoreProvider.overrideWith(makeServerVaultStore)};
}

// Lets the timer restarts, which read the setting asynchronously, finish.
void settle()
{
    // Runs the real event loop for 20 ms without moving the fixture's clock, so no idle time is
    // used up here.
    QTest::qWait(20);
}

} // namespace

// Qt Test runs each private slot as a test and repeats a slot for the rows of the slot with the
// same name plus _data.
class TestLockNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Only the numeric, non-zero setting gives a timer. The empty string in the "absent" row is
    // never stored: the test skips the write for it.
    void autoLockMinutesDecideTheTimer_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("timer");
        QTest::newRow("5 minutes") << "5" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("absent") << "" << false;
        QTest::newRow("a word") << "five" << false;
    }
    void autoLockMinutesDecideTheTimer()
    {
        QFETCH(QString, setting);
        QFETCH(bool, timer);
        SignInFixture f(false, SignInFixture::Scripted, withServerStore());
        // Written before the sign-in, since that is what starts the timer and reads the setting.
        if (!setting.isEmpty())
            f.prefs->setValue(QStringLiteral("sv_auto_lock_minutes"), setting);
        signIn(f);
        settle();
        // The idle count is the vault session's, over this lock.
        VaultSession &session = f.container->read(vaultStoreProvider);
        // Reading the store has just built the session, whose own timer start needs the event loop
        // as well.
        settle();
        QCOMPARE(session.hasPendingIdleLock(), timer);
        // Far beyond the 5 minutes of the first row, so the other rows show that the lock does not
        // come at all, not merely that it comes late.
        f.clock->advance(60min);
        QCOMPARE(f.container->read(lockNotifierProvider), timer ? LockState::Locked : LockState::Unlocked);
    }

    // The press at 3:00 moves the deadline from 5:00 to 8:00. The clock is then taken to 7:59,
    // still unlocked, and to 8:00, locked.
    void locksFiveMinutesAfterTheLastPointerPress()
    {
        SignInFixture f(false, SignInFixture::Scripted, withServerStore());
        awaitTask(f.storage->saveAutoLockMinutes(5));
        signIn(f);
        settle();
        VaultSession &session = f.container->read(vaultStoreProvider);
        settle();
        f.clock->advance(3min);
        // Two restarts back to back, with no settling between them, overlap in their asynchronous
        // reading of the setting. Exactly one timer may remain, or a leftover one could lock too
        // early.
        session.noteActivity();
        session.noteActivity();
        settle();
        QCOMPARE(f.clock->activeTimers(), 1);
        f.clock->advance(4min + 59s);
        QCOMPARE(f.container->read(lockNotifierProvider), LockState::Unlocked);
        f.clock->advance(1s);
        QCOMPARE(f.container->read(lockNotifierProvider), LockState::Locked);
        QVERIFY(!f.crypto().hasMasterKey());
        QCOMPARE(f.session->resets, 1);

        // Restarts while locked start nothing.
        session.noteActivity();
        settle();
        QCOMPARE(f.clock->activeTimers(), 0);
    }

    // Calls lock() directly, without any idle time, and checks each thing a lock has to clear.
    void lockDropsKeysResetsVaultAndWipesTempFiles()
    {
        SignInFixture f;
        signIn(f);
        QFile temp(privateTempDirPath() + QStringLiteral("/export.csv"));
        QVERIFY(temp.open(QIODevice::WriteOnly));
        temp.write("secret");
        temp.close();
        f.container->read(lockNotifierProvider.notifier).lock();
        QCOMPARE(f.container->read(lockNotifierProvider), LockState::Locked);
        QVERIFY(!f.crypto().hasMasterKey());
        QCOMPARE(f.session->resets, 1);
        // The state, the key and the session are checked right after lock() returns, but the
        // file's removal is polled for, as it may finish later.
        QTRY_VERIFY(!QFile::exists(temp.fileName()));
    }

    // A lock and a sign-out take a copied secret off the clipboard at once, not 30 s later; what
    // the user copied since is theirs and stays.
    void theSessionsEndTakesACopiedSecretOffTheClipboard_data()
    {
        // In each row "left" equals "userCopiedThen": the secret never survives, and "notes" does.
        QTest::addColumn<bool>("signOut");
        QTest::addColumn<QString>("userCopiedThen"); // empty: nothing
        QTest::addColumn<QString>("left");
        QTest::newRow("lock") << false << ""
                              << "";
        QTest::newRow("sign-out") << true << ""
                                  << "";
        QTest::newRow("lock after the user copied other text") << false << "notes"
                                                               << "notes";
        QTest::newRow("sign-out after the user copied other text") << true << "notes"
                                                                   << "notes";
    }
    void theSessionsEndTakesACopiedSecretOffTheClipboard()
    {
        QFETCH(bool, signOut);
        QFETCH(QString, userCopiedThen);
        QFETCH(QString, left);
        auto clipboard = std::make_shared<FakeClipboard>();
        // The test keeps its own pointer to the fake clipboard, so it can read it and also write
        // to it as the user would.
        SignInFixture f(false, SignInFixture::Scripted, {clipboardProvider.overrideWithValue(clipboard)});
        signIn(f);
        awaitTask(f.container->read(serverVaultNotifierProvider.notifier).copyToClipboard(QStringLiteral("hunter2")));
        QCOMPARE(clipboard->text(), QStringLiteral("hunter2"));
        // Stays well short of the 30 s after which a copied secret is cleared anyway, so an empty
        // clipboard below can only come from the lock or the sign-out.
        f.clock->advance(5s);
        if (!userCopiedThen.isEmpty())
            clipboard->setText(userCopiedThen);
        if (signOut)
            awaitTask(f.container->read(authNotifierProvider.notifier).logout());
        else
            f.container->read(lockNotifierProvider.notifier).lock();
        // Signing out ends in Locked too, so both branches share this check.
        QCOMPARE(f.container->read(lockNotifierProvider), LockState::Locked);
        QCOMPARE(clipboard->text(), left);
    }

    void unlockWithPassword_data()
    {
        QTest::addColumn<bool>("correct");
        QTest::newRow("right password") << true;
        QTest::newRow("wrong password") << false;
    }
    // A right password returns true, unlocks and starts one sync. A wrong one returns false
    // without throwing, stays locked and syncs nothing.
    void unlockWithPassword()
    {
        QFETCH(bool, correct);
        SignInFixture f;
        signIn(f);
        auto &lock = f.container->read(lockNotifierProvider.notifier);
        lock.lock();
        // Taken after the sign-in and the lock, so that syncs they may have caused are not counted
        // as the unlock's.
        const int syncsBefore = f.session->syncs;
        const bool unlocked = awaitTask(
            lock.unlockWithPassword(correct ? f.repository->correctPassword : QStringLiteral("nope")));
        QCOMPARE(unlocked, correct);
        QCOMPARE(f.container->read(lockNotifierProvider), correct ? LockState::Unlocked : LockState::Locked);
        QCOMPARE(f.session->syncs, syncsBefore + (correct ? 1 : 0));
    }

    void noBiometricsOnThisPlatform()
    {
        SignInFixture f;
        // With a password stored, the refusal below cannot be put down to there being nothing to
        // unlock with.
        awaitTask(f.storage->savePassword(QStringLiteral("pw")));
        auto &lock = f.container->read(lockNotifierProvider.notifier);
        QVERIFY(!awaitTask(lock.canUseBiometrics()));
        QVERIFY(!awaitTask(lock.unlockWithBiometrics(QStringLiteral("Unlock Olvarin"))));
    }
};

OLVARIN_TEST_GUILESS(TestLockNotifier)
#include "tst_lock_notifier.moc"
