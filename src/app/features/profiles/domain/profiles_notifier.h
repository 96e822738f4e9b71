#pragma once

#include "core/storage/secure_storage_service.h"
#include "features/profiles/domain/profiles_state.h"
#include "foundation/state/state.h"

// The vault profiles and the active choice, kept as two plain settings. Every change is stored
// before it is published, so the published state never runs ahead of the settings.
class ProfilesNotifier : public AsyncNotifier<ProfilesState>
{
public:
    // Appends a profile with a fresh id and the trimmed name; the active choice stays.
    QCoro::Task<VaultProfile> createProfile(QString name, qint64 iconCodePoint, qint64 colorValue,
                                            QStringList folderIds, bool includeNoFolder, bool includeOrgs);
    // Replaces the profile with the same id in place.
    QCoro::Task<> updateProfile(VaultProfile profile);
    // Removes it; deleting the active profile also removes the active choice.
    QCoro::Task<> deleteProfile(QString id);
    // None makes no profile active. Choosing the current choice again writes nothing.
    QCoro::Task<> setActiveProfile(std::optional<QString> id);

    // 16 lower-case hexadecimal digits from the secure random source.
    static QString generateId();

protected:
    QCoro::Task<ProfilesState> build() override;

private:
    // The state to change: a state still loading or that failed counts as empty.
    ProfilesState current() const;
    QCoro::Task<> persistProfiles(QList<VaultProfile> profiles);
};

inline const AsyncNotifierProvider<ProfilesNotifier> profilesNotifierProvider;

// Follows the profile store: the active profile, or none while the profiles load or after they
// failed to. A new object only when the choice changes or the active profile is edited.
class ActiveVaultProfileNotifier : public Notifier<ActiveVaultProfile>
{
protected:
    ActiveVaultProfile build() override;

private:
    static ActiveVaultProfile pick(const AsyncValue<ProfilesState> &profiles);
    std::shared_ptr<ProviderSubscription> m_subscription;
};

inline const NotifierProvider<ActiveVaultProfileNotifier> activeVaultProfileProvider;
