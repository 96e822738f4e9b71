// The item record that creates or updates an item on the server.

#include "features/server_vault/data/vault_item_writer.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "features/server_vault/data/item_value_writer.h"
#include "features/server_vault/data/json_fields.h"
#include "features/server_vault/data/vault_decryptor.h"

#include <QJsonArray>

namespace {

// Each value with its key and, where it has one, its own PascalCase spelling.
struct DetailValue
{
    const char *key;
    const char *pascal;
    std::optional<QString> value;
};
using Details = QList<DetailValue>;

template<typename Record, std::size_t Count>
Details detailValues(const Record &record, const DetailsField<Record> (&fields)[Count])
{
    Details values;
    for (const DetailsField<Record> &field : fields)
        values.append({field.name, field.pascal, record.*field.member});
    return values;
}

QJsonValue storedValue(const QJsonObject &stored, const char *camel, const char *pascal = nullptr)
{
    return JsonFields(stored, false).value(camel, pascal);
}

QJsonObject storedObject(const QJsonObject &stored, const char *camel)
{
    return storedValue(stored, camel).toObject();
}

QJsonArray storedArray(const QJsonObject &stored, const char *camel)
{
    return storedValue(stored, camel).toArray();
}

// Adds the value stored under `camel` as received, when there is one.
void keepStored(OrderedJson &record, const QJsonObject &stored, const char *camel)
{
    const QJsonValue value = storedValue(stored, camel);
    if (!value.isUndefined())
        record.insert(QString::fromLatin1(camel), OrderedJson::verbatim(value));
}

// Each `writer` below is the caller's local, which awaits each task at once: it outlives them.
QCoro::Task<OrderedJson> writeFields(ItemValueWriter &writer, QList<CustomField> fields, QJsonArray stored)
{
    OrderedJson list = OrderedJson::array();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const CustomField &f = fields.at(i);
        // A field is compared with the one stored at its place, when that is of the same type.
        QJsonObject was = stored.at(i).toObject();
        if (customFieldTypeFromWire(int(storedValue(was, "type").toInteger())) != f.type)
            was = {};
        OrderedJson field = OrderedJson::object();
        QCoro::Task<OrderedJson> nameWriting = writer.text(f.name, storedValue(was, "name"));
        const OrderedJson name = co_await nameWriting;
        field.insert("name", name);
        // A linked field's value names another field; it is no secret and stays plain.
        if (f.type == CustomFieldType::Linked) {
            field.insert("value", f.value);
        } else {
            QCoro::Task<OrderedJson> valueWriting = writer.text(f.value, storedValue(was, "value"));
            const OrderedJson value = co_await valueWriting;
            field.insert("value", value);
        }
        field.insert("type", customFieldTypeToWire(f.type));
        field.insert("linkedId", f.linkedId);
        list.append(std::move(field));
    }
    co_return list;
}

// Each URI the user kept goes back as stored, with its match rule; a new or changed one has none.
QCoro::Task<OrderedJson> writeUris(ItemValueWriter &writer, QStringList uris, QJsonArray stored)
{
    struct StoredUri
    {
        QJsonObject object;
        std::optional<QString> plain;
        bool used = false;
    };
    QList<StoredUri> held;
    for (const QJsonValue &element : std::as_const(stored)) {
        StoredUri entry{element.toObject(), std::nullopt};
        const QJsonValue uri = storedValue(entry.object, "uri");
        if (uri.isString())
            entry.plain = co_await writer.decrypt(uri.toString());
        held.append(entry);
    }
    OrderedJson list = OrderedJson::array();
    for (const QString &uri : std::as_const(uris)) {
        OrderedJson entry = OrderedJson::object();
        const auto same = std::find_if(held.begin(), held.end(), [&](const StoredUri &h) {
            return !h.used && h.plain && ItemValueWriter::unchanged(uri, h.plain);
        });
        if (same != held.end()) {
            same->used = true;
            entry.insert("uri", storedValue(same->object, "uri").toString());
            const QJsonValue match = storedValue(same->object, "match");
            entry.insert("match", match.isUndefined() ? OrderedJson() : OrderedJson::verbatim(match));
            keepStored(entry, same->object, "uriChecksum");
        } else {
            QCoro::Task<QString> encrypting = writer.encrypt(uri);
            const QString encrypted = co_await encrypting;
            entry.insert("uri", encrypted);
            entry.insert("match", nullptr);
        }
        list.append(std::move(entry));
    }
    co_return list;
}

QCoro::Task<OrderedJson> writeDetails(ItemValueWriter &writer, Details values, QJsonObject stored)
{
    OrderedJson object = OrderedJson::object();
    for (const auto &[key, pascal, value] : values) {
        QCoro::Task<OrderedJson> writing = writer.text(value, storedValue(stored, key, pascal));
        const OrderedJson written = co_await writing;
        object.insert(QString::fromLatin1(key), written);
    }
    co_return object;
}

} // namespace

QCoro::Task<OrderedJson> VaultItemWriter::buildItemPayload(VaultItem item)
{
    const std::optional<QString> org = item.organizationId;
    // An organisation item is never encrypted under the user key.
    if (org && !m_crypto.hasOrgKey(*org))
        throw CodedException(QStringLiteral("org_key_missing"));
    // An update starts from the item as the server holds it; one moved to another owner is
    // written afresh, since nothing of it is readable under the new owner's key.
    QJsonObject stored;
    if (const CipherItemRaw *raw = item.id.isEmpty() ? nullptr : m_decryptor.rawItems().item(item.id);
        raw && raw->organizationId == org)
        stored = m_decryptor.rawItems().storedItem(item.id);
    ItemValueWriter writer(m_crypto, org, stored);

    OrderedJson record = OrderedJson::object();
    record.insert("type", cipherTypeToWire(item.type));
    QCoro::Task<OrderedJson> nameWriting = writer.text(item.name, storedValue(stored, "name"));
    const OrderedJson name = co_await nameWriting;
    record.insert("name", name);
    QCoro::Task<OrderedJson> notesWriting = writer.text(item.notes, storedValue(stored, "notes"));
    const OrderedJson notes = co_await notesWriting;
    record.insert("notes", notes);
    record.insert("folderId", item.folderId);
    record.insert("organizationId", org);
    record.insert("collectionIds", OrderedJson::texts(item.collectionIds));
    record.insert("favorite", item.favorite);
    record.insert("reprompt", item.reprompt);
    QCoro::Task<OrderedJson> fieldsWriting = writeFields(writer, item.fields, storedArray(stored, "fields"));
    const OrderedJson fields = co_await fieldsWriting;
    record.insert("fields", fields);
    record.insert("tags", OrderedJson::texts(item.tags));

    // The type's detail values, in the order they are encrypted and sent.
    Details values;
    const char *detailKey = nullptr;
    const QJsonObject storedLogin = storedObject(stored, "login");
    OrderedJson uris;
    switch (item.type) {
    case CipherType::Login: {
        const LoginDetails login = item.login.value_or(LoginDetails{});
        QCoro::Task<OrderedJson> urisWriting = writeUris(writer, login.uris, storedArray(storedLogin, "uris"));
        uris = co_await urisWriting;
        detailKey = "login";
        values = detailValues(login, kLoginTextFields);
        break;
    }
    case CipherType::SecureNote: break;
    case CipherType::Card: {
        detailKey = "card";
        values = detailValues(item.card.value_or(CardDetails{}), kCardFields);
        break;
    }
    case CipherType::Identity: {
        detailKey = "identity";
        values = detailValues(item.identity.value_or(IdentityDetails{}), kIdentityFields);
        break;
    }
    case CipherType::SshKey: {
        detailKey = "sshKey";
        values = detailValues(item.sshKey.value_or(SshKeyDetails{}), kSshKeyFields);
        break;
    }
    }
    if (item.type == CipherType::SecureNote) {
        record.insert("secureNote", OrderedJson::object().insert("type", 0));
    } else {
        QCoro::Task<OrderedJson> detailsWriting = writeDetails(writer, values, storedObject(stored, detailKey));
        OrderedJson details = co_await detailsWriting;
        if (item.type == CipherType::Login) {
            const std::optional<QDateTime> expiry = item.login ? item.login->passwordExpiresAt : std::nullopt;
            details.insert("uris", std::move(uris));
            details.insert("passwordExpiresAt", expiry ? OrderedJson(isoUtcText(*expiry)) : OrderedJson());
            // Passkeys stored by other clients; this application does not edit them.
            keepStored(details, storedLogin, "fido2Credentials");
        }
        record.insert(QString::fromLatin1(detailKey), std::move(details));
    }
    keepStored(record, stored, "passwordHistory");
    keepStored(record, stored, "key");
    co_return record;
}
