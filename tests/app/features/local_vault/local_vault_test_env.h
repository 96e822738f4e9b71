#pragma once

#include "support/page_browsing.h"
#include "support/offline_services.h"

#include "core/storage/secure_storage_service.h"
#include "features/local_vault/data/local_crypto.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/local_vault/domain/local_auth_notifier.h"
#include "features/local_vault/domain/local_vault_notifier.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/vault/domain/vault_store.h"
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
class LocalTestEnv
{
public:
    // `extra` adds overrides for the providers a test needs beyond the local vault's.
    explicit LocalTestEnv(std::vector<Override> extra = {})
        : dir(tempRoot()), preferences(std::make_shared<PreferencesStore>(dir.filePath("settings.ini"))),
          keychain(std::make_shared<InMemoryKeychain>()),
          storage(std::make_shared<SecureStorageService>(preferences, keychain)),
          db(std::make_shared<LocalVaultDb>(dbPath())), clock(std::make_shared<FakeClock>()),
          container(std::make_unique<ProviderContainer>(withFeatureWiring(withBase(std::move(extra)))))
    {
        pointOutsideServicesAtClosedPort(*preferences);
    }
    ~LocalTestEnv()
    {
        m_browsing.reset();
        container.reset();
    }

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
        extra.push_back(localVaultDbProvider.overrideWithValue(db));
        extra.push_back(clockProvider.overrideWithValue(clock));
        return extra;
    }
    LocalVaultNotifier &vault() { return container->read(localVaultNotifierProvider.notifier); }
    LocalAuthNotifier &auth() { return container->read(localAuthNotifierProvider.notifier); }
    LocalCrypto &crypto() { return container->read(localCryptoProvider); }
    LocalVaultState vaultState() { return container->read(localVaultNotifierProvider); }
    LocalAuthState authState() { return container->read(localAuthNotifierProvider); }
    // The loaded state; fails the test when the vault is not loaded.
    LocalVaultLoaded loaded()
    {
        const LocalVaultState state = vaultState();
        if (!std::holds_alternative<LocalVaultLoaded>(state))
            qFatal("local vault is not loaded (state %d)", int(state.index()));
        return std::get<LocalVaultLoaded>(state);
    }
    std::optional<QString> setting(const QString &key) { return preferences->value("sv_" + key); }
    // Stores local mode and reads it, as the app has done before it shows the local vault's page:
    // the editor and the other users of the vault store then work on the local vault.
    void chooseLocalMode()
    {
        awaitTask(storage->saveVaultMode(vaultModeText(VaultMode::Local)));
        container->invalidate(vaultModeProvider);
        awaitTask(container->future(vaultModeProvider));
        m_localModeChosen = true;
    }

    // The store of the local mode, which writes the local vault.
    VaultStore &store()
    {
        if (!m_localModeChosen)
            chooseLocalMode();
        return container->read(vaultStoreProvider);
    }
    // A browsing of the local vault as the page's, over the store of the local mode: made at the
    // first call, it follows what the store tells from then on.
    VaultBrowsing &browsing()
    {
        store();
        return m_browsing.of(*container);
    }
    // What the page lists of the loaded items with its filter.
    QList<VaultItem> listedItems()
    {
        const VaultPageView view = browsing().view();
        QList<VaultItem> listed;
        for (const VaultItemShell &shell : view.filteredShells)
            listed << view.contents.fullItems.value(shell.id);
        return listed;
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<InMemoryKeychain> keychain;
    std::shared_ptr<SecureStorageService> storage;
    std::shared_ptr<LocalVaultDb> db;
    std::shared_ptr<FakeClock> clock;
    std::unique_ptr<ProviderContainer> container;

private:
    bool m_localModeChosen = false;
    PageBrowsing m_browsing;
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
