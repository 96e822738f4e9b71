/*
 * Declares how the container builds the cloud backup objects. Three OAuth services share one
 * factory, the backup service gathers them with Mega and iCloud in a map by type, and the status
 * provider asks that service who is signed in.
 */
#include "features/cloud_backup/data/cloud_backup_providers.h"

#include "platform/clock/clock.h"
#include "platform/preferences/preferences_store_provider.h"

namespace {

// Only addresses are handed over, so the store, the sign-in and the clock must live as long as the
// provider built from them.
OAuthCloudProvider::Dependencies oauthCloudDependencies(Ref &ref)
{
    OAuthCloudProvider::Dependencies d;
    d.store = &ref.read(cloudCredentialsStoreProvider);
    d.signIn = &ref.read(oauthSignInProvider);
    d.clock = &ref.read(clockProvider);
    return d;
}

// Nothing checks that P and `type` belong together; a mismatched pair would give a provider
// another service's settings.
template<typename P>
std::shared_ptr<P> makeOAuthCloudProvider(Ref &ref, CloudProviderType type)
{
    return std::make_shared<P>(oauthCloudDependencies(ref),
                               OAuthProviderSettings::fromPreferences(type, ref.read(preferencesStoreProvider)));
}

// The provider's build keeps its Ref until this task ends: `ref` outlives it.
QCoro::Task<CloudAuthStatus> readCloudAuthStatus(Ref &ref)
{
    // A copy of the router: the container may build the service anew while the answers come in.
    CloudBackupService service = ref.watch(cloudBackupServiceProvider);
    // The task is declared after the service, so it is destroyed first, and both stay in this
    // coroutine's frame until the answer is in.
    QCoro::Task<CloudAuthStatus> asking = service.authStatus();
    co_return co_await asking;
}

} // namespace

const Provider<DropboxProvider> dropboxProviderProvider{
    [](Ref &ref) { return makeOAuthCloudProvider<DropboxProvider>(ref, CloudProviderType::Dropbox); }};
const Provider<GoogleDriveProvider> googleDriveProviderProvider{
    [](Ref &ref) { return makeOAuthCloudProvider<GoogleDriveProvider>(ref, CloudProviderType::GoogleDrive); }};
const Provider<OneDriveProvider> oneDriveProviderProvider{
    [](Ref &ref) { return makeOAuthCloudProvider<OneDriveProvider>(ref, CloudProviderType::OneDrive); }};

const Provider<CloudBackupService> cloudBackupServiceProvider{[](Ref &ref) {
    // A type without an entry here is unknown to the service. The map holds addresses, so the
    // providers must outlive the service and its copies.
    QMap<CloudProviderType, CloudBackupProvider *> providers{
        {CloudProviderType::GoogleDrive, &ref.read(googleDriveProviderProvider)},
        {CloudProviderType::OneDrive, &ref.read(oneDriveProviderProvider)},
        {CloudProviderType::Dropbox, &ref.read(dropboxProviderProvider)},
        {CloudProviderType::Mega, &ref.read(megaProviderProvider)},
        {CloudProviderType::ICloud, &ref.read(iCloudProviderProvider)},
    };
    return std::make_shared<CloudBackupService>(std::move(providers));
}};

const FutureProvider<CloudAuthStatus> cloudAuthStatusProvider{readCloudAuthStatus};
