#include "features/vault_modes/domain/vault_mode.h"

#include "core/storage/secure_storage_service.h"
#include "features/vault/domain/vault_store.h"
#include "foundation/state/provider_container.h"

namespace {

const QString kServerText = QStringLiteral("server");
const QString kLocalText = QStringLiteral("standalone");

// The mode in use as read, before a new one is read: none while it loads or none was chosen.
std::optional<VaultMode> modeInUse(ProviderContainer &container)
{
    return container.read(vaultModeProvider).valueOrNull().value_or(std::nullopt);
}

} // namespace

QString vaultModeText(VaultMode mode)
{
    return mode == VaultMode::Local ? kLocalText : kServerText;
}

std::optional<VaultMode> vaultModeOf(const std::optional<QString> &text)
{
    if (text == kServerText)
        return VaultMode::Server;
    if (text == kLocalText)
        return VaultMode::Local;
    return std::nullopt;
}

// The provider's build keeps its Ref until this task ends: `ref` outlives it.
QCoro::Task<std::optional<VaultMode>> readVaultMode(Ref &ref)
{
    auto &storage = ref.watch(secureStorageProvider);
    const std::optional<QString> text = co_await storage.getVaultMode();
    co_return vaultModeOf(text);
}

QCoro::Task<> switchVaultMode(ProviderContainer &container, VaultMode next)
{
    QCoro::Task<> saving = container.read(secureStorageProvider).saveVaultMode(vaultModeText(next));
    co_await saving;
    enterVaultMode(container, next);
}

void enterVaultMode(ProviderContainer &container, VaultMode next)
{
    if (modeInUse(container) != next) {
        // The store in use is still the outgoing mode's: the next is built when the mode is read.
        VaultSession &outgoing = container.read(vaultStoreProvider);
        if (outgoing.sessionState() != VaultSession::State::Locked
            && outgoing.sessionState() != VaultSession::State::Ended)
            outgoing.lock();
    }
    container.invalidate(vaultModeProvider);
}

void readVaultModeAfterErasure(ProviderContainer &container)
{
    if (modeInUse(container) == VaultMode::Local)
        container.invalidate(vaultModeProvider);
}
