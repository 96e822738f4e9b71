#include "core/crypto/batch_decrypt.h"

#include "core/crypto/cipher_string.h"
#include "core/crypto/crypto_primitives.h"

#include <QJsonArray>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>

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
    QStringView other = {}; // a server's own spelling, tried last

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

// Identity records from PascalCase servers spell the social security number "SSN".
constexpr Key kSsnKey{u"ssn", u"SSN", u"Ssn"};

// An object's values by key: camelCase first, then the PascalCase spelling. Keys iterate in
// UTF-16 order, so when the first one starts after 'Z' no key starts with a capital and the
// second lookup, a sure miss, is skipped.
class Fields
{
public:
    explicit Fields(const QJsonObject &object) : m_object(object) {}

    QJsonValue value(const Key &k) const
    {
        QJsonValue value = find(k.camel);
        if (!absent(value) || !mayHaveCapitals())
            return value;
        value = find(k.pascal);
        if (absent(value) && !k.other.isEmpty())
            value = find(k.other);
        return value;
    }
    std::optional<QString> text(const Key &k) const
    {
        const QJsonValue v = value(k);
        if (absent(v))
            return std::nullopt;
        if (!v.isString())
            throw BadItem();
        return v.toString();
    }
    std::optional<QJsonObject> object(const Key &k) const
    {
        const QJsonValue v = value(k);
        if (absent(v))
            return std::nullopt;
        if (!v.isObject())
            throw BadItem();
        return v.toObject();
    }
    QJsonArray array(const Key &k) const
    {
        const QJsonValue v = value(k);
        if (absent(v))
            return {};
        if (!v.isArray())
            throw BadItem();
        return v.toArray();
    }
    QVariant rawOr(const Key &k, const QVariant &fallback) const
    {
        const QJsonValue v = value(k);
        return absent(v) ? fallback : v.toVariant();
    }

private:
    static bool absent(const QJsonValue &v) { return v.isNull() || v.isUndefined(); }
    // Parsed keys are stored as Latin-1, and comparing Latin-1 with Latin-1 is the fast path.
    QJsonValue find(QStringView asciiKey) const
    {
        char latin1[32];
        if (asciiKey.size() > qsizetype(sizeof latin1))
            return m_object.value(asciiKey);
        for (qsizetype i = 0; i < asciiKey.size(); ++i)
            latin1[i] = char(asciiKey[i].unicode());
        return m_object.value(QLatin1StringView(latin1, asciiKey.size()));
    }
    // Reading a key is costly: asked once, at the first miss.
    bool mayHaveCapitals() const
    {
        if (!m_mayHaveCapitals) {
            const QString first = m_object.isEmpty() ? QStringLiteral("a") : m_object.constBegin().key();
            m_mayHaveCapitals = first.isEmpty() || first.front() <= u'Z';
        }
        return *m_mayHaveCapitals;
    }

    QJsonObject m_object;
    mutable std::optional<bool> m_mayHaveCapitals;
};

QJsonObject asObject(const QJsonValue &value)
{
    if (!value.isObject())
        throw BadItem();
    return value.toObject();
}

QStringList tagsOf(const Fields &item)
{
    QStringList tags;
    for (const QJsonValue &tag : item.array(key(u"tags", u"Tags"))) {
        if (!tag.isString())
            throw BadItem();
        tags.append(tag.toString());
    }
    return tags;
}

// Builds a plain map; keys added in sorted order go in without a search.
class MapBuilder
{
public:
    MapBuilder &add(const QString &key, QVariant value)
    {
        m_map.emplace_hint(m_map.end(), key, std::move(value));
        return *this;
    }
    QVariantMap take() { return QVariantMap(std::move(m_map)); }

private:
    std::map<QString, QVariant> m_map;
};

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

    ~Scratch() { plain.fill('\0'); }
};

// The plaintext stays in scratch.plain until the next value.
std::optional<QByteArrayView> decryptValue(QStringView text, CbcHmacDecryptor &decryptor, Scratch &scratch)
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

// One run's decryptors: the user pair and one per organisation met, scheduled once each, and
// the key of the item at hand when it carries one.
class RunKeys
{
public:
    RunKeys(const SecureBytes &encKey, const SecureBytes &macKey, const OrgKeyMap &orgKeys)
        : m_encKey(encKey), m_macKey(macKey), m_orgKeys(orgKeys)
    {
    }

    // Null when the item's own key does not decrypt: none of its values can then be read.
    CbcHmacDecryptor *forItem(const Fields &item)
    {
        CbcHmacDecryptor &outer = ownerKeys(item);
        const auto itemKey = item.text(key(u"key", u"Key"));
        if (!itemKey)
            return &outer;
        m_item.reset();
        const auto plain = decryptValue(*itemKey, outer, scratch);
        if (plain && plain->size() == 64)
            m_item = std::make_unique<CbcHmacDecryptor>(plain->first(32), plain->sliced(32, 32));
        return m_item.get();
    }

    Scratch scratch;

private:
    CbcHmacDecryptor &ownerKeys(const Fields &item)
    {
        const QJsonValue org = item.value(key(u"organizationId", u"OrganizationId"));
        if (org.isString()) {
            const QString id = org.toString();
            const auto orgKey = m_orgKeys.constFind(id);
            // setupOrgKeys never installs a shorter key; a short one counts as none.
            if (orgKey != m_orgKeys.cend() && orgKey->size() >= 64) {
                std::unique_ptr<CbcHmacDecryptor> &slot = m_orgDecryptors[id];
                if (!slot)
                    slot = std::make_unique<CbcHmacDecryptor>(orgKey->view().first(32), orgKey->view().sliced(32, 32));
                return *slot;
            }
        }
        if (!m_user)
            m_user = std::make_unique<CbcHmacDecryptor>(m_encKey.view(), m_macKey.view());
        return *m_user;
    }

    const SecureBytes &m_encKey;
    const SecureBytes &m_macKey;
    const OrgKeyMap &m_orgKeys;
    std::unique_ptr<CbcHmacDecryptor> m_user;
    std::unordered_map<QString, std::unique_ptr<CbcHmacDecryptor>> m_orgDecryptors;
    std::unique_ptr<CbcHmacDecryptor> m_item;
};

// Decrypts the values of one item with its keys; without keys every value is absent.
struct ItemDecrypter
{
    CbcHmacDecryptor *keys;
    Scratch &scratch;

    std::optional<QByteArrayView> plain(const std::optional<QString> &text) const
    {
        return text && keys ? decryptValue(*text, *keys, scratch) : std::nullopt;
    }
    std::optional<QByteArray> bytes(const std::optional<QString> &text) const
    {
        const auto decrypted = plain(text);
        return decrypted ? std::optional<QByteArray>(decrypted->toByteArray()) : std::nullopt;
    }
    std::optional<QString> text(const std::optional<QString> &cipher) const
    {
        const auto decrypted = plain(cipher);
        return decrypted ? decodeUtf8Strict(*decrypted) : std::nullopt;
    }
    QVariant field(const Fields &object, const Key &k) const { return orNull(text(object.text(k))); }
    // keys in sorted order
    template<std::size_t N>
    QVariantMap part(const Fields &object, const std::array<Key, N> &keys) const
    {
        MapBuilder map;
        for (const Key &k : keys)
            map.add(k.mapKey(), field(object, k));
        return map.take();
    }
};

bool nonEmptyText(const Fields &object, const Key &k)
{
    const auto text = object.text(k);
    return text && !text->isEmpty();
}

QVariantMap decryptNames(const QJsonObject &object, RunKeys &runKeys)
{
    const Fields item(object);
    const ItemDecrypter dec{runKeys.forItem(item), runKeys.scratch};
    QVariant firstUri;
    bool hasPassword = false;
    bool hasUsername = false;
    if (const auto loginObject = item.object(key(u"login", u"Login"))) {
        const Fields login(*loginObject);
        const QJsonArray uris = login.array(key(u"uris", u"Uris"));
        if (!uris.isEmpty()) {
            const auto uri = dec.text(Fields(asObject(uris.first())).text(key(u"uri", u"Uri")));
            if (uri && !uri->isEmpty())
                firstUri = *uri;
        }
        hasPassword = nonEmptyText(login, key(u"password", u"Password"));
        hasUsername = nonEmptyText(login, key(u"username", u"Username"));
    }
    const QString name = dec.text(item.text(key(u"name", u"Name"))).value_or(QStringLiteral("(unknown)"));
    return MapBuilder()
        .add(QStringLiteral("firstUri"), firstUri)
        .add(QStringLiteral("hasPassword"), hasPassword)
        .add(QStringLiteral("hasUsername"), hasUsername)
        .add(QStringLiteral("name"), name)
        .add(QStringLiteral("tags"), tagsOf(item))
        .take();
}

QVariantMap loginMap(const Fields &login, const ItemDecrypter &dec)
{
    QStringList uris;
    for (const QJsonValue &element : login.array(key(u"uris", u"Uris"))) {
        const auto uri = dec.text(Fields(asObject(element)).text(key(u"uri", u"Uri")));
        if (uri && !uri->isEmpty())
            uris.append(*uri);
    }
    const Key expires = key(u"passwordExpiresAt", u"PasswordExpiresAt");
    const Key username = key(u"username", u"Username");
    MapBuilder map;
    map.add(QStringLiteral("password"), dec.field(login, key(u"password", u"Password")))
        .add(expires.mapKey(), orNull(login.text(expires)))
        .add(QStringLiteral("totp"), dec.field(login, key(u"totp", u"Totp")))
        .add(QStringLiteral("uris"), uris)
        .add(username.mapKey(), dec.field(login, username));
    return map.take();
}

QVariantList fieldList(const Fields &item, const ItemDecrypter &dec)
{
    QVariantList fields;
    for (const QJsonValue &element : item.array(key(u"fields", u"Fields"))) {
        const Fields field(asObject(element));
        int type = 0;
        const QJsonValue typeValue = field.value(key(u"type", u"Type"));
        if (!typeValue.isNull() && !typeValue.isUndefined()) {
            const QVariant number = typeValue.toVariant();
            if (number.typeId() != QMetaType::LongLong)
                throw BadItem();
            type = int(number.toLongLong());
        }
        const Key valueKey = key(u"value", u"Value");
        fields.append(
            MapBuilder()
                .add(QStringLiteral("linkedId"), field.rawOr(key(u"linkedId", u"LinkedId"), QVariant()))
                .add(QStringLiteral("name"), dec.field(field, key(u"name", u"Name")))
                .add(QStringLiteral("type"), type)
                .add(QStringLiteral("value"), type == 3 ? orNull(field.text(valueKey)) : dec.field(field, valueKey))
                .take());
    }
    return fields;
}

QVariantList attachmentList(const Fields &item, const ItemDecrypter &dec)
{
    QVariantList attachments;
    for (const QJsonValue &element : item.array(key(u"attachments", u"Attachments"))) {
        const Fields attachment(asObject(element));
        const auto keyBytes = dec.bytes(attachment.text(key(u"key", u"Key")));
        attachments.append(
            MapBuilder()
                .add(QStringLiteral("fileName"),
                     dec.text(attachment.text(key(u"fileName", u"FileName"))).value_or(QString()))
                .add(QStringLiteral("id"), attachment.rawOr(key(u"id", u"Id"), QString()))
                .add(QStringLiteral("keyBytes"), keyBytes ? QVariant(*keyBytes) : QVariant())
                .add(QStringLiteral("size"), attachment.rawOr(key(u"size", u"Size"), 0))
                .add(QStringLiteral("sizeName"), attachment.rawOr(key(u"sizeName", u"SizeName"), QString()))
                .add(QStringLiteral("url"), attachment.rawOr(key(u"url", u"Url"), QString()))
                .take());
    }
    return attachments;
}

// The parts' keys in sorted order, the order the plain maps keep them in.
constexpr std::array kCardKeys{key(u"brand", u"Brand"),     key(u"cardholderName", u"CardholderName"),
                               key(u"code", u"Code"),       key(u"expMonth", u"ExpMonth"),
                               key(u"expYear", u"ExpYear"), key(u"number", u"Number")};
constexpr std::array kIdentityKeys{key(u"address1", u"Address1"),
                                   key(u"address2", u"Address2"),
                                   key(u"address3", u"Address3"),
                                   key(u"city", u"City"),
                                   key(u"company", u"Company"),
                                   key(u"country", u"Country"),
                                   key(u"email", u"Email"),
                                   key(u"firstName", u"FirstName"),
                                   key(u"lastName", u"LastName"),
                                   key(u"licenseNumber", u"LicenseNumber"),
                                   key(u"middleName", u"MiddleName"),
                                   key(u"passportNumber", u"PassportNumber"),
                                   key(u"phone", u"Phone"),
                                   key(u"postalCode", u"PostalCode"),
                                   kSsnKey,
                                   key(u"state", u"State"),
                                   key(u"title", u"Title"),
                                   key(u"username", u"Username")};
constexpr std::array kSshKeyKeys{key(u"keyFingerprint", u"KeyFingerprint"), key(u"privateKey", u"PrivateKey"),
                                 key(u"publicKey", u"PublicKey")};

QVariantMap decryptCipherMap(const QJsonObject &object, RunKeys &runKeys)
{
    const Fields item(object);
    const ItemDecrypter dec{runKeys.forItem(item), runKeys.scratch};
    MapBuilder map;
    map.add(QStringLiteral("attachments"), attachmentList(item, dec));
    if (const auto card = item.object(key(u"card", u"Card")))
        map.add(QStringLiteral("card"), dec.part(Fields(*card), kCardKeys));
    map.add(QStringLiteral("fields"), fieldList(item, dec));
    if (const auto identity = item.object(key(u"identity", u"Identity")))
        map.add(QStringLiteral("identity"), dec.part(Fields(*identity), kIdentityKeys));
    if (const auto login = item.object(key(u"login", u"Login")))
        map.add(QStringLiteral("login"), loginMap(Fields(*login), dec));
    map.add(QStringLiteral("name"), dec.text(item.text(key(u"name", u"Name"))).value_or(QStringLiteral("(unknown)")));
    map.add(QStringLiteral("notes"), dec.field(item, key(u"notes", u"Notes")));
    if (const auto sshKey = item.object(key(u"sshKey", u"SshKey")))
        map.add(QStringLiteral("sshKey"), dec.part(Fields(*sshKey), kSshKeyKeys));
    map.add(QStringLiteral("tags"), tagsOf(item));
    return map.take();
}

template<typename Decrypt, typename ErrorMap>
QList<QVariantMap> eachItem(const QList<QJsonObject> &items, const SecureBytes &encKey, const SecureBytes &macKey,
                            const OrgKeyMap &orgKeys, Decrypt decrypt, ErrorMap errorMap)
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

std::optional<QByteArray> batchDecryptToBytes(const QString &text, const SecureBytes &encKey, const SecureBytes &macKey)
{
    try {
        CbcHmacDecryptor decryptor(encKey.view(), macKey.view());
        Scratch scratch;
        const auto plain = decryptValue(text, decryptor, scratch);
        return plain ? std::optional<QByteArray>(plain->toByteArray()) : std::nullopt;
    } catch (const std::exception &) {
        // Undecryptable, like a value that fails its MAC: the caller counts it as such.
        return std::nullopt;
    }
}
