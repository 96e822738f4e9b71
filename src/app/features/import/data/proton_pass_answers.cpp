/*
 * Reads the JSON answers of the Proton Pass API and builds vault items from them. The functions
 * for the sign-in, key and share answers each check and pick the fields of one step and keep no
 * state. protonVaultItems does the item work: it finds the vault key by rotation, decrypts with
 * decryptItemData, decodes with decodeProtonItem and converts with protonContentToVaultItem, and
 * turns to protonPlainItem when that fails. An item that cannot be read there does not stop the
 * others.
 */
#include "features/import/data/proton_pass_answers.h"

#include "core/crypto/crypto_primitives.h"
#include "core/errors.h"
#include "core/network/json_read.h"
#include "core/network/http_response.h"

#include <cmath>

namespace {

// An integer field, absent (or null) as `absent`; a fraction or another type fails.
int protonInteger(const QJsonObject &json, const char *key, int absent)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return absent;
    // NaN differs from itself, so a value of another type fails either way; the bound keeps the
    // cast to int in range. 3.0 passes as 3, 3.5 fails.
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || std::floor(number) != number || std::abs(number) > 2147483647.0)
        throw JsonTypeError(QStringLiteral("%1 is not an integer").arg(QLatin1String(key)));
    return int(number);
}

QString protonRequiredText(const QJsonObject &json, const char *key)
{
    const std::optional<QString> text = JsonRead::optText(json, key);
    if (!text)
        throw JsonTypeError(QStringLiteral("%1 is missing").arg(QLatin1String(key)));
    return *text;
}

QJsonObject protonObjectAt(const QJsonArray &list, qsizetype index, const char *what)
{
    return JsonRead::object(list.at(index), what);
}

// The first object of the list whose `key` satisfies `match`, else the first object.
QJsonObject protonFirstWhere(const QJsonArray &list, const char *what,
                             const std::function<bool(const QJsonObject &)> &match)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject entry = protonObjectAt(list, i, what);
        if (match(entry))
            return entry;
    }
    return protonObjectAt(list, 0, what);
}

// Gives nothing for an unknown key rotation or data that does not decrypt, and throws for bad
// base64 or protobuf; protonVaultItems treats both as unreadable.
std::optional<VaultItem> protonDecryptedItem(const QJsonObject &item, const QString &data,
                                             const QMap<int, SecureBytes> &vaultKeys, const QDateTime &now)
{
    const auto key = vaultKeys.constFind(protonInteger(item, "KeyRotation", 0));
    if (key == vaultKeys.constEnd())
        return std::nullopt;
    const std::optional<SecureBytes> plain = decryptItemData(protonBase64Field(data, "Data"), *key);
    if (!plain)
        return std::nullopt;
    const ProtonItemContent content = decodeProtonItem(plain->view());
    return protonContentToVaultItem(JsonRead::text(item, "ItemID"), content, now);
}

} // namespace

QByteArray protonBase64Field(const QString &text, const char *what)
{
    QByteArray base64 = text.toLatin1();
    // Only line feeds are dropped, so a space or carriage return makes the strict decoding fail.
    // Seven characters get one "=" to make eight.
    base64.replace('\n', QByteArray());
    while (base64.size() % 4 != 0)
        base64.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError(QStringLiteral("Invalid base64 in %1").arg(QLatin1String(what)));
    return *decoded;
}

ProtonSrpChallenge protonSrpChallenge(const QJsonObject &answer)
{
    ProtonSrpChallenge challenge;
    const QString modulus = protonRequiredText(answer, "Modulus");
    const QString serverEphemeral = protonRequiredText(answer, "ServerEphemeral");
    const QString salt = protonRequiredText(answer, "Salt");
    challenge.session = protonRequiredText(answer, "SRPSession");
    // Read only for its check: a Version that is not an integer throws, and the value itself is
    // dropped.
    protonInteger(answer, "Version", 0);
    challenge.modulus = protonBase64Field(modulus, "Modulus");
    challenge.serverEphemeral = protonBase64Field(serverEphemeral, "ServerEphemeral");
    challenge.salt = protonBase64Field(salt, "Salt");
    return challenge;
}

ProtonAuthAnswer protonAuthAnswer(const QJsonObject &answer)
{
    ProtonAuthAnswer result;
    result.accessToken = JsonRead::optText(answer, "AccessToken");
    result.refreshToken = JsonRead::optText(answer, "RefreshToken");
    if (const std::optional<QString> proof = JsonRead::optText(answer, "ServerProof"))
        result.serverProof = protonBase64Field(*proof, "ServerProof");
    return result;
}

std::optional<ProtonUserKey> protonUserKey(const QJsonObject &keysAnswer, const QJsonObject &saltsAnswer)
{
    const QJsonArray salts = JsonRead::list(saltsAnswer, "KeySalts");
    const QJsonArray keys = JsonRead::list(keysAnswer, "Keys");
    // protonFirstWhere falls back to entry 0, so both lists need at least one entry.
    if (salts.isEmpty() || keys.isEmpty())
        return std::nullopt;
    const QJsonObject key = protonFirstWhere(keys, "Keys",
                                             [](const QJsonObject &k) { return protonInteger(k, "Primary", 0) == 1; });
    const std::optional<QString> id = JsonRead::optText(key, "ID");
    const std::optional<QString> privateKey = JsonRead::optText(key, "PrivateKey");
    if (!id || !privateKey)
        return std::nullopt;
    // The id holds a value here, so a salt without an "ID" does not match, though it can still be
    // taken as the first of the list.
    const QJsonObject salt = protonFirstWhere(salts, "KeySalts",
                                              [&id](const QJsonObject &s) { return JsonRead::optText(s, "ID") == id; });
    const std::optional<QString> keySalt = JsonRead::optText(salt, "KeySalt");
    if (!keySalt || keySalt->isEmpty())
        return std::nullopt;
    return ProtonUserKey{*privateKey, *keySalt};
}

QStringList protonShareIds(const QJsonObject &answer)
{
    QStringList ids;
    const QJsonArray shares = JsonRead::list(answer, "Shares");
    for (qsizetype i = 0; i < shares.size(); ++i)
        ids.append(protonRequiredText(protonObjectAt(shares, i, "Shares"), "ShareID"));
    return ids;
}

QList<ProtonShareKeyEntry> protonShareKeyEntries(const QJsonObject &answer)
{
    QList<ProtonShareKeyEntry> entries;
    const QJsonArray keys = JsonRead::list(answer, "ShareKeys");
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QJsonObject entry = protonObjectAt(keys, i, "ShareKeys");
        const std::optional<QString> key = JsonRead::optText(entry, "Key");
        // The result can be shorter than the answer, so an entry is known by its rotation, not by
        // its position.
        if (!key)
            continue;
        try {
            entries.append({protonInteger(entry, "KeyRotation", 0), protonBase64Field(*key, "Key")});
        } catch (const FormatError &) {
            // one unreadable entry only skips itself
        }
    }
    return entries;
}

std::optional<SecureBytes> decryptItemData(QByteArrayView data, const SecureBytes &key)
{
    // Nonce and tag alone make 28 bytes, the shortest input let through, with an empty ciphertext
    // between them.
    if (data.size() < kGcmNonceSize + kGcmTagSize || key.size() != std::size_t(kAes256KeySize))
        return std::nullopt;
    try {
        // The second slice holds the ciphertext with the tag at its end; a failed tag arrives as
        // CryptoError and becomes nothing.
        const QByteArray plain = aes256GcmOpen(key.view(), data.first(kGcmNonceSize), data.sliced(kGcmNonceSize));
        SecureBytes secret = SecureBytes::fromByteArray(plain);
        return secret;
    } catch (const CryptoError &) {
        return std::nullopt;
    }
}

ProtonItemsResult protonVaultItems(const QJsonArray &items, const QMap<int, SecureBytes> &vaultKeys,
                                   const QDateTime &now)
{
    ProtonItemsResult result;
    for (const QJsonValue &value : items) {
        // A list entry that is not an object becomes an empty object, has no "Data" and is left
        // out uncounted.
        const QJsonObject item = value.toObject();
        std::optional<QString> data;
        try {
            data = JsonRead::optText(item, "Data");
        } catch (const JsonTypeError &) {
            data = QString(); // data of another kind: unreadable like data that does not decrypt
        }
        if (!data)
            continue;
        std::optional<VaultItem> decrypted;
        // Bad base64, protobuf or field types end up as an unset result, so one item cannot stop
        // the rest of the share.
        try {
            decrypted = protonDecryptedItem(item, *data, vaultKeys, now);
        } catch (const std::exception &) {
            decrypted.reset();
        }
        if (decrypted) {
            result.items.append(*decrypted);
            continue;
        }
        // Counted before the plain fields are tried, so an item can be both unreadable and
        // imported: three items, one of them undecryptable but named, give 3 items and unreadable
        // 1.
        ++result.unreadable;
        try {
            if (std::optional<VaultItem> plain = protonPlainItem(item, now))
                result.items.append(*plain);
        } catch (const JsonTypeError &) {
            // plain fields of another kind: nothing to import
        }
    }
    return result;
}

VaultItem protonContentToVaultItem(const QString &itemId, const ProtonItemContent &content, const QDateTime &now)
{
    VaultItem item;
    item.id = itemId;
    // The type follows from the presence of a login message, even an empty one; without it the
    // item is a secure note.
    item.type = content.login ? CipherType::Login : CipherType::SecureNote;
    item.name = content.name;
    if (!content.note.isEmpty())
        item.notes = content.note;
    if (content.login) {
        const ProtonLoginContent &source = *content.login;
        LoginDetails login;
        // The e-mail address stands in only when there is no user name; with both, the address is
        // not kept.
        if (!source.username.isEmpty())
            login.username = source.username;
        else if (!source.email.isEmpty())
            login.username = source.email;
        // The decoder leaves missing texts empty, so an empty password is left unset instead of
        // being stored.
        if (!source.password.isEmpty())
            login.password = source.password;
        login.totp = source.totp;
        login.uris = source.urls;
        item.login = login;
    }
    // The time comes from the caller, so the items of one protonVaultItems call share it.
    item.revisionDate = now;
    return item;
}

std::optional<VaultItem> protonPlainItem(const QJsonObject &json, const QDateTime &now)
{
    const std::optional<QString> name = JsonRead::optText(json, "Name");
    // "Title" is read only when "Name" is absent, just as "ID" below is read only without
    // "ItemID".
    const QString title = name ? *name : JsonRead::text(json, "Title");
    const std::optional<QString> username = JsonRead::optText(json, "Username");
    const std::optional<QString> password = JsonRead::optText(json, "Password");
    const QString url = JsonRead::text(json, "URL");
    const QString note = JsonRead::text(json, "Note");
    if (title.isEmpty() && username.value_or(QString()).isEmpty() && password.value_or(QString()).isEmpty()
        && url.isEmpty() && note.isEmpty())
        return std::nullopt;
    VaultItem item;
    const std::optional<QString> itemId = JsonRead::optText(json, "ItemID");
    item.id = itemId ? *itemId : JsonRead::text(json, "ID");
    // A login even when a note is the only text, as no field read here tells the kind.
    item.type = CipherType::Login;
    item.name = title;
    LoginDetails login;
    login.username = username;
    login.password = password;
    if (!url.isEmpty())
        login.uris = {url};
    item.login = login;
    if (!note.isEmpty())
        item.notes = note;
    item.revisionDate = now;
    return item;
}
