/*
 * Checks how creating, locking and opening a local vault move the authentication and vault states,
 * and what lands in the settings and the database file. Each test has an environment of its own
 * with a temporary directory, awaits each login or creation to its end, and then reads both states
 * from the container. The salt and verifier are kept in two places, settings and file, and several
 * tests rest on that pair. Where a test replaces or copies the database file, it closes the
 * database first.
 */
#include "local_vault_test_env.h"

#include "core/errors.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Returns an empty string when the state is not an error, so a failed comparison shows that no
// error was raised.
QString authError(LocalTestEnv &env)
{
    // The state comes back by value and get_if() returns a pointer into it, so it needs a named
    // copy that lives until the message is read.
    const auto state = env.authState();
    const auto *error = std::get_if<LocalAuthError>(&state);
    return error ? error->message : QString();
}

} // namespace

class TestLocalAuthNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginWithoutVault();
    void createStoresSaltVerifierAndMode();
    void wrongPasswordDropsKeys();
    void lockThenLoginAgain();
    void createOverExistingVault();
    void restoredFileOpensWithItsPassword();
    void unreadableDatabaseIsAnError();
};

void TestLocalAuthNotifier::loginWithoutVault()
{
    LocalTestEnv env;
    awaitTask(env.auth().login(kLocalVaultPassword));
    QCOMPARE(authError(env), QStringLiteral("Vault not found. Create a new vault first."));
    // A refused login must not leave a new, empty database behind.
    QVERIFY(!QFile::exists(env.dbPath()));
}

void TestLocalAuthNotifier::createStoresSaltVerifierAndMode()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    QVERIFY(std::holds_alternative<LocalAuthDone>(env.authState()));
    QVERIFY(std::holds_alternative<LocalVaultLoaded>(env.vaultState()));
    const QString salt = env.setting("standalone_salt").value_or(QString());
    // 32 lowercase hex digits stand for 16 bytes of salt.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(salt).hasMatch(), qPrintable(salt));
    const QString verifier = env.setting("standalone_verifier").value_or(QString());
    QCOMPARE(verifier.size(), 44);
    // setting() puts "sv_" before the key, so this reads "sv_vault_mode".
    QCOMPARE(env.setting("vault_mode"), QStringLiteral("standalone"));
    QCOMPARE(awaitTask(LocalCrypto::verifyPassword(verifier, kLocalVaultPassword, salt)), true);
    // The file carries the same salt and verifier as the settings, which is what lets a restored
    // file open without them.
    const LocalVaultMeta meta = awaitTask(env.db->readVaultMeta());
    QCOMPARE(meta.salt, salt);
    QCOMPARE(meta.verifier, verifier);
}

void TestLocalAuthNotifier::wrongPasswordDropsKeys()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    env.vault().lock();
    awaitTask(env.auth().login(kLocalVaultPassword + QStringLiteral("!")));
    QCOMPARE(authError(env), QStringLiteral("wrong_password"));
    QVERIFY(std::holds_alternative<LocalVaultLocked>(env.vaultState()));
    // The failed login must leave no usable key, so encrypt() has to throw. A normal return runs
    // into QFAIL.
    try {
        awaitTask(env.crypto().encrypt(QStringLiteral("x")));
        QFAIL("encrypt worked after a wrong password");
    } catch (const StateError &e) {
        QCOMPARE(e.displayText(), QStringLiteral("Bad state: Vault not unlocked"));
    }
    env.auth().resetError();
    QVERIFY(std::holds_alternative<LocalAuthIdle>(env.authState()));
}

void TestLocalAuthNotifier::lockThenLoginAgain()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("kept"))));
    env.vault().lock();
    // Locking the vault also takes the authentication state from done back to idle.
    QVERIFY(std::holds_alternative<LocalAuthIdle>(env.authState()));
    awaitTask(env.auth().login(kLocalVaultPassword));
    QVERIFY(std::holds_alternative<LocalAuthDone>(env.authState()));
    QCOMPARE(env.loaded().items.first().name, QStringLiteral("kept"));
}

void TestLocalAuthNotifier::createOverExistingVault()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("old"))));
    const auto oldSalt = env.setting("standalone_salt");
    env.vault().lock();
    awaitTask(env.auth().createVault(QStringLiteral("new password")));
    // A second creation must draw a new salt instead of taking over the stored one.
    QVERIFY(env.setting("standalone_salt") != oldSalt);
    const LocalVaultLoaded s = env.loaded();
    // The old item is still counted, but it is not listed under the new password.
    QCOMPARE(s.totalCount, 1);
    QVERIFY(s.items.isEmpty());
    env.vault().lock();
    awaitTask(env.auth().login(kLocalVaultPassword));
    QCOMPARE(authError(env), QStringLiteral("wrong_password"));
}

void TestLocalAuthNotifier::restoredFileOpensWithItsPassword()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("from backup"))));
    env.vault().lock();

    // A new machine: the settings are gone, only the file came back.
    LocalTestEnv fresh;
    awaitTask(env.db->close());
    // QFile::copy() does not overwrite, so this also requires that the fresh environment has made
    // no database file yet.
    QVERIFY(QFile::copy(env.dbPath(), fresh.dbPath()));
    awaitTask(fresh.auth().login(kLocalVaultPassword));
    QVERIFY(std::holds_alternative<LocalAuthDone>(fresh.authState()));
    QCOMPARE(fresh.loaded().items.first().name, QStringLiteral("from backup"));
    // The fresh settings had neither value, so the login has taken both from the file and stored
    // them.
    QCOMPARE(fresh.setting("standalone_salt"), env.setting("standalone_salt"));
    QCOMPARE(fresh.setting("standalone_verifier"), env.setting("standalone_verifier"));
}

void TestLocalAuthNotifier::unreadableDatabaseIsAnError()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    env.vault().lock();
    awaitTask(env.db->close());
    {
        // The inner block closes the file, so its bytes are flushed to disk before the login reads
        // them.
        QFile file(env.dbPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A block of 'x' has no SQLite header, so the file can't be read as a database.
        file.write(QByteArray(4096, 'x'));
    }
    awaitTask(env.auth().login(kLocalVaultPassword));
    QCOMPARE(authError(env), QStringLiteral("vault_unreadable"));
    QVERIFY(std::holds_alternative<LocalVaultError>(env.vaultState()));
    // The password was the right one, yet no key may stay unlocked when the vault can't be read.
    QVERIFY(!env.crypto().isUnlocked());
}

OLVARIN_TEST_GUILESS(TestLocalAuthNotifier)
#include "tst_local_auth_notifier.moc"
