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

// A JSON key with its PascalCase fallback, both static UTF-16 literals.
struct Key
{
    QStringView camel;
    QStringView pascal;

    // The output map's key; shares the literal's storage.
    QString mapKey() const
    {
        return QString::fromRawData(reinterpret_cast<const QChar *>(camel.utf16()), camel.size());
    }
};

template<std::size_t N, std::size_t M>
constexpr Key key(const char16_t (&camel)[N], const char16_t (&pascal)[M])
{
    return {QStringView(camel, N - 1), QStringView(pascal, M - 1)};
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
    for (const QJsonValue &tag : arrayAt(item, key(u"tags", u"Tags"))) {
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

// Buffers reused for every value of a run.
struct Scratch
{
    QByteArray iv;
    QByteArray ciphertext;
    QByteArray mac;
    QByteArray plain;
};

// The plaintext stays in scratch.plain until the next value.
std::optional<QByteArrayView> decryptValue(QStringView text, CbcHmacDecryptor &decryptor,
                                           Scratch &scratch)
{
    if (text.isEmpty())
        return std::nullopt;
    const auto prefix = splitCipherStringPrefix(text);
    if (!prefix || prefix->encType == CipherString::kRsaOaepSha1)
        return std::nullopt;
    const QStringView body = prefix->body;
    const qsizetype bar1 = body.indexOf(u'|');
    if (bar1 < 0)
        return std::nullopt;
    const qsizetype bar2 = body.indexOf(u'|', bar1 + 1);
    if (bar2 < 0)
        return std::nullopt; // no MAC part
    const qsizetype bar3 = body.indexOf(u'|', bar2 + 1);
    const QStringView macPart = bar3 < 0 ? body.sliced(bar2 + 1) : body.sliced(bar2 + 1, bar3 - bar2 - 1);
    if (!decodeStrictBase64(body.first(bar1), scratch.iv)
        || !decodeStrictBase64(body.sliced(bar1 + 1, bar2 - bar1 - 1), scratch.ciphertext)
        || !decodeStrictBase64(macPart, scratch.mac)
        || !decryptor.macMatches(scratch.iv, scratch.ciphertext, scratch.mac)
        || !decryptor.decryptBlocks(scratch.iv, scratch.ciphertext, scratch.plain))
        return std::nullopt;
    const int pad = quint8(scratch.plain.back());
    if (pad < 1 || pad > kAesBlockSize)
        return std::nullopt;
    return QByteArrayView(scratch.plain).chopped(pad);
}

// One run's decryptors: the user pair and one per organisation met, scheduled once each.
class RunKeys
{
public:
    RunKeys(const SecureBytes &encKey, const SecureBytes &macKey, const OrgKeyMap &orgKeys)
        : m_encKey(encKey), m_macKey(macKey), m_orgKeys(orgKeys) {}

    CbcHmacDecryptor &forItem(const QJsonObject &item)
    {
        const QJsonValue org = lookup(item, key(u"organizationId", u"OrganizationId"));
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

    Scratch scratch;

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
    Scratch &scratch;

    std::optional<QByteArray> bytes(const std::optional<QString> &text) const
    {
        const auto plain = text ? decryptValue(*text, keys, scratch) : std::nullopt;
        return plain ? std::optional<QByteArray>(plain->toByteArray()) : std::nullopt;
    }
    std::optional<QString> text(const std::optional<QString> &cipher) const
    {
        const auto plain = cipher ? decryptValue(*cipher, keys, scratch) : std::nullopt;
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
            map.insert(k.mapKey(), field(object, k));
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
    const ItemDecrypter dec{runKeys.forItem(item), runKeys.scratch};
    QVariantMap map;
    map.insert(QStringLiteral("name"), dec.text(textAt(item, key(u"name", u"Name"))).value_or(QStringLiteral("(unknown)")));
    QVariant firstUri;
    bool hasPassword = false;
    bool hasUsername = false;
    if (const auto login = objectAt(item, key(u"login", u"Login"))) {
        const QJsonArray uris = arrayAt(*login, key(u"uris", u"Uris"));
        if (!uris.isEmpty()) {
            const auto uri = dec.text(textAt(asObject(uris.first()), key(u"uri", u"Uri")));
            if (uri && !uri->isEmpty())
                firstUri = *uri;
        }
        hasPassword = nonEmptyText(*login, key(u"password", u"Password"));
        hasUsername = nonEmptyText(*login, key(u"username", u"Username"));
    }
    map.insert(QStringLiteral("firstUri"), firstUri);
    map.insert(QStringLiteral("hasPassword"), hasPassword);
    map.insert(QStringLiteral("hasUsername"), hasUsername);
    map.insert(QStringLiteral("tags"), tagsOf(item));
    return map;
}

QVariantMap loginMap(const QJsonObject &login, const ItemDecrypter &dec)
{
    QVariantMap map = dec.part(login, {key(u"username", u"Username"), key(u"password", u"Password"),
                                       key(u"totp", u"Totp")});
    QStringList uris;
    for (const QJsonValue &element : arrayAt(login, key(u"uris", u"Uris"))) {
        const auto uri = dec.text(textAt(asObject(element), key(u"uri", u"Uri")));
        if (uri && !uri->isEmpty())
            uris.append(*uri);
    }
    map.insert(QStringLiteral("uris"), uris);
    map.insert(QStringLiteral("passwordExpiresAt"), orNull(textAt(login, key(u"passwordExpiresAt", u"PasswordExpiresAt"))));
    return map;
}

QVariantList fieldList(const QJsonObject &item, const ItemDecrypter &dec)
{
    QVariantList fields;
    for (const QJsonValue &element : arrayAt(item, key(u"fields", u"Fields"))) {
        const QJsonObject field = asObject(element);
        int type = 0;
        const QJsonValue typeValue = lookup(field, key(u"type", u"Type"));
        if (!typeValue.isNull() && !typeValue.isUndefined()) {
            const QVariant number = typeValue.toVariant();
            if (number.typeId() != QMetaType::LongLong)
                throw BadItem();
            type = int(number.toLongLong());
        }
        QVariantMap map;
        map.insert(QStringLiteral("name"), dec.field(field, key(u"name", u"Name")));
        const Key valueKey = key(u"value", u"Value");
        map.insert(QStringLiteral("value"),
                   type == 3 ? orNull(textAt(field, valueKey)) : dec.field(field, valueKey));
        map.insert(QStringLiteral("type"), type);
        map.insert(QStringLiteral("linkedId"), rawOr(field, key(u"linkedId", u"LinkedId"), QVariant()));
        fields.append(map);
    }
    return fields;
}

QVariantList attachmentList(const QJsonObject &item, const ItemDecrypter &dec)
{
    QVariantList attachments;
    for (const QJsonValue &element : arrayAt(item, key(u"attachments", u"Attachments"))) {
        const QJsonObject attachment = asObject(element);
        QVariantMap map;
        map.insert(QStringLiteral("id"), rawOr(attachment, key(u"id", u"Id"), QString()));
        map.insert(QStringLiteral("fileName"),
                   dec.text(textAt(attachment, key(u"fileName", u"FileName"))).value_or(QString()));
        map.insert(QStringLiteral("size"), rawOr(attachment, key(u"size", u"Size"), 0));
        map.insert(QStringLiteral("sizeName"), rawOr(attachment, key(u"sizeName", u"SizeName"), QString()));
        map.insert(QStringLiteral("url"), rawOr(attachment, key(u"url", u"Url"), QString()));
        const auto keyBytes = dec.bytes(textAt(attachment, key(u"key", u"Key")));
        map.insert(QStringLiteral("keyBytes"), keyBytes ? QVariant(*keyBytes) : QVariant());
        attachments.append(map);
    }
    return attachments;
}

QVariantMap decryptCipherMap(const QJsonObject &item, RunKeys &runKeys)
{
    const ItemDecrypter dec{runKeys.forItem(item), runKeys.scratch};
    QVariantMap map;
    map.insert(QStringLiteral("name"), dec.text(textAt(item, key(u"name", u"Name"))).value_or(QStringLiteral("(unknown)")));
    map.insert(QStringLiteral("notes"), dec.field(item, key(u"notes", u"Notes")));
    map.insert(QStringLiteral("tags"), tagsOf(item));
    if (const auto login = objectAt(item, key(u"login", u"Login")))
        map.insert(QStringLiteral("login"), loginMap(*login, dec));
    if (const auto card = objectAt(item, key(u"card", u"Card")))
        map.insert(QStringLiteral("card"),
                   dec.part(*card, {key(u"cardholderName", u"CardholderName"), key(u"brand", u"Brand"),
                                    key(u"number", u"Number"), key(u"expMonth", u"ExpMonth"),
                                    key(u"expYear", u"ExpYear"), key(u"code", u"Code")}));
    if (const auto identity = objectAt(item, key(u"identity", u"Identity")))
        map.insert(QStringLiteral("identity"),
                   dec.part(*identity, {key(u"title", u"Title"), key(u"firstName", u"FirstName"),
                                        key(u"middleName", u"MiddleName"), key(u"lastName", u"LastName"),
                                        key(u"address1", u"Address1"), key(u"address2", u"Address2"),
                                        key(u"address3", u"Address3"), key(u"city", u"City"),
                                        key(u"state", u"State"), key(u"postalCode", u"PostalCode"),
                                        key(u"country", u"Country"), key(u"company", u"Company"),
                                        key(u"email", u"Email"), key(u"phone", u"Phone"), key(u"ssn", u"Ssn"),
                                        key(u"username", u"Username"), key(u"passportNumber", u"PassportNumber"),
                                        key(u"licenseNumber", u"LicenseNumber")}));
    if (const auto sshKey = objectAt(item, key(u"sshKey", u"SshKey")))
        map.insert(QStringLiteral("sshKey"),
                   dec.part(*sshKey, {key(u"privateKey", u"PrivateKey"), key(u"publicKey", u"PublicKey"),
                                      key(u"keyFingerprint", u"KeyFingerprint")}));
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
        Scratch scratch;
        const auto plain = decryptValue(text, decryptor, scratch);
        return plain ? std::optional<QByteArray>(plain->toByteArray()) : std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}
