// The decryption half of VaultRepository: folders, collections, list-level shells and full items,
// with caches keyed by id and the server's revision date text.

#include "features/vault/data/vault_repository.h"
#include "features/vault/domain/vault_logging.h"

#include "core/crypto/batch_decrypt.h"
#include "core/error_reporter.h"
#include "core/errors.h"
#include "platform/worker/worker_runner.h"

#include <QSet>

#include <vector>

#include <QCoroTimer>

#include <chrono>

namespace {

// Stands in wherever decryption yields no name. It is read on the UI thread by decryptCipher and
// on workers by shellFromNames and buildVaultItemFromDecrypted, so it has to stay const.
const QString kUnknownName = QStringLiteral("(unknown)");

// Reads an ISO date text and does not fail: an unreadable or empty text gives 1970-01-01 00:00
// local time, so callers get a valid date that sorts before any recent one.
QDateTime readDate(const QString &text)
{
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    return parsed.isValid() ? parsed : QDateTime(QDate(1970, 1, 1), QTime(0, 0));
}

// Unlike readDate there is no substitute date: a missing text and an unreadable one both give
// none, so a caller cannot tell the two apart.
std::optional<QDateTime> readOptionalDate(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
}

// Typed reads of a worker's plain map; a value of another kind fails the whole item.
class PlainReader
{
public:
    // Keeps a reference, not a copy, so the map has to outlive the reader. The nested readers
    // below satisfy this by reading from a variable declared in the `if` or `for` around them.
    explicit PlainReader(const QVariantMap &map) : m_map(map) {}

    bool has(const QString &key) const { return present(m_map.value(key)); }
    // Three outcomes, shared by the other typed reads: an absent key or a null value gives none, a
    // value of the right type is returned, and anything else throws through fail(). No conversion
    // is tried, so a number where a text belongs is refused rather than turned into digits.
    std::optional<QString> text(const QString &key) const
    {
        const QVariant v = m_map.value(key);
        if (!present(v))
            return std::nullopt;
        if (v.typeId() != QMetaType::QString)
            fail(key);
        return v.toString();
    }
    // Accepts the integer types, whole doubles and digit texts, since the same number may come in
    // any of these forms. For example 42, 42.0 and "42" all give 42, while 42.5 and "42 KB" leave
    // the switch and reach fail().
    std::optional<qint64> integer(const QString &key) const
    {
        const QVariant v = m_map.value(key);
        if (!present(v))
            return std::nullopt;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: return v.toLongLong();
        case QMetaType::Double: {
            const double d = v.toDouble();
            // The round trip through qint64 is the test for a whole number: 3.0 becomes 3 and
            // compares equal, 3.5 becomes 3 and does not.
            if (d == double(qint64(d)))
                return qint64(d);
            break;
        }
        case QMetaType::QString: {
            // Sizes arrive as digit texts from standard servers.
            bool ok = false;
            const qint64 n = v.toString().toLongLong(&ok);
            if (ok)
                return n;
            break;
        }
        default: break;
        }
        // Reached by each `break` above. The function can end here without a return value because
        // fail() is [[noreturn]].
        fail(key);
    }
    std::optional<QByteArray> bytes(const QString &key) const
    {
        const QVariant v = m_map.value(key);
        if (!present(v))
            return std::nullopt;
        if (v.typeId() != QMetaType::QByteArray)
            fail(key);
        return v.toByteArray();
    }
    std::optional<QVariantMap> map(const QString &key) const
    {
        const QVariant v = m_map.value(key);
        if (!present(v))
            return std::nullopt;
        if (v.typeId() != QMetaType::QVariantMap)
            fail(key);
        return v.toMap();
    }
    std::optional<QVariantList> list(const QString &key) const
    {
        const QVariant v = m_map.value(key);
        if (!present(v))
            return std::nullopt;
        // QVariant treats a QStringList and a QVariantList as different types, so a list of texts
        // is rewrapped element by element; without this branch it would be refused by the type
        // check below.
        if (v.typeId() == QMetaType::QStringList) {
            QVariantList result;
            for (const QString &s : v.toStringList())
                result.append(s);
            return result;
        }
        if (v.typeId() != QMetaType::QVariantList)
            fail(key);
        return v.toList();
    }
    // Goes through list(), so both list types are accepted, then insists that each element is a
    // text. One element of another type fails the whole read instead of being left out, which
    // keeps positions and counts true to the source.
    std::optional<QStringList> texts(const QString &key) const
    {
        const auto items = list(key);
        if (!items)
            return std::nullopt;
        QStringList result;
        for (const QVariant &item : *items) {
            if (item.typeId() != QMetaType::QString)
                fail(key);
            result.append(item.toString());
        }
        return result;
    }
    // An absent or null list reads as an empty one here, not as none, so callers can loop over the
    // result directly. An element that is not a map still throws.
    QList<QVariantMap> maps(const QString &key) const
    {
        QList<QVariantMap> result;
        for (const QVariant &item : list(key).value_or(QVariantList())) {
            if (item.typeId() != QMetaType::QVariantMap)
                fail(key);
            result.append(item.toMap());
        }
        return result;
    }

private:
    // Makes a key that is missing and a key holding null look the same to the reads above.
    static bool present(const QVariant &v) { return v.isValid() && !v.isNull(); }
    // The message names the key and leaves out the value: it ends up in the log by way of
    // buildVaultItemFromDecrypted, and the value may be a decrypted secret.
    [[noreturn]] static void fail(const QString &key)
    {
        throw std::runtime_error(QStringLiteral("unexpected value under \"%1\"").arg(key).toStdString());
    }

    const QVariantMap &m_map;
};

// The fields a shell or item takes from the record unchanged, and its dates.
template<typename Target>
void takeRecordFields(const CipherItemRaw &raw, Target &target)
{
    target.folderId = raw.folderId;
    target.organizationId = raw.organizationId;
    target.collectionIds = raw.collectionIds;
    target.favorite = raw.favorite;
    target.reprompt = raw.reprompt;
    // The parsed date is for the shell or item only. The caches compare the revision date as the
    // server's text, so two unreadable texts that both parse to 1970 here still count as different
    // revisions.
    target.revisionDate = readDate(raw.revisionDate);
    target.deletedDate = readOptionalDate(raw.deletedDate);
}

// Builds a list entry from the record and the few values batchDecryptNames yields for it. It reads
// no member state, because it runs inside a worker. Unlike PlainReader it refuses nothing: values
// are converted, and a missing flag reads as false.
VaultItemShell shellFromNames(const CipherItemRaw &raw, const QVariantMap &map)
{
    VaultItemShell shell;
    shell.id = raw.id;
    shell.type = cipherTypeFromWire(raw.type);
    const QVariant name = map.value(QStringLiteral("name"));
    shell.name = name.isNull() ? kUnknownName : name.toString();
    takeRecordFields(raw, shell);
    const QVariant firstUri = map.value(QStringLiteral("firstUri"));
    if (!firstUri.isNull())
        shell.firstUri = firstUri.toString();
    shell.hasPassword = map.value(QStringLiteral("hasPassword")).toBool();
    shell.hasUsername = map.value(QStringLiteral("hasUsername")).toBool();
    const QVariant tags = map.value(QStringLiteral("tags"));
    // Tags in the decrypted map take precedence, even when that list is empty; the record's own
    // tags are used only if the map has none.
    shell.tags = tags.isNull() ? raw.tags : tags.toStringList();
    return shell;
}

} // namespace

// --- Folders and collections -------------------------------------------------------------------

QCoro::Task<QList<VaultFolder>> VaultRepository::decryptFolders(QList<FolderRaw> folders)
{
    // A QCoro::Task starts running when it is created, so this loop sets all the folder
    // decryptions going and the next one collects them in the answer's order, whichever finishes
    // first. It is a std::vector because tasks can be moved but not copied, which QList requires.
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
    // Drops folders the server no longer lists. The test is on listed ids, not on successful
    // decryptions: a folder that failed keeps its older entry, whose revision date does not match,
    // so it is tried again at the next sync.
    for (auto it = m_folderCache.begin(); it != m_folderCache.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_folderCache.erase(it);
    co_return result;
}

// Gives the folder from the cache when its revision date text is unchanged, otherwise decrypts the
// name and caches it. None means the decryption failed or the session ended meanwhile;
// decryptFolders leaves such a folder out of its list.
QCoro::Task<std::optional<VaultFolder>> VaultRepository::decryptFolder(FolderRaw raw)
{
    const auto cached = m_folderCache.constFind(raw.id);
    // The iterator is used only before the first co_await. While this coroutine is suspended, the
    // other folders' tasks insert into the same hash, which may move its entries.
    if (cached != m_folderCache.constEnd() && cached->revisionDate == raw.revisionDate)
        co_return cached->folder;
    const quint64 session = m_session;
    std::optional<VaultFolder> folder;
    QString failure;
    try {
        const std::optional<QString> name = co_await m_crypto.decryptString(raw.name);
        // A folder for which decryptString gives no name is shown under its id, so it still
        // appears in the list; an exception instead drops it.
        folder = VaultFolder{raw.id, name.value_or(raw.id)};
    } catch (const std::exception &e) {
        failure = displayTextOf(e);
    }
    if (!folder) {
        qCWarning(lcVault).noquote() << "folder decrypt error" << raw.id + QStringLiteral(": ") + failure;
        co_return std::nullopt;
    }
    // clearDecrypted may have run during the wait. Inserting now would put a decrypted name back
    // into a cache that the lock has just emptied.
    if (session != m_session)
        co_return std::nullopt;
    m_folderCache.insert(raw.id, {*folder, raw.revisionDate});
    co_return folder;
}

QCoro::Task<QList<VaultCollection>> VaultRepository::decryptCollections(QList<CollectionRaw> collections)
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
    // Removes the collections missing from this answer, after all tasks are done with the cache.
    for (auto it = m_collectionCache.begin(); it != m_collectionCache.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_collectionCache.erase(it);
    co_return result;
}

QCoro::Task<std::optional<VaultCollection>> VaultRepository::decryptCollection(CollectionRaw raw)
{
    // Looked up by id alone, with no revision date to compare, so an entry found here is returned
    // as it is and costs no decryption.
    const auto cached = m_collectionCache.constFind(raw.id);
    if (cached != m_collectionCache.constEnd())
        co_return *cached;
    const quint64 session = m_session;
    std::optional<VaultCollection> collection;
    QString failure;
    try {
        // Needs the organization's key, which is why syncOnce and syncFromCache both await
        // setupOrgKeys before they call decryptAll.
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

QCoro::Task<QList<VaultItemShell>> VaultRepository::decryptShells(QList<CipherItemRaw> items,
                                                                  QList<QJsonObject> rawMaps,
                                                                  QCoro::Task<void> *beforeStoring)
{
    // Taken before the first wait, so that a lock at any later point shows up as a different count
    // when the results are about to be stored.
    const quint64 session = m_session;
    // No exported keys means there is nothing a worker could decrypt with; decryptShellsHere then
    // does the work through m_crypto on this thread.
    std::optional<VaultDecryptKeys> keys = m_crypto.exportDecryptKeys();
    if (!keys)
        co_return co_await decryptShellsHere(std::move(items), std::move(rawMaps), beforeStoring);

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
    // The closure owns everything it reads and does not capture `this`, because the UI thread may
    // change the members while the worker runs. `previous` shares the data of m_shellCache, but a
    // later change to the member detaches it, so the worker keeps seeing the state of this moment.
    QCoro::Task<Built> run = m_answerWorkers.run(
        [items = std::move(items), rawMaps = std::move(rawMaps), previous = m_shellCache, keys = std::move(*keys)] {
            Built result;
            // Positions in `items` that need decrypting, in ascending order. The merge below
            // depends on that order.
            QList<qsizetype> stale;
            for (qsizetype i = 0; i < items.size(); ++i) {
                const CipherItemRaw &raw = items.at(i);
                const auto cached = previous.constFind(raw.id);
                if (cached == previous.constEnd() || cached->revisionDate != raw.revisionDate) {
                    stale.append(i);
                    result.changed.append(raw.id);
                }
            }
            QList<QVariantMap> plain;
            if (!stale.isEmpty()) {
                // Only the changed items' JSON goes to decryption, packed without gaps, so
                // plain.at(n) belongs to stale.at(n) and not to items.at(n). value() gives an
                // empty object for a position that rawMaps does not reach, where at() would read
                // out of range.
                QList<QJsonObject> objects;
                objects.reserve(stale.size());
                for (qsizetype i : std::as_const(stale))
                    objects.append(rawMaps.value(i));
                plain = batchDecryptNames(objects, keys.vaultEncKey, keys.vaultMacKey, keys.orgKeys);
            }
            // Only the items listed are kept; a later duplicate id replaces an earlier one.
            result.shellCache.reserve(items.size());
            // Cursor into `stale` and `plain` while `i` walks all items. With items A, B, C, D of
            // which B and D changed, `stale` is [1, 3]: A and C are taken from `previous`, B at i
            // = 1 uses plain.at(0), and D at i = 3 uses plain.at(1).
            qsizetype next = 0;
            for (qsizetype i = 0; i < items.size(); ++i) {
                const CipherItemRaw &raw = items.at(i);
                if (next < stale.size() && stale.at(next) == i) {
                    // If fewer results came back than were asked for, the item gets no shell and
                    // is missing from the list. The cursor moves on regardless, or the items after
                    // it would be matched with the wrong results.
                    if (next < plain.size())
                        result.shellCache.insert(raw.id, {raw.revisionDate, shellFromNames(raw, plain.at(next))});
                    ++next;
                } else {
                    // Not stale means the first loop found this id in `previous` with the same
                    // revision date, so the lookup cannot come up empty.
                    result.shellCache.insert(raw.id, previous.value(raw.id));
                }
            }
            result.shells.reserve(items.size());
            for (const CipherItemRaw &raw : items) {
                const auto cached = result.shellCache.constFind(raw.id);
                // The revision test matters when an id is listed twice. With revisions r1 and then
                // r2 under one id, the cache ends up holding r2, so the first position is skipped
                // and the second gives the shell.
                if (cached != result.shellCache.constEnd() && cached->revisionDate == raw.revisionDate)
                    result.shells.append(cached->shell);
            }
            result.rawCiphers = RawCipherIndex(items, rawMaps);
            return result;
        });
    // Up to the exchange further down no member has been changed, so an exception from either wait
    // leaves the previous answer's caches whole and usable.
    Built built = co_await run;
    if (beforeStoring)
        co_await *beforeStoring;
    // A lock or sign-out while the names were decrypted: the answer is no longer this session's.
    if (session != m_session)
        throw StateError(QStringLiteral("Vault locked"));

    // The last answer's caches are freed on the worker: taking a vault's worth of entries apart
    // would hold up the UI thread for longer than a frame.
    struct Retired
    {
        QHash<QString, CachedShell> shells;
        RawCipherIndex rawCiphers;
    };
    // Shared between this coroutine and the worker's closure. The worker assigns an empty Retired
    // instead of merely dropping its pointer, so the entries are freed inside the run no matter
    // which holder lets go last.
    auto retired = std::make_shared<Retired>();
    // From here to the end nothing suspends, so other UI thread code cannot see the new raw items
    // next to the old shells, or new raw items under the old count.
    retired->rawCiphers = std::exchange(m_rawCipherCache, std::move(built.rawCiphers));
    // Has to go with each replacement of the raw items. backgroundDecryptBatch compares this count
    // to decide whether work it started early still matches, and would accept results made from
    // the old records if it stayed the same.
    ++m_rawCipherGeneration;
    retired->shells = std::exchange(m_shellCache, std::move(built.shellCache));
    // Judged by the number of shells: 1999 are freed right here when the coroutine ends, 2000 go
    // to the worker.
    if (retired->shells.size() >= freeOnWorkerFrom) {
        launchReported(m_answerWorkers.run([retired] { *retired = Retired(); }),
                       QStringLiteral("freeing the last sync answer"));
    }
    // Checks against the new index, so it has to come after the exchange above. It forgets the
    // decrypted items that the answer no longer lists.
    for (auto it = m_itemCache.begin(); it != m_itemCache.end();)
        it = m_rawCipherCache.contains(it.key()) ? std::next(it) : m_itemCache.erase(it);
    if (!m_itemCache.isEmpty()) {
        for (const QString &id : std::as_const(built.changed))
            m_itemCache.remove(id);
    }
    co_return std::move(built.shells);
}

// Gives the same list as decryptShells, but changes the caches first and then decrypts item by
// item through decryptCipherWithCache. A side effect is that each decrypted item is also in
// m_itemCache afterwards, so opening it needs no second decryption.
QCoro::Task<QList<VaultItemShell>> VaultRepository::decryptShellsHere(QList<CipherItemRaw> items,
                                                                      QList<QJsonObject> rawMaps,
                                                                      QCoro::Task<void> *beforeStoring)
{
    // Without the keys in hand (none exported), each changed item is decrypted whole, here.
    QList<qsizetype> stale;
    // Only positions are noted before the wait below; the cache iterators are not kept, since the
    // cache may change while this coroutine is suspended.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CipherItemRaw &raw = items.at(i);
        const auto cached = m_shellCache.constFind(raw.id);
        if (cached == m_shellCache.constEnd() || cached->revisionDate != raw.revisionDate)
            stale.append(i);
    }
    const quint64 session = m_session;
    if (beforeStoring)
        co_await *beforeStoring;
    // Checked again after the wait and before the first change to a member, so that a lock during
    // the wait does not leave raw items in caches it has just cleared.
    if (session != m_session)
        throw StateError(QStringLiteral("Vault locked"));

    // The new index goes in first because both loops below use it to decide which entries are
    // still listed.
    m_rawCipherCache = RawCipherIndex(items, rawMaps);
    ++m_rawCipherGeneration;
    for (auto it = m_shellCache.begin(); it != m_shellCache.end();)
        it = m_rawCipherCache.contains(it.key()) ? std::next(it) : m_shellCache.erase(it);
    for (auto it = m_itemCache.begin(); it != m_itemCache.end();)
        it = m_rawCipherCache.contains(it.key()) ? std::next(it) : m_itemCache.erase(it);
    for (qsizetype i : std::as_const(stale))
        m_itemCache.remove(items.at(i).id);

    // One item at a time, each awaited before the next starts. `raw` refers into `items`, which
    // this coroutine owns, so it stays valid across the wait.
    for (qsizetype i : std::as_const(stale)) {
        const CipherItemRaw &raw = items.at(i);
        const std::optional<VaultItem> item = co_await decryptCipherWithCache(raw);
        // decryptCipherWithCache returns none both for an item that failed and for a session that
        // ended. This check separates them: a failure skips the item, a lock ends the whole run.
        if (session != m_session)
            throw StateError(QStringLiteral("Vault locked"));
        if (item)
            m_shellCache.insert(raw.id, {raw.revisionDate, VaultItemShell::fromItem(*item)});
    }

    QList<VaultItemShell> result;
    result.reserve(items.size());
    // An item whose decryption failed may still have its earlier shell in the cache. The revision
    // test keeps that outdated shell out of the result, so the item is left out rather than shown
    // with old data.
    for (const CipherItemRaw &raw : std::as_const(items)) {
        const auto cached = m_shellCache.constFind(raw.id);
        if (cached != m_shellCache.constEnd() && cached->revisionDate == raw.revisionDate)
            result.append(cached->shell);
    }
    co_return result;
}

// --- Full items --------------------------------------------------------------------------------

QCoro::Task<std::optional<VaultItem>> VaultRepository::decryptCipher(CipherItemRaw raw)
{
    // Decrypts one record completely, field by field, and touches none of the caches. It yields
    // either the whole item or none; a failure is logged with the item's id and not passed on to
    // the caller.
    const std::optional<QString> org = raw.organizationId;
    const bool ownKey = raw.key.has_value();
    std::optional<SecureBytes> itemKey;
    // Chooses the key for each text of the item: the item's own key if it has one, else the
    // organization's, else the user's. An item with both an own key and an organization uses its
    // own key here, and the organization only for decryptItemKey. `itemKey` is captured by
    // reference because it is filled in after this lambda is made.
    auto dec = [this, org, ownKey, &itemKey](std::optional<QString> value) -> QCoro::Task<std::optional<QString>> {
        if (ownKey)
            return m_crypto.decryptWithItemKey(std::move(value), itemKey);
        if (org)
            return m_crypto.decryptWithOrgKey(std::move(value), *org);
        return m_crypto.decryptString(std::move(value));
    };

    std::optional<VaultItem> result;
    QString failure;
    try {
        // Has to come before the first dec() call, which reads `itemKey`. It is inside the `try`
        // so that a key that cannot be decrypted fails this item alone.
        if (ownKey)
            itemKey = m_crypto.decryptItemKey(*raw.key, org);
        VaultItem item;
        item.id = raw.id;
        item.type = cipherTypeFromWire(raw.type);
        const std::optional<QString> name = co_await dec(raw.name);
        item.name = name.value_or(kUnknownName);
        item.notes = co_await dec(raw.notes);

        if (raw.login) {
            LoginDetails login;
            for (const UriRaw &uri : raw.login->uris.value_or(QList<UriRaw>())) {
                const std::optional<QString> plain = co_await dec(uri.uri);
                // Addresses that are missing or decrypt to an empty text are dropped, so positions
                // in login.uris may differ from the record's: of three addresses with an empty
                // second one, the third ends up at index 1.
                if (plain && !plain->isEmpty())
                    login.uris.append(*plain);
            }
            login.username = co_await dec(raw.login->username);
            login.password = co_await dec(raw.login->password);
            login.totp = co_await dec(raw.login->totp);
            login.passwordExpiresAt = readOptionalDate(raw.login->passwordExpiresAt);
            item.login = login;
        }
        if (raw.card) {
            const CardDataRaw &c = *raw.card;
            CardDetails d;
            d.cardholderName = co_await dec(c.cardholderName);
            d.brand = co_await dec(c.brand);
            d.number = co_await dec(c.number);
            d.expMonth = co_await dec(c.expMonth);
            d.expYear = co_await dec(c.expYear);
            d.code = co_await dec(c.code);
            item.card = d;
        }
        if (raw.identity) {
            const IdentityDataRaw &r = *raw.identity;
            IdentityDetails d;
            d.title = co_await dec(r.title);
            d.firstName = co_await dec(r.firstName);
            d.middleName = co_await dec(r.middleName);
            d.lastName = co_await dec(r.lastName);
            d.address1 = co_await dec(r.address1);
            d.address2 = co_await dec(r.address2);
            d.address3 = co_await dec(r.address3);
            d.city = co_await dec(r.city);
            d.state = co_await dec(r.state);
            d.postalCode = co_await dec(r.postalCode);
            d.country = co_await dec(r.country);
            d.company = co_await dec(r.company);
            d.email = co_await dec(r.email);
            d.phone = co_await dec(r.phone);
            d.ssn = co_await dec(r.ssn);
            d.username = co_await dec(r.username);
            d.passportNumber = co_await dec(r.passportNumber);
            d.licenseNumber = co_await dec(r.licenseNumber);
            item.identity = d;
        }
        if (raw.sshKey) {
            const SshKeyDataRaw &s = *raw.sshKey;
            SshKeyDetails d;
            d.privateKey = co_await dec(s.privateKey);
            d.publicKey = co_await dec(s.publicKey);
            d.keyFingerprint = co_await dec(s.keyFingerprint);
            item.sshKey = d;
        }
        for (const AttachmentRaw &a : raw.attachments) {
            AttachmentItem attachment;
            attachment.id = a.id;
            const std::optional<QString> fileName = co_await dec(a.fileName);
            // An attachment without a readable name is listed under its id, so it can still be
            // told apart from the others.
            attachment.fileName = fileName.value_or(a.id);
            attachment.size = a.size;
            attachment.sizeName = a.sizeName;
            // The attachment's key is decrypted with the same order of preference as the texts in
            // dec(). An attachment without a key of its own keeps `keyBytes` unset.
            if (a.key) {
                if (ownKey)
                    attachment.keyBytes = co_await m_crypto.decryptBytesWithItemKey(*a.key, itemKey);
                else if (org)
                    attachment.keyBytes = co_await m_crypto.decryptAttachmentKeyWithOrg(*a.key, *org);
                else
                    attachment.keyBytes = co_await m_crypto.decryptAttachmentKey(*a.key);
            }
            item.attachments.append(attachment);
        }
        for (const FieldRaw &f : raw.fields.value_or(QList<FieldRaw>())) {
            CustomField field;
            field.type = customFieldTypeFromWire(f.type.value_or(0));
            field.name = co_await dec(f.name);
            // The value of a linked field is taken over as received. All other field types carry
            // an encrypted value that goes through dec().
            if (field.type == CustomFieldType::linked)
                field.value = f.value;
            else
                field.value = co_await dec(f.value);
            field.linkedId = f.linkedId;
            item.fields.append(field);
        }

        takeRecordFields(raw, item);
        item.tags = raw.tags;
        // Set only as the last step, so an exception anywhere above leaves `result` empty and no
        // partly decrypted item can get out.
        result = std::move(item);
    } catch (const std::exception &e) {
        failure = displayTextOf(e);
    }
    if (!result)
        qCWarning(lcVault).noquote() << "cipher decrypt error" << raw.id + QStringLiteral(": ") + failure;
    co_return result;
}

// The cached way to a full item, used by decryptFull and decryptShellsHere. It returns a copy,
// while the cache keeps its own shared object, which callers cannot change.
QCoro::Task<std::optional<VaultItem>> VaultRepository::decryptCipherWithCache(CipherItemRaw raw)
{
    const auto cached = m_itemCache.constFind(raw.id);
    if (cached != m_itemCache.constEnd() && cached->revisionDate == raw.revisionDate)
        co_return *cached->item;
    const quint64 session = m_session;
    std::optional<VaultItem> item = co_await decryptCipher(raw);
    // After a lock the item is neither cached nor returned, even though its decryption succeeded.
    if (session != m_session)
        co_return std::nullopt;
    if (item)
        m_itemCache.insert(raw.id, {std::make_shared<const VaultItem>(*item), raw.revisionDate});
    co_return item;
}

// Empties everything decrypted, together with the raw items. Coroutines that are suspended at this
// moment are not cancelled: they find out at their next comparison with m_session and then drop
// what they hold.
void VaultRepository::clearDecrypted()
{
    ++m_session;
    m_itemCache.clear();
    m_folderCache.clear();
    m_collectionCache.clear();
    m_shellCache.clear();
    m_rawCipherCache = RawCipherIndex();
    // The raw items were replaced, if only by an empty index, so the count moves here too. The
    // entries of m_savedRevisions carry this count and are outdated by the change without being
    // cleared.
    ++m_rawCipherGeneration;
}

QCoro::Task<std::optional<VaultItem>> VaultRepository::decryptFull(QString id)
{
    // The pointer leads into the cache and must not be used after a wait, because a sync or a lock
    // may replace the index. Passing *raw by value copies the record before the decryption can
    // suspend.
    const CipherItemRaw *raw = m_rawCipherCache.item(id);
    if (!raw)
        co_return std::nullopt;
    co_return co_await decryptCipherWithCache(*raw);
}

// Turns a worker's plain map into an item, with the record supplying id, type, dates and the other
// unencrypted fields. It runs on a worker from a closure without `this`, so it must not use member
// state.
std::optional<VaultItem> VaultRepository::buildVaultItemFromDecrypted(const CipherItemRaw &raw,
                                                                      const QVariantMap &plain)
{
    // Errors are caught per item: one value of the wrong type costs that item only, whereas an
    // exception leaving this function would fail the whole chunk.
    try {
        const PlainReader p(plain);
        VaultItem item;
        item.id = raw.id;
        item.type = cipherTypeFromWire(raw.type);
        item.name = p.text(QStringLiteral("name")).value_or(kUnknownName);
        item.notes = p.text(QStringLiteral("notes"));
        if (const auto login = p.map(QStringLiteral("login"))) {
            const PlainReader l(*login);
            LoginDetails d;
            d.username = l.text(QStringLiteral("username"));
            d.password = l.text(QStringLiteral("password"));
            d.totp = l.text(QStringLiteral("totp"));
            d.uris = l.texts(QStringLiteral("uris")).value_or(QStringList());
            d.passwordExpiresAt = readOptionalDate(l.text(QStringLiteral("passwordExpiresAt")));
            item.login = d;
        }
        if (const auto card = p.map(QStringLiteral("card"))) {
            const PlainReader c(*card);
            // The values are matched by position, not by name. As they all have the same type,
            // swapping two of them or adding one in the middle would compile and put texts into
            // the wrong fields. The same goes for the identity and SSH key below.
            item.card = CardDetails{c.text("cardholderName"), c.text("brand"),   c.text("number"),
                                    c.text("expMonth"),       c.text("expYear"), c.text("code")};
        }
        if (const auto identity = p.map(QStringLiteral("identity"))) {
            const PlainReader r(*identity);
            item.identity = IdentityDetails{r.text("title"),      r.text("firstName"),      r.text("middleName"),
                                            r.text("lastName"),   r.text("address1"),       r.text("address2"),
                                            r.text("address3"),   r.text("city"),           r.text("state"),
                                            r.text("postalCode"), r.text("country"),        r.text("company"),
                                            r.text("email"),      r.text("phone"),          r.text("ssn"),
                                            r.text("username"),   r.text("passportNumber"), r.text("licenseNumber")};
        }
        if (const auto ssh = p.map(QStringLiteral("sshKey"))) {
            const PlainReader s(*ssh);
            item.sshKey = SshKeyDetails{s.text("privateKey"), s.text("publicKey"), s.text("keyFingerprint")};
        }
        for (const QVariantMap &f : p.maps(QStringLiteral("fields"))) {
            const PlainReader r(f);
            CustomField field;
            field.type = customFieldTypeFromWire(int(r.integer("type").value_or(0)));
            field.name = r.text("name");
            field.value = r.text("value");
            // Without a linked id in the map, the field's own is left untouched instead of being
            // set to 0.
            if (const auto linked = r.integer("linkedId"))
                field.linkedId = int(*linked);
            item.fields.append(field);
        }
        for (const QVariantMap &a : p.maps(QStringLiteral("attachments"))) {
            const PlainReader r(a);
            AttachmentItem attachment;
            attachment.id = r.text("id").value_or(QString());
            attachment.fileName = r.text("fileName").value_or(QString());
            attachment.size = r.integer("size").value_or(0);
            attachment.sizeName = r.text("sizeName").value_or(QString());
            // Called only for its check: the result is not used, but a `url` that is neither
            // absent nor a text fails the item like any other value of the wrong type.
            r.text("url");
            attachment.keyBytes = r.bytes("keyBytes");
            item.attachments.append(attachment);
        }
        takeRecordFields(raw, item);
        // A tag list in the map replaces the record's, even an empty one; the record's tags apply
        // only when the map has none.
        item.tags = p.texts(QStringLiteral("tags")).value_or(raw.tags);
        return item;
    } catch (const std::exception &e) {
        qCWarning(lcVault).noquote() << "build from decrypted error"
                                     << raw.id + QStringLiteral(": ") + displayTextOf(e);
        return std::nullopt;
    }
}

// --- Background decryption ---------------------------------------------------------------------

QCoro::Task<void> VaultRepository::backgroundDecryptBatch(
    QStringList ids, std::function<void(const QString &, const std::shared_ptr<const VaultItem> &)> onItem)
{
    // One copy of the keys for every chunk; a lock or sign-out meanwhile (another session count)
    // ends the run at its next step, and what it decrypted is neither cached nor reported.
    const quint64 session = m_session;
    // Without keys the loop below takes its `else` branch and decrypts one item at a time through
    // m_crypto. `decrypt` dereferences this optional, so it may only be called where `keys` has
    // been checked.
    const std::optional<VaultDecryptKeys> keys = m_crypto.exportDecryptKeys();
    // Grown once here rather than rehashed, with every item moved, between two chunks.
    m_itemCache.reserve(m_itemCache.size() + ids.size());

    // A chunk's items as the caches give them: those to report from m_itemCache, and those to
    // decrypt, with their raw items and objects. The raw items are copied once, here; the worker
    // shares the list.
    struct Queued
    {
        QString id;
        QString revisionDate;
    };
    // `queued`, `raws` and `objects` run in parallel: the same index means the same item in all
    // three, and the worker's results come back in that order. `generation` records which set of
    // raw items the plan was made from.
    struct Plan
    {
        QList<std::pair<QString, std::shared_ptr<const VaultItem>>> cached;
        QList<Queued> queued;
        QList<CipherItemRaw> raws;
        QList<QJsonObject> objects;
        quint64 generation = 0;
    };
    const auto plan = [this](const QStringList &chunk) {
        Plan p;
        p.generation = m_rawCipherGeneration;
        for (const QString &id : chunk) {
            // An id that is no longer in the raw items, for example because a sync removed it
            // after the list was made, is passed over without a report.
            const CipherItemRaw *raw = m_rawCipherCache.item(id);
            if (!raw)
                continue;
            const auto cached = m_itemCache.constFind(id);
            if (cached != m_itemCache.constEnd() && cached->revisionDate == raw->revisionDate) {
                p.cached.append({id, cached->item});
                continue;
            }
            p.queued.append({id, raw->revisionDate});
            p.raws.append(*raw);
            p.objects.append(m_rawCipherCache.rawMap(id));
        }
        return p;
    };
    // Comparing ids is enough once the generations are equal, since the same raw items also mean
    // the same revisions. If an early plan queued a, b, c and b was opened and cached meanwhile,
    // the current plan queues only a and c: the sizes differ, and the early run is not used.
    const auto sameWork = [](const Plan &a, const Plan &b) {
        if (a.generation != b.generation || a.queued.size() != b.queued.size())
            return false;
        for (qsizetype n = 0; n < a.queued.size(); ++n) {
            if (a.queued.at(n).id != b.queued.at(n).id)
                return false;
        }
        return true;
    };
    // Items are built on the worker too, so the UI thread only stores and reports them.
    const auto decrypt = [this, &keys](const Plan &p) {
        // The closure has its own copies of the keys and the plan's lists, so neither a lock nor
        // the end of this coroutine takes anything away from a worker that is still running.
        return m_workers.run([objects = p.objects, raws = p.raws, keys = *keys] {
            const QList<QVariantMap> plain = batchDecryptCiphers(objects, keys.vaultEncKey, keys.vaultMacKey,
                                                                 keys.orgKeys);
            QList<std::shared_ptr<const VaultItem>> built; // none where an item could not be made
            built.reserve(plain.size());
            for (qsizetype n = 0; n < raws.size() && n < plain.size(); ++n) {
                std::optional<VaultItem> item = buildVaultItemFromDecrypted(raws.at(n), plain.at(n));
                // A failed item leaves a null pointer in its place. Skipping it would shift all
                // later results against `queued` and store them under the wrong ids.
                built.append(item ? std::make_shared<const VaultItem>(std::move(*item)) : nullptr);
            }
            return built;
        });
    };

    // The next chunk's worker starts while this chunk's runs and is reported, from the caches as
    // they are then. When the chunk comes up, its work is planned again from the caches as they
    // are at that moment, and the early run is used only when that plan is the same; the chunks
    // are reported as without it.
    std::optional<Plan> early;
    // Set only when `early` is set as well, which is what makes the dereference of `early` in the
    // comparison below valid.
    std::optional<QCoro::Task<QList<std::shared_ptr<const VaultItem>>>> earlyRun;
    // With 120 ids and chunks of 50, the offsets are 0, 50 and 100, and the last chunk has 20 ids
    // because mid() stops at the end of the list.
    for (qsizetype offset = 0; offset < ids.size(); offset += decryptChunkSize) {
        // Needed at the top of each round because the pause at the end of the previous one lets
        // other UI thread code run, including a lock.
        if (session != m_session)
            co_return;
        const QStringList chunk = ids.mid(offset, decryptChunkSize);
        if (keys) {
            const Plan current = plan(chunk);
            // Cached items are reported at once, before the worker's results are awaited, so the
            // order of reports within a chunk may differ from the order of `ids`.
            for (const auto &[id, item] : current.cached)
                onItem(id, item);
            std::optional<QCoro::Task<QList<std::shared_ptr<const VaultItem>>>> run;
            if (!current.queued.isEmpty()) {
                if (earlyRun && sameWork(*early, current))
                    run = std::move(earlyRun);
                else
                    run = decrypt(current);
            }
            // An optional whose value was moved out still counts as filled, so both are reset
            // whether the early run was used or not. Otherwise the next round could take a spent
            // task for a usable one.
            early.reset();
            earlyRun.reset();
            const qsizetype nextOffset = offset + decryptChunkSize;
            // Looks ahead by one chunk at most, and only while this chunk has a worker to wait
            // for. If everything here came from the cache, the next chunk is reached almost
            // immediately and planning it early would gain nothing.
            if (run && nextOffset < ids.size()) {
                early = plan(ids.mid(nextOffset, decryptChunkSize));
                if (!early->queued.isEmpty())
                    earlyRun = decrypt(*early);
            }
            if (run) {
                // The next chunk's worker has already been started at this point, so it makes
                // progress while this one is awaited, stored and reported.
                const QList<std::shared_ptr<const VaultItem>> built = co_await *run;
                if (session != m_session)
                    co_return;
                for (qsizetype n = 0; n < current.queued.size() && n < built.size(); ++n) {
                    const Queued &q = current.queued.at(n);
                    if (const std::shared_ptr<const VaultItem> &item = built.at(n)) {
                        // Stored under the revision date from the plan. If a sync brought a newer
                        // record during the wait, that date no longer matches, and later lookups
                        // decrypt the item again instead of returning the old one.
                        m_itemCache.insert(q.id, {item, q.revisionDate});
                        onItem(q.id, item);
                    }
                }
            }
        } else {
            for (const QString &id : chunk) {
                const CipherItemRaw *found = m_rawCipherCache.item(id);
                if (!found)
                    continue;
                // Copied before the wait, because `found` points into an index that a sync or
                // clearDecrypted may replace while decryptCipher is suspended.
                const CipherItemRaw raw = *found;
                const std::optional<VaultItem> item = co_await decryptCipher(raw);
                if (session != m_session)
                    co_return;
                if (item) {
                    // One object serves both the cache and the receiver, so the decrypted item is
                    // not held twice. An item that could not be decrypted is skipped, and the loop
                    // goes on with the next id.
                    auto shared = std::make_shared<const VaultItem>(*item);
                    m_itemCache.insert(id, {shared, raw.revisionDate});
                    onItem(id, shared);
                }
            }
        }
        // Let the UI thread's pending continuations run before the next chunk.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}
