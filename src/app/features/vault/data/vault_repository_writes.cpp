/*
 * Carries out the vault's changes against the server and then brings the local copies into line
 * with them. An operation first obtains the access token and claims the cache, encrypts what it
 * has to send, makes the request, and touches the in-memory caches and the stored sync answer only
 * after the server has accepted it. Item creation and saving share one payload builder and one
 * sender; trash, restore and permanent deletion share one routine that differs by path and by
 * cache edit. Only saving an existing item can fall back to the write queue when the server cannot
 * be reached. Edits of the stored sync answer work on its raw JSON, where a key may be spelled
 * with an upper-case or a lower-case first letter.
 */
#include "features/vault/data/vault_repository.h"

#include "core/errors.h"
#include "core/network/http_exception.h"
#include "core/network/multipart_body.h"
#include "core/storage/secure_storage_service.h"
#include "core/storage/vault_cache_service.h"
#include "features/vault/data/ordered_json.h"
#include "platform/debug_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

// Converts to UTC before formatting, so the text carries milliseconds and ends in "Z" whatever
// zone the input had: 14:30 at +02:00 becomes 12:30:00.000Z on the same day.
QString isoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Goes through QVariant because QJsonValue::toString() gives an empty string for a number. A
// numeric id 42 therefore compares equal to the text "42"; null and missing values give an empty
// string.
QString idText(const QJsonValue &value)
{
    return value.toVariant().toString();
}

// "HTTP <status>: <message>" for the create and update routes.
[[noreturn]] void rethrowHttp(const char *tag, const std::exception_ptr &error)
{
    // Only an HttpException is translated; an exception of another type leaves this function as it
    // came.
    try {
        std::rethrow_exception(error);
    } catch (const HttpException &e) {
        // Without a response there is no status to report, so the text reads "HTTP null: ..."
        // instead of showing a number.
        const QString status = e.response() ? QString::number(e.status()) : QStringLiteral("null");
        // The most specific text wins: the response body, then the exception's detail, then
        // what(), and "unknown" when all three are empty. A 400 with the body "bad name" ends as
        // "HTTP 400: bad name".
        QString message = !e.body().isEmpty() ? QString::fromUtf8(e.body()) : e.detail();
        if (message.isEmpty())
            message = QString::fromUtf8(e.what());
        if (message.isEmpty())
            message = QStringLiteral("unknown");
        debugLog(QStringLiteral("[%1] HTTP %2 — %3").arg(QLatin1String(tag), status, message));
        throw CodedException(QStringLiteral("HTTP %1: %2").arg(status, message));
    }
}

// Body of the bulk routes. The key is written "Ids" with a capital, unlike the lower-case keys of
// the item payload, and the ids keep the caller's order.
QByteArray idsBody(const QStringList &ids)
{
    return OrderedJson::object().insert("Ids", OrderedJson::texts(ids)).toJson();
}

// Expects text that is already encrypted; nothing here would stop a plain name from being sent.
QByteArray nameBody(const QString &encryptedName)
{
    return OrderedJson::object().insert("name", encryptedName).toJson();
}

// In each of the two arrays that exists, drops the objects whose "Id" or "id" is `id`.
void removeFromSyncList(QJsonObject &root, const QString &upper, const QString &lower, const QString &id)
{
    // A stored answer may use either spelling, so both are tried. A key that is missing or holds
    // something other than an array is left as it is.
    for (const QString &key : {upper, lower}) {
        if (!root.value(key).isArray())
            continue;
        QJsonArray kept;
        for (const QJsonValue &v : root.value(key).toArray()) {
            const QJsonObject o = v.toObject();
            // Elements that are not objects never match and are kept. An object carrying both
            // spellings of the id is dropped if either of them matches.
            const bool match = v.isObject()
                && ((o.contains("Id") && idText(o.value("Id")) == id)
                    || (o.contains("id") && idText(o.value("id")) == id));
            if (!match)
                kept.append(v);
        }
        // value() handed out a copy of the array, so the filtered list has to be put back for the
        // root to change.
        root.insert(key, kept);
    }
}

// Rewrites every item object of both spellings of the item list.
void forEachCachedCipher(QJsonObject &root, const std::function<void(QJsonObject &)> &change)
{
    for (const QString &key : {QStringLiteral("Ciphers"), QStringLiteral("ciphers")}) {
        if (!root.value(key).isArray())
            continue;
        // The array and each object in it are copies. The changed object is written back through
        // the element reference, and the array is inserted into the root again below; leaving out
        // either step would lose the edit.
        QJsonArray ciphers = root.value(key).toArray();
        for (QJsonValueRef v : ciphers) {
            if (!v.isObject())
                continue;
            QJsonObject o = v.toObject();
            change(o);
            v = o;
        }
        root.insert(key, ciphers);
    }
}

} // namespace

// First step of the write operations here. A missing token ends the operation with
// "not_authenticated" before the cache is claimed or anything is sent. The claim comes before the
// token is returned, so callers reach the caches only after it has succeeded.
QCoro::Task<QString> VaultRepository::requireToken()
{
    const std::optional<QString> token = co_await m_storage.getAccessToken();
    if (!token)
        throw CodedException(QStringLiteral("not_authenticated"));
    co_await claimCacheOwner();
    co_return *token;
}

// The arguments are taken by value so that they live in the coroutine's frame across the wait. The
// client is held there too and lasts until the answer has arrived. HTTP failures pass through
// unchanged; callers decide whether to translate them.
QCoro::Task<HttpResponse> VaultRepository::callApi(QString token, const char *method, QString path, QByteArray body)
{
    const std::shared_ptr<HttpClient> client = buildHttpClient();
    QCoro::Task<HttpResponse> sent = client->send(jsonRequest(token, method, path, body));
    co_return co_await sent;
}

// Chooses the key: with an organisation id the text is encrypted under that organisation's key,
// otherwise under the user's. Callers check hasOrgKey() beforehand, since this function does not.
QCoro::Task<QString> VaultRepository::encryptFor(QString plain, std::optional<QString> organizationId)
{
    if (organizationId)
        co_return co_await m_crypto.encryptStringWithOrgKey(plain, *organizationId);
    co_return co_await m_crypto.encryptString(plain);
}

// An absent value skips encryption and comes back as a default OrderedJson, so the caller can
// still insert its key. An empty string counts as present and is encrypted.
QCoro::Task<OrderedJson> VaultRepository::encryptOptional(std::optional<QString> plain,
                                                         std::optional<QString> organizationId)
{
    if (!plain)
        co_return OrderedJson();
    QCoro::Task<QString> encryption = encryptFor(*plain, organizationId);
    const QString encrypted = co_await encryption;
    co_return OrderedJson(encrypted);
}

QCoro::Task<OrderedJson> VaultRepository::encryptFields(QList<CustomField> fields,
                                                       std::optional<QString> organizationId)
{
    OrderedJson list = OrderedJson::array();
    // Each field is finished before the next one starts, which keeps the list in the order the
    // user gave it.
    for (const CustomField &f : fields) {
        OrderedJson field = OrderedJson::object();
        QCoro::Task<OrderedJson> nameEncryption = encryptOptional(f.name, organizationId);
        const OrderedJson name = co_await nameEncryption;
        field.insert("name", name);
        // A linked field's value names another field; it is no secret and stays plain.
        if (f.type == CustomFieldType::linked || !f.value)
            field.insert("value", f.value);
        else {
            QCoro::Task<OrderedJson> valueEncryption = encryptOptional(f.value, organizationId);
            const OrderedJson value = co_await valueEncryption;
            field.insert("value", value);
        }
        // Type and linked id are sent unencrypted; only the name and the value of a field that is
        // not linked pass through encryption.
        field.insert("type", customFieldTypeToWire(f.type));
        field.insert("linkedId", f.linkedId);
        list.append(std::move(field));
    }
    co_return list;
}

// Takes a list of pairs, not a map, because the order of the pairs becomes the order of the keys
// in the JSON. The values are encrypted one after another to keep that order, and an absent value
// still gets its key.
QCoro::Task<OrderedJson> VaultRepository::encryptDetails(QList<std::pair<QString, std::optional<QString>>> values,
                                                        std::optional<QString> organizationId)
{
    OrderedJson object = OrderedJson::object();
    for (const auto &[key, value] : values) {
        QCoro::Task<OrderedJson> encryption = encryptOptional(value, organizationId);
        const OrderedJson encrypted = co_await encryption;
        object.insert(key, encrypted);
    }
    co_return object;
}

// Turns a plain item into the record sent for both creation and saving. Names, notes, field
// values, addresses and the type's details are encrypted; ids, flags, tags and type numbers are
// not. The result keeps its insertion order, which matters because a queued save stores these same
// bytes. Apart from encryption nothing is changed outside the record, so a failure here leaves
// server and caches untouched.
QCoro::Task<OrderedJson> VaultRepository::buildCipherPayload(VaultItem item)
{
    const std::optional<QString> org = item.organizationId;
    // An organisation item is never encrypted under the user key.
    if (org && !m_crypto.hasOrgKey(*org))
        throw CodedException(QStringLiteral("org_key_missing"));
    OrderedJson record = OrderedJson::object();
    record.insert("type", cipherTypeToWire(item.type));
    // The name is not optional: even an empty one is encrypted, whereas absent notes are not.
    QCoro::Task<QString> nameEncryption = encryptFor(item.name, org);
    const QString name = co_await nameEncryption;
    record.insert("name", name);
    QCoro::Task<OrderedJson> notesEncryption = encryptOptional(item.notes, org);
    const OrderedJson notes = co_await notesEncryption;
    record.insert("notes", notes);
    record.insert("folderId", item.folderId);
    record.insert("organizationId", org);
    record.insert("collectionIds", OrderedJson::texts(item.collectionIds));
    record.insert("favorite", item.favorite);
    record.insert("reprompt", item.reprompt);
    QCoro::Task<OrderedJson> fields = encryptFields(item.fields, org);
    const OrderedJson encryptedFields = co_await fields;
    record.insert("fields", encryptedFields);
    record.insert("tags", OrderedJson::texts(item.tags));
    // The type's detail values, in the order they are encrypted and sent.
    using Details = QList<std::pair<QString, std::optional<QString>>>;
    Details values;
    QString detailKey;
    // Filled only for logins. It is kept apart from the detail values because its entries are
    // objects with a nested encrypted text, which the flat list of pairs cannot express.
    OrderedJson uris = OrderedJson::array();
    switch (item.type) {
    case CipherType::login: {
        // An item whose type says login but which carries no login part is built from default
        // details, so the record still gets its "login" object. The other types below do the same.
        const LoginDetails login = item.login.value_or(LoginDetails{});
        for (const QString &uri : login.uris) {
            OrderedJson entry = OrderedJson::object();
            QCoro::Task<QString> uriEncryption = encryptFor(uri, org);
            const QString encryptedUri = co_await uriEncryption;
            entry.insert("uri", encryptedUri);
            entry.insert("match", nullptr);
            uris.append(std::move(entry));
        }
        detailKey = QStringLiteral("login");
        values = {{"username", login.username}, {"password", login.password}, {"totp", login.totp}};
        break;
    }
    case CipherType::secureNote:
        // A secure note has no detail values to encrypt, so the record is complete here and the
        // shared code after the switch is skipped.
        record.insert("secureNote", OrderedJson::object().insert("type", 0));
        co_return record;
    case CipherType::card: {
        const CardDetails c = item.card.value_or(CardDetails{});
        detailKey = QStringLiteral("card");
        values = {{"cardholderName", c.cardholderName}, {"brand", c.brand}, {"number", c.number},
                  {"expMonth", c.expMonth}, {"expYear", c.expYear}, {"code", c.code}};
        break;
    }
    case CipherType::identity: {
        const IdentityDetails d = item.identity.value_or(IdentityDetails{});
        detailKey = QStringLiteral("identity");
        values = {{"title", d.title}, {"firstName", d.firstName}, {"middleName", d.middleName},
                  {"lastName", d.lastName}, {"address1", d.address1}, {"address2", d.address2},
                  {"address3", d.address3}, {"city", d.city}, {"state", d.state},
                  {"postalCode", d.postalCode}, {"country", d.country}, {"company", d.company},
                  {"email", d.email}, {"phone", d.phone}, {"ssn", d.ssn}, {"username", d.username},
                  {"passportNumber", d.passportNumber}, {"licenseNumber", d.licenseNumber}};
        break;
    }
    case CipherType::sshKey: {
        const SshKeyDetails k = item.sshKey.value_or(SshKeyDetails{});
        detailKey = QStringLiteral("sshKey");
        values = {{"privateKey", k.privateKey}, {"publicKey", k.publicKey}, {"keyFingerprint", k.keyFingerprint}};
        break;
    }
    }
    QCoro::Task<OrderedJson> encrypted = encryptDetails(values, org);
    OrderedJson details = co_await encrypted;
    // These two keys do not fit the list of encrypted texts, so they are added after it. The
    // expiry date is sent as plain UTC text, and as a default OrderedJson when there is none.
    if (item.type == CipherType::login) {
        const std::optional<QDateTime> expiry = item.login ? item.login->passwordExpiresAt : std::nullopt;
        details.insert("uris", std::move(uris));
        details.insert("passwordExpiresAt", expiry ? OrderedJson(isoUtc(*expiry)) : OrderedJson());
    }
    record.insert(detailKey, std::move(details));
    co_return record;
}

// The full item and its shell are dropped together, so that one cannot outlive the other after a
// change. Ids that are not cached are ignored.
void VaultRepository::dropCached(const QStringList &ids)
{
    for (const QString &id : ids) {
        m_itemCache.remove(id);
        m_shellCache.remove(id);
    }
}

// Has three outcomes: a response when the server accepted the record, an empty optional when the
// record was queued instead, and an exception otherwise. The queue is open only to callers that
// pass `queueAs`, the id under which the write is stored.
QCoro::Task<std::optional<HttpResponse>> VaultRepository::sendItemRecord(const char *tag, QString token,
                                                                        const char *method, QString path,
                                                                        QByteArray record,
                                                                        std::optional<QString> queueAs)
{
    std::optional<HttpResponse> response;
    // co_await is not allowed inside a catch block, so the exception is kept here and dealt with
    // after the try, where the queue can be awaited.
    std::exception_ptr failure;
    try {
        QCoro::Task<HttpResponse> sent = callApi(token, method, path, record);
        response = co_await sent;
    } catch (const HttpException &) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return response;
    if (queueAs && isUnreachable(failure)) {
        // Counted as saved: the next sync sends it, byte for byte as it would have gone now.
        QCoro::Task<void> queued = m_cache.enqueueWrite(*queueAs, record);
        co_await queued;
        co_return std::nullopt;
    }
    // This helper does not return, so the coroutine cannot run off its end without a value. What
    // it throws is a CodedException, because only an HttpException can have been stored in
    // `failure`.
    rethrowHttp(tag, failure);
}

// Creates the item on the server and returns it as the server stored it, decrypted from the answer
// and not copied from the argument. That is how the caller learns the new id.
QCoro::Task<VaultItem> VaultRepository::createCipher(VaultItem item)
{
    const QString token = co_await requireToken();
    QCoro::Task<OrderedJson> built = buildCipherPayload(item);
    const OrderedJson record = co_await built;
    const QString path = QStringLiteral("/api/ciphers");
    const QByteArray body = record.toJson();
    // With no queue id the sender either returns a response or throws, which is why the optional
    // can be dereferenced below without a check. Passing an id here would break that.
    const std::optional<QString> noQueue;
    QCoro::Task<std::optional<HttpResponse>> sent =
        sendItemRecord("createCipher", token, "POST", path, body, noQueue);
    const std::optional<HttpResponse> response = co_await sent;
    const CipherItemRaw raw = CipherItemRaw::fromJson(response->jsonObject());
    QCoro::Task<std::optional<VaultItem>> decrypted = decryptCipher(raw);
    const std::optional<VaultItem> created = co_await decrypted;
    // The server has already accepted the item by this point; the exception leaves both caches
    // without an entry for it.
    if (!created)
        throw CodedException(QStringLiteral("cipher_decrypt_failed"));
    // Both caches are keyed by the id from the answer and carry the same revision date, so that
    // the item and its shell describe one state.
    m_itemCache.insert(created->id, CachedItem{*created, raw.revisionDate});
    m_shellCache.insert(created->id, CachedShell{raw.revisionDate, VaultItemShell::fromItem(*created)});
    co_return *created;
}

// Saves an existing item under its own id. Returning normally means either that the server took
// the record or that it is waiting in the queue; the caller is not told which.
QCoro::Task<void> VaultRepository::saveCipher(VaultItem item)
{
    const QString token = co_await requireToken();
    QCoro::Task<OrderedJson> built = buildCipherPayload(item);
    const OrderedJson record = co_await built;
    const QString path = QStringLiteral("/api/ciphers/") + item.id;
    const QByteArray body = record.toJson();
    const std::optional<QString> queueAs = item.id;
    QCoro::Task<std::optional<HttpResponse>> sent = sendItemRecord("saveCipher", token, "PUT", path, body, queueAs);
    const std::optional<HttpResponse> response = co_await sent;
    // An accepted save makes the cached copies outdated, so they are dropped. A queued save brings
    // no response and leaves the entries in place.
    if (response)
        dropCached({item.id});
}

// Loads the stored sync answer, lets `change` edit its item array and saves the whole text again.
// Nothing is written if `change` throws, so an edit is stored completely or not at all. Errors
// inside the try are only logged under the name in `what`: the server has already made the change,
// and a cache problem must not report it as failed. A failure to load lies outside the try and
// does reach the caller.
QCoro::Task<void> VaultRepository::editCachedCiphers(const char *what,
                                                     std::function<void(QJsonArray &)> change)
{
    const std::optional<QString> text = co_await m_cache.loadRawSync();
    if (!text)
        co_return;
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isObject())
            throw JsonTypeError(QStringLiteral("cached answer is not a JSON object"));
        QJsonObject root = doc.object();
        // The upper-case list is preferred if it is an array; otherwise the lower-case one is
        // used. Only that one list is edited, and with neither present nothing is saved.
        const QString key = root.value("Ciphers").isArray() ? QStringLiteral("Ciphers") : QStringLiteral("ciphers");
        if (!root.value(key).isArray())
            co_return;
        QJsonArray ciphers = root.value(key).toArray();
        change(ciphers);
        root.insert(key, ciphers);
        const QString json = QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
        QCoro::Task<void> saved = m_cache.saveRawSync(json);
        // Awaited inside the try so that a failed save is logged like a failed parse.
        co_await saved;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("[VaultRepo] %1 failed: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
    }
}

namespace {

// Reads an item's id as text. An element that is not an object throws, which makes the caller's
// whole edit fail and leaves the stored text as it was. An id that is missing or not a string
// gives an empty text, which the callers treat as no match.
QString cachedCipherId(const QJsonValue &element)
{
    if (!element.isObject())
        throw JsonTypeError(QStringLiteral("cached item is not a JSON object"));
    const QJsonObject o = element.toObject();
    return (o.contains("Id") ? o.value("Id") : o.value("id")).toString();
}

} // namespace

// Marks the given items in the stored sync answer as deleted or not: a date puts them in the
// trash, an empty optional writes JSON null and so takes them out again.
QCoro::Task<void> VaultRepository::patchSyncCacheCiphers(QStringList ids, std::optional<QString> deletedDate)
{
    if (ids.isEmpty())
        co_return;
    const QSet<QString> set(ids.cbegin(), ids.cend());
    // The lambda refers to locals of this coroutine. They stay alive because the coroutine waits
    // for the edit to end before it returns.
    const std::function<void(QJsonArray &)> patch = [&](QJsonArray &ciphers) {
        for (QJsonValueRef v : ciphers) {
            const QString id = cachedCipherId(v);
            if (id.isEmpty() || !set.contains(id))
                continue;
            QJsonObject o = v.toObject();
            // Reuses the upper-case key if the item has it, so that one item does not end up with
            // two deletion dates in different spellings. An item with neither key gets the
            // lower-case one.
            o.insert(o.contains("DeletedDate") ? "DeletedDate" : "deletedDate",
                     deletedDate ? QJsonValue(*deletedDate) : QJsonValue(QJsonValue::Null));
            v = o;
        }
    };
    QCoro::Task<void> edited = editCachedCiphers("_patchSyncCacheCiphers", patch);
    co_await edited;
}

QCoro::Task<void> VaultRepository::removeFromSyncCache(QStringList ids)
{
    if (ids.isEmpty())
        co_return;
    const QSet<QString> set(ids.cbegin(), ids.cend());
    const std::function<void(QJsonArray &)> remove = [&](QJsonArray &ciphers) {
        QJsonArray kept;
        for (const QJsonValue &v : ciphers) {
            const QString id = cachedCipherId(v);
            // An item without a readable id is kept, since it cannot be shown to be one of those
            // removed.
            if (id.isEmpty() || !set.contains(id))
                kept.append(v);
        }
        ciphers = kept;
    };
    QCoro::Task<void> edited = editCachedCiphers("_removeFromSyncCache", remove);
    co_await edited;
}

// Common path of trash, restore and permanent deletion. The request comes first and its failure is
// thrown on, so a refused change leaves the caches untouched. Only then are the in-memory entries
// dropped and the stored sync answer edited, which keeps the next offline reading in line with the
// server.
QCoro::Task<void> VaultRepository::changeItems(const char *method, QString path, QByteArray body, QStringList ids,
                                               ItemChange change)
{
    const QString token = co_await requireToken();
    QCoro::Task<HttpResponse> sent = callApi(token, method, path, body);
    co_await sent;
    dropCached(ids);
    if (change == ItemChange::remove) {
        QCoro::Task<void> patched = removeFromSyncCache(ids);
        co_await patched;
    } else {
        // The date for trashed items is taken from this device's clock, not from the server's
        // answer. Restoring passes no date, which clears the stored one.
        const std::optional<QString> deletedDate = change == ItemChange::trash
            ? std::optional(isoUtc(QDateTime::currentDateTimeUtc()))
            : std::nullopt;
        QCoro::Task<void> patched = patchSyncCacheCiphers(ids, deletedDate);
        co_await patched;
    }
}

// Moves one item to the trash with a PUT and an empty body, since the id is in the path; the item
// "a1" goes to /api/ciphers/a1/delete. The item stays in the stored answer with a deletion date.
QCoro::Task<void> VaultRepository::softDeleteCipher(QString id)
{
    const QString path = QStringLiteral("/api/ciphers/%1/delete").arg(id);
    const QStringList ids{id};
    QCoro::Task<void> done = changeItems("PUT", path, QByteArray(), ids, ItemChange::trash);
    co_await done;
}

// One request covers all ids, so they travel in the body and not in the path. An empty list still
// sends the request; only the cache edit returns early.
QCoro::Task<void> VaultRepository::bulkSoftDelete(QStringList ids)
{
    const QString path = QStringLiteral("/api/ciphers/delete");
    const QByteArray body = idsBody(ids);
    QCoro::Task<void> done = changeItems("PUT", path, body, ids, ItemChange::trash);
    co_await done;
}

QCoro::Task<void> VaultRepository::restoreCipher(QString id)
{
    const QString path = QStringLiteral("/api/ciphers/%1/restore").arg(id);
    const QStringList ids{id};
    QCoro::Task<void> done = changeItems("PUT", path, QByteArray(), ids, ItemChange::restore);
    co_await done;
}

// Unlike the move to the trash, this uses the DELETE method on the item itself and takes the item
// out of the stored answer altogether.
QCoro::Task<void> VaultRepository::permanentDeleteCipher(QString id)
{
    const QString path = QStringLiteral("/api/ciphers/") + id;
    const QStringList ids{id};
    QCoro::Task<void> done = changeItems("DELETE", path, QByteArray(), ids, ItemChange::remove);
    co_await done;
}

QCoro::Task<void> VaultRepository::bulkPermanentDelete(QStringList ids)
{
    const QString path = QStringLiteral("/api/ciphers");
    const QByteArray body = idsBody(ids);
    QCoro::Task<void> done = changeItems("DELETE", path, body, ids, ItemChange::remove);
    co_await done;
}

// Folder names are encrypted under the user's key; no organisation is involved. The folder is
// added to the in-memory cache from the answer's id, while the stored sync answer is not edited
// here.
QCoro::Task<VaultFolder> VaultRepository::createFolder(QString name)
{
    const QString token = co_await requireToken();
    const QString encrypted = co_await m_crypto.encryptString(name);
    const QString path = QStringLiteral("/api/folders");
    const QByteArray body = nameBody(encrypted);
    QCoro::Task<HttpResponse> sent = callApi(token, "POST", path, body);
    const HttpResponse response = co_await sent;
    const QJsonObject answer = response.jsonObject();
    const QJsonValue id = answer.contains("Id") ? answer.value("Id") : answer.value("id");
    // Without an id the folder could be neither cached nor returned in a usable form, so an answer
    // that lacks one, or has an empty or non-text one, is treated as an error.
    if (!id.isString() || id.toString().isEmpty())
        throw JsonTypeError(QStringLiteral("folder answer without an id"));
    const QJsonValue revision = answer.contains("RevisionDate") ? answer.value("RevisionDate")
                                                                : answer.value("revisionDate");
    // Pairs the server's id with the plain name the caller gave, which saves decrypting the name
    // from the answer.
    const VaultFolder folder{id.toString(), name};
    m_folderCache.insert(folder.id, {folder, revision.toString()});
    co_return folder;
}

QCoro::Task<void> VaultRepository::renameFolder(QString id, QString name)
{
    const QString token = co_await requireToken();
    const QString encrypted = co_await m_crypto.encryptString(name);
    const QString path = QStringLiteral("/api/folders/") + id;
    const QByteArray body = nameBody(encrypted);
    QCoro::Task<HttpResponse> sent = callApi(token, "PUT", path, body);
    co_await sent;
    // Only an entry that is already cached gets the new name; a folder unknown to the cache is not
    // added.
    if (auto it = m_folderCache.find(id); it != m_folderCache.end())
        it->folder = VaultFolder{id, name};
}

// Deletes the folder and then removes its traces in two passes over the stored answer: first the
// folder's own entry, then the references to it in items. The items themselves remain, without a
// folder.
QCoro::Task<void> VaultRepository::deleteFolder(QString id)
{
    const QString token = co_await requireToken();
    const QString path = QStringLiteral("/api/folders/") + id;
    const QByteArray noBody;
    QCoro::Task<HttpResponse> sent = callApi(token, "DELETE", path, noBody);
    co_await sent;
    m_folderCache.remove(id);
    const std::function<void(QJsonObject &)> unlist = [id](QJsonObject &root) {
        removeFromSyncList(root, "Folders", "folders", id);
    };
    QCoro::Task<void> listed = m_cache.updateRawSync(unlist);
    co_await listed;
    const std::function<void(QJsonObject &)> clear = [id](QJsonObject &root) {
        forEachCachedCipher(root, [&](QJsonObject &cipher) {
            // Both spellings are checked in each item. Only a reference to this folder becomes
            // null; items in other folders keep theirs, and a missing key is not added.
            for (const char *key : {"FolderId", "folderId"})
                if (cipher.contains(key) && idText(cipher.value(key)) == id)
                    cipher.insert(key, QJsonValue::Null);
        });
    };
    QCoro::Task<void> cleared = m_cache.updateRawSync(clear);
    co_await cleared;
}

// Works like the folder deletion, but an item can belong to several collections, so the id is
// filtered out of a list instead of being set to null. With ["a", "b"] and "b" deleted, the item
// keeps ["a"].
QCoro::Task<void> VaultRepository::deleteCollection(QString organizationId, QString collectionId)
{
    const QString token = co_await requireToken();
    const QString path = QStringLiteral("/api/organizations/%1/collections/%2").arg(organizationId, collectionId);
    const QByteArray noBody;
    QCoro::Task<HttpResponse> sent = callApi(token, "DELETE", path, noBody);
    co_await sent;
    m_collectionCache.remove(collectionId);
    const std::function<void(QJsonObject &)> unlist = [collectionId](QJsonObject &root) {
        removeFromSyncList(root, "Collections", "collections", collectionId);
    };
    QCoro::Task<void> listed = m_cache.updateRawSync(unlist);
    co_await listed;
    const std::function<void(QJsonObject &)> clear = [collectionId](QJsonObject &root) {
        forEachCachedCipher(root, [&](QJsonObject &cipher) {
            for (const char *key : {"CollectionIds", "collectionIds"}) {
                // A missing key reads as an undefined value, which is not an array, so the list is
                // not created where the item had none.
                if (!cipher.value(key).isArray())
                    continue;
                QJsonArray kept;
                for (const QJsonValue &c : cipher.value(key).toArray())
                    if (idText(c) != collectionId)
                        kept.append(c);
                cipher.insert(key, kept);
            }
        });
    };
    QCoro::Task<void> cleared = m_cache.updateRawSync(clear);
    co_await cleared;
}

// Encrypts the file under a fresh key of its own and wraps that key under the organisation's key
// or the user's. The upload carries the wrapped key, the encrypted name and the encrypted bytes.
// The organisation key is checked before any encryption or request.
QCoro::Task<void> VaultRepository::uploadAttachment(QString itemId, QByteArray bytes, QString fileName)
{
    const QString token = co_await requireToken();
    // The item's organisation, as the last sync listed it.
    std::optional<QString> org;
    // The organisation is known only through the cached shell; with no shell for this id, `org`
    // stays empty and the user's key is used.
    if (const auto it = m_shellCache.constFind(itemId); it != m_shellCache.cend())
        org = it->shell.organizationId;
    if (org && !m_crypto.hasOrgKey(*org))
        throw CodedException(QStringLiteral("org_key_missing"));
    const QByteArray key = m_crypto.generateAttachmentKey();
    QCoro::Task<QString> keyEncryption = org ? m_crypto.encryptAttachmentKeyWithOrgKey(key, *org)
                                             : m_crypto.encryptAttachmentKey(key);
    const QString encryptedKey = co_await keyEncryption;
    QCoro::Task<QString> nameEncryption = encryptFor(fileName, org);
    const QString encryptedName = co_await nameEncryption;
    QCoro::Task<QByteArray> fileEncryption = m_crypto.encryptFileBytes(bytes, key);
    const QByteArray encryptedFile = co_await fileEncryption;
    const auto client = buildHttpClient();
    MultipartBody body;
    body.addField(QStringLiteral("key"), encryptedKey);
    // The encrypted name takes the place of the file name in the multipart body, so the plain one
    // is not sent.
    body.addFile(QStringLiteral("data"), encryptedName, encryptedFile);
    HttpRequestOptions options;
    options.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    const QString path = QStringLiteral("/api/ciphers/%1/attachment").arg(itemId);
    QCoro::Task<HttpResponse> sent = client->postMultipart(path, body, options);
    co_await sent;
}

// Handles two kinds of answer: the encrypted bytes themselves, or a JSON object whose "url" says
// where to fetch them. In the second case a further download replaces `encrypted`, and the checks
// and decryption after it are shared by both.
QCoro::Task<QByteArray> VaultRepository::downloadAndDecryptAttachment(AttachmentItem attachment, QString itemId)
{
    const QString token = co_await requireToken();
    // The attachment must arrive with its unwrapped key. This is checked before the download, as
    // the bytes could not be decrypted without it.
    if (!attachment.keyBytes)
        throw CodedException(QStringLiteral("attachment_key_missing"));
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    const QString path = QStringLiteral("/api/ciphers/%1/attachment/%2").arg(itemId, attachment.id);
    QCoro::Task<QByteArray> fetched = client->download(path, options);
    QByteArray encrypted = co_await fetched;
    // Standard servers answer with the attachment's metadata and the address of the file.
    const QJsonDocument meta = QJsonDocument::fromJson(encrypted);
    if (meta.isObject() && meta.object().value("url").isString()) {
        // The trailing slash makes relative addresses resolve below the base path. With the base
        // path /vault, "files/1" becomes /vault/files/1; without the slash it would become
        // /files/1. An absolute address replaces the base entirely.
        const QUrl base(client->options().baseUrl + QLatin1Char('/'));
        const QUrl url = base.resolved(QUrl(meta.object().value("url").toString()));
        // Scheme, host and port must all agree. A port left out counts as the scheme's default, so
        // an https address without a port equals one that spells out 443, while http and https on
        // the same host differ.
        const bool sameOrigin = url.scheme() == base.scheme() && url.host() == base.host()
            && url.port(url.scheme() == QLatin1String("https") ? 443 : 80)
                == base.port(base.scheme() == QLatin1String("https") ? 443 : 80);
        // The token goes only to our own server; elsewhere no refresh-and-retry may add it.
        const auto fileClient = sameOrigin ? client : HttpClient::create(client->options());
        // `options` still holds the Authorization header of the first request and is used again
        // below, so it has to be emptied for another origin.
        if (!sameOrigin)
            options.headers.clear();
        const QString fileUrl = url.toString();
        QCoro::Task<QByteArray> file = fileClient->download(fileUrl, options);
        encrypted = co_await file;
    }
    // Checked after both routes, so an empty direct answer and an empty file from the second
    // download give the same error.
    if (encrypted.isEmpty())
        throw CodedException(QStringLiteral("attachment_empty"));
    QCoro::Task<QByteArray> decrypted = m_crypto.decryptFileBytes(encrypted, *attachment.keyBytes);
    co_return co_await decrypted;
}

QCoro::Task<void> VaultRepository::deleteAttachment(QString attachmentId, QString itemId)
{
    const QString token = co_await requireToken();
    const QString path = QStringLiteral("/api/ciphers/%1/attachment/%2").arg(itemId, attachmentId);
    const QByteArray noBody;
    QCoro::Task<HttpResponse> sent = callApi(token, "DELETE", path, noBody);
    co_await sent;
    // The entries dropped are those of the item that holds the attachment, so the key is the
    // item's id and not the attachment's.
    dropCached({itemId});
}
