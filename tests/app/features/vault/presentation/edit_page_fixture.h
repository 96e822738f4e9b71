#pragma once

#include "core/errors.h"
#include "core/widgets/localization_scope.h"
#include "core/storage/db_crypto_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/vault/presentation/edit/edit_field.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "support/child_named.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "support/seeded_vault_notifier.h"
#include "support/fake_server_vault.h"
#include "support/fake_vault_store.h"
#include "support/feature_wiring.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QWidget>

// The editor's field of this object name.
inline EditField *editFieldNamed(QWidget *page, const char *name)
{
    return childNamed<EditField>(page, QString::fromLatin1(name));
}

// The dialog of this name below owner that is on screen, if any.
inline QDialog *visibleDialog(QWidget *owner, const QString &name)
{
    for (QDialog *d : owner->findChildren<QDialog *>(name)) {
        if (d->isVisible())
            return d;
    }
    return nullptr;
}

// The real vault notifier over a recording repository, started loaded with the given folders
// (or in its initial state), and an English root widget to open the editor over. The editor's
// store records what it saves in front of the server vault's store.
struct EditPageFixture
{
    std::shared_ptr<FakeVaultStore> store;
    QTemporaryDir dataHome;
    std::shared_ptr<FakeServerVault> repo = std::make_shared<FakeServerVault>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 5), QTime(15, 30)));
    std::shared_ptr<DbCryptoService> dbCrypto = std::make_shared<DbCryptoService>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;

    // `overrides` come on top of the fixture's own.
    explicit EditPageFixture(std::optional<QList<VaultFolder>> loadedFolders = QList<VaultFolder>{},
                             std::vector<Override> overrides = {})
    {
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        std::optional<ServerVaultStateLoaded> seed;
        if (loadedFolders)
            seed = ServerVaultStateLoaded({}, *loadedFolders, {}, false, 0, nullptr);
        auto crypto = dbCrypto;
        overrides.insert(overrides.begin(), {
                                                serverVaultPartsProvider.overrideWithValue(sharedPartsOf(repo)),
                                                clockProvider.overrideWithValue(clock),
                                                clipboardProvider.overrideWithValue(std::make_shared<FakeClipboard>()),
                                                vaultCacheServiceProvider.overrideWith([crypto](Ref &) {
                                                    return std::make_shared<VaultCacheService>(*crypto);
                                                }),
                                                seededServerVaultNotifier(seed),
                                            });
        overrides.push_back(vaultStoreProvider.overrideWith([this](Ref &ref) {
            store = std::make_shared<FakeVaultStore>(makeServerVaultStore(ref));
            return store;
        }));
        container = std::make_unique<ProviderContainer>(withFeatureWiring(std::move(overrides)));
        root = std::make_unique<QWidget>();
        new LocalizationScope(root.get(), QStringLiteral("en"));
        root->resize(900, 800);
        root->show();
    }
    ~EditPageFixture()
    {
        root.reset();
        container.reset();
    }

    // `onStore`, when given, takes the saves in place of the server vault.
    VaultEditPage *open(const VaultItem &item, FakeVaultStore::StoreHook onStore = {})
    {
        container->read(vaultStoreProvider);
        store->onStore = std::move(onStore);
        return VaultEditPage::open(root.get(), *container, item);
    }
    const ServerVaultState state() { return container->read(serverVaultNotifierProvider); }
};
