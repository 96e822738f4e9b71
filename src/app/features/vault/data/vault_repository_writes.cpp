#include "features/vault/data/vault_repository.h"

#include "core/errors.h"
#include "core/network/http_exception.h"
#include "core/network/multipart_body.h"
#include "core/storage/secure_storage_service.h"
#include "core/storage/vault_cache_service.h"
#include "platform/debug_log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QString utcText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// "HTTP <status>: <message>" for the create and update routes.
[[noreturn]] void rethrowHttp(const char *tag, const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpException &e) {
        const QString status = e.response() ? QString::number(e.status()) : QStringLiteral("null");
        QString message = !e.body().isEmpty() ? QString::fromUtf8(e.body())
                                              : (!e.detail().isEmpty() ? e.detail() : QString());
        if (message.isEmpty())
            message = QString::fromUtf8(e.what());
        if (message.isEmpty())
            message = QStringLiteral("unknown");
        debugLog(QStringLiteral("[%1] HTTP %2 — %3").arg(QLatin1String(tag), status, message));
        throw CodedException(QStringLiteral("HTTP %1: %2").arg(status, message));
    }
}

void removeIds(QJsonObject &root, const QString &upper, const QString &lower, const QSet<QString> &ids)
{
    for (const QString &key : {upper, lower}) {
        if (!root.value(key).isArray())
            continue;
        QJsonArray kept;
        for (const QJsonValue &v : root.value(key).toArray()) {
            const QJsonObject o = v.toObject();
            const QJsonValue id = o.contains("Id") ? o.value("Id") : o.value("id");
            if (!v.isObject() || !ids.contains(id.toVariant().toString()))
                kept.append(v);
        }
        root.insert(key, kept);
    }
}

} // namespace

QCoro::Task<QString> VaultRepository::requireToken()
{
    const std::optional<QString> token = co_await m_storage.getAccessToken();
    if (!token)
        throw CodedException(QStringLiteral("not_authenticated"));
    co_return *token;
}

QCoro::Task<QString> VaultRepository::encryptFor(QString plain, std::optional<QString> organizationId)
{
    if (organizationId)
        co_return co_await m_crypto.encryptStringWithOrgKey(plain, *organizationId);
    co_return co_await m_crypto.encryptString(plain);
}

QCoro::Task<QJsonObject> VaultRepository::buildCipherPayload(VaultItem item)
{
    const auto org = item.organizationId;
    // An organisation item is never encrypted under the user key.
    if (org && !m_crypto.hasOrgKey(*org))
        throw CodedException(QStringLiteral("org_key_missing"));
    auto enc = [this, org](std::optional<QString> text) -> QCoro::Task<QJsonValue> {
        if (!text)
            co_return QJsonValue(QJsonValue::Null);
        co_return QJsonValue(co_await encryptFor(*text, org));
    };
    QJsonObject record;
    record.insert("type", cipherTypeToWire(item.type));
    record.insert("name", co_await encryptFor(item.name, org));
    record.insert("notes", co_await enc(item.notes));
    record.insert("folderId", orNull(item.folderId));
    record.insert("organizationId", orNull(org));
    record.insert("collectionIds", QJsonArray::fromStringList(item.collectionIds));
    record.insert("favorite", item.favorite);
    record.insert("reprompt", item.reprompt);
    QJsonArray fields;
    for (const CustomField &f : item.fields) {
        QJsonObject field;
        field.insert("name", co_await enc(f.name));
        if (f.type == CustomFieldType::linked || !f.value)
            field.insert("value", orNull(f.value));
        else
            field.insert("value", co_await enc(f.value));
        field.insert("type", customFieldTypeToWire(f.type));
        field.insert("linkedId", f.linkedId ? QJsonValue(*f.linkedId) : QJsonValue(QJsonValue::Null));
        fields.append(field);
    }
    record.insert("fields", fields);
    record.insert("tags", QJsonArray::fromStringList(item.tags));
    // QJsonObject orders keys by name; the key order of the record is restored when it is written.
    switch (item.type) {
    case CipherType::login: {
        const LoginDetails login = item.login.value_or(LoginDetails{});
        QJsonArray uris;
        for (const QString &uri : login.uris) {
            QJsonObject entry;
            entry.insert("uri", co_await encryptFor(uri, org));
            entry.insert("match", QJsonValue::Null);
            uris.append(entry);
        }
        QJsonObject l;
        l.insert("username", co_await enc(login.username));
        l.insert("password", co_await enc(login.password));
        l.insert("totp", co_await enc(login.totp));
        l.insert("uris", uris);
        l.insert("passwordExpiresAt", login.passwordExpiresAt ? QJsonValue(utcText(*login.passwordExpiresAt))
                                                              : QJsonValue(QJsonValue::Null));
        record.insert("login", l);
        break;
    }
    case CipherType::secureNote:
        record.insert("secureNote", QJsonObject{{"type", 0}});
        break;
    case CipherType::card: {
        const CardDetails c = item.card.value_or(CardDetails{});
        const QList<std::pair<QString, std::optional<QString>>> values{
            {"cardholderName", c.cardholderName}, {"brand", c.brand}, {"number", c.number},
            {"expMonth", c.expMonth}, {"expYear", c.expYear}, {"code", c.code}};
        QJsonObject o;
        for (const auto &value : values)
            o.insert(value.first, co_await enc(value.second));
        record.insert("card", o);
        break;
    }
    case CipherType::identity: {
        const IdentityDetails d = item.identity.value_or(IdentityDetails{});
        const QList<std::pair<QString, std::optional<QString>>> values{
                 {"title", d.title}, {"firstName", d.firstName}, {"middleName", d.middleName},
                 {"lastName", d.lastName}, {"address1", d.address1}, {"address2", d.address2},
                 {"address3", d.address3}, {"city", d.city}, {"state", d.state},
                 {"postalCode", d.postalCode}, {"country", d.country}, {"company", d.company},
                 {"email", d.email}, {"phone", d.phone}, {"ssn", d.ssn}, {"username", d.username},
                 {"passportNumber", d.passportNumber}, {"licenseNumber", d.licenseNumber}};
        QJsonObject o;
        for (const auto &value : values)
            o.insert(value.first, co_await enc(value.second));
        record.insert("identity", o);
        break;
    }
    case CipherType::sshKey: {
        const SshKeyDetails k = item.sshKey.value_or(SshKeyDetails{});
        QJsonObject o;
        o.insert("privateKey", co_await enc(k.privateKey));
        o.insert("publicKey", co_await enc(k.publicKey));
        o.insert("keyFingerprint", co_await enc(k.keyFingerprint));
        record.insert("sshKey", o);
        break;
    }
    }
    co_return record;
}

void VaultRepository::dropCached(const QStringList &ids)
{
    for (const QString &id : ids) {
        m_itemCache.remove(id);
        m_shellCache.remove(id);
    }
}

QCoro::Task<VaultItem> VaultRepository::createCipher(VaultItem item)
{
    const QString token = co_await requireToken();
    const QJsonObject record = co_await buildCipherPayload(item);
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    std::optional<HttpResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await client->postJson(QStringLiteral("/api/ciphers"), QJsonDocument(record), options);
    } catch (const HttpException &) {
        failure = std::current_exception();
    }
    if (failure)
        rethrowHttp("createCipher", failure);
    const QJsonObject answer = response->jsonObject();
    const CipherItemRaw raw = CipherItemRaw::fromJson(answer);
    const std::optional<VaultItem> created = co_await decryptCipher(raw);
    if (!created)
        throw CodedException(QStringLiteral("cipher_decrypt_failed"));
    m_itemCache.insert(created->id, CachedItem{*created, raw.revisionDate});
    m_shellCache.insert(created->id, CachedShell{raw.revisionDate, VaultItemShell::fromItem(*created)});
    co_return *created;
}

QCoro::Task<void> VaultRepository::saveCipher(VaultItem item)
{
    const QString token = co_await requireToken();
    const QJsonObject record = co_await buildCipherPayload(item);
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    std::exception_ptr failure;
    try {
        co_await client->putJson(QStringLiteral("/api/ciphers/") + item.id, QJsonDocument(record), options);
    } catch (const HttpException &) {
        failure = std::current_exception();
    }
    if (!failure) {
        dropCached({item.id});
        co_return;
    }
    if (isUnreachable(failure)) {
        co_await m_cache.enqueueWrite(item.id, record);
        co_return;
    }
    rethrowHttp("saveCipher", failure);
}

QCoro::Task<void> VaultRepository::patchSyncCacheCiphers(QStringList ids, std::optional<QString> deletedDate)
{
    if (ids.isEmpty())
        co_return;
    const QSet<QString> set(ids.cbegin(), ids.cend());
    try {
        co_await m_cache.updateRawSync([&](QJsonObject &root) {
            const QString key = root.contains("Ciphers") ? QStringLiteral("Ciphers") : QStringLiteral("ciphers");
            QJsonArray ciphers = root.value(key).toArray();
            for (QJsonValueRef v : ciphers) {
                QJsonObject o = v.toObject();
                const QJsonValue id = o.contains("Id") ? o.value("Id") : o.value("id");
                if (!set.contains(id.toString()))
                    continue;
                o.insert(o.contains("DeletedDate") ? "DeletedDate" : "deletedDate", orNull(deletedDate));
                v = o;
            }
            root.insert(key, ciphers);
        });
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("[VaultRepo] _patchSyncCacheCiphers failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> VaultRepository::removeFromSyncCache(QStringList ids)
{
    if (ids.isEmpty())
        co_return;
    const QSet<QString> set(ids.cbegin(), ids.cend());
    try {
        co_await m_cache.updateRawSync([&](QJsonObject &root) { removeIds(root, "Ciphers", "ciphers", set); });
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("[VaultRepo] _removeFromSyncCache failed: ") + QString::fromUtf8(e.what()));
    }
}

namespace {
QJsonDocument idsBody(const QStringList &ids)
{
    return QJsonDocument(QJsonObject{{"Ids", QJsonArray::fromStringList(ids)}});
}
QJsonDocument nameBody(const QString &encryptedName)
{
    return QJsonDocument(QJsonObject{{"name", encryptedName}});
}
QString nowUtcText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}
} // namespace

QCoro::Task<void> VaultRepository::softDeleteCipher(QString id)
{
    const QString token = co_await requireToken();
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    co_await client->putJson(QStringLiteral("/api/ciphers/%1/delete").arg(id), QJsonDocument(), options);
    dropCached(QStringList(id));
    co_await patchSyncCacheCiphers(QStringList(id), nowUtcText());
}

QCoro::Task<void> VaultRepository::bulkSoftDelete(QStringList ids)
{
    const QString token = co_await requireToken();
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    co_await client->putJson(QStringLiteral("/api/ciphers/delete"), idsBody(ids), options);
    dropCached(ids);
    co_await patchSyncCacheCiphers(ids, nowUtcText());
}

QCoro::Task<void> VaultRepository::restoreCipher(QString id)
{
    const QString token = co_await requireToken();
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    co_await client->putJson(QStringLiteral("/api/ciphers/%1/restore").arg(id), QJsonDocument(), options);
    dropCached({id});
    co_await patchSyncCacheCiphers(QStringList(id), std::nullopt);
}

QCoro::Task<void> VaultRepository::permanentDeleteCipher(QString id)
{
    const QString token = co_await requireToken();
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    co_await client->deleteJson(QStringLiteral("/api/ciphers/") + id, QJsonDocument(), options);
    dropCached({id});
    co_await removeFromSyncCache(QStringList(id));
}

QCoro::Task<void> VaultRepository::bulkPermanentDelete(QStringList ids)
{
    const QString token = co_await requireToken();
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    co_await client->deleteJson(QStringLiteral("/api/ciphers"), idsBody(ids), options);
    dropCached(ids);
    co_await removeFromSyncCache(ids);
}

QCoro::Task<VaultFolder> VaultRepository::createFolder(QString name)
{
    const QString token = co_await requireToken();
    const QString encrypted = co_await m_crypto.encryptString(name);
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    const HttpResponse response = co_await client->postJson(QStringLiteral("/api/folders"), nameBody(encrypted), options);
    const QJsonObject answer = response.jsonObject();
    const QString id = (answer.contains("Id") ? answer.value("Id") : answer.value("id")).toString();
    if (id.isEmpty())
        throw CodedException(QStringLiteral("folder_id_missing"));
    const QJsonValue revision = answer.contains("RevisionDate") ? answer.value("RevisionDate")
                                                                : answer.value("revisionDate");
    const VaultFolder folder{id, name};
    m_folderCache.insert(id, {folder, revision.toString()});
    co_return folder;
}

QCoro::Task<void> VaultRepository::renameFolder(QString id, QString name)
{
    const QString token = co_await requireToken();
    const QString encrypted = co_await m_crypto.encryptString(name);
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    co_await client->putJson(QStringLiteral("/api/folders/") + id, nameBody(encrypted), options);
    if (auto it = m_folderCache.find(id); it != m_folderCache.end())
        it->folder = VaultFolder{id, name};
}

QCoro::Task<void> VaultRepository::deleteFolder(QString id)
{
    const QString token = co_await requireToken();
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    co_await client->deleteJson(QStringLiteral("/api/folders/") + id, QJsonDocument(), options);
    m_folderCache.remove(id);
    co_await m_cache.updateRawSync([&](QJsonObject &root) { removeIds(root, "Folders", "folders", {id}); });
    co_await m_cache.updateRawSync([&](QJsonObject &root) {
        for (const QString &key : {QStringLiteral("Ciphers"), QStringLiteral("ciphers")}) {
            if (!root.value(key).isArray())
                continue;
            QJsonArray ciphers = root.value(key).toArray();
            for (QJsonValueRef v : ciphers) {
                if (!v.isObject())
                    continue;
                QJsonObject o = v.toObject();
                for (const char *field : {"FolderId", "folderId"})
                    if (o.value(field).toVariant().toString() == id && o.contains(field))
                        o.insert(field, QJsonValue::Null);
                v = o;
            }
            root.insert(key, ciphers);
        }
    });
}

QCoro::Task<void> VaultRepository::deleteCollection(QString organizationId, QString collectionId)
{
    const QString token = co_await requireToken();
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    co_await client->deleteJson(
        QStringLiteral("/api/organizations/%1/collections/%2").arg(organizationId, collectionId),
        QJsonDocument(), options);
    m_collectionCache.remove(collectionId);
    co_await m_cache.updateRawSync(
        [&](QJsonObject &root) { removeIds(root, "Collections", "collections", {collectionId}); });
    co_await m_cache.updateRawSync([&](QJsonObject &root) {
        for (const QString &key : {QStringLiteral("Ciphers"), QStringLiteral("ciphers")}) {
            if (!root.value(key).isArray())
                continue;
            QJsonArray ciphers = root.value(key).toArray();
            for (QJsonValueRef v : ciphers) {
                if (!v.isObject())
                    continue;
                QJsonObject o = v.toObject();
                for (const char *field : {"CollectionIds", "collectionIds"}) {
                    if (!o.value(field).isArray())
                        continue;
                    QJsonArray kept;
                    for (const QJsonValue &c : o.value(field).toArray())
                        if (c.toVariant().toString() != collectionId)
                            kept.append(c);
                    o.insert(field, kept);
                }
                v = o;
            }
            root.insert(key, ciphers);
        }
    });
}

QCoro::Task<void> VaultRepository::uploadAttachment(QString itemId, QByteArray bytes, QString fileName)
{
    const QString token = co_await requireToken();
    // The item's organisation, as the last sync listed it.
    std::optional<QString> org;
    if (const auto it = m_shellCache.constFind(itemId); it != m_shellCache.cend())
        org = it->shell.organizationId;
    if (org && !m_crypto.hasOrgKey(*org))
        throw CodedException(QStringLiteral("org_key_missing"));
    const QByteArray key = m_crypto.generateAttachmentKey();
    const QString encryptedKey = org ? co_await m_crypto.encryptAttachmentKeyWithOrgKey(key, *org)
                                     : co_await m_crypto.encryptAttachmentKey(key);
    const QString encryptedName = co_await encryptFor(fileName, org);
    const QByteArray encryptedFile = co_await m_crypto.encryptFileBytes(bytes, key);
    const auto client = buildHttpClient();
    MultipartBody body;
    body.addField(QStringLiteral("key"), encryptedKey);
    body.addFile(QStringLiteral("data"), encryptedName, encryptedFile);
    HttpRequestOptions options;
    options.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    co_await client->postMultipart(QStringLiteral("/api/ciphers/%1/attachment").arg(itemId), body, options);
}

QCoro::Task<QByteArray> VaultRepository::downloadAndDecryptAttachment(AttachmentItem attachment, QString itemId)
{
    const QString token = co_await requireToken();
    if (!attachment.keyBytes)
        throw CodedException(QStringLiteral("attachment_key_missing"));
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    const QByteArray encrypted = co_await client->download(
        QStringLiteral("/api/ciphers/%1/attachment/%2").arg(itemId, attachment.id), options);
    if (encrypted.isEmpty())
        throw CodedException(QStringLiteral("attachment_empty"));
    co_return co_await m_crypto.decryptFileBytes(encrypted, *attachment.keyBytes);
}

QCoro::Task<void> VaultRepository::deleteAttachment(QString attachmentId, QString itemId)
{
    const QString token = co_await requireToken();
    const auto client = buildHttpClient();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    co_await client->deleteJson(QStringLiteral("/api/ciphers/%1/attachment/%2").arg(itemId, attachmentId),
                                QJsonDocument(), options);
    dropCached({itemId});
}
