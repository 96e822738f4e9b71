/*
 * Carries the values a record has no place for from the received item to a later update. of()
 * picks them out into a small JSON text, and storedItem() parses that text and writes the record's
 * values over it, so the record wins wherever both hold the same key. The two sides match
 * addresses by position alone, so their order must stay the same between the calls. An optional
 * value that the record lacks leaves its key out.
 */
#include "features/server_vault/data/cipher_write_extras.h"

#include "features/server_vault/data/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Under the camelCase key, as read under either spelling; nothing when absent (or null, which
// counts as absent and goes back as null or not at all, as it would have from the server's object).
void keep(QJsonObject &into, const QJsonObject &from, const char *camel)
{
    const QJsonValue value = JsonFields(from, false).value(camel);
    if (!value.isUndefined())
        into.insert(QLatin1StringView(camel), value);
}

void put(QJsonObject &into, const char *key, const std::optional<QString> &value)
{
    if (value)
        into.insert(QLatin1StringView(key), *value);
}

void put(QJsonObject &into, const char *key, const std::optional<CipherText> &value)
{
    if (value)
        into.insert(QLatin1StringView(key), QString::fromUtf8(*value));
}

template<typename Details, std::size_t Count>
void putTexts(QJsonObject &object, const Details &details, const DetailsField<Details> (&table)[Count])
{
    for (const DetailsField<Details> &field : table)
        put(object, field.name, details.*field.member);
}

template<typename Details>
QJsonObject detailsObject(const Details &details)
{
    QJsonObject object;
    putTexts(object, details, detailsFields<Details>());
    return object;
}

// `object` arrives with the login's extras, such as fido2Credentials, already in it. The record's
// texts are added to them, and starting from an empty object would lose them.
QJsonObject loginObject(const LoginDataRaw &login, QJsonObject object)
{
    putTexts(object, login, kLoginTextFieldsOf<LoginDataRaw>);
    put(object, "passwordExpiresAt", login.passwordExpiresAt);
    if (login.uris) {
        const QJsonArray extras = object.value(QLatin1String("uris")).toArray();
        QJsonArray uris;
        for (qsizetype i = 0; i < login.uris->size(); ++i) {
            // Beyond the end of `extras`, at() gives an undefined value and toObject() an empty
            // object, so a login without address extras needs no case of its own.
            QJsonObject uri = extras.at(i).toObject();
            put(uri, "uri", login.uris->at(i).uri);
            uris.append(uri);
        }
        object.insert(QLatin1String("uris"), uris);
    }
    return object;
}

QJsonArray fieldsArray(const QList<FieldRaw> &fields)
{
    QJsonArray array;
    for (const FieldRaw &field : fields) {
        QJsonObject object;
        put(object, "name", field.name);
        put(object, "value", field.value);
        if (field.type)
            object.insert(QLatin1String("type"), *field.type);
        if (field.linkedId)
            object.insert(QLatin1String("linkedId"), *field.linkedId);
        // A field without any values still adds an empty object, which keeps the count and order
        // of the record's fields.
        array.append(object);
    }
    return array;
}

} // namespace

QByteArray CipherWriteExtras::of(const QJsonObject &item)
{
    QJsonObject extras;
    keep(extras, item, "passwordHistory");
    const QJsonObject login = JsonFields(item, false).value("login").toObject();
    // CompactItemReader builds the address extras by hand in this same shape and gives up on items
    // with passkeys or a password history. A key added here must be handled there too, or items
    // read that way lose it.
    QJsonObject loginExtras;
    keep(loginExtras, login, "fido2Credentials");
    QJsonArray uriExtras;
    bool anyUriExtra = false;
    for (const QJsonValue &element : JsonFields(login, false).value("uris").toArray()) {
        QJsonObject uri;
        keep(uri, element.toObject(), "match");
        keep(uri, element.toObject(), "uriChecksum");
        anyUriExtra = anyUriExtra || !uri.isEmpty();
        // Appended even when empty, to hold the address's place: if only the second of two has
        // match 1, the list is [{},{"match":1}], and storedItem() gives the rule back to the
        // second.
        uriExtras.append(uri);
    }
    if (anyUriExtra)
        loginExtras.insert(QLatin1String("uris"), uriExtras);
    if (!loginExtras.isEmpty())
        extras.insert(QLatin1String("login"), loginExtras);
    return extras.isEmpty() ? QByteArray() : QJsonDocument(extras).toJson(QJsonDocument::Compact);
}

QJsonObject CipherWriteExtras::storedItem(const CipherItemRaw &raw, const QByteArray &extras)
{
    // The extras have to come first, since each insert below replaces what is already under its
    // key.
    QJsonObject item = extras.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(extras).object();
    if (!raw.id.isEmpty())
        item.insert(QLatin1String("id"), raw.id);
    // Written even when it is 0, whereas an empty id or name is left out.
    item.insert(QLatin1String("type"), raw.type);
    if (!raw.name.isEmpty())
        item.insert(QLatin1String("name"), QString::fromUtf8(raw.name));
    put(item, "organizationId", raw.organizationId);
    put(item, "notes", raw.notes);
    put(item, "key", raw.key);
    if (raw.fields)
        item.insert(QLatin1String("fields"), fieldsArray(*raw.fields));
    // The extras' login is the base for the merge. Without a login in the record it is removed, so
    // that leftover extras cannot make the item look like it has one.
    if (raw.login)
        item.insert(QLatin1String("login"), loginObject(*raw.login, item.value(QLatin1String("login")).toObject()));
    else
        item.remove(QLatin1String("login"));
    if (raw.card)
        item.insert(QLatin1String("card"), detailsObject(*raw.card));
    if (raw.identity)
        item.insert(QLatin1String("identity"), detailsObject(*raw.identity));
    if (raw.sshKey)
        item.insert(QLatin1String("sshKey"), detailsObject(*raw.sshKey));
    return item;
}
