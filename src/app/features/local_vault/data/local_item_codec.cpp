/*
 * Turns items and folders into the JSON text that gets sealed, and parses that text back. Writing
 * goes through OrderedJson, so the insert calls fix the key order; reading goes through
 * QJsonObject, where the order plays no part. For most keys a value of the wrong JSON type ends in
 * malformed(), which fails the whole record. Dates, custom fields and the SSH key are read
 * leniently instead: what does not fit is dropped or replaced by a default. The field tables of
 * the details schema drive both directions, so the two stay in step.
 */
#include "features/local_vault/data/local_item_codec.h"

#include "core/ordered_json.h"
#include "features/local_vault/data/local_crypto.h"
#include "features/vault/domain/item_details_schema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Callers pass a key name or a fixed phrase, not the value found. Readers of damaged records log
// the failure, so item contents should stay out of this text.
[[noreturn]] void malformed(const QString &what)
{
    throw LocalFormatError(QStringLiteral("Malformed item record: ") + what);
}

// An absent key yields an undefined value, which is not a string either, so absent, null and
// wrongly typed values all fail here. An empty text passes.
QString requiredString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        malformed(key);
    return v.toString();
}

// Absent and null both read as unset, while an empty text stays a set, empty value.
std::optional<QString> optionalString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        malformed(key);
    return v.toString();
}

// Strict down to the elements: one entry that is not a text fails the record instead of being
// skipped.
QStringList stringList(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        malformed(key);
    QStringList out;
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isString())
            malformed(key);
        out << e.toString();
    }
    return out;
}

// A detail record: absent and null mean none; anything but an object fails the record.
std::optional<QJsonObject> detailObject(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject())
        malformed(key);
    return v.toObject();
}

// Does not throw: an unreadable date is the caller's to handle, so the password expiry stays unset
// and the revision date falls back to the current time. A text ending in "Z" is read as UTC and
// one without a designator as local time, which mirrors localIsoDateTime().
std::optional<QDateTime> parseDate(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// Walks the same table as readDetails(), so a field added to that table is both written and read
// without a change here.
template<typename Details>
OrderedJson detailsJson(const Details &details)
{
    OrderedJson json = OrderedJson::object();
    for (const DetailsField<Details> &field : detailsFields<Details>())
        json.insert(QLatin1String(field.name), details.*field.member);
    return json;
}

// Card and identity records fail on a value that is not a text; an SSH key's such value reads as
// absent, as files written so far may hold one.
template<typename Details>
Details readDetails(const QJsonObject &o, bool strict)
{
    Details details;
    for (const DetailsField<Details> &field : detailsFields<Details>()) {
        const QString key = QLatin1String(field.name);
        if (strict)
            details.*field.member = optionalString(o, key);
        else if (o.value(key).isString())
            details.*field.member = o.value(key).toString();
    }
    return details;
}

QList<CustomField> readFields(const QJsonValue &v)
{
    // An extension key: a malformed entry is dropped rather than losing the whole item.
    QList<CustomField> fields;
    // A value that is not an array converts to an empty one, so the loop simply does not run.
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isObject())
            continue;
        const QJsonObject f = e.toObject();
        CustomField field;
        if (f.value("name").isString())
            field.name = f.value("name").toString();
        if (f.value("value").isString())
            field.value = f.value("value").toString();
        field.type = customFieldTypeFromWire(f.value("type").toInt(0));
        // toInt() gives 0 for a number with a fraction, so 1.5 becomes a link id of 0 and not an
        // unset one.
        if (f.value("linkedId").isDouble())
            field.linkedId = f.value("linkedId").toInt();
        fields << field;
    }
    return fields;
}

} // namespace

// Any time that is not plain local time is converted before the "Z" is added: 14:30 at offset
// +02:00 is written as 12:30:00.000Z.
QString localIsoDateTime(const QDateTime &dateTime)
{
    const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    if (dateTime.timeSpec() == Qt::LocalTime)
        return dateTime.toString(format);
    return dateTime.toUTC().toString(format) + u'Z';
}

QByteArray localItemToJson(const VaultItem &item)
{
    OrderedJson json = OrderedJson::object();
    json.insert("id", item.id)
        .insert("type", int(item.type))
        .insert("name", item.name)
        .insert("folderId", item.folderId)
        .insert("favorite", item.favorite)
        .insert("reprompt", item.reprompt)
        .insert("notes", item.notes)
        .insert("revisionDate", localIsoDateTime(item.revisionDate))
        .insert("tags", OrderedJson::texts(item.tags));
    if (const auto &l = item.login) {
        OrderedJson login = OrderedJson::object();
        for (const DetailsField<LoginDetails> &field : kLoginTextFields)
            login.insert(QLatin1String(field.name), (*l).*field.member);
        // The expiry is converted to UTC first and so carries a "Z" even when it was held as local
        // time; the revision date above keeps the form it has.
        login.insert("uris", OrderedJson::texts(l->uris))
            .insert("passwordExpiresAt", l->passwordExpiresAt
                                             ? std::optional(localIsoDateTime(l->passwordExpiresAt->toUTC()))
                                             : std::nullopt);
        json.insert("login", std::move(login));
    }
    if (item.card)
        json.insert("card", detailsJson(*item.card));
    if (item.identity)
        json.insert("identity", detailsJson(*item.identity));
    // An item without custom fields gets no "fields" key at all, which reads back as an empty
    // list.
    if (!item.fields.isEmpty()) {
        OrderedJson fields = OrderedJson::array();
        for (const CustomField &f : item.fields) {
            fields.append(OrderedJson::object()
                              .insert("name", f.name)
                              .insert("value", f.value)
                              .insert("type", customFieldTypeToWire(f.type))
                              .insert("linkedId", f.linkedId));
        }
        json.insert("fields", std::move(fields));
    }
    if (item.sshKey)
        json.insert("sshKey", detailsJson(*item.sshKey));
    return json.toJson();
}

// The first bad value throws, so a caller gets a whole item or none.
VaultItem localItemFromJson(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        malformed(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();

    VaultItem item;
    // A missing "login" leaves item.login unset, while an empty object gives a login whose text
    // fields are all unset.
    if (const auto l = detailObject(o, "login")) {
        LoginDetails login;
        for (const DetailsField<LoginDetails> &field : kLoginTextFields)
            login.*field.member = optionalString(*l, QLatin1String(field.name));
        login.uris = stringList(*l, "uris");
        login.passwordExpiresAt = parseDate(l->value("passwordExpiresAt"));
        item.login = login;
    }
    if (const auto c = detailObject(o, "card"))
        item.card = readDetails<CardDetails>(*c, true);
    if (const auto i = detailObject(o, "identity"))
        item.identity = readDetails<IdentityDetails>(*i, true);

    item.id = requiredString(o, "id");
    const QJsonValue type = o.value("type");
    const double typeNumber = type.toDouble(-1);
    // Whole numbers from 0 to 4 pass: 1.5 differs from its floor 1, and 5 is out of range. The
    // cast below does not check anything itself, so a further cipher type needs this upper bound
    // raised too.
    if (!type.isDouble() || typeNumber != std::floor(typeNumber) || typeNumber < 0 || typeNumber > 4)
        malformed(QStringLiteral("type"));
    item.type = CipherType(int(typeNumber));
    item.name = requiredString(o, "name");
    item.folderId = optionalString(o, "folderId");

    const QJsonValue favorite = o.value("favorite");
    // Absent and null mean false, but another type, such as the number 1, fails the record rather
    // than being taken for true.
    if (!favorite.isUndefined() && !favorite.isNull() && !favorite.isBool())
        malformed(QStringLiteral("favorite"));
    item.favorite = favorite.toBool(false);
    const QJsonValue reprompt = o.value("reprompt");
    if (!reprompt.isUndefined() && !reprompt.isNull() && !reprompt.isDouble())
        malformed(QStringLiteral("reprompt"));
    // The cast cuts off a fraction, so 1.9 reads as 1.
    item.reprompt = int(reprompt.toDouble(0));
    item.notes = optionalString(o, "notes");
    // Every record this application writes carries its date from the clock; one written elsewhere
    // without it is dated when read, here on the database's thread, where the application's clock
    // (UI thread only) is not read.
    item.revisionDate = parseDate(o.value("revisionDate")).value_or(QDateTime::currentDateTime());
    item.tags = stringList(o, "tags");

    // Unlike "card" and "identity", these two keys are ignored when they hold the wrong JSON type,
    // and the rest of the item is still read.
    if (o.value("fields").isArray())
        item.fields = readFields(o.value("fields"));
    if (o.value("sshKey").isObject())
        item.sshKey = readDetails<SshKeyDetails>(o.value("sshKey").toObject(), false);
    return item;
}

QByteArray localFolderToJson(const VaultFolder &folder)
{
    return OrderedJson::object().insert("id", folder.id).insert("name", folder.name).toJson();
}

VaultFolder localFolderFromJson(const QByteArray &text)
{
    // No parse error is asked for: text that does not parse gives a null document, which the
    // isObject() test below turns down like any other shape.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    const QJsonObject o = doc.object();
    if (!doc.isObject() || !o.value("id").isString() || !o.value("name").isString())
        throw LocalFormatError(QStringLiteral("Malformed folder record"));
    return {o.value("id").toString(), o.value("name").toString()};
}
