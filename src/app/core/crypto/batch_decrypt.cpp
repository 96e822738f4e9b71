#include "core/crypto/batch_decrypt.h"

#include "core/crypto/cipher_string.h"
#include "core/crypto/crypto_primitives.h"

#include <QJsonArray>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <stdexcept>

namespace {

// A value of an unexpected kind: the whole item becomes its error map.
struct BadItem : std::runtime_error
{
    BadItem() : std::runtime_error("unexpected JSON value") {}
};

// A JSON key with its PascalCase fallback.
struct Key
{
    QLatin1StringView camel;
    QLatin1StringView pascal;
};

constexpr Key key(const char *camel, const char *pascal)
{
    return {QLatin1StringView(camel), QLatin1StringView(pascal)};
}

QJsonValue lookup(const QJsonObject &object, const Key &k)
{
    QJsonValue value = object.value(k.camel);
    if (value.isNull() || value.isUndefined())
        value = object.value(k.pascal);
    return value;
}

std::optional<QString> textAt(const QJsonObject &object, const Key &k)
{
    const QJsonValue value = lookup(object, k);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw BadItem();
    return value.toString();
}

std::optional<QJsonObject> objectAt(const QJsonObject &object, const Key &k)
{
    const QJsonValue value = lookup(object, k);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isObject())
        throw BadItem();
    return value.toObject();
}

QJsonArray arrayAt(const QJsonObject &object, const Key &k)
{
    const QJsonValue value = lookup(object, k);
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isArray())
        throw BadItem();
    return value.toArray();
}

QJsonObject asObject(const QJsonValue &value)
{
    if (!value.isObject())
        throw BadItem();
    return value.toObject();
}

QVariant rawOr(const QJsonObject &object, const Key &k, const QVariant &fallback)
{
    const QJsonValue value = lookup(object, k);
    return value.isNull() || value.isUndefined() ? fallback : value.toVariant();
}

QStringList tagsOf(const QJsonObject &item)
{
    QStringList tags;
    for (const QJsonValue &tag : arrayAt(item, key("tags", "Tags"))) {
        if (!tag.isString())
            throw BadItem();
        tags.append(tag.toString());
    }
    return tags;
}

QVariant orNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

std::optional<QByteArray> decodeBase64(QByteArrayView part)
{
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromRawData(part.data(), part.size()),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

std::optional<QByteArray> decryptValue(const QString &text, CbcHmacDecryptor &decryptor)
{
    if (text.isEmpty())
        return std::nullopt;
    const auto prefix = splitCipherStringPrefix(text);
    if (!prefix || prefix->encType == CipherString::kRsaOaepSha1)
        return std::nullopt;
    // Base64 is ASCII; anything else cannot decode.
    const QByteArray body = prefix->body.toLatin1();
    const qsizetype bar1 = body.indexOf('|');
    if (bar1 < 0)
        return std::nullopt;
    const qsizetype bar2 = body.indexOf('|', bar1 + 1);
    if (bar2 < 0)
        return std::nullopt; // no MAC part
    const qsizetype bar3 = body.indexOf('|', bar2 + 1);
    const QByteArrayView view(body);
    const auto iv = decodeBase64(view.sliced(0, bar1));
    const auto ciphertext = decodeBase64(view.sliced(bar1 + 1, bar2 - bar1 - 1));
    const auto mac = decodeBase64(bar3 < 0 ? view.sliced(bar2 + 1) : view.sliced(bar2 + 1, bar3 - bar2 - 1));
    if (!iv || !ciphertext || !mac || !decryptor.macMatches(*iv, *ciphertext, *mac))
        return std::nullopt;
    QByteArray plain;
    if (!decryptor.decryptBlocks(*iv, *ciphertext, plain))
        return std::nullopt;
    const int pad = quint8(plain.back());
    if (pad < 1 || pad > kAesBlockSize)
        return std::nullopt;
    plain.chop(pad);
    return plain;
}

// One run's decryptors: the user pair and one per organisation met, scheduled once each.
class RunKeys
{
public:
    RunKeys(const SecureBytes &encKey, const SecureBytes &macKey, const OrgKeyMap &orgKeys)
        : m_encKey(encKey), m_macKey(macKey), m_orgKeys(orgKeys) {}

    CbcHmacDecryptor &forItem(const QJsonObject &item)
    {
        const QJsonValue org = lookup(item, key("organizationId", "OrganizationId"));
        if (org.isString()) {
            const QString id = org.toString();
            const auto orgKey = m_orgKeys.constFind(id);
            if (orgKey != m_orgKeys.cend()) {
                std::unique_ptr<CbcHmacDecryptor> &slot = m_orgDecryptors[id];
                if (!slot)
                    slot = std::make_unique<CbcHmacDecryptor>(orgKey->view().first(32),
                                                              orgKey->view().sliced(32, 32));
                return *slot;
            }
        }
        if (!m_user)
            m_user = std::make_unique<CbcHmacDecryptor>(m_encKey.view(), m_macKey.view());
        return *m_user;
    }

private:
    const SecureBytes &m_encKey;
    const SecureBytes &m_macKey;
    const OrgKeyMap &m_orgKeys;
    std::unique_ptr<CbcHmacDecryptor> m_user;
    std::unordered_map<QString, std::unique_ptr<CbcHmacDecryptor>> m_orgDecryptors;
};

// Decrypts the values of one item with its keys.
struct ItemDecrypter
{
    CbcHmacDecryptor &keys;

    std::optional<QByteArray> bytes(const std::optional<QString> &text) const
    {
        return text ? decryptValue(*text, keys) : std::nullopt;
    }
    std::optional<QString> text(const std::optional<QString> &cipher) const
    {
        const auto plain = bytes(cipher);
        return plain ? decodeUtf8Strict(*plain) : std::nullopt;
    }
    QVariant field(const QJsonObject &object, const Key &k) const
    {
        return orNull(text(textAt(object, k)));
    }
    QVariantMap part(const QJsonObject &object, std::initializer_list<Key> keys) const
    {
        QVariantMap map;
        for (const Key &k : keys)
            map.insert(QString(k.camel), field(object, k));
        return map;
    }
};

bool nonEmptyText(const QJsonObject &object, const Key &k)
{
    const auto text = textAt(object, k);
    return text && !text->isEmpty();
}

QVariantMap decryptNames(const QJsonObject &item, RunKeys &runKeys)
{
    const ItemDecrypter dec{runKeys.forItem(item)};
    QVariantMap map;
    map.insert(QStringLiteral("name"), dec.text(textAt(item, key("name", "Name"))).value_or(QStringLiteral("(unknown)")));
    QVariant firstUri;
    bool hasPassword = false;
    bool hasUsername = false;
    if (const auto login = objectAt(item, key("login", "Login"))) {
        const QJsonArray uris = arrayAt(*login, key("uris", "Uris"));
        if (!uris.isEmpty()) {
            const auto uri = dec.text(textAt(asObject(uris.first()), key("uri", "Uri")));
            if (uri && !uri->isEmpty())
                firstUri = *uri;
        }
        hasPassword = nonEmptyText(*login, key("password", "Password"));
        hasUsername = nonEmptyText(*login, key("username", "Username"));
    }
    map.insert(QStringLiteral("firstUri"), firstUri);
    map.insert(QStringLiteral("hasPassword"), hasPassword);
    map.insert(QStringLiteral("hasUsername"), hasUsername);
    map.insert(QStringLiteral("tags"), tagsOf(item));
    return map;
}

QVariantMap loginMap(const QJsonObject &login, const ItemDecrypter &dec)
{
    QVariantMap map = dec.part(login, {key("username", "Username"), key("password", "Password"),
                                       key("totp", "Totp")});
    QStringList uris;
    for (const QJsonValue &element : arrayAt(login, key("uris", "Uris"))) {
        const auto uri = dec.text(textAt(asObject(element), key("uri", "Uri")));
        if (uri && !uri->isEmpty())
            uris.append(*uri);
    }
    map.insert(QStringLiteral("uris"), uris);
    map.insert(QStringLiteral("passwordExpiresAt"), orNull(textAt(login, key("passwordExpiresAt", "PasswordExpiresAt"))));
    return map;
}

QVariantList fieldList(const QJsonObject &item, const ItemDecrypter &dec)
{
    QVariantList fields;
    for (const QJsonValue &element : arrayAt(item, key("fields", "Fields"))) {
        const QJsonObject field = asObject(element);
        int type = 0;
        const QJsonValue typeValue = lookup(field, key("type", "Type"));
        if (!typeValue.isNull() && !typeValue.isUndefined()) {
            const QVariant number = typeValue.toVariant();
            if (number.typeId() != QMetaType::LongLong)
                throw BadItem();
            type = int(number.toLongLong());
        }
        QVariantMap map;
        map.insert(QStringLiteral("name"), dec.field(field, key("name", "Name")));
        const Key valueKey = key("value", "Value");
        map.insert(QStringLiteral("value"),
                   type == 3 ? orNull(textAt(field, valueKey)) : dec.field(field, valueKey));
        map.insert(QStringLiteral("type"), type);
        map.insert(QStringLiteral("linkedId"), rawOr(field, key("linkedId", "LinkedId"), QVariant()));
        fields.append(map);
    }
    return fields;
}

QVariantList attachmentList(const QJsonObject &item, const ItemDecrypter &dec)
{
    QVariantList attachments;
    for (const QJsonValue &element : arrayAt(item, key("attachments", "Attachments"))) {
        const QJsonObject attachment = asObject(element);
        QVariantMap map;
        map.insert(QStringLiteral("id"), rawOr(attachment, key("id", "Id"), QString()));
        map.insert(QStringLiteral("fileName"),
                   dec.text(textAt(attachment, key("fileName", "FileName"))).value_or(QString()));
        map.insert(QStringLiteral("size"), rawOr(attachment, key("size", "Size"), 0));
        map.insert(QStringLiteral("sizeName"), rawOr(attachment, key("sizeName", "SizeName"), QString()));
        map.insert(QStringLiteral("url"), rawOr(attachment, key("url", "Url"), QString()));
        const auto keyBytes = dec.bytes(textAt(attachment, key("key", "Key")));
        map.insert(QStringLiteral("keyBytes"), keyBytes ? QVariant(*keyBytes) : QVariant());
        attachments.append(map);
    }
    return attachments;
}

QVariantMap decryptCipherMap(const QJsonObject &item, RunKeys &runKeys)
{
    const ItemDecrypter dec{runKeys.forItem(item)};
    QVariantMap map;
    map.insert(QStringLiteral("name"), dec.text(textAt(item, key("name", "Name"))).value_or(QStringLiteral("(unknown)")));
    map.insert(QStringLiteral("notes"), dec.field(item, key("notes", "Notes")));
    map.insert(QStringLiteral("tags"), tagsOf(item));
    if (const auto login = objectAt(item, key("login", "Login")))
        map.insert(QStringLiteral("login"), loginMap(*login, dec));
    if (const auto card = objectAt(item, key("card", "Card")))
        map.insert(QStringLiteral("card"),
                   dec.part(*card, {key("cardholderName", "CardholderName"), key("brand", "Brand"),
                                    key("number", "Number"), key("expMonth", "ExpMonth"),
                                    key("expYear", "ExpYear"), key("code", "Code")}));
    if (const auto identity = objectAt(item, key("identity", "Identity")))
        map.insert(QStringLiteral("identity"),
                   dec.part(*identity, {key("title", "Title"), key("firstName", "FirstName"),
                                        key("middleName", "MiddleName"), key("lastName", "LastName"),
                                        key("address1", "Address1"), key("address2", "Address2"),
                                        key("address3", "Address3"), key("city", "City"),
                                        key("state", "State"), key("postalCode", "PostalCode"),
                                        key("country", "Country"), key("company", "Company"),
                                        key("email", "Email"), key("phone", "Phone"), key("ssn", "Ssn"),
                                        key("username", "Username"), key("passportNumber", "PassportNumber"),
                                        key("licenseNumber", "LicenseNumber")}));
    if (const auto sshKey = objectAt(item, key("sshKey", "SshKey")))
        map.insert(QStringLiteral("sshKey"),
                   dec.part(*sshKey, {key("privateKey", "PrivateKey"), key("publicKey", "PublicKey"),
                                      key("keyFingerprint", "KeyFingerprint")}));
    map.insert(QStringLiteral("fields"), fieldList(item, dec));
    map.insert(QStringLiteral("attachments"), attachmentList(item, dec));
    return map;
}

template<typename Decrypt, typename ErrorMap>
QList<QVariantMap> eachItem(const QList<QJsonObject> &items, const SecureBytes &encKey,
                            const SecureBytes &macKey, const OrgKeyMap &orgKeys, Decrypt decrypt,
                            ErrorMap errorMap)
{
    RunKeys runKeys(encKey, macKey, orgKeys);
    QList<QVariantMap> out;
    out.reserve(items.size());
    for (const QJsonObject &item : items) {
        try {
            out.append(decrypt(item, runKeys));
        } catch (const std::exception &) {
            out.append(errorMap());
        }
    }
    return out;
}

} // namespace

QList<QVariantMap> batchDecryptNames(const QList<QJsonObject> &items, const SecureBytes &encKey,
                                     const SecureBytes &macKey, const OrgKeyMap &orgKeys)
{
    return eachItem(items, encKey, macKey, orgKeys, decryptNames, [] {
        return QVariantMap{{QStringLiteral("name"), QStringLiteral("(error)")},
                           {QStringLiteral("firstUri"), QVariant()},
                           {QStringLiteral("hasPassword"), false},
                           {QStringLiteral("hasUsername"), false}};
    });
}

QList<QVariantMap> batchDecryptCiphers(const QList<QJsonObject> &items, const SecureBytes &encKey,
                                       const SecureBytes &macKey, const OrgKeyMap &orgKeys)
{
    return eachItem(items, encKey, macKey, orgKeys, decryptCipherMap, [] {
        return QVariantMap{{QStringLiteral("name"), QStringLiteral("(error)")},
                           {QStringLiteral("notes"), QVariant()},
                           {QStringLiteral("fields"), QVariantList()},
                           {QStringLiteral("attachments"), QVariantList()}};
    });
}

std::optional<QByteArray> batchDecryptToBytes(const QString &text, const SecureBytes &encKey,
                                              const SecureBytes &macKey)
{
    try {
        CbcHmacDecryptor decryptor(encKey.view(), macKey.view());
        return decryptValue(text, decryptor);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}
