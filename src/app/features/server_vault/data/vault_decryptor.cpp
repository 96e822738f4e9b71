#include "features/server_vault/data/vault_decryptor.h"

#include "core/crypto/batch_decrypt.h"
#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "features/server_vault/data/cipher_item_decryption.h"
#include "features/server_vault/data/parallel_slices.h"
#include "features/vault/domain/vault_logging.h"
#include "foundation/worker/worker_runner.h"

#include <QSet>

#include <vector>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>

VaultDecryptor::VaultDecryptor(VaultCryptoService &crypto, WorkerRunner &workers, WorkerRunner &answerWorkers)
    : m_crypto(crypto), m_workers(workers), m_answerWorkers(answerWorkers)
{
}

// --- Folders and collections -------------------------------------------------------------------

QCoro::Task<QList<VaultFolder>> VaultDecryptor::decryptFolders(QList<FolderRaw> folders)
{
    std::vector<QCoro::Task<std::optional<VaultFolder>>> running;
    QSet<QString> listed;
    for (const FolderRaw &folder : folders) {
        running.push_back(decryptFolder(folder));
        listed.insert(folder.id);
    }
    QList<VaultFolder> result;
    for (auto &task : running) {
        if (std::optional<VaultFolder> folder = co_await task)
            result.append(*folder);
    }
    for (auto it = m_folderCache.begin(); it != m_folderCache.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_folderCache.erase(it);
    co_return result;
}

QCoro::Task<std::optional<VaultFolder>> VaultDecryptor::decryptFolder(FolderRaw raw)
{
    const auto cached = m_folderCache.constFind(raw.id);
    if (cached != m_folderCache.constEnd() && cached->revisionDate == raw.revisionDate)
        co_return cached->folder;
    const quint64 session = m_session;
    std::optional<VaultFolder> folder;
    QString failure;
    try {
        const std::optional<QString> name = co_await m_crypto.decryptString(raw.name);
        folder = VaultFolder{raw.id, name.value_or(raw.id)};
    } catch (const std::exception &e) {
        failure = displayTextOf(e);
    }
    if (!folder) {
        qCWarning(lcVault).noquote() << "folder decrypt error" << raw.id + QStringLiteral(": ") + failure;
        co_return std::nullopt;
    }
    if (session != m_session)
        co_return std::nullopt;
    m_folderCache.insert(raw.id, {*folder, raw.revisionDate});
    co_return folder;
}

QCoro::Task<QList<VaultCollection>> VaultDecryptor::decryptCollections(QList<CollectionRaw> collections)
{
    std::vector<QCoro::Task<std::optional<VaultCollection>>> running;
    QSet<QString> listed;
    for (const CollectionRaw &collection : collections) {
        running.push_back(decryptCollection(collection));
        listed.insert(collection.id);
    }
    QList<VaultCollection> result;
    for (auto &task : running) {
        if (std::optional<VaultCollection> collection = co_await task)
            result.append(*collection);
    }
    for (auto it = m_collectionCache.begin(); it != m_collectionCache.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_collectionCache.erase(it);
    co_return result;
}

QCoro::Task<std::optional<VaultCollection>> VaultDecryptor::decryptCollection(CollectionRaw raw)
{
    const auto cached = m_collectionCache.constFind(raw.id);
    if (cached != m_collectionCache.constEnd())
        co_return *cached;
    const quint64 session = m_session;
    std::optional<VaultCollection> collection;
    QString failure;
    try {
        const std::optional<QString> name = co_await m_crypto.decryptWithOrgKey(raw.name, raw.organizationId);
        collection = VaultCollection{raw.id, name.value_or(raw.id), raw.organizationId};
    } catch (const std::exception &e) {
        failure = displayTextOf(e);
    }
    if (!collection) {
        qCWarning(lcVault).noquote() << "collection decrypt error" << raw.id + QStringLiteral(": ") + failure;
        co_return std::nullopt;
    }
    if (session != m_session)
        co_return std::nullopt;
    m_collectionCache.insert(raw.id, *collection);
    co_return collection;
}

// --- Shells ------------------------------------------------------------------------------------

namespace {

// Names decrypted per slice: enough that scheduling the keys for a slice costs nothing next to it.
constexpr qsizetype kShellSlice = 500;

} // namespace

QCoro::Task<QList<VaultItemShell>> VaultDecryptor::decryptShells(QList<CipherItemRaw> items,
                                                                 QList<QByteArray> writeExtras,
                                                                 QCoro::Task<void> *beforeStoring)
{
    const quint64 session = m_session;
    std::optional<VaultDecryptKeys> keys = m_crypto.exportDecryptKeys();
    if (!keys)
        co_return co_await decryptShellsHere(std::move(items), std::move(writeExtras), beforeStoring);

    // Everything that walks the whole answer runs on the worker, against the shell cache as it is
    // now: which items changed, their names, the next shell cache, the list in the answer's order
    // and the raw item index. The UI thread then only swaps the results in. The cache goes along
    // shared, not copied.
    struct Built
    {
        QList<VaultItemShell> shells;
        QHash<QString, CachedShell> shellCache;
        RawCipherIndex rawCiphers;
        QStringList changed; // new or of another revision: their decrypted items are stale
    };
    QCoro::Task<Built> run = m_answerWorkers.run([items = std::move(items), writeExtras = std::move(writeExtras),
                                                  previous = m_shellCache, keys = std::move(*keys)] {
        Built result;
        QList<qsizetype> stale;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const CipherItemRaw &raw = items.at(i);
            const auto cached = previous.constFind(raw.id);
            if (cached == previous.constEnd() || cached->revisionDate != raw.revisionDate) {
                stale.append(i);
                result.changed.append(raw.id);
            }
        }
        // The names of a big vault are decrypted on the pool's threads too, each slice with
        // keys scheduled once for it.
        QList<VaultItemShell> fresh(stale.size());
        VaultItemShell *const out = fresh.data();
        runInSlices(stale.size(), kShellSlice, [&](qsizetype begin, qsizetype end) {
            BatchDecryptor decryptor(keys.vaultEncKey, keys.vaultMacKey, keys.orgKeys);
            for (qsizetype n = begin; n < end; ++n)
                out[n] = decryptShell(items.at(stale.at(n)), decryptor);
        });
        // Only the items listed are kept; a later duplicate id replaces an earlier one. The
        // names and addresses decrypted here are kept with their records, so that the full
        // items of the same records take them instead of decrypting them again.
        QList<std::optional<ListedTexts>> listed(items.size());
        result.shellCache.reserve(items.size());
        qsizetype next = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const CipherItemRaw &raw = items.at(i);
            if (next < stale.size() && stale.at(next) == i) {
                const VaultItemShell &shell = fresh.at(next);
                listed[i] = ListedTexts{shell.name, shell.firstUri};
                result.shellCache.insert(raw.id, {raw.revisionDate, shell});
                ++next;
            } else {
                result.shellCache.insert(raw.id, previous.value(raw.id));
            }
        }
        result.shells.reserve(items.size());
        for (const CipherItemRaw &raw : items) {
            const auto cached = result.shellCache.constFind(raw.id);
            if (cached != result.shellCache.constEnd() && cached->revisionDate == raw.revisionDate)
                result.shells.append(cached->shell);
        }
        result.rawCiphers = RawCipherIndex(items, writeExtras, std::move(listed));
        return result;
    });
    Built built = co_await run;
    if (beforeStoring)
        co_await *beforeStoring;
    // A lock or sign-out while the names were decrypted: the answer is no longer this session's.
    if (session != m_session)
        throw StateError(QStringLiteral("Vault locked"));

    // The last answer's caches are freed on the worker: taking a vault's worth of entries apart
    // would hold up the UI thread for longer than a frame.
    RawCipherIndex oldRawCiphers = std::exchange(m_rawCipherCache, std::move(built.rawCiphers));
    ++m_rawCipherGeneration;
    QHash<QString, CachedShell> oldShells = std::exchange(m_shellCache, std::move(built.shellCache));
    if (oldShells.size() >= kFreeOnWorkerFrom)
        m_answerWorkers.release(std::move(oldShells), std::move(oldRawCiphers));
    for (auto it = m_itemCache.begin(); it != m_itemCache.end();)
        it = m_rawCipherCache.contains(it.key()) ? std::next(it) : m_itemCache.erase(it);
    if (!m_itemCache.isEmpty()) {
        for (const QString &id : std::as_const(built.changed))
            m_itemCache.remove(id);
    }
    co_return std::move(built.shells);
}

QCoro::Task<QList<VaultItemShell>> VaultDecryptor::decryptShellsHere(QList<CipherItemRaw> items,
                                                                     QList<QByteArray> writeExtras,
                                                                     QCoro::Task<void> *beforeStoring)
{
    // Without the keys in hand (none exported), each changed item is decrypted whole, here.
    QList<qsizetype> stale;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CipherItemRaw &raw = items.at(i);
        const auto cached = m_shellCache.constFind(raw.id);
        if (cached == m_shellCache.constEnd() || cached->revisionDate != raw.revisionDate)
            stale.append(i);
    }
    const quint64 session = m_session;
    if (beforeStoring)
        co_await *beforeStoring;
    if (session != m_session)
        throw StateError(QStringLiteral("Vault locked"));

    m_rawCipherCache = RawCipherIndex(items, writeExtras);
    ++m_rawCipherGeneration;
    for (auto it = m_shellCache.begin(); it != m_shellCache.end();)
        it = m_rawCipherCache.contains(it.key()) ? std::next(it) : m_shellCache.erase(it);
    for (auto it = m_itemCache.begin(); it != m_itemCache.end();)
        it = m_rawCipherCache.contains(it.key()) ? std::next(it) : m_itemCache.erase(it);
    for (qsizetype i : std::as_const(stale))
        m_itemCache.remove(items.at(i).id);

    for (qsizetype i : std::as_const(stale)) {
        const CipherItemRaw &raw = items.at(i);
        const std::optional<VaultItem> item = co_await decryptCipherWithCache(raw);
        if (session != m_session)
            throw StateError(QStringLiteral("Vault locked"));
        if (item)
            m_shellCache.insert(raw.id, {raw.revisionDate, VaultItemShell::fromItem(*item)});
    }

    QList<VaultItemShell> result;
    result.reserve(items.size());
    for (const CipherItemRaw &raw : std::as_const(items)) {
        const auto cached = m_shellCache.constFind(raw.id);
        if (cached != m_shellCache.constEnd() && cached->revisionDate == raw.revisionDate)
            result.append(cached->shell);
    }
    co_return result;
}

// --- Full items --------------------------------------------------------------------------------

QCoro::Task<std::optional<VaultItem>> VaultDecryptor::decryptCipher(CipherItemRaw raw)
{
    // One item decrypts in a few microseconds: here, the same way as the workers' chunks.
    const std::optional<VaultDecryptKeys> keys = m_crypto.exportDecryptKeys();
    if (!keys) {
        qCWarning(lcVault).noquote() << "cipher decrypt error" << raw.id + QStringLiteral(": Vault not unlocked");
        co_return std::nullopt;
    }
    BatchDecryptor decryptor(keys->vaultEncKey, keys->vaultMacKey, keys->orgKeys);
    co_return decryptItem(raw, decryptor);
}

QCoro::Task<std::optional<VaultItem>> VaultDecryptor::decryptCipherWithCache(CipherItemRaw raw)
{
    const auto cached = m_itemCache.constFind(raw.id);
    if (cached != m_itemCache.constEnd() && cached->revisionDate == raw.revisionDate)
        co_return *cached->item;
    const quint64 session = m_session;
    std::optional<VaultItem> item = co_await decryptCipher(raw);
    if (session != m_session)
        co_return std::nullopt;
    if (item)
        m_itemCache.insert(raw.id, {std::make_shared<const VaultItem>(*item), raw.revisionDate});
    co_return item;
}

void VaultDecryptor::clearDecrypted()
{
    ++m_session;
    m_itemCache.clear();
    m_folderCache.clear();
    m_collectionCache.clear();
    m_shellCache.clear();
    m_rawCipherCache = RawCipherIndex();
    ++m_rawCipherGeneration;
}

QCoro::Task<std::optional<VaultItem>> VaultDecryptor::decryptFull(QString id)
{
    const CipherItemRaw *raw = m_rawCipherCache.item(id);
    if (!raw)
        co_return std::nullopt;
    co_return co_await decryptCipherWithCache(*raw);
}

// --- Background decryption ---------------------------------------------------------------------

QCoro::Task<void> VaultDecryptor::backgroundDecryptBatch(
    QStringList ids, std::function<void(const QString &, const std::shared_ptr<const VaultItem> &)> onItem)
{
    // One copy of the keys for every chunk; a lock or sign-out meanwhile (another session count)
    // ends the run at its next step, and what it decrypted is neither cached nor reported.
    const quint64 session = m_session;
    const std::weak_ptr<const bool> alive = m_alive;
    // Whether the run must stop: the decryptor is gone (checked first: then no member may be read)
    // or its session ended.
    const auto ended = [this, &alive, session] { return alive.expired() || session != m_session; };
    const std::optional<VaultDecryptKeys> keys = m_crypto.exportDecryptKeys();
    // Grown once here rather than rehashed, with every item moved, between two chunks; a vault
    // decrypted before mostly replaces its own entries, and needs no room beyond them.
    m_itemCache.reserve(std::max(m_itemCache.size(), ids.size()));

    // A chunk's items as the caches give them: those to report from m_itemCache, and those to
    // decrypt, by their place in the raw index. The worker gets a copy of the index, which shares
    // its records: nothing of them is copied.
    struct Queued
    {
        QString id;
        QString revisionDate;
        qsizetype position = 0;
    };
    struct Plan
    {
        QList<std::pair<QString, std::shared_ptr<const VaultItem>>> cached;
        QList<Queued> queued;
        RawCipherIndex index;
        quint64 generation = 0;
    };
    const auto plan = [this](const QStringList &chunk) {
        Plan p;
        p.generation = m_rawCipherGeneration;
        for (const QString &id : chunk) {
            const qsizetype position = m_rawCipherCache.position(id);
            if (position < 0)
                continue;
            const CipherItemRaw &raw = m_rawCipherCache.at(position);
            const auto cached = m_itemCache.constFind(id);
            if (cached != m_itemCache.constEnd() && cached->revisionDate == raw.revisionDate) {
                p.cached.append({id, cached->item});
                continue;
            }
            p.queued.append({id, raw.revisionDate, position});
        }
        if (!p.queued.isEmpty())
            p.index = m_rawCipherCache;
        return p;
    };
    const auto sameWork = [](const Plan &a, const Plan &b) {
        if (a.generation != b.generation || a.queued.size() != b.queued.size())
            return false;
        for (qsizetype n = 0; n < a.queued.size(); ++n) {
            if (a.queued.at(n).id != b.queued.at(n).id)
                return false;
        }
        return true;
    };
    using Built = QList<std::shared_ptr<const VaultItem>>;
    const auto positionsOf = [](const Plan &p) {
        QList<qsizetype> positions;
        positions.reserve(p.queued.size());
        for (const Queued &q : p.queued)
            positions.append(q.position);
        return positions;
    };
    // One chunk alone, for a chunk whose caches changed since its run was planned. Items are
    // built on the worker too, so the UI thread only stores and reports them.
    const auto decrypt = [this, &keys, &positionsOf](const Plan &p) {
        return m_workers.run([index = p.index, positions = positionsOf(p), keys = *keys] {
            BatchDecryptor decryptor(keys.vaultEncKey, keys.vaultMacKey, keys.orgKeys);
            Built built;
            built.reserve(positions.size());
            for (qsizetype position : positions) {
                built.append(std::make_shared<const VaultItem>(
                    decryptItem(index.at(position), decryptor, index.listed(position))));
            }
            return built;
        });
    };
    // Many chunks in one worker run, spread over the pool's threads: a hand-over to a worker and
    // back for every chunk of fifty would cost the UI thread more than taking the items does.
    struct Run
    {
        QList<Plan> plans; // per chunk, as the caches were when the run was planned
        std::optional<QCoro::Task<QList<Built>>> decrypting;
    };
    constexpr qsizetype kRunSpan = qsizetype(kDecryptChunkSize) * kChunksPerRun;
    const auto startRun = [&](qsizetype from) {
        Run run;
        QList<QList<qsizetype>> positions;
        std::optional<RawCipherIndex> index;
        for (qsizetype at = from; at < ids.size() && at < from + kRunSpan; at += kDecryptChunkSize) {
            run.plans.append(plan(ids.mid(at, kDecryptChunkSize)));
            positions.append(positionsOf(run.plans.last()));
            if (!run.plans.last().queued.isEmpty())
                index = run.plans.last().index;
        }
        if (!index)
            return run;
        run.decrypting = m_workers.run([index = std::move(*index), positions = std::move(positions), keys = *keys] {
            QList<Built> built(positions.size());
            Built *const out = built.data();
            runInSlices(positions.size(), 1, [&](qsizetype begin, qsizetype end) {
                BatchDecryptor decryptor(keys.vaultEncKey, keys.vaultMacKey, keys.orgKeys);
                for (qsizetype chunk = begin; chunk < end; ++chunk) {
                    out[chunk].reserve(positions.at(chunk).size());
                    for (qsizetype position : positions.at(chunk)) {
                        out[chunk].append(std::make_shared<const VaultItem>(
                            decryptItem(index.at(position), decryptor, index.listed(position))));
                    }
                }
            });
            return built;
        });
        return run;
    };

    // The next run is decrypted while this one's chunks are reported. Each chunk is planned again
    // from the caches as they are when it comes up, and its run's items are used only when that
    // plan is the one the run was made from; the chunks are reported as without the runs.
    std::optional<Run> ahead;
    QList<Plan> runPlans;
    QList<Built> runItems;
    for (qsizetype offset = 0; offset < ids.size(); offset += kDecryptChunkSize) {
        if (ended())
            co_return;
        const QStringList chunk = ids.mid(offset, kDecryptChunkSize);
        if (keys) {
            const qsizetype inRun = offset / kDecryptChunkSize % kChunksPerRun;
            if (inRun == 0) {
                Run run = ahead ? std::move(*ahead) : startRun(offset);
                ahead.reset();
                runItems.clear();
                if (run.decrypting) {
                    runItems = co_await *run.decrypting;
                    if (ended())
                        co_return;
                }
                runPlans = std::move(run.plans);
                if (offset + kRunSpan < ids.size())
                    ahead = startRun(offset + kRunSpan);
            }
            const Plan current = plan(chunk);
            for (const auto &[id, item] : current.cached) {
                onItem(id, item);
                if (alive.expired())
                    co_return;
            }
            if (!current.queued.isEmpty()) {
                Built built;
                if (inRun < runItems.size() && sameWork(runPlans.at(inRun), current)) {
                    built = std::exchange(runItems[inRun], {});
                } else {
                    QCoro::Task<Built> alone = decrypt(current);
                    built = co_await alone;
                    if (ended())
                        co_return;
                }
                for (qsizetype n = 0; n < current.queued.size() && n < built.size(); ++n) {
                    const Queued &q = current.queued.at(n);
                    if (const std::shared_ptr<const VaultItem> &item = built.at(n)) {
                        m_itemCache.insert(q.id, {item, q.revisionDate});
                        onItem(q.id, item);
                        if (alive.expired())
                            co_return;
                    }
                }
            }
        } else {
            for (const QString &id : chunk) {
                const CipherItemRaw *found = m_rawCipherCache.item(id);
                if (!found)
                    continue;
                const CipherItemRaw raw = *found;
                const std::optional<VaultItem> item = co_await decryptCipher(raw);
                if (ended())
                    co_return;
                if (item) {
                    auto shared = std::make_shared<const VaultItem>(*item);
                    m_itemCache.insert(id, {shared, raw.revisionDate});
                    onItem(id, shared);
                    if (alive.expired())
                        co_return;
                }
            }
        }
        // Let the UI thread's pending continuations run before the next chunk.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}

// --- What the writes change ----------------------------------------------------------------------

std::optional<QString> VaultDecryptor::listedOrganization(const QString &id) const
{
    const auto it = m_shellCache.constFind(id);
    return it == m_shellCache.cend() ? std::nullopt : it->shell.organizationId;
}

void VaultDecryptor::keepItem(quint64 session, const VaultItem &item, const QString &revisionDate)
{
    if (session != m_session)
        return;
    m_itemCache.insert(item.id, CachedItem{std::make_shared<const VaultItem>(item), revisionDate});
    m_shellCache.insert(item.id, CachedShell{revisionDate, VaultItemShell::fromItem(item)});
}

void VaultDecryptor::dropItems(const QStringList &ids)
{
    for (const QString &id : ids) {
        m_itemCache.remove(id);
        m_shellCache.remove(id);
    }
}

void VaultDecryptor::keepFolder(quint64 session, const VaultFolder &folder, const QString &revisionDate)
{
    if (session != m_session)
        return;
    m_folderCache.insert(folder.id, {folder, revisionDate});
}

void VaultDecryptor::renameFolder(const QString &id, const QString &name)
{
    if (auto it = m_folderCache.find(id); it != m_folderCache.end())
        it->folder = VaultFolder{id, name};
}

void VaultDecryptor::dropFolder(const QString &id)
{
    m_folderCache.remove(id);
}

void VaultDecryptor::dropCollection(const QString &id)
{
    m_collectionCache.remove(id);
}

QList<std::shared_ptr<const VaultItem>> VaultDecryptor::cachedItems() const
{
    QList<std::shared_ptr<const VaultItem>> items;
    items.reserve(m_itemCache.size());
    for (const CachedItem &cached : m_itemCache)
        items.append(cached.item);
    return items;
}
