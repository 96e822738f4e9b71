#pragma once

#include "core/widgets/app_bar_page.h"
#include "features/profiles/domain/vault_profile.h"
#include "features/profiles/presentation/profile_folder_source.h"
#include "foundation/state/state.h"

#include <QPointer>

#include <memory>

class AppLocalizations;
class QPushButton;
class QVBoxLayout;

// "Vault profiles": the profiles in creation order with edit and delete, and "New profile".
class ProfileManagementPage : public AppBarPage
{
    Q_OBJECT
public:
    ProfileManagementPage(QWidget *host, ProviderContainer &container, std::shared_ptr<ProfileFolderSource> folders);

    static ProfileManagementPage *open(QWidget *host, ProviderContainer &container,
                                       std::shared_ptr<ProfileFolderSource> folders);

    // The editor for `profile`, or for a new one.
    void openEditor(std::optional<VaultProfile> profile);
    // Asks, then deletes on the confirming answer only.
    void confirmDelete(const VaultProfile &profile);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QWidget *profileRow(const VaultProfile &profile, const AppLocalizations &l);
    QWidget *emptyView(const AppLocalizations &l);
    void placeNewButton();

    ProviderContainer &m_container;
    std::shared_ptr<ProfileFolderSource> m_folders;
    QVBoxLayout *m_holder;
    QPointer<QWidget> m_body;
    QPushButton *m_new;
    std::vector<ProviderSubscription> m_watched;
};
