#include "features/vault/data/vault_sync_store.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "core/storage/secure_storage_service.h"
#include "core/storage/vault_cache_service.h"
#include "features/vault/data/cipher_write_extras.h"
#include "features/vault/data/json_fields.h"
#include "features/vault/data/refused_writes.h"
#include "features/vault/data/sync_fetch_failure.h"
#include "features/vault/data/vault_api_client.h"
#include "features/vault/data/vault_decryptor.h"
#include "features/vault/data/write_answer.h"
#include "features/vault/domain/vault_logging.h"
#include "foundation/worker/worker_runner.h"
#include "platform/memory/allocator_tuning.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSet>

namespace {

QString nameOf(const QJsonObject &cipher)
{
    return (cipher.contains("name") ? cipher.value("name") : cipher.value("Name")).toString();
}

// A queued write whose failure may pass with time stays queued, and so do the writes after it:
// an edit reported saved must not be lost because the server was briefly unwell.
bool keepsQueuedWrite(const HttpException &e)
{
    if (e.kind() != HttpException::Kind::BadResponse)
        return true;
    const int status = e.status();
    return status < 400 || status >= 500 || status == 401 || status == 408 || status == 429;
}

} // namespace

// The tree goes with this call; the records hold what the rest needs.
VaultSyncStore::ParsedAnswer VaultSyncStore::readAnswer(QByteArray json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw JsonFormatError(QStringLiteral("Sync answer is not a JSON object"));
    ParsedAnswer answer;
    QList<QJsonObject> cipherObjects;
    answer.response = SyncResponse::fromJson(doc.object(), cipherObjects);
    answer.writeExtras.reserve(cipherObjects.size());
    for (const QJsonObject &cipher : std::as_const(cipherObjects))
        answer.writeExtras.append(CipherWriteExtras::of(cipher));
    return answer;
}

VaultSyncStore::VaultSyncStore(VaultApiClient &api, SecureStorageService &storage, VaultCryptoService &crypto,
                               VaultCacheService &cache, WorkerRunner &answerWorkers, VaultDecryptor &decryptor)
    : m_api(api), m_storage(storage), m_crypto(crypto), m_cache(cache), m_answerWorkers(answerWorkers),
      m_decryptor(decryptor)
{
}

QCoro::Task<VaultSyncStore::ParsedAnswer> VaultSyncStore::parseAnswer(QByteArray json)
{
    // A vault is megabytes of JSON: decode and read it on a worker.
    QCoro::Task<ParsedAnswer> parsed = m_answerWorkers.run([json = std::move(json)]() mutable {
        ParsedAnswer answer = readAnswer(std::exchange(json, QByteArray()));
        // The text and its tree, several times the size of the vault's records, are gone now;
        // the heaps would otherwise keep their pages while the items are decrypted on other threads.
        giveFreedMemoryBack();
        return answer;
    });
    co_return co_await parsed;
}

QCoro::Task<SyncResult> VaultSyncStore::sync()
{
    try {
        co_return co_await syncOnce();
    } catch (const CodedException &e) {
        // A damaged cache file would fail every sync from now on: it is rebuilt below.
        if (e.code() != QLatin1String("storage_corrupt"))
            throw;
        qCWarning(lcVaultRepo).noquote() << "sync cache damaged:" << displayTextOf(e);
    }
    const VaultCacheService::Rebuild rebuilt = co_await m_cache.rebuildDamaged();
    SyncResult result = co_await syncOnce();
    if (rebuilt.writesLost)
        result.notices.append(QStringLiteral("sync_cache_writes_lost"));
    co_return result;
}

QCoro::Task<SyncResult> VaultSyncStore::syncOnce()
{
    const quint64 session = m_decryptor.session();
    const std::optional<QString> token = co_await m_storage.getAccessToken();
    if (!token)
        throw CodedException(QStringLiteral("not_authenticated"));
    co_await m_api.claimCacheOwner();
    const std::shared_ptr<HttpClient> client = m_api.buildHttpClient();
    co_await flushWriteQueue(*client, *token);

    QByteArray body;
    std::exception_ptr fetchError;
    bool foreign = false;
    QElapsedTimer waited;
    waited.start();
    try {
        HttpRequestOptions options;
        options.headers = VaultApiClient::authHeaders(*token);
        options.query.addQueryItem(QStringLiteral("excludeDomains"), QStringLiteral("true"));
        // A server assembles a big vault's answer before it sends a byte of it.
        options.firstByteTimeoutMs = std::max(client->options().receiveTimeoutMs, m_syncFirstByteFloorMs);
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
            std::optional<SyncResult> offline = co_await syncFromCache(session);
            if (offline) {
                if (foreign)
                    offline->notices.append(SyncFetch::kUnrecognisedCode);
                co_return std::move(*offline);
            }
        }
        std::rethrow_exception(SyncFetch::named(fetchError, client->options().maxBodyBytes));
    }

    // The answer as received is the JSON text of the whole answer; its bytes are already UTF-8.
    // Its encryption for the cache stores nothing and runs while the answer is read.
    QCoro::Task<QByteArray> sealed = m_cache.sealRawSync(body);
    // The bytes are not held once they are read: the sealing keeps them only until it is done.
    const ParsedAnswer answer = co_await parseAnswer(std::exchange(body, QByteArray()));
    QCoro::Task<void> settled = settleUnconfirmedCreates(answer.response.ciphers);
    co_await settled;
    std::optional<QString> userKey = answer.response.profile.key;
    if (!userKey)
        userKey = co_await m_storage.getVaultProfileKey();
    if (!userKey)
        throw CodedException(QStringLiteral("sync_no_profile_key"));

    // The two writes run on while the names are decrypted; the decryption waits for them before
    // it changes any cache, so a failed write fails the sync with nothing of the answer taken in.
    const QString key = *userKey;
    QCoro::Task<void> stored = storeAnswer(key, std::move(sealed));
    co_await m_crypto.unlockVault(key);
    co_await setupOrgKeys(answer.response.profile);
    co_return co_await decryptAll(answer, false, session, &stored);
}

QCoro::Task<void> VaultSyncStore::storeAnswer(QString userKey, QCoro::Task<QByteArray> sealed)
{
    QCoro::Task<void> saveKey = m_storage.saveVaultProfileKey(userKey);
    QByteArray blob = co_await sealed;
    // Handed over whole, so that the cache can use its memory again.
    QCoro::Task<void> saveCache = m_cache.saveSealedRawSync(std::move(blob));
    co_await saveKey;
    co_await saveCache;
}

QCoro::Task<std::optional<SyncResult>> VaultSyncStore::syncFromCache(quint64 session)
{
    const std::optional<QString> text = co_await m_cache.loadRawSync();
    if (!text)
        co_return std::nullopt;
    const ParsedAnswer answer = co_await parseAnswer(text->toUtf8());
    if (!m_crypto.isUnlocked()) {
        if (const std::optional<QString> key = co_await m_storage.getVaultProfileKey())
            co_await m_crypto.unlockVault(*key);
    }
    co_await setupOrgKeys(answer.response.profile);
    SyncResult result = co_await decryptAll(answer, true, session);
    co_return result;
}

QCoro::Task<void> VaultSyncStore::setupOrgKeys(ProfileRaw profile)
{
    QList<OrganizationKeyInput> organizations;
    for (const OrgMembershipRaw &membership : profile.organizations)
        organizations.append({membership.key.value_or(QString()), membership.id});
    co_await m_crypto.setupOrgKeys(profile.privateKey, organizations);
}

QCoro::Task<SyncResult> VaultSyncStore::decryptAll(ParsedAnswer answer, bool offline, quint64 session,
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

// The sync holds `client` while it awaits this task: the client outlives it.
QCoro::Task<void> VaultSyncStore::flushWriteQueue(HttpClient &client, QString accessToken)
{
    const QList<QueuedWrite> writes = co_await m_cache.loadWriteQueue();
    for (const QueuedWrite &write : writes) {
        // Rows the server refused wait for the user's decision and are not sent again; a create
        // whose answer was lost waits for the sync's answer, which tells whether it was stored.
        if (refusalOf(write.action) || write.action == QLatin1String("create"))
            continue;
        const bool update = write.action == QLatin1String("update");
        const QString path = QStringLiteral("/api/ciphers/") + write.cipherId;
        HttpRequestOptions options;
        options.headers = VaultApiClient::authHeaders(accessToken);
        std::optional<QString> refusal;
        bool stop = false;
        try {
            // The record goes out as it was queued, keys in their order.
            HttpResponse answer;
            if (update)
                answer = co_await client.send(VaultApiClient::jsonRequest(accessToken, "PUT", path, write.payloadJson));
            else if (write.action == QLatin1String("delete"))
                answer = co_await client.deleteJson(path, {}, options);
            // Not the server's answer: this change and the ones after it wait for the next sync.
            stop = !WriteAnswer::isServers(answer, update ? WriteAnswer::Change::Update : WriteAnswer::Change::Removal,
                                           write.cipherId);
            if (stop)
                qCWarning(lcVaultRepo).noquote() << "write queue: the answer for" << write.cipherId
                                                 << "is not the server's; the change stays queued";
        } catch (const HttpException &e) {
            if (keepsQueuedWrite(e))
                stop = true;
            else
                refusal = refusedWriteAction(e);
        }
        if (stop)
            break;
        if (refusal && update) {
            // The user's version stays, to be kept as a new item or dropped.
            qCWarning(lcVaultRepo).noquote()
                << "write queue: the server refused the update of" << write.cipherId << "(" << *refusal << ")";
            co_await m_cache.setQueuedWriteAction(write.id, *refusal);
            continue;
        }
        if (refusal)
            qCWarning(lcVaultRepo).noquote()
                << "write queue: the server refused the deletion of" << write.cipherId << "(" << *refusal << ")";
        co_await m_cache.removeQueuedWrite(write.id);
    }
}

QCoro::Task<void> VaultSyncStore::settleUnconfirmedCreates(QList<CipherItemRaw> listed)
{
    QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue();
    const QList<QueuedWrite> queued = co_await loading;
    QSet<QString> names;
    bool namesRead = false;
    for (const QueuedWrite &write : queued) {
        if (write.action != QLatin1String("create"))
            continue;
        if (!namesRead) {
            for (const CipherItemRaw &cipher : std::as_const(listed))
                names.insert(cipher.name);
            namesRead = true;
        }
        if (names.contains(nameOf(write.payload))) {
            // The server stored it: the answer lists it under its own id.
            QCoro::Task<void> removed = m_cache.removeQueuedWrite(write.id);
            co_await removed;
        } else {
            // Not stored: the user decides whether to create it after all.
            const QString action = refusedWriteAction(RefusedWrite::Reason::NotSaved, 0);
            QCoro::Task<void> marked = m_cache.setQueuedWriteAction(write.id, action);
            co_await marked;
        }
    }
}
