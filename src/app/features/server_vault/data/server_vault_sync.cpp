#include "features/server_vault/data/server_vault_sync.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/cipher_write_extras.h"
#include "features/server_vault/data/json_fields.h"
#include "features/server_vault/data/outbox_delivery.h"
#include "features/server_vault/data/saved_cipher_copy.h"
#include "features/server_vault/data/sync_fetch_failure.h"
#include "features/server_vault/data/vault_api_client.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/vault/domain/vault_logging.h"
#include "foundation/worker/worker_runner.h"
#include "platform/memory/allocator_tuning.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSet>

ServerVaultSync::ServerVaultSync(VaultApiClient &api, SecureStorageService &storage, VaultCryptoService &crypto,
                                 VaultCacheService &cache, WorkerRunner &answerWorkers, VaultDecryptor &decryptor,
                                 OutboxDelivery &delivery)
    : m_api(api), m_storage(storage), m_crypto(crypto), m_cache(cache), m_answerWorkers(answerWorkers),
      m_decryptor(decryptor), m_delivery(delivery)
{
}

QCoro::Task<ServerVaultSync::ParsedAnswer> ServerVaultSync::parseAnswer(QByteArray json, bool withRows)
{
    // A vault is megabytes of JSON: decode and read it on a worker.
    QCoro::Task<ParsedAnswer> parsed = m_answerWorkers.run([json = std::move(json), withRows]() mutable {
        ParsedAnswer answer = SyncAnswerReader::read(std::exchange(json, QByteArray()), withRows);
        // The text and its trees, several times the size of the vault's records, are gone now;
        // the heaps would otherwise keep their pages while the items are decrypted on other threads.
        giveFreedMemoryBack();
        return answer;
    });
    co_return co_await parsed;
}

QCoro::Task<SyncResult> ServerVaultSync::sync()
{
    SyncResult result = co_await sync(m_decryptor.session());
    co_return co_await withLostChanges(std::move(result));
}

QCoro::Task<SyncResult> ServerVaultSync::sync(quint64 session)
{
    try {
        co_return co_await syncOnce(session);
    } catch (const CodedException &e) {
        // A damaged cache file would fail every sync from now on: it is rebuilt below.
        if (e.code() != QLatin1String("storage_corrupt"))
            throw;
        qCWarning(lcVaultRepo).noquote() << "sync cache damaged:" << displayTextOf(e);
    }
    const VaultCacheService::Rebuild rebuilt = co_await m_cache.rebuildDamaged();
    std::optional<SyncResult> result;
    std::exception_ptr failure;
    try {
        result = co_await syncOnce(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The offline copy that would have stood in for the server went with the damage: the
        // person hears of the damage and of its repair, not only of the server.
        if (rebuilt.storeWiped && SyncFetch::isOutOfReach(failure))
            throw CodedException(SyncFetch::kCacheDamagedCode);
        std::rethrow_exception(failure);
    }
    if (rebuilt.writesLost)
        result->notices.append(QStringLiteral("sync_cache_writes_lost"));
    co_return std::move(*result);
}

void ServerVaultSync::requireSession(const CacheOwner &owner, quint64 session) const
{
    if (session != m_decryptor.session())
        throw StateError(QStringLiteral("Vault locked"));
    m_api.requireSignedIn(owner);
}

QCoro::Task<SyncResult> ServerVaultSync::syncOnce(quint64 session)
{
    const VaultAccount account = co_await m_api.requireAccount();
    SyncResult result = co_await syncOnce(account, session);
    result.owner = account.owner;
    co_return result;
}

QCoro::Task<SyncResult> ServerVaultSync::syncOnce(VaultAccount account, quint64 session)
{
    const CacheOwner owner = account.owner;
    const std::shared_ptr<HttpClient> client = m_api.buildHttpClient();
    co_await flushWriteQueue(*client, account);

    // Changes made from here on are newer than the answer: its merge leaves them.
    const quint64 requestMark = m_cache.changeMark();
    // Changes whose request is out from here on may reach the server after it answers: they are
    // not settled by this answer.
    const quint64 deliveryMark = m_delivery.mark();
    QByteArray body;
    std::exception_ptr fetchError;
    bool foreign = false;
    QElapsedTimer waited;
    waited.start();
    try {
        HttpRequestOptions options;
        options.headers = VaultApiClient::authHeaders(account.token);
        options.query.addQueryItem(QStringLiteral("excludeDomains"), QStringLiteral("true"));
        // A server assembles a big vault's answer before it sends a byte of it.
        options.firstByteTimeoutMs = std::max(client->options().receiveTimeoutMs, m_syncFirstByteFloorMs);
        // A big vault's answer is a hundred megabytes: the UI thread only gets it whole.
        options.receiveOnNetworkThread = true;
        const HttpResponse response = co_await client->get(QStringLiteral("/api/sync"), options);
        foreign = SyncFetch::isForeignAnswer(response);
        if (foreign)
            throw CodedException(SyncFetch::kUnrecognisedCode);
        body = response.body;
    } catch (const HttpException &e) {
        foreign = SyncFetch::isForeignAnswer(e);
        fetchError = std::current_exception();
    } catch (...) {
        fetchError = std::current_exception();
    }
    if (fetchError) {
        SyncFetch::log(fetchError, waited.elapsed());
        if (foreign || VaultApiClient::isUnreachable(fetchError)) {
            std::optional<SyncResult> offline = co_await syncFromCache(owner, session);
            if (offline) {
                if (foreign)
                    offline->notices.append(SyncFetch::kUnrecognisedCode);
                else
                    offline->offlineReason = SyncFetch::named(fetchError, client->options().maxBodyBytes);
                co_return std::move(*offline);
            }
        }
        std::rethrow_exception(SyncFetch::named(fetchError, client->options().maxBodyBytes));
    }

    ParsedAnswer answer = co_await parseAnswer(std::exchange(body, QByteArray()), true);
    if (co_await settleSentWrites(owner, answer.rows, answer.response.present, deliveryMark)) {
        // Changes settled just now go out at once; their answers are newer than the fetched one.
        co_await flushWriteQueue(*client, account);
    }
    std::optional<QString> userKey = answer.response.profile.key;
    if (!userKey)
        userKey = co_await m_storage.getVaultProfileKey();
    if (!userKey)
        throw CodedException(QStringLiteral("sync_no_profile_key"));

    // A lock or sign-out while the answer came: neither the account's key nor its rows are
    // stored, where they would take the place of the next session's.
    requireSession(owner, session);
    // Stored before anything of it is shown: a failed write fails the sync with nothing taken in.
    const QString key = *userKey;
    QCoro::Task<void> savedKey = m_storage.saveVaultProfileKey(key);
    // The names are decrypted while the rows are written; nothing of the answer is taken in
    // before the writes have completed.
    VaultCacheService::MergeRun merging = m_cache.startMerge(owner, std::exchange(answer.rows, {}), requestMark,
                                                             pendingLayOver());
    const VaultCacheService::Merged merged = co_await merging.compared;
    co_await savedKey;
    applyStoredRows(answer, merged);
    co_await m_crypto.unlockVault(key);
    co_await setupOrgKeys(answer.response.profile);
    co_return co_await decryptAll(answer, false, session, &merging.written);
}

QCoro::Task<std::optional<SyncResult>> ServerVaultSync::syncFromCache(CacheOwner owner, quint64 session)
{
    std::optional<CachedAnswerRows> stored = co_await m_cache.loadRows(owner, pendingLayOver());
    if (!stored)
        co_return std::nullopt;
    // The rows are read as a fetched answer's items are, on a worker; nothing of their size
    // passes through this thread.
    QCoro::Task<ParsedAnswer> parsing = m_answerWorkers.run([rows = std::move(*stored)]() mutable {
        ParsedAnswer answer = SyncAnswerReader::readRows(std::exchange(rows, {}));
        giveFreedMemoryBack();
        return answer;
    });
    const ParsedAnswer answer = co_await parsing;
    if (!m_crypto.isUnlocked()) {
        if (const std::optional<QString> key = co_await m_storage.getVaultProfileKey())
            co_await m_crypto.unlockVault(*key);
    }
    co_await setupOrgKeys(answer.response.profile);
    SyncResult result = co_await decryptAll(answer, true, session);
    co_return result;
}

QCoro::Task<void> ServerVaultSync::setupOrgKeys(ProfileRaw profile)
{
    QList<OrganizationKeyInput> organizations;
    for (const OrgMembershipRaw &membership : profile.organizations)
        organizations.append({membership.key.value_or(QString()), membership.id});
    co_await m_crypto.setupOrgKeys(profile.privateKey, organizations);
}

QCoro::Task<SyncResult> ServerVaultSync::decryptAll(ParsedAnswer answer, bool offline, quint64 session,
                                                    QCoro::Task<void> *stored)
{
    // Locked or signed out while the answer was fetched or read: its names are not decrypted.
    if (session != m_decryptor.session()) {
        // The writes still end before the failure is given, whatever became of them: the lock
        // is what the caller has to hear about.
        if (stored) {
            try {
                co_await *stored;
            } catch (const std::exception &) {
            }
        }
        throw StateError(QStringLiteral("Vault locked"));
    }
    SyncResult result;
    result.isOffline = offline;
    if (stored) {
        // The shells' worker runs first; once the writes are done, every cache takes the answer.
        QCoro::Task<QList<VaultItemShell>> shells = m_decryptor.decryptShells(answer.response.ciphers,
                                                                              answer.writeExtras, stored);
        result.shells = co_await shells;
        QCoro::Task<QList<VaultFolder>> folders = m_decryptor.decryptFolders(answer.response.folders);
        QCoro::Task<QList<VaultCollection>> collections = m_decryptor.decryptCollections(answer.response.collections);
        result.folders = co_await folders;
        result.collections = co_await collections;
        co_return result;
    }
    // Started together; they touch different caches and meet only at their waits.
    QCoro::Task<QList<VaultFolder>> folders = m_decryptor.decryptFolders(answer.response.folders);
    QCoro::Task<QList<VaultItemShell>> shells = m_decryptor.decryptShells(answer.response.ciphers, answer.writeExtras);
    QCoro::Task<QList<VaultCollection>> collections = m_decryptor.decryptCollections(answer.response.collections);
    result.folders = co_await folders;
    result.shells = co_await shells;
    result.collections = co_await collections;
    co_return result;
}

VaultCacheService::LayOver ServerVaultSync::pendingLayOver()
{
    return [](const QJsonObject &item, const QJsonObject &record) { return savedCipherCopy(item, record, {}); };
}

void ServerVaultSync::applyStoredRows(ParsedAnswer &answer, const VaultCacheService::Merged &merged)
{
    if (merged.kept.isEmpty() && merged.removed.isEmpty())
        return;
    SyncResponse &response = answer.response;
    const auto indexOf = [](const auto &list, const QString &id) -> qsizetype {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.at(i).id == id)
                return i;
        return -1;
    };
    for (const StoredRow &row : merged.removed) {
        if (row.kind == StoredRowKind::Item) {
            if (const qsizetype i = indexOf(response.ciphers, row.id); i >= 0) {
                response.ciphers.removeAt(i);
                answer.writeExtras.removeAt(i);
            }
        } else if (row.kind == StoredRowKind::Folder) {
            if (const qsizetype i = indexOf(response.folders, row.id); i >= 0)
                response.folders.removeAt(i);
        } else if (const qsizetype i = indexOf(response.collections, row.id); i >= 0) {
            response.collections.removeAt(i);
        }
    }
    for (const StoredRow &row : merged.kept) {
        const QJsonObject object = QJsonDocument::fromJson(row.json).object();
        try {
            if (row.kind == StoredRowKind::Item) {
                CipherItemRaw raw = CipherItemRaw::fromJson(object);
                const QByteArray extras = CipherWriteExtras::of(object);
                if (const qsizetype i = indexOf(response.ciphers, row.id); i >= 0) {
                    response.ciphers[i] = std::move(raw);
                    answer.writeExtras[i] = extras;
                } else {
                    response.ciphers.append(std::move(raw));
                    answer.writeExtras.append(extras);
                }
            } else if (row.kind == StoredRowKind::Folder) {
                FolderRaw folder = FolderRaw::fromJson(object);
                if (const qsizetype i = indexOf(response.folders, row.id); i >= 0)
                    response.folders[i] = std::move(folder);
                else
                    response.folders.append(std::move(folder));
            } else {
                CollectionRaw collection = CollectionRaw::fromJson(object);
                if (const qsizetype i = indexOf(response.collections, row.id); i >= 0)
                    response.collections[i] = std::move(collection);
                else
                    response.collections.append(std::move(collection));
            }
        } catch (const std::exception &e) {
            // The answer's value shows; the stored one is written again by the next change.
            qCWarning(lcVaultRepo).noquote() << "stored row of" << row.id << "unreadable:" << displayTextOf(e);
        }
    }
}

// The sync holds `client` while it awaits this task: the client outlives it.
QCoro::Task<void> ServerVaultSync::flushWriteQueue(HttpClient &client, VaultAccount account)
{
    QCoro::Task<void> delivering = m_delivery.deliverAll(client, std::move(account));
    co_await delivering;
}
