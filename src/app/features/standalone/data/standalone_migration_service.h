#pragma once

#include "core/errors.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class IAuthRepository;
class IVaultRepository;
class SecureStorageService;
class StandaloneCrypto;
class StandaloneVaultDb;
class VaultCryptoService;

// A migration that stopped: how many of the items had reached the server before the failure,
// and the failure itself, which the dialog turns into a sentence. Its log text is the cause's.
class StandaloneMigrationFailed : public CodedException
{
public:
    StandaloneMigrationFailed(int uploaded, int total, std::exception_ptr cause)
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
class StandaloneMigrationService
{
public:
    using Progress = std::function<void(int done, int total)>;

    StandaloneMigrationService(SecureStorageService &storage, VaultCryptoService &serverCrypto,
                               StandaloneCrypto &localCrypto, StandaloneVaultDb &db, IAuthRepository &auth,
                               IVaultRepository &vault, ProviderContainer *container);

    // Calls `progress` after each uploaded item. Every failure arrives as StandaloneMigrationFailed;
    // the vault mode then stays as it was.
    QCoro::Task<> migrate(QString email, QString masterPassword, Progress progress);

private:
    QCoro::Task<> signIn(QString email, QString masterPassword);
    QCoro::Task<> uploadItems(Progress progress, int *uploaded, int *total);

    SecureStorageService &m_storage;
    VaultCryptoService &m_serverCrypto;
    StandaloneCrypto &m_localCrypto;
    StandaloneVaultDb &m_db;
    IAuthRepository &m_auth;
    IVaultRepository &m_vault;
    QPointer<ProviderContainer> m_container;
};

// Over the settings store, both key holders, the local database, the sign-in repository and the
// server vault repository of `ref`'s container.
std::shared_ptr<StandaloneMigrationService> makeStandaloneMigrationService(Ref &ref);

inline const Provider<StandaloneMigrationService> standaloneMigrationServiceProvider{makeStandaloneMigrationService};
