/*
 * Loads the vault profiles and the active choice from secure storage, changes them, and derives
 * the active profile for the rest of the program. Each change in ProfilesNotifier takes a copy of
 * the current state, alters it, awaits the write and only then publishes it; if a write throws,
 * the published state stays as it was. ActiveVaultProfileNotifier listens to that state and passes
 * on only changes that concern the active profile.
 */
#include "features/profiles/domain/profiles_notifier.h"

#include "core/crypto/secure_random.h"

// A stored text of the wrong shape makes decodeProfiles() throw, which ends this coroutine with
// that error instead of an empty list.
QCoro::Task<ProfilesState> ProfilesNotifier::build()
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    const std::optional<QString> stored = co_await storage.getVaultProfilesJson();
    ProfilesState state;
    state.profiles = stored ? ProfilesState::decodeProfiles(*stored) : QList<VaultProfile>();
    const std::optional<QString> activeId = co_await storage.getVaultActiveProfileId();
    // A stored choice that names no profile means no active profile; the setting stays as it is.
    if (activeId && std::any_of(state.profiles.cbegin(), state.profiles.cend(), [&](const VaultProfile &p) {
            return p.id == *activeId;
        }))
        state.activeId = activeId;
    co_return state;
}

ProfilesState ProfilesNotifier::current() const
{
    return state().valueOrNull().value_or(ProfilesState());
}

QString ProfilesNotifier::generateId()
{
    SecureRandom random;
    QString id;
    // Eight random bytes, each padded to two digits: 10 becomes "0a". Without the padding the
    // length would vary.
    for (int i = 0; i < 8; ++i)
        id += QStringLiteral("%1").arg(random.below(256), 2, 16, QLatin1Char('0'));
    return id;
}

QCoro::Task<> ProfilesNotifier::persistProfiles(QList<VaultProfile> profiles)
{
    // Only the list is filled in, because encode() does not write the active choice; that has its
    // own setting.
    ProfilesState stored;
    stored.profiles = profiles;
    const QString text = stored.encode();
    co_await ref().read(secureStorageProvider).saveVaultProfilesJson(text);
}

// The arguments are taken by value because the coroutine suspends while storing, when a caller's
// references might no longer be valid.
QCoro::Task<VaultProfile> ProfilesNotifier::createProfile(QString name, qint64 iconCodePoint, qint64 colorValue,
                                                          QStringList folderIds, bool includeNoFolder, bool includeOrgs)
{
    ProfilesState next = current();
    folderIds.removeDuplicates();
    const VaultProfile profile{generateId(), name.trimmed(),  iconCodePoint, colorValue,
                               folderIds,    includeNoFolder, includeOrgs};
    next.profiles.append(profile);
    co_await persistProfiles(next.profiles);
    setState(AsyncValue<ProfilesState>::data(next));
    co_return profile;
}

// An id that no profile has changes nothing in the list, which is still written and published.
QCoro::Task<> ProfilesNotifier::updateProfile(VaultProfile profile)
{
    ProfilesState next = current();
    for (VaultProfile &existing : next.profiles)
        if (existing.id == profile.id)
            existing = profile;
    co_await persistProfiles(next.profiles);
    setState(AsyncValue<ProfilesState>::data(next));
}

QCoro::Task<> ProfilesNotifier::deleteProfile(QString id)
{
    ProfilesState next = current();
    next.profiles.removeIf([&](const VaultProfile &p) { return p.id == id; });
    // The list is stored before the active choice is cleared. Should the second write fail, the
    // setting names a missing profile, which build() reads as no active profile.
    co_await persistProfiles(next.profiles);
    if (next.activeId == id) {
        co_await ref().read(secureStorageProvider).saveVaultActiveProfileId(std::nullopt);
        next.activeId.reset();
    }
    setState(AsyncValue<ProfilesState>::data(next));
}

QCoro::Task<> ProfilesNotifier::setActiveProfile(std::optional<QString> id)
{
    ProfilesState next = current();
    // Two empty optionals are equal as well, so clearing a choice that is not set also ends here.
    // The id is not checked against the list.
    if (next.activeId == id)
        co_return;
    co_await ref().read(secureStorageProvider).saveVaultActiveProfileId(id);
    next.activeId = id;
    setState(AsyncValue<ProfilesState>::data(next));
}

ActiveVaultProfile ActiveVaultProfileNotifier::build()
{
    ProviderContainer &container = ref().container();
    m_subscription = std::make_shared<ProviderSubscription>(
        container.listen(profilesNotifierProvider, [this](const AsyncValue<ProfilesState> &profiles) {
            const ActiveVaultProfile next = pick(profiles);
            const ActiveVaultProfile &now = state();
            // pick() makes a new object each time, so comparing pointers would always report a
            // change. The contents are compared instead: editing an inactive profile publishes
            // nothing.
            if (bool(next) != bool(now) || (next && *next != *now))
                setState(next);
        }));
    // The callback uses `this`, so the subscription is dropped when the provider is disposed of.
    ref().onDispose([this] { m_subscription.reset(); });
    return pick(container.read(profilesNotifierProvider));
}

ActiveVaultProfile ActiveVaultProfileNotifier::pick(const AsyncValue<ProfilesState> &profiles)
{
    if (!profiles.hasValue())
        return nullptr;
    const std::optional<VaultProfile> active = profiles.value().activeProfile();
    return active ? std::make_shared<const VaultProfile>(*active) : nullptr;
}
