/*
 * Supplies the profile pages with the loaded server vault's folders, read from the vault state on
 * each call, and passes on state changes through changed() so that a page knows when to ask again.
 */
#include "features/server_vault/presentation/vault_profile_folders.h"

#include "features/profiles/presentation/profile_management_page.h"
#include "features/server_vault/domain/server_vault_notifier.h"

#include <algorithm>

VaultProfileFolders::VaultProfileFolders(ProviderContainer &container) : m_container(container)
{
    m_watch = m_container.listen(serverVaultNotifierProvider, [this](const ServerVaultState &) { Q_EMIT changed(); });
}

std::optional<QList<ProfileFolder>> VaultProfileFolders::folders() const
{
    // Held in a local so that `loaded`, which points into it, stays valid through the loop.
    const ServerVaultState state = m_container.read(serverVaultNotifierProvider);
    const auto *loaded = std::get_if<ServerVaultStateLoaded>(&state);
    // No value means that no vault is loaded; a loaded vault without folders gives an empty list
    // instead.
    if (!loaded)
        return std::nullopt;
    QList<ProfileFolder> folders;
    for (const VaultFolder &folder : loaded->folders())
        folders.append({folder.id, folder.name});
    // Plain code-unit order: every upper-case Latin letter before every lower-case one.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const ProfileFolder &a, const ProfileFolder &b) { return a.name < b.name; });
    return folders;
}

ProfileManagementPage *openVaultProfiles(QWidget *host, ProviderContainer &container)
{
    return ProfileManagementPage::open(host, container, std::make_shared<VaultProfileFolders>(container));
}
