#pragma once

#include "core/widgets/localization_scope.h"
#include "features/lock/domain/lock_notifier.h"

#include "support/await_task.h"
#include "support/fake_clipboard.h"
#include "support/fake_vault_store.h"
#include "support/sign_in_fixture.h"
#include "support/feature_wiring.h"

#include <QWidget>

// The sign-in fixture's services plus a fake server vault behind the page, a clipboard in
// memory, and an English root widget.
struct VaultPageFixture
{
    SignInFixture signIn;
    std::shared_ptr<FakeVaultStore> store = serverStore();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;

    // `overrides` go with the fixture's own.
    explicit VaultPageFixture(std::vector<Override> overrides = {})
    {
        overrides.insert(overrides.end(), {
                                              secureStorageProvider.overrideWithValue(signIn.storage),
                                              clockProvider.overrideWithValue(signIn.clock),
                                              authRepositoryProvider.overrideWithValue(signIn.repository),
                                              accountVaultProvider.overrideWithValue(signIn.session),
                                              remoteWipeGateProvider.overrideWithValue(signIn.wipeGate),
                                              vaultStoreProvider.overrideWithValue(store),
                                              clipboardProvider.overrideWithValue(clipboard),
                                          });
        container = std::make_unique<ProviderContainer>(withFeatureWiring(std::move(overrides)));
        followServerLock();
        root = std::make_unique<QWidget>();
        new LocalizationScope(root.get(), QStringLiteral("en"));
    }

    // Unlocked with an idle lock after the given minutes.
    void unlock(int minutes)
    {
        container->read(vaultCryptoServiceProvider).setMasterKey(SecureBytes(32));
        awaitTask(signIn.storage->saveAutoLockMinutes(minutes));
        container->read(lockNotifierProvider.notifier).unlockAfterLogin();
    }
    LockState lockState() { return container->read(lockNotifierProvider); }

    // The fake vault's session is the server lock's, as the server vault's store has it: open
    // while unlocked, locking through it, and counting the idle time.
    void followServerLock()
    {
        ProviderContainer *c = container.get();
        const auto follow = [store = store.get()](LockState lock) {
            store->setSession(lock == LockState::Unlocked ? VaultSession::State::Open : VaultSession::State::Locked);
        };
        store->onLock = [c] { c->read(lockNotifierProvider.notifier).lock(); };
        store->countIdleTime(*c);
        lockWatch = c->listen(lockNotifierProvider, follow);
        follow(lockState());
    }
    ProviderSubscription lockWatch;

    static std::shared_ptr<FakeVaultStore> serverStore()
    {
        auto store = std::make_shared<FakeVaultStore>();
        store->withServerActions = true;
        return store;
    }
};
