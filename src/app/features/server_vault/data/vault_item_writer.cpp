/*
 * Carries edits of the vault to the server and, once the outcome is known, brings the decrypted
 * view and the offline copy into line with it. A write fetches the account, encrypts what must be
 * hidden, and hands a request to the delivery under a lane that fixes its order among other
 * changes. Caches are touched only after the outcome is seen, so a change that failed outright
 * leaves them as they were. Creates and updates can also end unconfirmed or queued, and are then
 * kept locally. Revision dates learned from answers are remembered and go out with the next update
 * of the same item.
 */
#include "features/server_vault/data/vault_item_writer.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "core/network/http_exception.h"
#include "core/network/multipart_body.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/item_value_writer.h"
#include "features/server_vault/data/json_fields.h"
#include "features/server_vault/data/outbox_delivery.h"
#include "features/server_vault/data/vault_api_client.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/write_answer.h"
#include "core/ordered_json.h"
#include "features/vault/domain/vault_logging.h"
#include "foundation/worker/worker_runner.h"
#include "platform/clock/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUuid>

namespace {

// Ids may come as JSON strings or numbers. Going through a variant turns both into text: 17
// becomes "17", where QJsonValue::toString() would give an empty string.
QString idText(const QJsonValue &value)
{
    return value.toVariant().toString();
}

// Logs the refusal of a create or update route and lets the failure go on.
[[noreturn]] void rethrowHttp(const char *tag, const std::exception_ptr &error)
{
    // Only an HttpException is logged. Any other exception matches no handler here and leaves the
    // function directly.
    try {
        std::rethrow_exception(error);
    } catch (const HttpException &e) {
        const QString status = e.response() ? QString::number(e.status()) : QStringLiteral("null");
        // The first non-empty text wins: the response body, then the detail, then what(), then
        // "unknown". With no response, an empty body and detail, and a what() of "timed out", the
        // createItem log line reads "createItem: HTTP null — timed out".
        QString message = !e.body().isEmpty() ? QString::fromUtf8(e.body()) : e.detail();
        if (message.isEmpty())
            message = QString::fromUtf8(e.what());
        if (message.isEmpty())
            message = QStringLiteral("unknown");
        // All three values go into one arg() call, which fills the places in a single pass. A "%2"
        // inside the server's message is therefore left as text and not filled in by a later call.
        qCWarning(lcVaultRepo).noquote() << QStringLiteral("%1: HTTP %2 — %3").arg(QLatin1String(tag), status, message);
        // The failure itself goes on: the screens show the server's own words from it.
        throw;
    }
}

QByteArray idsBody(const QStringList &ids)
{
    // The Ids member is written even for an empty list, so the body is not empty. changeItems
    // relies on that to tell a bulk change from a single one.
    return OrderedJson::object().insert("Ids", OrderedJson::texts(ids)).toJson();
}

QByteArray nameBody(const QString &encryptedName)
{
    // The name goes in as given: callers must pass the encrypted text, not the clear one.
    return OrderedJson::object().insert("name", encryptedName).toJson();
}

// A 2xx that is not the API's own answer (a network's sign-in page) means the server never saw
// the change: nothing is taken for done, and the user reads that the answer was not recognised.
void requireServersAnswer(const char *what, const HttpResponse &response, WriteAnswer::Change change,
                          const QString &id = QString())
{
    // Throwing instead of returning a flag means that the caller's next line runs only with a
    // recognised answer. The code thrown below is the one for a change that was not kept; where a
    // foreign answer leaves the change stored locally, the callers throw kUnrecognisedKeptCode
    // instead.
    if (WriteAnswer::isServers(response, change, id))
        return;
    qCWarning(lcVaultRepo).noquote() << what << ": the answer is not the server's; nothing changed";
    throw CodedException(WriteAnswer::kUnrecognisedCode);
}

} // namespace

// Only references are held. The services must outlive the writer, and the writer must outlive its
// unfinished tasks, since they use its members after each suspension.
VaultItemWriter::VaultItemWriter(VaultApiClient &api, VaultCryptoService &crypto, VaultCacheService &cache,
                                 WorkerRunner &workers, VaultDecryptor &decryptor, OutboxDelivery &delivery,
                                 Clock &clock)
    : m_api(api), m_crypto(crypto), m_cache(cache), m_workers(workers), m_decryptor(decryptor), m_delivery(delivery),
      m_clock(clock)
{
}

// Ends in one of three ways: the item decrypted from the server's answer, an unconfirmed item kept
// locally when the answer was lost, or an exception. A foreign answer does both of the last two:
// the record is kept and the call still throws.
QCoro::Task<VaultItem> VaultItemWriter::createItem(VaultItem item)
{
    // Read before the first suspension, so that keepItem is given the session in which the create
    // began, not one that started during the awaits.
    const quint64 session = m_decryptor.session();
    const VaultAccount account = co_await m_api.requireAccount();
    QCoro::Task<OrderedJson> built = buildItemPayload(item);
    const OrderedJson record = co_await built;
    // The same bytes are sent, kept for an unconfirmed create and written to the offline copy, so
    // the three cannot differ.
    const QByteArray body = record.toJson();
    // A lane of its own: the item's later changes need the id its answer gives.
    QCoro::Task<OutboxDelivery::Outcome> delivering = m_delivery.deliverNow(account, {newLane(),
                                                                                      QStringLiteral("item-create"),
                                                                                      "POST",
                                                                                      QStringLiteral("/api/ciphers"),
                                                                                      body,
                                                                                      WriteAnswer::Change::Create,
                                                                                      {},
                                                                                      false});
    const OutboxDelivery::Outcome outcome = co_await delivering;
    // A foreign answer is set apart first. It skips the check of the failure below and goes
    // straight to keeping the record.
    const bool foreign = outcome.foreign;
    // C++ forbids co_await inside a catch handler, so the handler only sets this flag and the
    // record is kept after it.
    bool answerLost = false;
    if (outcome.result != OutboxDelivery::Result::Delivered && !foreign) {
        // Rethrown to get at its type. A failure that is not an HttpException leaves createItem
        // from here, with nothing kept.
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const HttpException &e) {
            // Not sent at all: the create failed and may simply be tried again.
            if (!e.requestSent() || !VaultApiClient::isUnreachable(std::current_exception()))
                rethrowHttp("createItem", std::current_exception());
            // The request went out and the server then became unreachable, so it may or may not
            // have created the item. Reporting a failure would invite a second try and perhaps a
            // duplicate.
            answerLost = true;
        }
    }
    if (answerLost || foreign) {
        QCoro::Task<VaultItem> kept = keepUnconfirmedCreate(account.owner, body);
        const VaultItem unconfirmed = co_await kept;
        // The record is already kept at this point. Throwing before the await above would lose it.
        if (foreign) {
            qCWarning(lcVaultRepo).noquote() << "createItem: the answer is not the server's; kept for the next sync";
            throw CodedException(WriteAnswer::kUnrecognisedKeptCode);
        }
        co_return unconfirmed;
    }
    // The result is built from the answer and not from the item passed in, because only the answer
    // has the server's id and revision date.
    const CipherItemRaw raw = CipherItemRaw::fromJson(outcome.answer);
    QCoro::Task<std::optional<VaultItem>> decrypted = m_decryptor.decryptCipher(raw);
    const std::optional<VaultItem> created = co_await decrypted;
    if (!created)
        throw CodedException(QStringLiteral("cipher_decrypt_failed"));
    m_decryptor.keepItem(session, *created, raw.revisionDate);
    rememberRevision(created->id, outcome.answer);
    QCoro::Task<void> kept = keepInOfflineCopy(account.owner, created->id, body, outcome.answer);
    co_await kept;
    co_return *created;
}

// An unconfirmed item only has its kept record replaced. Any other item goes through the outbox: a
// failed outcome throws before a cache is touched, a delivered one records the new revision, and
// one still queued is written to the offline copy here.
QCoro::Task<void> VaultItemWriter::saveItem(VaultItem item)
{
    const VaultAccount account = co_await m_api.requireAccount();
    QCoro::Task<OrderedJson> built = buildItemPayload(item);
    OrderedJson record = co_await built;
    // The date is added only when one is known. An item still unconfirmed has no revision on the
    // server to compare with, so its record goes without.
    if (const std::optional<QString> seen = lastSeenRevision(item.id); seen && !isUnconfirmed(item.id))
        record.insert("lastKnownRevisionDate", *seen);
    const QByteArray body = record.toJson();
    if (isUnconfirmed(item.id)) {
        QCoro::Task<void> replaced = replaceUnconfirmedCreate(account.owner, item.id, body);
        co_await replaced;
        m_decryptor.dropItems({item.id});
        // The empty object says that there is no server answer to merge, as for a queued update.
        QCoro::Task<void> kept = keepInOfflineCopy(account.owner, item.id, body, QJsonObject());
        co_await kept;
        co_return;
    }
    QCoro::Task<OutboxDelivery::Outcome> delivering = m_delivery.queueAndDeliver(account, item.id, body);
    const OutboxDelivery::Outcome outcome = co_await delivering;
    // Leaving here keeps the decrypted item and the offline row as they were before the save.
    if (outcome.result == OutboxDelivery::Result::Failed)
        rethrowHttp("saveItem", outcome.failure);
    // Kept too: an offline sync in this session must not show the item as it was.
    m_decryptor.dropItems({item.id});
    // This branch must return before the write below. That write uses this call's record, which
    // could overwrite a later one that was delivered in its place.
    if (outcome.result == OutboxDelivery::Result::Delivered) {
        // The delivery wrote the answer into the item's row, with what it sent: this record, or
        // a later one that took its place.
        rememberRevision(item.id, outcome.answer);
        co_return;
    }
    // Still waiting in the outbox, so the offline copy must show the new record without an answer.
    QCoro::Task<void> kept = keepInOfflineCopy(account.owner, item.id, body, QJsonObject());
    co_await kept;
    // The throw comes last on purpose: by now the update is queued and the offline copy shows it,
    // which is what the error code tells the user.
    if (outcome.foreign) {
        // Not delivered: pending as if the server had been out of reach, and the user is told.
        qCWarning(lcVaultRepo).noquote() << "saveItem: the answer is not the server's; the update stays queued";
        throw CodedException(WriteAnswer::kUnrecognisedKeptCode);
    }
}

// Looks in three places, in this order: the revision remembered from an answer in this session,
// the one the cache holds from an outbox delivery, then the one in the decryptor's raw record.
// Without any of them the caller sends no date.
std::optional<QString> VaultItemWriter::lastSeenRevision(const QString &id) const
{
    // A remembered date counts only while the decryptor's records are of the same generation. One
    // stored at generation 4 is passed over once the count is 5, because the newer records may
    // carry a later date.
    if (const auto it = m_savedRevisions.constFind(id);
        it != m_savedRevisions.cend() && it->rawGeneration == m_decryptor.rawGeneration())
        return it->revisionDate;
    // Delivered from the outbox since the last sync.
    if (std::optional<QString> delivered = m_cache.deliveredRevision(id))
        return delivered;
    // The item may have no raw record, or one with an empty date. Both count as not seen.
    if (const CipherItemRaw *raw = m_decryptor.rawItems().item(id); raw && !raw->revisionDate.isEmpty())
        return raw->revisionDate;
    return std::nullopt;
}

void VaultItemWriter::rememberRevision(const QString &id, const QJsonObject &answer)
{
    // Answers spell the member with either a capital or a small first letter. The capital form is
    // used whenever it is present, even if its value turns out not to be text.
    const QJsonValue date = answer.contains("RevisionDate") ? answer.value("RevisionDate")
                                                            : answer.value("revisionDate");
    // An answer without a usable date, such as an empty object, changes nothing: an earlier
    // remembered date stays.
    if (date.isString() && !date.toString().isEmpty())
        m_savedRevisions.insert(id, {m_decryptor.rawGeneration(), date.toString()});
}

// An empty body marks the route of a single item, and `ids` must then hold exactly that item's id.
// A body that is not empty marks a bulk route. Both deliveries throw unless the change was
// delivered, so the cache updates below run only for accepted changes.
QCoro::Task<void> VaultItemWriter::changeItems(const char *method, QString path, QByteArray body, QStringList ids,
                                               ItemChange change)
{
    const VaultAccount account = co_await m_api.requireAccount();
    if (body.isEmpty()) {
        // One item's change goes in its turn, behind the item's earlier changes.
        const QString kind = change == ItemChange::Trash     ? QStringLiteral("trash")
                             : change == ItemChange::Restore ? QStringLiteral("restore")
                                                             : QStringLiteral("remove");
        // The item's id serves both as the lane, which orders the change among the item's others,
        // and as the id that the answer is checked against.
        QCoro::Task<QJsonObject> delivering = deliverNow(
            account, {ids.value(0), kind, method, path, {}, WriteAnswer::Change::Removal, ids.value(0)});
        // A restore is answered with the item: the next save builds on the revision it gave.
        const QJsonObject answer = co_await delivering;
        // Called for trash and delete as well. If their answers carry no revision date, this does
        // nothing.
        rememberRevision(ids.value(0), answer);
    } else {
        // The bulk routes are answered without a record.
        const QString bulkKind = change == ItemChange::Trash ? QStringLiteral("bulk-trash")
                                                             : QStringLiteral("bulk-remove");
        // No single id can be checked against a bulk answer, so the last field stays empty. The
        // ids go along separately, to name the items concerned.
        QCoro::Task<QJsonObject> bulkDelivering = deliverAcross(
            account, ids, {newLane(), bulkKind, method, path, body, WriteAnswer::Change::Removal, {}});
        co_await bulkDelivering;
    }
    m_decryptor.dropItems(ids);
    // A removed item leaves the offline copy altogether. A trashed or restored one stays there,
    // and only its deletion date is changed.
    if (change == ItemChange::Remove) {
        QCoro::Task<void> patched = removeFromSyncCache(account.owner, ids);
        co_await patched;
    } else {
        // The date comes from this client's clock after delivery, not from the server. A restore
        // passes no date, which marks the item as not deleted.
        const std::optional<QString> deletedDate = change == ItemChange::Trash
                                                       ? std::optional(isoUtcText(m_clock.now()))
                                                       : std::nullopt;
        QCoro::Task<void> patched = patchSyncCacheCiphers(account.owner, ids, deletedDate);
        co_await patched;
    }
}

// Rename and delete of one folder share this lane and so go out in order. The prefix keeps it
// apart from item lanes, which are the bare id: folder 7 uses "folder:7", item 7 uses "7".
QString VaultItemWriter::folderLane(const QString &id)
{
    return QStringLiteral("folder:") + id;
}

QString VaultItemWriter::newLane()
{
    // A random UUID gives each call its own lane, so two creates do not wait for each other.
    return QStringLiteral("new:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Turns an outcome into an answer or an exception, so callers may treat the line after their await
// as proof of delivery. A foreign answer that was not delivered throws too.
QCoro::Task<QJsonObject> VaultItemWriter::deliverNow(VaultAccount account, OutboxDelivery::Request request)
{
    QCoro::Task<OutboxDelivery::Outcome> delivering = m_delivery.deliverNow(std::move(account), std::move(request));
    const OutboxDelivery::Outcome outcome = co_await delivering;
    // The failure must be set for any result other than Delivered, since std::rethrow_exception
    // needs a non-null pointer.
    if (outcome.result != OutboxDelivery::Result::Delivered)
        std::rethrow_exception(outcome.failure);
    co_return outcome.answer;
}

// Follows the same rule as deliverNow: it returns only when delivered and otherwise rethrows the
// failure.
QCoro::Task<QJsonObject> VaultItemWriter::deliverAcross(VaultAccount account, QStringList ids,
                                                        OutboxDelivery::Request request)
{
    QCoro::Task<OutboxDelivery::Outcome> delivering = m_delivery.deliverAcross(std::move(account), std::move(ids),
                                                                               std::move(request));
    const OutboxDelivery::Outcome outcome = co_await delivering;
    if (outcome.result != OutboxDelivery::Result::Delivered)
        std::rethrow_exception(outcome.failure);
    co_return outcome.answer;
}

// The PUT on the item's delete route moves it to the trash; permanentDeleteItem uses DELETE on the
// item itself. The empty body makes changeItems take the path for one item.
QCoro::Task<void> VaultItemWriter::softDeleteItem(QString id)
{
    const QString path = QStringLiteral("/api/ciphers/%1/delete").arg(id);
    const QStringList ids{id};
    QCoro::Task<void> done = changeItems("PUT", path, QByteArray(), ids, ItemChange::Trash);
    co_await done;
}

QCoro::Task<void> VaultItemWriter::bulkSoftDelete(QStringList ids)
{
    // The ids travel in the body, not in the path, and are also passed on so that the caches can
    // be updated for each.
    const QString path = QStringLiteral("/api/ciphers/delete");
    const QByteArray body = idsBody(ids);
    QCoro::Task<void> done = changeItems("PUT", path, body, ids, ItemChange::Trash);
    co_await done;
}

QCoro::Task<void> VaultItemWriter::restoreItem(QString id)
{
    const QString path = QStringLiteral("/api/ciphers/%1/restore").arg(id);
    const QStringList ids{id};
    // Of the item changes, only this one passes Restore, which leads to a patch without a deletion
    // date.
    QCoro::Task<void> done = changeItems("PUT", path, QByteArray(), ids, ItemChange::Restore);
    co_await done;
}

QCoro::Task<void> VaultItemWriter::permanentDeleteItem(QString id)
{
    const QString path = QStringLiteral("/api/ciphers/") + id;
    const QStringList ids{id};
    QCoro::Task<void> done = changeItems("DELETE", path, QByteArray(), ids, ItemChange::Remove);
    co_await done;
}

QCoro::Task<void> VaultItemWriter::bulkPermanentDelete(QStringList ids)
{
    // The same path that createItem posts to. The DELETE method and the list of ids make it a bulk
    // removal.
    const QString path = QStringLiteral("/api/ciphers");
    const QByteArray body = idsBody(ids);
    QCoro::Task<void> done = changeItems("DELETE", path, body, ids, ItemChange::Remove);
    co_await done;
}

// The server receives only the encrypted name. The folder returned and the decryptor's copy use
// the clear name with the id from the answer, while the offline copy stores the answer itself.
QCoro::Task<VaultFolder> VaultItemWriter::createFolder(QString name)
{
    // As in createItem, the session is taken before anything is awaited, so the folder is offered
    // to the session that asked for it.
    const quint64 session = m_decryptor.session();
    const VaultAccount account = co_await m_api.requireAccount();
    const QString encrypted = co_await m_crypto.encryptString(name);
    const QString path = QStringLiteral("/api/folders");
    const QByteArray body = nameBody(encrypted);
    // A lane of its own: nothing can follow a folder that has no id yet.
    QCoro::Task<QJsonObject> delivering = deliverNow(
        account, {newLane(), QStringLiteral("folder-create"), "POST", path, body, WriteAnswer::Change::Create, {}});
    const QJsonObject answer = co_await delivering;
    // Both spellings of the id are accepted, the capital one first.
    const QJsonValue id = answer.contains("Id") ? answer.value("Id") : answer.value("id");
    const QJsonValue revision = answer.contains("RevisionDate") ? answer.value("RevisionDate")
                                                                : answer.value("revisionDate");
    const VaultFolder folder{id.toString(), name};
    m_decryptor.keepFolder(session, folder, revision.toString());
    QCoro::Task<void> kept = keepFolderInOfflineCopy(account.owner, answer);
    co_await kept;
    co_return folder;
}

// The clear name goes to the decryptor and the encrypted one to the server and the offline copy.
// Nothing local changes if the delivery throws.
QCoro::Task<void> VaultItemWriter::renameFolder(QString id, QString name)
{
    const VaultAccount account = co_await m_api.requireAccount();
    const QString encrypted = co_await m_crypto.encryptString(name);
    const QString path = QStringLiteral("/api/folders/") + id;
    const QByteArray body = nameBody(encrypted);
    QCoro::Task<QJsonObject> delivering = deliverNow(
        account, {folderLane(id), QStringLiteral("folder-rename"), "PUT", path, body, WriteAnswer::Change::Update, id});
    QJsonObject answer = co_await delivering;
    m_decryptor.renameFolder(id, name);
    // The id and the encrypted name are set whatever the answer held, so even an empty answer
    // yields a row that can be stored: the id, and the name as it was sent.
    answer.insert(QStringLiteral("id"), id);
    answer.insert(QStringLiteral("name"), encrypted);
    QCoro::Task<void> kept = keepFolderInOfflineCopy(account.owner, answer);
    co_await kept;
}

// Uses the folder's own lane, so that a rename made earlier is not overtaken by the removal.
QCoro::Task<void> VaultItemWriter::deleteFolder(QString id)
{
    const VaultAccount account = co_await m_api.requireAccount();
    const QString path = QStringLiteral("/api/folders/") + id;
    QCoro::Task<QJsonObject> delivering = deliverNow(
        account,
        {folderLane(id), QStringLiteral("folder-delete"), "DELETE", path, {}, WriteAnswer::Change::Removal, id});
    co_await delivering;
    m_decryptor.dropFolder(id);
    QCoro::Task<void> removed = removeListedFromOfflineCopy(account.owner, StoredRowKind::Folder, id);
    co_await removed;
}

// The organisation is needed only for the path. Lane, answer check and local removal go by the
// collection's id.
QCoro::Task<void> VaultItemWriter::deleteCollection(QString organizationId, QString collectionId)
{
    const VaultAccount account = co_await m_api.requireAccount();
    const QString path = QStringLiteral("/api/organizations/%1/collections/%2").arg(organizationId, collectionId);
    QCoro::Task<QJsonObject> delivering = deliverNow(account, {QStringLiteral("collection:") + collectionId,
                                                               QStringLiteral("collection-delete"),
                                                               "DELETE",
                                                               path,
                                                               {},
                                                               WriteAnswer::Change::Removal,
                                                               collectionId});
    co_await delivering;
    m_decryptor.dropCollection(collectionId);
    QCoro::Task<void> removed = removeListedFromOfflineCopy(account.owner, StoredRowKind::Collection, collectionId);
    co_await removed;
}

// Makes a new key for the attachment and encrypts the file with it, then encrypts that key and the
// file name through the item's writer. The finished form is posted in the item's turn, and the
// answer updates the offline copy.
QCoro::Task<void> VaultItemWriter::uploadAttachment(QString itemId, QByteArray bytes, QString fileName)
{
    const VaultAccount account = co_await m_api.requireAccount();
    // A reference into `account`, which lives in this coroutine's frame. The sending lambda below
    // copies the token instead of relying on it.
    const QString &token = account.token;
    // The item's organisation, as the last sync listed it.
    const std::optional<QString> org = m_decryptor.listedOrganization(itemId);
    // An item without an organisation skips this check. For the others, a missing key stops the
    // upload before any encryption or sending.
    if (org && !m_crypto.hasOrgKey(*org))
        throw CodedException(QStringLiteral("org_key_missing"));
    // An item with a key of its own keeps its attachments' names and keys under that key.
    QJsonObject stored;
    // The raw record is used only if its organisation matches the listed one. Otherwise `stored`
    // stays empty, so that an item key from another organisation's record is not picked up.
    if (const CipherItemRaw *raw = m_decryptor.rawItems().item(itemId); raw && raw->organizationId == org)
        stored = m_decryptor.rawItems().storedItem(itemId);
    ItemValueWriter writer(m_crypto, org, stored);
    const QByteArray key = m_crypto.generateAttachmentKey();
    QCoro::Task<QString> keyEncryption = writer.encryptBytes(key);
    const QString encryptedKey = co_await keyEncryption;
    QCoro::Task<QString> nameEncryption = writer.encrypt(fileName);
    const QString encryptedName = co_await nameEncryption;
    // The clear bytes go with the encryption (the caller handed over its copy), so that a large
    // file stands in memory at most twice: in clear and encrypted, then encrypted and sent.
    QCoro::Task<QByteArray> fileEncryption = m_crypto.encryptFileBytes(std::move(bytes), key);
    // Not const, so that the bytes can be handed to the form without a copy.
    QByteArray encryptedFile = co_await fileEncryption;
    MultipartBody form;
    form.addField(QStringLiteral("key"), encryptedKey);
    // std::exchange leaves the local array empty at once; a second reference to the encrypted
    // bytes would stay alive through the awaits below.
    form.addFile(QStringLiteral("data"), encryptedName, std::exchange(encryptedFile, {}));
    // Laying out a large body touches as many fresh pages as the file has: off the UI thread.
    auto layOut = [form = std::move(form)]() mutable {
        // The lambda owns the form and gives it away on return, so it is good for one run only.
        form.freeze();
        return std::move(form);
    };
    QCoro::Task<MultipartBody> layingOut = m_workers.run(std::move(layOut));
    // Shared and const: the lambda and postAttachment each hold a reference to one body, so the
    // large file is not copied and its bytes stay the same while it is being sent.
    auto body = std::make_shared<const MultipartBody>(co_await std::move(layingOut));
    // The file is too large to wait in the outbox: it goes in the item's turn, after the item's
    // earlier changes, and later ones wait for it.
    QCoro::Task<OutboxDelivery::Outcome> delivering = m_delivery.deliverAfter(
        account, {itemId},
        [token, itemId, body](HttpClient &client) { return postAttachment(client, token, itemId, body); });
    const OutboxDelivery::Outcome outcome = co_await delivering;
    if (outcome.result != OutboxDelivery::Result::Delivered)
        std::rethrow_exception(outcome.failure);
    // An upload changes no field of the item's record, so the record given is an empty object.
    // What is new comes from the server's answer.
    QCoro::Task<void> kept = keepInOfflineCopy(account.owner, itemId, QByteArray("{}"), outcome.answer);
    co_await kept;
}

// The caller holds `client` while it awaits this task: the client outlives it.
QCoro::Task<OutboxDelivery::Outcome> VaultItemWriter::postAttachment(HttpClient &client, QString token, QString itemId,
                                                                     std::shared_ptr<const MultipartBody> body)
{
    HttpRequestOptions options;
    options.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    const QString path = QStringLiteral("/api/ciphers/%1/attachment").arg(itemId);
    // postMultipart gets a reference to the body. The shared pointer in this coroutine's
    // parameters keeps the body alive until the send has finished.
    QCoro::Task<HttpResponse> sent = client.postMultipart(path, *body, options);
    const HttpResponse response = co_await sent;
    // Standard servers answer with the item, its attachments listed.
    requireServersAnswer("uploadAttachment", response, WriteAnswer::Change::Update, itemId);
    // Reached only for a recognised answer, hence no failure and `foreign` false. A body that does
    // not parse as a JSON object gives an empty answer object.
    co_return OutboxDelivery::Outcome{
        OutboxDelivery::Result::Delivered, QJsonDocument::fromJson(response.body).object(), {}, false};
}

// Works with two kinds of server: one that returns the encrypted file directly, and one that
// returns JSON with a `url`, which takes a second download. Either way, `encrypted` holds the
// file's bytes before decryption.
QCoro::Task<QByteArray> VaultItemWriter::downloadAndDecryptAttachment(AttachmentItem attachment, QString itemId)
{
    const QString token = co_await m_api.requireToken();
    // Checked before the download, since without the key the file could not be decrypted.
    if (!attachment.keyBytes)
        throw CodedException(QStringLiteral("attachment_key_missing"));
    const auto client = m_api.buildHttpClient();
    HttpRequestOptions options;
    options.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    const QString path = QStringLiteral("/api/ciphers/%1/attachment/%2").arg(itemId, attachment.id);
    QCoro::Task<QByteArray> fetched = client->download(path, options);
    QByteArray encrypted = co_await fetched;
    // Standard servers answer with the attachment's metadata and the address of the file.
    const QJsonDocument meta = QJsonDocument::fromJson(encrypted);
    // Anything that is not a JSON object with a text `url` is taken to be the encrypted file
    // itself.
    if (meta.isObject() && meta.object().value("url").isString()) {
        // The added slash keeps the last part of the base path when a relative address is
        // resolved. With a base path of /vault, "files/1" becomes /vault/files/1; without the
        // slash it would become /files/1. An absolute address replaces the base entirely.
        const QUrl base(client->options().baseUrl + QLatin1Char('/'));
        const QUrl url = base.resolved(QUrl(meta.object().value("url").toString()));
        // Scheme, host and port must all match. A missing port counts as the scheme's default, so
        // https without a port equals https on 443, while 8443 on the same host is another origin.
        const bool sameOrigin = url.scheme() == base.scheme() && url.host() == base.host()
                                && url.port(url.scheme() == QLatin1String("https") ? 443 : 80)
                                       == base.port(base.scheme() == QLatin1String("https") ? 443 : 80);
        // The token goes only to our own server; elsewhere no refresh-and-retry may add it.
        const auto fileClient = sameOrigin ? client : HttpClient::create(client->options());
        // The new client alone is not enough: these options still carry the Authorization header
        // from the first request.
        if (!sameOrigin)
            options.headers.clear();
        const QString fileUrl = url.toString();
        QCoro::Task<QByteArray> file = fileClient->download(fileUrl, options);
        encrypted = co_await file;
    }
    // Covers both ways of getting the file, as it runs after the optional second download.
    if (encrypted.isEmpty())
        throw CodedException(QStringLiteral("attachment_empty"));
    // Handed over: the encrypted bytes go once decrypted.
    QCoro::Task<QByteArray> decrypted = m_crypto.decryptFileBytes(std::move(encrypted), *attachment.keyBytes);
    co_return co_await decrypted;
}

// Once the server has removed the attachment, the decrypted item is dropped and the entry is cut
// out of the stored row, so the row need not wait for a sync.
QCoro::Task<void> VaultItemWriter::deleteAttachment(QString attachmentId, QString itemId)
{
    const VaultAccount account = co_await m_api.requireAccount();
    const QString path = QStringLiteral("/api/ciphers/%1/attachment/%2").arg(itemId, attachmentId);
    // On the item's lane: after the item's earlier changes, and one entry per attachment.
    QCoro::Task<QJsonObject> delivering = deliverNow(account, {itemId,
                                                               QStringLiteral("attachment-delete:") + attachmentId,
                                                               "DELETE",
                                                               path,
                                                               {},
                                                               WriteAnswer::Change::Removal,
                                                               itemId});
    co_await delivering;
    m_decryptor.dropItems({itemId});
    // The edit works on the row as stored when it runs, not on a copy read earlier. The id is
    // captured by value, so the lambda does not depend on this coroutine's frame.
    QCoro::Task<void> edited = editOfflineRow(
        "deleteAttachment", account.owner, StoredRowKind::Item, itemId,
        [attachmentId](const std::optional<QJsonObject> &before) -> std::optional<QJsonObject> {
            // With no stored row there is nothing to edit, and no row is made up.
            if (!before)
                return std::nullopt;
            QJsonObject item = *before;
            // The list may be stored under either spelling, so both are filtered. A member that is
            // missing or not an array is left as it is.
            for (const char *key : {"Attachments", "attachments"}) {
                if (!item.value(key).isArray())
                    continue;
                QJsonArray kept;
                for (const QJsonValue &a : item.value(key).toArray()) {
                    const QJsonObject o = a.toObject();
                    // Compared as text, so a numeric id also matches. Deleting "17" from entries
                    // 17 and 18 keeps only 18, and if no entry matches, the list stays the same.
                    if (idText(o.contains("Id") ? o.value("Id") : o.value("id")) != attachmentId)
                        kept.append(a);
                }
                item.insert(key, kept);
            }
            return item;
        });
    co_await edited;
}
