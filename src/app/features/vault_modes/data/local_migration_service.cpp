/*
 * Moves a local vault's folders and items into a server account as one chain of awaited steps:
 * sign in, unlock the account's key, create the folders, create the items, store the new mode.
 * Both public entry points go through run, which turns failures into LocalMigrationFailed and
 * decides whether the half-finished sign-in in m_pending and the server keys are kept or cleared.
 * The upload reads through the local keys and writes with the server's, so both key holders have
 * to be open at that point. Server mode is entered last, after cleanup.
 */
#include "features/vault_modes/data/local_migration_service.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/auth/data/auth_exceptions.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/local_vault/data/local_crypto.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/data/server_vault_writing.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/vault_modes/domain/vault_modes_logging.h"

#include <QHash>

namespace {

// The item as a new server item: no local id, its folder moved to the server's id for it.
VaultItem asServerItem(const VaultItem &local, const QHash<QString, QString> &folderIds)
{
    // Starts from a full copy: a field that is not reset below goes up as it is in the local
    // vault.
    VaultItem item = local;
    item.id.clear();
    // With folderIds holding "a" -> "s1", an item in "a" moves to "s1"; an item in an unmapped
    // folder "b", or in none, ends up without a folder.
    item.folderId = local.folderId && folderIds.contains(*local.folderId)
                        ? std::optional<QString>(folderIds.value(*local.folderId))
                        : std::nullopt;
    item.organizationId.reset();
    item.collectionIds.clear();
    item.attachments.clear();
    item.deletedDate.reset();
    return item;
}

} // namespace

// The referenced objects must outlive the service. The container may be null or be destroyed
// earlier: run then stores the new mode but does not enter it.
LocalMigrationService::LocalMigrationService(SecureStorageService &storage, VaultCryptoService &serverCrypto,
                                             LocalCrypto &localCrypto, LocalVaultDb &db, AuthRepository &auth,
                                             ServerVaultWriting &vault, ProviderContainer *container)
    : m_storage(storage), m_serverCrypto(serverCrypto), m_localCrypto(localCrypto), m_db(db), m_auth(auth),
      m_vault(vault), m_container(container)
{
}

QCoro::Task<> LocalMigrationService::migrate(QString email, QString masterPassword, Progress progress)
{
    // A new attempt drops the step an earlier one left pending, so a later code cannot answer the
    // wrong sign-in.
    m_pending.reset();
    auto running = run(std::nullopt, email, masterPassword, progress);
    co_await running;
}

QCoro::Task<> LocalMigrationService::migrateWithSecondFactor(SecondFactor factor, Progress progress)
{
    // Email and password stay empty because, with a factor given, run signs in from m_pending
    // instead.
    auto running = run(factor, QString(), QString(), progress);
    co_await running;
}

void LocalMigrationService::cancelSecondFactor()
{
    m_pending.reset();
    m_serverCrypto.clearKeys();
}

QCoro::Task<> LocalMigrationService::run(std::optional<SecondFactor> factor, QString email, QString masterPassword,
                                         Progress progress)
{
    // Declared outside the try so that the failure report can read them; uploadItems updates them
    // through pointers while this coroutine waits for it.
    int uploaded = 0;
    int total = 0;
    std::exception_ptr failure;
    bool stepStaysPending = false;
    try {
        // A locked local vault reads as empty: it would "migrate" nothing and switch modes.
        if (!m_localCrypto.isUnlocked())
            throw StateError(QStringLiteral("Vault not unlocked"));
        auto signingIn = factor ? signInWithSecondFactor(*factor) : signIn(email, masterPassword);
        co_await signingIn;
        auto uploading = uploadItems(progress, &uploaded, &total);
        co_await uploading;
        // Saved only after the last item was created: a throw at any earlier point leaves the
        // stored mode as it was.
        const QString mode = vaultModeText(VaultMode::Server);
        auto saving = m_storage.saveVaultMode(mode);
        co_await saving;
    } catch (const TwoFactorRequiredException &) {
        // signIn fills m_pending before it rethrows, so the step stays open for the code.
        failure = std::current_exception();
        stepStaysPending = m_pending.has_value();
    } catch (const InvalidCredentialsException &) {
        // A refused code keeps the step; a refused password, where factor is empty, does not.
        failure = std::current_exception();
        stepStaysPending = factor && m_pending.has_value();
    } catch (...) {
        failure = std::current_exception();
    }
    // Success passes here too, so the step and the keys are cleared before server mode is entered.
    if (!stepStaysPending) {
        // The server session starts from its own sign-in screens; its keys are not kept from here.
        m_pending.reset();
        m_serverCrypto.clearKeys();
    }
    if (failure) {
        // If the fourth of ten items fails, this reports 3 of 10. Both numbers are 0 when the
        // failure came before the items were read.
        qCWarning(lcMigration) << "stopped after" << uploaded << "of" << total << "items";
        throw LocalMigrationFailed(uploaded, total, failure);
    }
    qCInfo(lcMigration) << total << "items moved to the server";
    if (m_container)
        enterVaultMode(*m_container, VaultMode::Server);
}

QCoro::Task<> LocalMigrationService::signIn(QString email, QString masterPassword)
{
    auto asking = m_auth.prelogin(email);
    const PreloginResponse prelogin = co_await asking;
    std::optional<LoginResponse> answer;
    try {
        auto signing = m_auth.login(email, masterPassword, prelogin);
        answer = co_await signing;
    } catch (const TwoFactorRequiredException &e) {
        // Saved before the exception goes on, because run looks at m_pending to decide whether the
        // step stays open. The prelogin answer is kept so that the second step need not ask for it
        // again.
        m_pending = PendingSecondFactor{e.email(), e.passwordHash(), e.deviceIdentifier(), prelogin};
        throw;
    }
    auto unlocking = unlockWith(*answer);
    co_await unlocking;
}

QCoro::Task<> LocalMigrationService::signInWithSecondFactor(SecondFactor factor)
{
    if (!m_pending)
        throw StateError(QStringLiteral("No second factor pending"));
    // A copy, so the values stay valid across the awaits even if m_pending is reset meanwhile.
    const PendingSecondFactor pending = *m_pending;
    auto signing = m_auth.loginWithTwoFactor(factor.code, pending.deviceIdentifier, pending.email, pending.passwordHash,
                                             factor.provider, factor.rememberDevice, pending.prelogin);
    const LoginResponse answer = co_await signing;
    auto unlocking = unlockWith(answer);
    co_await unlocking;
}

QCoro::Task<> LocalMigrationService::unlockWith(LoginResponse answer)
{
    // Without a key nothing can be unlocked; throwing here stops run before it uploads anything.
    if (!answer.vaultKey)
        throw CodedException(QStringLiteral("sync_no_profile_key"));
    const QString userKey = *answer.vaultKey;
    auto unlocking = m_serverCrypto.unlockVault(userKey);
    co_await unlocking;
}

QCoro::Task<> LocalMigrationService::uploadItems(Progress progress, int *uploaded, int *total)
{
    // Folders come first, since an item can only be given its folder's server id once that folder
    // exists there.
    auto readingFolders = m_db.loadFolders(m_localCrypto);
    const QList<VaultFolder> folders = co_await readingFolders;
    auto readingItems = m_db.loadItems(m_localCrypto);
    const QList<VaultItem> items = co_await readingItems;
    *total = int(items.size());

    QHash<QString, QString> folderIds;
    for (const VaultFolder &folder : folders) {
        const QString name = folder.name;
        auto creating = m_vault.createFolder(name);
        const VaultFolder created = co_await creating;
        folderIds.insert(folder.id, created.id);
    }
    for (const VaultItem &local : items) {
        const VaultItem item = asServerItem(local, folderIds);
        auto creating = m_vault.createItem(item);
        co_await creating;
        // Counted after the awaited creation and before the report: three items give (1, 3), (2,
        // 3), (3, 3), and an empty vault gives no call.
        ++*uploaded;
        if (progress)
            progress(*uploaded, *total);
    }
}

// Both halves of a two-factor migration have to reach the same instance, because the pending step
// lives in it.
std::shared_ptr<LocalMigrationService> makeLocalMigrationService(Ref &ref)
{
    return std::make_shared<LocalMigrationService>(ref.read(secureStorageProvider),
                                                   ref.read(vaultCryptoServiceProvider), ref.read(localCryptoProvider),
                                                   ref.read(localVaultDbProvider), ref.read(authRepositoryProvider),
                                                   ref.read(serverVaultPartsProvider).writing, &ref.container());
}
