#pragma once

#include "features/profiles/presentation/profile_folder_source.h"
#include "foundation/state/state.h"

#include <memory>

class ProfileManagementPage;

// The folders of the loaded server vault, for the profile pages; follows the vault state.
class VaultProfileFolders : public ProfileFolderSource
{
    Q_OBJECT
public:
    explicit VaultProfileFolders(ProviderContainer &container);

    std::optional<QList<ProfileFolder>> folders() const override;

private:
    ProviderContainer &m_container;
    ProviderSubscription m_watch;
};

// Opens the profile management page over `host` with the vault's folders: the way in for the
// vault page's switcher and the settings page.
ProfileManagementPage *openVaultProfiles(QWidget *host, ProviderContainer &container);
