#pragma once

#include "support/offline_services.h"

#include "core/storage/secure_storage_service.h"
#include "features/standalone/data/standalone_crypto.h"
#include "features/standalone/data/standalone_vault_db.h"
#include "features/standalone/domain/standalone_auth_notifier.h"
#include "features/standalone/domain/standalone_vault_notifier.h"
#include "features/standalone/domain/vault_mode_provider.h"
#include "platform/preferences/preferences_store.h"
#include "platform/preferences/preferences_store_provider.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/in_memory_keychain.h"
#include "support/feature_wiring.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

// The master password the local vault tests open their vaults with.
inline const QString kLocalVaultPassword = QStringLiteral("correct horse");

// The SHA-256 of a file's bytes, empty when it cannot be read: tells whether a file changed.
inline QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A root container over a throwaway settings file, an in-memory keychain, a vault file in a
// temporary directory and a fake clock.
class StandaloneTestEnv
{
public:
    // `extra` adds overrides for the providers a test needs beyond the local vault's.
    explicit StandaloneTestEnv(std::vector<Override> extra = {})
        : dir(tempRoot()), preferences(std::make_shared<PreferencesStore>(dir.filePath("settings.ini"))),
          keychain(std::make_shared<InMemoryKeychain>()),
          storage(std::make_shared<SecureStorageService>(preferences, keychain)),
          db(std::make_shared<StandaloneVaultDb>(dbPath())), clock(std::make_shared<FakeClock>()),
          container(std::make_unique<ProviderContainer>(withFeatureWiring(withBase(std::move(extra)))))
    {
        pointOutsideServicesAtClosedPort(*preferences);
    }
    ~StandaloneTestEnv() { container.reset(); }

    // Memory-backed when the machine has one: every vault write is an fsync'ed transaction.
    static QString tempRoot()
    {
        const QString shm = QStringLiteral("/dev/shm");
        return (QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath())
               + QStringLiteral("/olvarin-standalone-XXXXXX");
    }
    QString dbPath() const { return dir.filePath("standalone_vault.db"); }
    std::vector<Override> withBase(std::vector<Override> extra) const
    {
        // Before the test's own overrides, which win.
        extra.insert(extra.begin(), preferencesStoreProvider.overrideWithValue(preferences));
        extra.push_back(secureStorageProvider.overrideWithValue(storage));
        extra.push_back(standaloneVaultDbProvider.overrideWithValue(db));
        extra.push_back(clockProvider.overrideWithValue(clock));
        return extra;
    }
    StandaloneVaultNotifier &vault() { return container->read(standaloneVaultNotifierProvider.notifier); }
    StandaloneAuthNotifier &auth() { return container->read(standaloneAuthNotifierProvider.notifier); }
    StandaloneCrypto &crypto() { return container->read(standaloneCryptoProvider); }
    StandaloneVaultState vaultState() { return container->read(standaloneVaultNotifierProvider); }
    StandaloneAuthState authState() { return container->read(standaloneAuthNotifierProvider); }
    // The loaded state; fails the test when the vault is not loaded.
    StandaloneVaultLoaded loaded()
    {
        const StandaloneVaultState state = vaultState();
        if (!std::holds_alternative<StandaloneVaultLoaded>(state))
            qFatal("local vault is not loaded (state %d)", int(state.index()));
        return std::get<StandaloneVaultLoaded>(state);
    }
    std::optional<QString> setting(const QString &key) { return preferences->value("sv_" + key); }
    // Stores local mode and reads it, as the app has done before it shows the local vault's page:
    // the editor and the other users of the vault store then work on the local vault.
    void chooseLocalMode()
    {
        awaitTask(storage->saveVaultMode(kVaultModeStandalone));
        container->invalidate(vaultModeProvider);
        awaitTask(container->future(vaultModeProvider));
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<InMemoryKeychain> keychain;
    std::shared_ptr<SecureStorageService> storage;
    std::shared_ptr<StandaloneVaultDb> db;
    std::shared_ptr<FakeClock> clock;
    std::unique_ptr<ProviderContainer> container;
};

inline VaultItem standaloneTestItem(const QString &name, CipherType type = CipherType::Login,
                                    const std::optional<QString> &folderId = std::nullopt)
{
    VaultItem item;
    item.type = type;
    item.name = name;
    item.folderId = folderId;
    item.revisionDate = QDateTime::currentDateTime();
    if (type == CipherType::Login)
        item.login = LoginDetails{QStringLiteral("user-") + name,
                                  QStringLiteral("pw-") + name,
                                  std::nullopt,
                                  {QStringLiteral("https://") + name + QStringLiteral(".example")},
                                  std::nullopt};
    return item;
}
