#pragma once

#include "core/errors.h"
#include "features/auth/data/prelogin_response.h"
#include "features/auth/data/two_factor_provider.h"
#include "foundation/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class AuthRepository;
class ServerVaultWriting;
struct LoginResponse;
class SecureStorageService;
class LocalCrypto;
class LocalVaultDb;
class VaultCryptoService;

// A migration that stopped: how many of the items had reached the server before the failure,
// and the failure itself, which the dialog turns into a sentence. Its log text is the cause's.
class LocalMigrationFailed : public CodedException
{
public:
    LocalMigrationFailed(int uploaded, int total, std::exception_ptr cause)
        : CodedException(QStringLiteral("migration_failed")), m_uploaded(uploaded), m_total(total), m_cause(cause)
    {
    }
    int uploaded() const { return m_uploaded; }
    int total() const { return m_total; }
    std::exception_ptr cause() const { return m_cause; }
    QString displayText() const override { return displayTextOf(m_cause); }

private:
    int m_uploaded;
    int m_total;
    std::exception_ptr m_cause;
};

// Copies the open local vault into a server account and then switches the application to server
// mode. It signs in to the configured server itself, so the account's keys are at hand, creates
// the local folders there first, and uploads every local item encrypted under the account's user
// key, one after another. The local vault, its salt and verifier are only read.
// An account with a second factor: the first attempt fails with the server's
// TwoFactorRequiredException as its cause, and the sign-in's first step stays pending (as the
// sign-in screens keep it) until migrateWithSecondFactor answers it, a refused code included,
// or cancelSecondFactor drops it.
class LocalMigrationService
{
public:
    using Progress = std::function<void(int done, int total)>;

    struct SecondFactor
    {
        QString code;
        TwoFactorProvider provider = TwoFactorProvider::Authenticator;
        bool rememberDevice = false;
    };

    LocalMigrationService(SecureStorageService &storage, VaultCryptoService &serverCrypto, LocalCrypto &localCrypto,
                          LocalVaultDb &db, AuthRepository &auth, ServerVaultWriting &vault,
                          ProviderContainer *container);

    // Calls `progress` after each uploaded item. Every failure arrives as LocalMigrationFailed;
    // the vault mode then stays as it was.
    QCoro::Task<> migrate(QString email, QString masterPassword, Progress progress);
    // Goes on from a migration that stopped for a second factor. A refused code (the cause is
    // InvalidCredentialsException) keeps the step pending for another try.
    QCoro::Task<> migrateWithSecondFactor(SecondFactor factor, Progress progress);
    bool hasPendingSecondFactor() const { return m_pending.has_value(); }
    // Drops the pending step and the key its first half installed.
    void cancelSecondFactor();

private:
    // What the second step sends again, kept between the two steps only.
    struct PendingSecondFactor
    {
        QString email;
        QString passwordHash;
        QString deviceIdentifier;
        PreloginResponse prelogin;
    };

    QCoro::Task<> run(std::optional<SecondFactor> factor, QString email, QString masterPassword, Progress progress);
    QCoro::Task<> signIn(QString email, QString masterPassword);
    QCoro::Task<> signInWithSecondFactor(SecondFactor factor);
    QCoro::Task<> unlockWith(LoginResponse answer);
    QCoro::Task<> uploadItems(Progress progress, int *uploaded, int *total);

    SecureStorageService &m_storage;
    VaultCryptoService &m_serverCrypto;
    LocalCrypto &m_localCrypto;
    LocalVaultDb &m_db;
    AuthRepository &m_auth;
    ServerVaultWriting &m_vault;
    QPointer<ProviderContainer> m_container;
    std::optional<PendingSecondFactor> m_pending;
};

// Over the settings store, both key holders, the local database, the sign-in repository and the
// server vault's writes of `ref`'s container.
std::shared_ptr<LocalMigrationService> makeLocalMigrationService(Ref &ref);

inline const Provider<LocalMigrationService> localMigrationServiceProvider{makeLocalMigrationService};
