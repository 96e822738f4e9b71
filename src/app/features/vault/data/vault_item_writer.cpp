/*
 * Carries out the user's changes to items, folders, collections and attachments, on the server
 * first and then on this device. The direct routes share one course: get a token, encrypt what
 * needs it, call the route, have requireServersAnswer confirm that the server itself answered,
 * then update what the device holds. A failure before that point leaves the local state alone.
 * createCipher and saveCipher go further: a change whose answer is lost or foreign is kept for
 * later instead of being given up. The revision dates in m_savedRevisions link one save of an item
 * to the next.
 */
#include "features/vault/data/vault_item_writer.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "core/network/http_exception.h"
#include "core/network/multipart_body.h"
#include "core/storage/vault_cache_service.h"
#include "features/vault/data/item_value_writer.h"
#include "features/vault/data/json_fields.h"
#include "features/vault/data/ordered_json.h"
#include "features/vault/data/outbox_delivery.h"
#include "features/vault/data/vault_api_client.h"
#include "features/vault/data/vault_decryptor.h"
#include "features/vault/data/write_answer.h"
#include "features/vault/domain/vault_logging.h"
#include "foundation/worker/worker_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

// Goes through QVariant so that a numeric id becomes text as well: 42 gives "42", where
// QJsonValue::toString would give an empty string.
QString idText(const QJsonValue &value)
{
    return value.toVariant().toString();
}

// Logs the refusal of a create or update route and lets the failure go on.
[[noreturn]] void rethrowHttp(const char *tag, const std::exception_ptr &error)
{
    // An exception_ptr can be looked into only by throwing it again. A failure that is not an
    // HttpException passes the handler by and goes on without a log line.
    try {
        std::rethrow_exception(error);
    } catch (const HttpException &e) {
        const QString status = e.response() ? QString::number(e.status()) : QStringLiteral("null");
        // The text is the first of these that is not empty: the answer's body, the detail, what(),
        // and last the word "unknown".
        QString message = !e.body().isEmpty() ? QString::fromUtf8(e.body()) : e.detail();
        if (message.isEmpty())
            message = QString::fromUtf8(e.what());
        if (message.isEmpty())
            message = QStringLiteral("unknown");
        qCWarning(lcVaultRepo).noquote() << QStringLiteral("%1: HTTP %2 — %3").arg(QLatin1String(tag), status, message);
        // The failure itself goes on: the screens show the server's own words from it.
        throw;
    }
}

QByteArray idsBody(const QStringList &ids)
{
    return OrderedJson::object().insert("Ids", OrderedJson::texts(ids)).toJson();
}

QByteArray nameBody(const QString &encryptedName)
{
    return OrderedJson::object().insert("name", encryptedName).toJson();
}

// A 2xx that is not the API's own answer (a network's sign-in page) means the server never saw
// the change: nothing is taken for done, and the user reads that the answer was not recognised.
void requireServersAnswer(const char *what, const HttpResponse &response, WriteAnswer::Change change,
                          const QString &id = QString())
{
    if (WriteAnswer::isServers(response, change, id))
        return;
    qCWarning(lcVaultRepo).noquote() << what << ": the answer is not the server's; nothing changed";
    throw CodedException(WriteAnswer::kUnrecognisedCode);
}

} // namespace

VaultItemWriter::VaultItemWriter(VaultApiClient &api, VaultCryptoService &crypto, VaultCacheService &cache,
                                 WorkerRunner &workers, VaultDecryptor &decryptor, OutboxDelivery &delivery)
    : m_api(api), m_crypto(crypto), m_cache(cache), m_workers(workers), m_decryptor(decryptor), m_delivery(delivery)
{
}

// The parameters come by value because a coroutine keeps them in its own frame; a reference could
// dangle once the caller has moved on. An HTTP failure is logged and thrown on unchanged, so
// createCipher can still judge its kind.
QCoro::Task<HttpResponse> VaultItemWriter::sendCreate(QString token, QByteArray record)
{
    try {
        QCoro::Task<HttpResponse> sent = m_api.callApi(token, "POST", QStringLiteral("/api/ciphers"), record);
        co_return co_await sent;
    } catch (const HttpException &) {
        rethrowHttp("createCipher", std::current_exception());
    }
}

// Ends in one of three ways: the server's record is decrypted and kept, a lost answer returns an
// unconfirmed item as if the create had worked, or a foreign answer keeps the item and then throws
// so that the user is told.
QCoro::Task<VaultItem> VaultItemWriter::createCipher(VaultItem item)
{
    const QString token = co_await m_api.requireToken();
    QCoro::Task<OrderedJson> built = buildCipherPayload(item);
    const OrderedJson record = co_await built;
    const QByteArray body = record.toJson();
    std::optional<HttpResponse> response;
    // C++ allows no co_await inside a catch handler, so the flag carries the decision out to where
    // the record can be kept.
    bool answerLost = false;
    try {
        QCoro::Task<HttpResponse> sent = sendCreate(token, body);
        response = co_await sent;
    } catch (const HttpException &e) {
        // Not sent at all: the create failed and may simply be tried again.
        if (!e.requestSent() || !VaultApiClient::isUnreachable(std::current_exception()))
            throw;
        // The request went out but no answer came back, so the server may or may not hold the
        // item. Reporting a plain failure would invite a second create.
        answerLost = true;
    }
    // answerLost is tested first because response is empty in that case and must not be
    // dereferenced.
    const bool foreign = !answerLost && !WriteAnswer::isServers(*response, WriteAnswer::Change::Create);
    if (answerLost || foreign) {
        QCoro::Task<VaultItem> kept = keepUnconfirmedCreate(body);
        const VaultItem unconfirmed = co_await kept;
        if (foreign) {
            qCWarning(lcVaultRepo).noquote() << "createCipher: the answer is not the server's; kept for the next sync";
            throw CodedException(WriteAnswer::kUnrecognisedKeptCode);
        }
        co_return unconfirmed;
    }
    const CipherItemRaw raw = CipherItemRaw::fromJson(response->jsonObject());
    QCoro::Task<std::optional<VaultItem>> decrypted = m_decryptor.decryptCipher(raw);
    const std::optional<VaultItem> created = co_await decrypted;
    // The server has accepted the item by now; this failure concerns reading its answer, and it
    // comes before anything is kept locally.
    if (!created)
        throw CodedException(QStringLiteral("cipher_decrypt_failed"));
    m_decryptor.keepItem(*created, raw.revisionDate);
    rememberRevision(created->id, response->jsonObject());
    QCoro::Task<void> kept = keepInOfflineCopy(created->id, body, response->jsonObject());
    co_await kept;
    co_return *created;
}

// An item the server has not confirmed yet has its waiting create replaced and nothing is sent
// from here. Any other item goes through the outbox, whose outcome is failed, delivered or still
// pending, and each needs its own local follow-up.
QCoro::Task<void> VaultItemWriter::saveCipher(VaultItem item)
{
    const QString token = co_await m_api.requireToken();
    QCoro::Task<OrderedJson> built = buildCipherPayload(item);
    OrderedJson record = co_await built;
    // The date tells which revision this edit started from. An unconfirmed item gets none, as no
    // answer of the server stands behind it.
    if (const std::optional<QString> seen = lastSeenRevision(item.id); seen && !isUnconfirmed(item.id))
        record.insert("lastKnownRevisionDate", *seen);
    const QByteArray body = record.toJson();
    if (isUnconfirmed(item.id)) {
        QCoro::Task<void> replaced = replaceUnconfirmedCreate(item.id, body);
        co_await replaced;
        m_decryptor.dropItems({item.id});
        // The empty answer says that nothing came back from the server: the offline entry is made
        // from its old state and the record alone.
        QCoro::Task<void> kept = keepInOfflineCopy(item.id, body, QJsonObject());
        co_await kept;
        co_return;
    }
    QCoro::Task<OutboxDelivery::Outcome> delivering = m_delivery.queueAndDeliver(item.id, body);
    const OutboxDelivery::Outcome outcome = co_await delivering;
    // Comes before the local changes, so a refused save leaves memory and offline copy as they
    // were. The outcome must carry its failure here, since rethrowing a null exception_ptr is
    // undefined behaviour.
    if (outcome.result == OutboxDelivery::Result::Failed)
        rethrowHttp("saveCipher", outcome.failure);
    // Kept too: an offline sync in this session must not show the item as it was.
    m_decryptor.dropItems({item.id});
    if (outcome.result == OutboxDelivery::Result::Delivered) {
        // The delivery wrote the answer into the item's row, with what it sent: this record, or
        // a later one that took its place.
        rememberRevision(item.id, outcome.answer);
        co_return;
    }
    // Reached when the update is still pending: the offline copy takes the edit now, without
    // waiting for the delivery.
    QCoro::Task<void> kept = keepInOfflineCopy(item.id, body, QJsonObject());
    co_await kept;
    if (outcome.foreign) {
        // Not delivered: pending as if the server had been out of reach, and the user is told.
        qCWarning(lcVaultRepo).noquote() << "saveCipher: the answer is not the server's; the update stays queued";
        throw CodedException(WriteAnswer::kUnrecognisedKeptCode);
    }
}

// Tries the sources in order: the date remembered from an answer, the one noted by the outbox
// delivery, then the item's raw record. A remembered date counts only for the raw generation it
// was stored under: one stored at generation 4 is passed over once the decryptor reports 5.
std::optional<QString> VaultItemWriter::lastSeenRevision(const QString &id) const
{
    if (const auto it = m_savedRevisions.constFind(id);
        it != m_savedRevisions.cend() && it->rawGeneration == m_decryptor.rawGeneration())
        return it->revisionDate;
    // Delivered from the outbox since the last sync.
    if (std::optional<QString> delivered = m_cache.deliveredRevision(id))
        return delivered;
    if (const CipherItemRaw *raw = m_decryptor.rawItems().item(id); raw && !raw->revisionDate.isEmpty())
        return raw->revisionDate;
    return std::nullopt;
}

void VaultItemWriter::rememberRevision(const QString &id, const QJsonObject &answer)
{
    // The capitalised key wins whenever it is present, even if its value is null. A date that is
    // missing, empty or not a string leaves the earlier entry in place.
    const QJsonValue date = answer.contains("RevisionDate") ? answer.value("RevisionDate")
                                                            : answer.value("revisionDate");
    if (date.isString() && !date.toString().isEmpty())
        m_savedRevisions.insert(id, {m_decryptor.rawGeneration(), date.toString()});
}

// The common course of trash, restore and permanent delete. The server comes first, then its
// answer is checked, then memory and offline copy follow, so a refusal changes nothing here.
// method is a bare pointer kept across suspensions and must outlive the call; the callers pass
// string literals.
QCoro::Task<void> VaultItemWriter::changeItems(const char *method, QString path, QByteArray body, QStringList ids,
                                               ItemChange change)
{
    const QString token = co_await m_api.requireToken();
    QCoro::Task<HttpResponse> sent = m_api.callApi(token, method, path, body);
    // callApi's failures are not caught here: they reach the caller before any local state has
    // changed.
    const HttpResponse response = co_await sent;
    // The routes of one item send no body and may be answered with its record; the bulk routes not.
    const QString answeredId = body.isEmpty() ? ids.value(0) : QString();
    const QString what = QLatin1String(method) + QLatin1Char(' ') + path;
    requireServersAnswer(qPrintable(what), response, WriteAnswer::Change::Removal, answeredId);
    m_decryptor.dropItems(ids);
    if (change == ItemChange::Remove) {
        QCoro::Task<void> patched = removeFromSyncCache(ids);
        co_await patched;
    } else {
        // Trashed items get this device's current UTC time, not a time from the server's answer. A
        // restore passes nullopt, which is written as a JSON null.
        const std::optional<QString> deletedDate = change == ItemChange::Trash
                                                       ? std::optional(isoUtcText(QDateTime::currentDateTimeUtc()))
                                                       : std::nullopt;
        QCoro::Task<void> patched = patchSyncCacheCiphers(ids, deletedDate);
        co_await patched;
    }
}

// The id stands in the path and the body stays empty, which is how changeItems knows that the
// answer may be this item's record.
QCoro::Task<void> VaultItemWriter::softDeleteCipher(QString id)
{
    const QString path = QStringLiteral("/api/ciphers/%1/delete").arg(id);
    const QStringList ids{id};
    QCoro::Task<void> done = changeItems("PUT", path, QByteArray(), ids, ItemChange::Trash);
    co_await done;
}

// The ids travel in the body, so changeItems expects no single item's record in the answer.
QCoro::Task<void> VaultItemWriter::bulkSoftDelete(QStringList ids)
{
    const QString path = QStringLiteral("/api/ciphers/delete");
    const QByteArray body = idsBody(ids);
    QCoro::Task<void> done = changeItems("PUT", path, body, ids, ItemChange::Trash);
    co_await done;
}

QCoro::Task<void> VaultItemWriter::restoreCipher(QString id)
{
    const QString path = QStringLiteral("/api/ciphers/%1/restore").arg(id);
    const QStringList ids{id};
    QCoro::Task<void> done = changeItems("PUT", path, QByteArray(), ids, ItemChange::Restore);
    co_await done;
}

QCoro::Task<void> VaultItemWriter::permanentDeleteCipher(QString id)
{
    const QString path = QStringLiteral("/api/ciphers/") + id;
    const QStringList ids{id};
    QCoro::Task<void> done = changeItems("DELETE", path, QByteArray(), ids, ItemChange::Remove);
    co_await done;
}

// One DELETE with the ids in its body. Unlike the trash route it takes the entries out of the
// offline copy instead of dating them.
QCoro::Task<void> VaultItemWriter::bulkPermanentDelete(QStringList ids)
{
    const QString path = QStringLiteral("/api/ciphers");
    const QByteArray body = idsBody(ids);
    QCoro::Task<void> done = changeItems("DELETE", path, body, ids, ItemChange::Remove);
    co_await done;
}

// The server sees only the encrypted name, while the folder returned and kept in memory carries
// the clear one. The id is known only from the answer, so nothing can be kept locally before it
// arrives.
QCoro::Task<VaultFolder> VaultItemWriter::createFolder(QString name)
{
    const QString token = co_await m_api.requireToken();
    const QString encrypted = co_await m_crypto.encryptString(name);
    const QString path = QStringLiteral("/api/folders");
    const QByteArray body = nameBody(encrypted);
    QCoro::Task<HttpResponse> sent = m_api.callApi(token, "POST", path, body);
    const HttpResponse response = co_await sent;
    requireServersAnswer("createFolder", response, WriteAnswer::Change::Create);
    const QJsonObject answer = response.jsonObject();
    const QJsonValue id = answer.contains("Id") ? answer.value("Id") : answer.value("id");
    const QJsonValue revision = answer.contains("RevisionDate") ? answer.value("RevisionDate")
                                                                : answer.value("revisionDate");
    const VaultFolder folder{id.toString(), name};
    m_decryptor.keepFolder(folder, revision.toString());
    QCoro::Task<void> kept = keepFolderInOfflineCopy(answer);
    co_await kept;
    co_return folder;
}

QCoro::Task<void> VaultItemWriter::renameFolder(QString id, QString name)
{
    const QString token = co_await m_api.requireToken();
    const QString encrypted = co_await m_crypto.encryptString(name);
    const QString path = QStringLiteral("/api/folders/") + id;
    const QByteArray body = nameBody(encrypted);
    QCoro::Task<HttpResponse> sent = m_api.callApi(token, "PUT", path, body);
    const HttpResponse response = co_await sent;
    requireServersAnswer("renameFolder", response, WriteAnswer::Change::Update, id);
    m_decryptor.renameFolder(id, name);
    // A body that is empty or no JSON object parses to an empty object without throwing. The id
    // and the encrypted name are therefore put in by hand, so the offline copy gets both even from
    // a bare answer.
    QJsonObject answer = QJsonDocument::fromJson(response.body).object();
    answer.insert(QStringLiteral("id"), id);
    answer.insert(QStringLiteral("name"), encrypted);
    QCoro::Task<void> kept = keepFolderInOfflineCopy(answer);
    co_await kept;
}

QCoro::Task<void> VaultItemWriter::deleteFolder(QString id)
{
    const QString token = co_await m_api.requireToken();
    const QString path = QStringLiteral("/api/folders/") + id;
    const QByteArray noBody;
    QCoro::Task<HttpResponse> sent = m_api.callApi(token, "DELETE", path, noBody);
    const HttpResponse response = co_await sent;
    requireServersAnswer("deleteFolder", response, WriteAnswer::Change::Removal, id);
    // Memory and offline copy are changed only after the answer has passed the check; otherwise a
    // folder still on the server would vanish here.
    m_decryptor.dropFolder(id);
    QCoro::Task<void> removed = removeListedFromOfflineCopy(StoredRowKind::Folder, id);
    co_await removed;
}

// Follows the same steps as deleteFolder, but the path needs the organisation too, and the offline
// row removed is of the collection kind.
QCoro::Task<void> VaultItemWriter::deleteCollection(QString organizationId, QString collectionId)
{
    const QString token = co_await m_api.requireToken();
    const QString path = QStringLiteral("/api/organizations/%1/collections/%2").arg(organizationId, collectionId);
    const QByteArray noBody;
    QCoro::Task<HttpResponse> sent = m_api.callApi(token, "DELETE", path, noBody);
    const HttpResponse response = co_await sent;
    requireServersAnswer("deleteCollection", response, WriteAnswer::Change::Removal, collectionId);
    m_decryptor.dropCollection(collectionId);
    QCoro::Task<void> removed = removeListedFromOfflineCopy(StoredRowKind::Collection, collectionId);
    co_await removed;
}

// Three layers of encryption work together: a fresh key encrypts the file, and the item's writer
// encrypts that key and the file name. The form is then laid out on a worker and posted, and the
// item in the answer updates the offline copy.
QCoro::Task<void> VaultItemWriter::uploadAttachment(QString itemId, QByteArray bytes, QString fileName)
{
    const QString token = co_await m_api.requireToken();
    // The item's organisation, as the last sync listed it.
    const std::optional<QString> org = m_decryptor.listedOrganization(itemId);
    // Checked before anything is encrypted or sent. An item without an organisation passes.
    if (org && !m_crypto.hasOrgKey(*org))
        throw CodedException(QStringLiteral("org_key_missing"));
    // An item with a key of its own keeps its attachments' names and keys under that key.
    QJsonObject stored;
    // The stored record is used only while its organisation matches the listed one; otherwise
    // stored stays empty and the writer is given no record of the item.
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
    QByteArray encryptedFile = co_await fileEncryption;
    MultipartBody form;
    form.addField(QStringLiteral("key"), encryptedKey);
    // std::exchange leaves encryptedFile empty, so this function keeps no second hold on the large
    // buffer.
    form.addFile(QStringLiteral("data"), encryptedName, std::exchange(encryptedFile, {}));
    // Laying out a large body touches as many fresh pages as the file has: off the UI thread.
    auto layOut = [form = std::move(form)]() mutable {
        form.freeze();
        // A captured variable is not moved on return by itself; without std::move the whole form
        // would be copied.
        return std::move(form);
    };
    QCoro::Task<MultipartBody> layingOut = m_workers.run(std::move(layOut));
    const MultipartBody body = co_await std::move(layingOut);
    const auto client = m_api.buildHttpClient();
    HttpRequestOptions options;
    options.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    const QString path = QStringLiteral("/api/ciphers/%1/attachment").arg(itemId);
    QCoro::Task<HttpResponse> sent = client->postMultipart(path, body, options);
    const HttpResponse response = co_await sent;
    // Standard servers answer with the item, its attachments listed.
    requireServersAnswer("uploadAttachment", response, WriteAnswer::Change::Update, itemId);
    const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
    // No item record was sent, hence the empty object: the offline entry is updated from the
    // answer.
    QCoro::Task<void> kept = keepInOfflineCopy(itemId, QByteArray("{}"), answer);
    co_await kept;
}

// Fetches in one or two steps: the first answer is either the file itself or a JSON object whose
// url leads to it. Both ways end with the encrypted bytes in one variable, which is checked and
// decrypted at the end.
QCoro::Task<QByteArray> VaultItemWriter::downloadAndDecryptAttachment(AttachmentItem attachment, QString itemId)
{
    const QString token = co_await m_api.requireToken();
    // Tested before the download, and the dereference of keyBytes at the end relies on it.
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
    // Bytes that are no JSON object give a document for which isObject is false, so they are taken
    // as the file.
    if (meta.isObject() && meta.object().value("url").isString()) {
        // The slash at the end matters for relative addresses: under the base path /vault/,
        // files/a resolves to /vault/files/a. Without it the last segment would be replaced,
        // giving /files/a.
        const QUrl base(client->options().baseUrl + QLatin1Char('/'));
        const QUrl url = base.resolved(QUrl(meta.object().value("url").toString()));
        // Scheme, host and port must all match. Default ports are filled in first, so an https
        // address without a port equals one that names 443.
        const bool sameOrigin = url.scheme() == base.scheme() && url.host() == base.host()
                                && url.port(url.scheme() == QLatin1String("https") ? 443 : 80)
                                       == base.port(base.scheme() == QLatin1String("https") ? 443 : 80);
        // The token goes only to our own server; elsewhere no refresh-and-retry may add it.
        const auto fileClient = sameOrigin ? client : HttpClient::create(client->options());
        if (!sameOrigin)
            options.headers.clear();
        const QString fileUrl = url.toString();
        QCoro::Task<QByteArray> file = fileClient->download(fileUrl, options);
        encrypted = co_await file;
    }
    if (encrypted.isEmpty())
        throw CodedException(QStringLiteral("attachment_empty"));
    // Handed over: the encrypted bytes go once decrypted.
    QCoro::Task<QByteArray> decrypted = m_crypto.decryptFileBytes(std::move(encrypted), *attachment.keyBytes);
    co_return co_await decrypted;
}

// The answer is checked against the item's id, not the attachment's. The item is then dropped from
// memory, and its offline row is rewritten without the attachment.
QCoro::Task<void> VaultItemWriter::deleteAttachment(QString attachmentId, QString itemId)
{
    const QString token = co_await m_api.requireToken();
    const QString path = QStringLiteral("/api/ciphers/%1/attachment/%2").arg(itemId, attachmentId);
    const QByteArray noBody;
    QCoro::Task<HttpResponse> sent = m_api.callApi(token, "DELETE", path, noBody);
    const HttpResponse response = co_await sent;
    requireServersAnswer("deleteAttachment", response, WriteAnswer::Change::Removal, itemId);
    m_decryptor.dropItems({itemId});
    QCoro::Task<void> edited = editOfflineRow(
        "deleteAttachment", StoredRowKind::Item, itemId,
        [attachmentId](const std::optional<QJsonObject> &before) -> std::optional<QJsonObject> {
            if (!before)
                return std::nullopt;
            QJsonObject item = *before;
            // The row may use either spelling. A key that is absent or holds no list is passed
            // over, so no empty list is added.
            for (const char *key : {"Attachments", "attachments"}) {
                if (!item.value(key).isArray())
                    continue;
                QJsonArray kept;
                for (const QJsonValue &a : item.value(key).toArray()) {
                    const QJsonObject o = a.toObject();
                    // Compared as text through idText, so an id stored as a number still matches.
                    // Of the attachments 1, 2 and 3, deleting 2 keeps 1 and 3 in order.
                    if (idText(o.contains("Id") ? o.value("Id") : o.value("id")) != attachmentId)
                        kept.append(a);
                }
                item.insert(key, kept);
            }
            return item;
        });
    co_await edited;
}
