/*
 * Serves the folder field from the vault notifier: folders reads the current state on each call,
 * and createFolder hands the name on. Each state the subscription delivers is announced as changed
 * without checking whether the folders differ, so listeners should read the list again.
 */
#include "features/vault/presentation/edit/edit_folder_source.h"

#include "features/vault/domain/vault_notifier.h"

namespace {

class ServerFolderSource : public EditFolderSource
{
public:
    explicit ServerFolderSource(ProviderContainer &container) : m_container(container)
    {
        m_subscription = container.listen(vaultNotifierProvider, [this](const VaultState &) { Q_EMIT changed(); });
    }

    QList<VaultFolder> folders() const override
    {
        const VaultState state = m_container.read(vaultNotifierProvider);
        if (const auto *loaded = std::get_if<VaultStateLoaded>(&state))
            return loaded->folders();
        return {};
    }

    QCoro::Task<VaultFolder> createFolder(QString name) override
    {
        // The named local keeps the task in the coroutine frame until the await is over.
        auto creating = m_container.read(vaultNotifierProvider.notifier).createFolder(name);
        co_return co_await creating;
    }

private:
    ProviderContainer &m_container;
    ProviderSubscription m_subscription;
};

} // namespace

std::shared_ptr<EditFolderSource> makeServerFolderSource(ProviderContainer &container)
{
    return std::make_shared<ServerFolderSource>(container);
}
