/*
 * Builds the two environments in which imports are tested: a server vault over a repository held
 * in memory, and a local vault with its own store. Both put their vault mode into the provider
 * overrides, build the container and wait for the mode to resolve, so a test can read the vault
 * store right after construction. The caller's extra overrides join the same list, which lets page
 * tests replace the file source and the worker.
 */
#pragma once

#include "app/features/local_vault/local_vault_test_env.h"
#include "app/features/vault/presentation/edit_page_fixture.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "foundation/worker/worker_runner.h"
#include "support/feature_wiring.h"

// The server vault over a recording repository that can also decrypt items on demand.
class DecryptingServerVault : public FakeServerVault
{
public:
    // Looked up by item id, so the items put here need distinct ids that are not empty.
    QHash<QString, VaultItem> decryptable;
    int decryptCalls = 0;

    // Calls for unknown ids are counted as well and give an empty result instead of an error.
    QCoro::Task<std::optional<VaultItem>> decryptFull(QString id) override
    {
        ++decryptCalls;
        if (decryptable.contains(id))
            co_return decryptable.value(id);
        co_return std::nullopt;
    }
};

// A loaded server vault in server mode: `decrypted` are already in the state's decrypted items,
// `encrypted` only listed (the repository decrypts them when asked).
struct ServerImportEnv
{
    std::shared_ptr<DecryptingServerVault> repo = std::make_shared<DecryptingServerVault>();
    QTemporaryDir dataHome;
    std::shared_ptr<DbCryptoService> dbCrypto = std::make_shared<DbCryptoService>();
    std::unique_ptr<ProviderContainer> container;

    // The data directory is set before the container exists, so whatever the container creates
    // already finds the temporary one.
    ServerImportEnv(const QList<VaultItem> &decrypted, const QList<VaultItem> &encrypted, bool loaded = true,
                    std::vector<Override> extra = {})
    {
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        // Stays empty when loaded is false, and the notifier is then seeded with no loaded state.
        std::optional<ServerVaultStateLoaded> seed;
        if (loaded) {
            QList<VaultItemShell> shells;
            // Both lists get a shell, but full items are added for the decrypted ones alone. The
            // others therefore appear in the list and still need a call to the repository.
            for (const VaultItem &item : decrypted + encrypted)
                shells.append(VaultItemShell::fromItem(item));
            seed = ServerVaultStateLoaded(shells, {}, {}, false, 0, nullptr).withFullItems(decrypted);
        }
        for (const VaultItem &item : encrypted)
            repo->decryptable.insert(item.id, item);
        // The lambda keeps its own shared pointer, so the crypto object handed to the cache
        // service lives as long as the override does.
        auto crypto = dbCrypto;
        extra.push_back(serverVaultPartsProvider.overrideWithValue(sharedPartsOf(repo)));
        extra.push_back(clockProvider.overrideWithValue(std::make_shared<FakeClock>()));
        extra.push_back(clipboardProvider.overrideWithValue(std::make_shared<FakeClipboard>()));
        extra.push_back(vaultCacheServiceProvider.overrideWith(
            [crypto](Ref &) { return std::make_shared<VaultCacheService>(*crypto); }));
        extra.push_back(seededServerVaultNotifier(seed));
        extra.push_back(vaultModeProvider.overrideWithValue(std::optional<VaultMode>(VaultMode::Server)));
        container = std::make_unique<ProviderContainer>(withFeatureWiring(std::move(extra)));
        awaitTask(container->future(vaultModeProvider));
    }
    // Takes the container down while the repository, the crypto object and the temporary directory
    // still exist.
    ~ServerImportEnv() { container.reset(); }
    WorkerRunner &workers() { return container->read(workerRunnerProvider); }
};

// A local vault in local mode, created and loaded.
struct LocalImportEnv : LocalTestEnv
{
    // Without unlock the vault is not even created, which gives tests a local vault that is not
    // loaded.
    explicit LocalImportEnv(bool unlock = true, std::vector<Override> extra = {})
        : LocalTestEnv(withMode(std::move(extra)))
    {
        awaitTask(container->future(vaultModeProvider));
        if (unlock)
            awaitTask(auth().createVault(QStringLiteral("correct horse")));
    }
    WorkerRunner &workers() { return container->read(workerRunnerProvider); }
    // Static because it runs while the arguments for the base class are prepared, before this
    // object is built.
    static std::vector<Override> withMode(std::vector<Override> extra)
    {
        extra.push_back(vaultModeProvider.overrideWithValue(std::optional<VaultMode>(VaultMode::Local)));
        return extra;
    }
};

// Pass an empty id for an item that is yet to be stored. Date and password are fixed, so items
// differ just by the arguments.
inline VaultItem importTestLogin(const QString &id, const QString &name, const QString &user, const QString &uri)
{
    VaultItem item;
    item.id = id;
    item.name = name;
    item.revisionDate = QDateTime::fromSecsSinceEpoch(1000);
    item.login = LoginDetails{user, QStringLiteral("pw"), std::nullopt, {uri}, std::nullopt};
    return item;
}
