#include "features/standalone/data/standalone_item_codec.h"

#include "features/standalone/data/standalone_crypto.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Writes a JSON object with its keys in the order they are added.
class OrderedJsonObject
{
public:
    OrderedJsonObject &add(const char *key, const QJsonValue &value)
    {
        const QByteArray encoded = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return addRaw(key, encoded.mid(1, encoded.size() - 2));
    }
    OrderedJsonObject &add(const char *key, const QString &value) { return add(key, QJsonValue(value)); }
    OrderedJsonObject &add(const char *key, const std::optional<QString> &value)
    {
        return add(key, value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
    }
    OrderedJsonObject &addRaw(const char *key, const QByteArray &json)
    {
        if (!m_body.isEmpty())
            m_body += ',';
        m_body += '"';
        m_body += key;
        m_body += "\":";
        m_body += json;
        return *this;
    }
    QByteArray toJson() const { return '{' + m_body + '}'; }

private:
    QByteArray m_body;
};

QByteArray stringArray(const QStringList &list)
{
    return QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
}

[[noreturn]] void malformed(const QString &what)
{
    throw StandaloneFormatError(QStringLiteral("Malformed item record: ") + what);
}

QString requiredString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        malformed(key);
    return v.toString();
}

std::optional<QString> optionalString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        malformed(key);
    return v.toString();
}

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

std::optional<QDateTime> parseDate(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QList<CustomField> readFields(const QJsonValue &v)
{
    // An extension key: a malformed entry is dropped rather than losing the whole item.
    QList<CustomField> fields;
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
        if (f.value("linkedId").isDouble())
            field.linkedId = f.value("linkedId").toInt();
        fields << field;
    }
    return fields;
}

} // namespace

QString standaloneIsoDateTime(const QDateTime &dateTime)
{
    const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    if (dateTime.timeSpec() == Qt::LocalTime)
        return dateTime.toString(format);
    return dateTime.toUTC().toString(format) + u'Z';
}

QByteArray standaloneItemToJson(const VaultItem &item)
{
    OrderedJsonObject json;
    json.add("id", item.id)
        .add("type", int(item.type))
        .add("name", item.name)
        .add("folderId", item.folderId)
        .add("favorite", item.favorite)
        .add("reprompt", item.reprompt)
        .add("notes", item.notes)
        .add("revisionDate", standaloneIsoDateTime(item.revisionDate))
        .addRaw("tags", stringArray(item.tags));
    if (const auto &l = item.login) {
        OrderedJsonObject login;
        login.add("username", l->username)
            .add("password", l->password)
            .add("totp", l->totp)
            .addRaw("uris", stringArray(l->uris))
            .add("passwordExpiresAt", l->passwordExpiresAt
                                          ? std::optional(standaloneIsoDateTime(l->passwordExpiresAt->toUTC()))
                                          : std::nullopt);
        json.addRaw("login", login.toJson());
    }
    if (const auto &c = item.card) {
        OrderedJsonObject card;
        card.add("cardholderName", c->cardholderName)
            .add("brand", c->brand)
            .add("number", c->number)
            .add("expMonth", c->expMonth)
            .add("expYear", c->expYear)
            .add("code", c->code);
        json.addRaw("card", card.toJson());
    }
    if (const auto &i = item.identity) {
        OrderedJsonObject identity;
        identity.add("title", i->title)
            .add("firstName", i->firstName)
            .add("middleName", i->middleName)
            .add("lastName", i->lastName)
            .add("address1", i->address1)
            .add("address2", i->address2)
            .add("address3", i->address3)
            .add("city", i->city)
            .add("state", i->state)
            .add("postalCode", i->postalCode)
            .add("country", i->country)
            .add("company", i->company)
            .add("email", i->email)
            .add("phone", i->phone)
            .add("ssn", i->ssn)
            .add("username", i->username)
            .add("passportNumber", i->passportNumber)
            .add("licenseNumber", i->licenseNumber);
        json.addRaw("identity", identity.toJson());
    }
    if (!item.fields.isEmpty()) {
        QByteArray fields = "[";
        for (const CustomField &f : item.fields) {
            OrderedJsonObject field;
            field.add("name", f.name)
                .add("value", f.value)
                .add("type", customFieldTypeToWire(f.type))
                .add("linkedId", f.linkedId ? QJsonValue(*f.linkedId) : QJsonValue(QJsonValue::Null));
            if (fields.size() > 1)
                fields += ',';
            fields += field.toJson();
        }
        json.addRaw("fields", fields + ']');
    }
    if (const auto &s = item.sshKey) {
        OrderedJsonObject ssh;
        ssh.add("privateKey", s->privateKey).add("publicKey", s->publicKey).add("keyFingerprint", s->keyFingerprint);
        json.addRaw("sshKey", ssh.toJson());
    }
    return json.toJson();
}

VaultItem standaloneItemFromJson(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        malformed(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();

    VaultItem item;
    if (const auto l = detailObject(o, "login")) {
        LoginDetails login;
        login.username = optionalString(*l, "username");
        login.password = optionalString(*l, "password");
        login.totp = optionalString(*l, "totp");
        login.uris = stringList(*l, "uris");
        login.passwordExpiresAt = parseDate(l->value("passwordExpiresAt"));
        item.login = login;
    }
    if (const auto c = detailObject(o, "card")) {
        item.card = CardDetails{optionalString(*c, "cardholderName"), optionalString(*c, "brand"),
                                optionalString(*c, "number"),         optionalString(*c, "expMonth"),
                                optionalString(*c, "expYear"),        optionalString(*c, "code")};
    }
    if (const auto i = detailObject(o, "identity")) {
        IdentityDetails d;
        d.title = optionalString(*i, "title");
        d.firstName = optionalString(*i, "firstName");
        d.middleName = optionalString(*i, "middleName");
        d.lastName = optionalString(*i, "lastName");
        d.address1 = optionalString(*i, "address1");
        d.address2 = optionalString(*i, "address2");
        d.address3 = optionalString(*i, "address3");
        d.city = optionalString(*i, "city");
        d.state = optionalString(*i, "state");
        d.postalCode = optionalString(*i, "postalCode");
        d.country = optionalString(*i, "country");
        d.company = optionalString(*i, "company");
        d.email = optionalString(*i, "email");
        d.phone = optionalString(*i, "phone");
        d.ssn = optionalString(*i, "ssn");
        d.username = optionalString(*i, "username");
        d.passportNumber = optionalString(*i, "passportNumber");
        d.licenseNumber = optionalString(*i, "licenseNumber");
        item.identity = d;
    }

    item.id = requiredString(o, "id");
    const QJsonValue type = o.value("type");
    const double typeNumber = type.toDouble(-1);
    if (!type.isDouble() || typeNumber != std::floor(typeNumber) || typeNumber < 0 || typeNumber > 4)
        malformed(QStringLiteral("type"));
    item.type = CipherType(int(typeNumber));
    item.name = requiredString(o, "name");
    item.folderId = optionalString(o, "folderId");

    const QJsonValue favorite = o.value("favorite");
    if (!favorite.isUndefined() && !favorite.isNull() && !favorite.isBool())
        malformed(QStringLiteral("favorite"));
    item.favorite = favorite.toBool(false);
    const QJsonValue reprompt = o.value("reprompt");
    if (!reprompt.isUndefined() && !reprompt.isNull() && !reprompt.isDouble())
        malformed(QStringLiteral("reprompt"));
    item.reprompt = int(reprompt.toDouble(0));
    item.notes = optionalString(o, "notes");
    item.revisionDate = parseDate(o.value("revisionDate")).value_or(QDateTime::currentDateTime());
    item.tags = stringList(o, "tags");

    if (o.value("fields").isArray())
        item.fields = readFields(o.value("fields"));
    if (o.value("sshKey").isObject()) {
        const QJsonObject s = o.value("sshKey").toObject();
        auto text = [&s](const char *key) -> std::optional<QString> {
            return s.value(key).isString() ? std::optional(s.value(key).toString()) : std::nullopt;
        };
        item.sshKey = SshKeyDetails{text("privateKey"), text("publicKey"), text("keyFingerprint")};
    }
    return item;
}

QByteArray standaloneFolderToJson(const VaultFolder &folder)
{
    return OrderedJsonObject().add("id", folder.id).add("name", folder.name).toJson();
}

VaultFolder standaloneFolderFromJson(const QByteArray &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    const QJsonObject o = doc.object();
    if (!doc.isObject() || !o.value("id").isString() || !o.value("name").isString())
        throw StandaloneFormatError(QStringLiteral("Malformed folder record"));
    return {o.value("id").toString(), o.value("name").toString()};
}
