#include "features/vault/domain/vault_session.h"

#include "core/storage/db_crypto_service.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/vault/domain/vault_session_end.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "local_vault_test_env.h"
#include "support/fake_server_vault.h"
#include "support/sign_in_fixture.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

using State = VaultSession::State;

QString nameOf(State state)
{
    switch (state) {
    case State::Locked: return QStringLiteral("locked");
    case State::Unlocking: return QStringLiteral("unlocking");
    case State::Open: return QStringLiteral("open");
    case State::Ended: return QStringLiteral("ended");
    }
    return {};
}

// Counts the session ends heard by what drops the vault's data (onVaultSessionEnd) and by what
// drops what a server account fetched (onServerVaultSessionEnd), as the features' holders do.
struct SessionEndCounts
{
    int vault = 0;
    int account = 0;
};

std::shared_ptr<SessionEndCounts> makeSessionEndCounts(Ref &ref)
{
    auto counts = std::make_shared<SessionEndCounts>();
    std::weak_ptr<SessionEndCounts> weak = counts;
    onVaultSessionEnd(ref, [weak] {
        if (auto alive = weak.lock())
            ++alive->vault;
    });
    onServerVaultSessionEnd(ref, [weak] {
        if (auto alive = weak.lock())
            ++alive->account;
    });
    return counts;
}

const Provider<SessionEndCounts> sessionEndCountsProvider{makeSessionEndCounts};

// Either vault behind its store, opened, locked and unlocked the way its own screens do it: the
// server vault by a sign-in and the lock screen, the local vault by its sign-in page.
class SessionHarness
{
public:
    explicit SessionHarness(bool local) : m_local(local), m_env(overrides(local))
    {
        m_repository->crypto = &m_env.container->read(vaultCryptoServiceProvider);
        m_repository->storage = m_env.storage.get();
        if (local) {
            // The vault exists and is locked, as after a restart.
            awaitTask(m_env.auth().createVault(kLocalVaultPassword));
            m_env.vault().lock();
            m_env.chooseLocalMode();
        } else {
            awaitTask(m_env.container->future(authNotifierProvider));
        }
        VaultSession &session = store();
        QObject::connect(&session, &VaultSession::sessionChanged, &session,
                         [this, &session] { m_seen << nameOf(session.sessionState()); });
        QObject::connect(&session, &VaultSession::sessionEnded, &session, [this] { ++m_ended; });
        m_env.container->read(sessionEndCountsProvider);
    }

    VaultStore &store() { return m_env.container->read(vaultStoreProvider); }
    LocalTestEnv &env() { return m_env; }

    // The first unlock: a sign-in, or the local vault's password.
    void open()
    {
        if (m_local) {
            awaitTask(m_env.auth().login(kLocalVaultPassword));
        } else {
            awaitTask(m_env.container->read(authNotifierProvider.notifier)
                          .login(QStringLiteral("a@b.c"), m_repository->correctPassword, false));
        }
        QCOMPARE(store().sessionState(), State::Open);
        QTRY_VERIFY(store().isLoaded()); // the server vault's sync after the sign-in
    }
    // The unlock after a lock: the lock screen, or the local vault's password again.
    void unlockAgain()
    {
        if (m_local)
            awaitTask(m_env.auth().login(kLocalVaultPassword));
        else
            QVERIFY(awaitTask(m_env.container->read(lockNotifierProvider.notifier)
                                  .unlockWithPassword(m_repository->correctPassword)));
    }
    void signOut() { awaitTask(m_env.container->read(authNotifierProvider.notifier).logout()); }

    // The states the session went through since the last call, as one text.
    QString seen() { return std::exchange(m_seen, {}).join(u','); }
    int ended() const { return m_ended; }
    SessionEndCounts &heard() { return m_env.container->read(sessionEndCountsProvider); }
    // Lets the restarts of the idle count, which read the setting asynchronously, finish.
    static void settle() { QTest::qWait(20); }

private:
    std::vector<Override> overrides(bool local)
    {
        if (local)
            return {};
        return {
            dbCryptoServiceProvider.overrideWithValue(std::make_shared<DbCryptoService>()),
            serverVaultPartsProvider.overrideWithValue(sharedPartsOf(std::make_shared<FakeServerVault>())),
            authRepositoryProvider.overrideWithValue(m_repository),
            remoteWipeGateProvider.overrideWithValue(std::make_shared<ScriptedRemoteWipeGate>()),
            vaultStoreProvider.overrideWith(makeServerVaultStore),
        };
    }

    bool m_local;
    std::shared_ptr<ScriptedAuthRepository> m_repository = std::make_shared<ScriptedAuthRepository>();
    LocalTestEnv m_env;
    QStringList m_seen;
    int m_ended = 0;
};

} // namespace

// The session of either vault goes through the same states, locks the same way, by request and
// after the app's idle minutes, and tells of its end once to what holds the vault's data.
class TestVaultSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensAndEnds_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("step");     // after the vault was opened: "lock", "sign-out", "relock"
        QTest::addColumn<QString>("opening");  // the states of the first unlock
        QTest::addColumn<QString>("after");    // the states of the step
        QTest::addColumn<int>("ended");        // sessionEnded of the step
        QTest::addColumn<int>("accountEnded"); // heard by what a server account fetched
        for (const bool local : {false, true}) {
            const auto row = [local](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", local ? "local" : "server", name) << local;
            };
            // Reading the first page, or signing in, is the unlocking.
            const QString opening = QStringLiteral("unlocking,open");
            row("lock") << "lock" << opening << "locked" << 1 << (local ? 0 : 1);
            // The lock screen unlocks the server vault at once; the local vault reads its first page.
            row("lock and unlock again") << "relock" << opening
                                         << (local ? QStringLiteral("locked,unlocking,open")
                                                   : QStringLiteral("locked,open"))
                                         << 1 << (local ? 0 : 1);
            if (!local)
                row("sign-out") << "sign-out" << opening << "ended" << 1 << 1;
        }
    }
    void opensAndEnds()
    {
        QFETCH(bool, local);
        QFETCH(QString, step);
        QFETCH(QString, opening);
        QFETCH(QString, after);
        QFETCH(int, ended);
        QFETCH(int, accountEnded);
        SessionHarness h(local);
        QCOMPARE(h.store().sessionState(), local ? State::Locked : State::Ended);
        QCOMPARE(h.store().serverActions() != nullptr, !local);

        h.open();
        QCOMPARE(h.seen(), opening);
        QCOMPARE(h.ended(), 0);

        if (step == "sign-out")
            h.signOut();
        else
            h.store().lock();
        if (step == "relock")
            h.unlockAgain();
        QCOMPARE(h.seen(), after);
        QCOMPARE(h.ended(), ended);
        QCOMPARE(h.heard().vault, ended);
        QCOMPARE(h.heard().account, accountEnded);
        if (step != "relock")
            QVERIFY(!h.store().isLoaded());
    }

    // A change of mode locks the vault it leaves through that vault's session: none of its keys
    // stay in memory behind the next mode's screens, and what holds its data hears of the end.
    void aModeSwitchLeavesNothingOpen_data()
    {
        QTest::addColumn<bool>("local"); // the vault left
        QTest::newRow("local vault to the server") << true;
        QTest::newRow("server vault to the local vault") << false;
    }
    void aModeSwitchLeavesNothingOpen()
    {
        QFETCH(bool, local);
        SessionHarness h(local);
        ProviderContainer &container = *h.env().container;
        if (!local) {
            awaitTask(h.env().storage->saveVaultMode(vaultModeText(VaultMode::Server)));
            container.invalidate(vaultModeProvider);
            awaitTask(container.future(vaultModeProvider));
        }
        h.open();
        const std::shared_ptr<VaultStore> left = h.store().shared_from_this();

        awaitTask(switchVaultMode(container, local ? VaultMode::Server : VaultMode::Local));
        QCOMPARE(awaitTask(container.future(vaultModeProvider)),
                 std::optional<VaultMode>(local ? VaultMode::Server : VaultMode::Local));
        QCOMPARE(left->sessionState(), State::Locked);
        QVERIFY(!left->isLoaded());
        QCOMPARE(h.ended(), 1);
        QCOMPARE(h.heard().vault, 1);
        QVERIFY(!h.store().isOpen());
        if (local)
            QVERIFY(!std::holds_alternative<LocalVaultLoaded>(h.env().vaultState()));
    }

    // One idle count for both vaults: the app's minutes, started again by activity while open,
    // and by nothing while locked.
    void locksAfterTheIdleMinutes_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<int>("minutes"); // 0: none set
        for (const bool local : {false, true}) {
            const char *vault = local ? "local" : "server";
            QTest::addRow("%s after 5 minutes", vault) << local << 5;
            QTest::addRow("%s never", vault) << local << 0;
        }
    }
    void locksAfterTheIdleMinutes()
    {
        QFETCH(bool, local);
        QFETCH(int, minutes);
        SessionHarness h(local);
        if (minutes)
            awaitTask(h.env().storage->saveAutoLockMinutes(minutes));
        h.open();
        h.settle();
        QCOMPARE(h.store().hasPendingIdleLock(), minutes > 0);

        h.env().clock->advance(4min);
        h.store().noteActivity();
        h.store().noteActivity();
        h.settle();
        QCOMPARE(h.env().clock->activeTimers(), minutes > 0 ? 1 : 0);
        h.env().clock->advance(4min + 59s);
        QCOMPARE(h.store().sessionState(), State::Open);
        h.env().clock->advance(1s);
        QCOMPARE(h.store().sessionState(), minutes > 0 ? State::Locked : State::Open);
        QCOMPARE(h.ended(), minutes > 0 ? 1 : 0);

        // Activity while locked starts nothing, and without minutes nothing either.
        h.store().noteActivity();
        h.settle();
        QVERIFY(!h.store().hasPendingIdleLock());
    }

    // A new number of minutes takes effect at the next activity, in either vault.
    void theIdleCountFollowsANewSetting_data()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("server") << false;
        QTest::newRow("local") << true;
    }
    void theIdleCountFollowsANewSetting()
    {
        QFETCH(bool, local);
        SessionHarness h(local);
        awaitTask(h.env().storage->saveAutoLockMinutes(15));
        h.open();
        h.settle();
        awaitTask(h.env().storage->saveAutoLockMinutes(1));
        h.store().noteActivity();
        h.settle();
        h.env().clock->advance(1min);
        QCOMPARE(h.store().sessionState(), State::Locked);
    }
};

OLVARIN_TEST(TestVaultSession)
#include "tst_vault_session.moc"
