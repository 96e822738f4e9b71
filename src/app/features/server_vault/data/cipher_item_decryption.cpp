/*
 * Builds the app's view of a server record: a light shell for the list, or the whole item with its
 * login, card, attachments and custom fields. Both entry points first pass the record's
 * organization id and key to beginItem and only then ask the shared BatchDecryptor for values, so
 * work on two items must not be interleaved on one decryptor. Ids, flags and dates take a common
 * path that needs no keys. A caller that already holds the list's name and first address can hand
 * them in, which saves decrypting both a second time.
 */
#include "features/server_vault/data/cipher_item_decryption.h"

namespace {

const QString kUnknownName = QStringLiteral("(unknown)");

QDateTime readDate(const QString &text)
{
    // Text that is not an ISO date becomes midnight on 1 January 1970 in local time, so the caller
    // gets a valid, very old date instead of an invalid QDateTime.
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    return parsed.isValid() ? parsed : QDateTime(QDate(1970, 1, 1), QTime(0, 0));
}

std::optional<QDateTime> readOptionalDate(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Unlike readDate, bad text gives no date: a deletedDate that does not parse reads the same as
    // one that was not sent.
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
}

template<typename Text>
bool nonEmpty(const std::optional<Text> &text)
{
    return text && !text->isEmpty();
}

// The values a shell or item takes from the record unchanged, and its dates.
template<typename Target>
void takeRecordFields(const CipherItemRaw &raw, Target &target)
{
    target.id = raw.id;
    target.type = cipherTypeFromWire(raw.type);
    target.folderId = raw.folderId;
    target.organizationId = raw.organizationId;
    target.collectionIds = raw.collectionIds;
    target.favorite = raw.favorite;
    target.reprompt = raw.reprompt;
    target.revisionDate = readDate(raw.revisionDate);
    target.deletedDate = readOptionalDate(raw.deletedDate);
    target.tags = raw.tags;
}

template<typename Details, typename Raw>
std::optional<Details> decryptDetails(const HeapOptional<Raw> &raw, BatchDecryptor &decryptor)
{
    if (!raw)
        return std::nullopt;
    return mapDetails<Details>(
        *raw, [&decryptor](const std::optional<CipherText> &cipher) { return decryptor.text(cipher); });
}

LoginDetails decryptLogin(const LoginDataRaw &raw, BatchDecryptor &decryptor, const ListedTexts *listed)
{
    LoginDetails login;
    const QList<UriRaw> uris = raw.uris.value_or(QList<UriRaw>());
    // Left-out addresses shift the later ones: of three whose first does not decrypt, login.uris
    // holds two, so its indexes need not match raw.uris. With `listed`, an absent firstUri drops
    // the first address without another attempt.
    for (qsizetype i = 0; i < uris.size(); ++i) {
        // An address that decrypts to nothing or to the empty text is left out.
        const std::optional<QString> uri = i == 0 && listed ? listed->firstUri : decryptor.text(uris.at(i).uri);
        if (nonEmpty(uri))
            login.uris.append(*uri);
    }
    mapLoginTexts(raw, login, [&decryptor](const std::optional<CipherText> &cipher) { return decryptor.text(cipher); });
    // The expiry date is kept as plain text.
    login.passwordExpiresAt = readOptionalDate(raw.passwordExpiresAt);
    return login;
}

} // namespace

VaultItemShell decryptShell(const CipherItemRaw &raw, BatchDecryptor &decryptor)
{
    decryptor.beginItem(raw.organizationId, raw.key);
    VaultItemShell shell;
    takeRecordFields(raw, shell);
    shell.name = decryptor.text(raw.name).value_or(kUnknownName);
    if (raw.login) {
        // Only the first address is tried. When it gives nothing, the shell has no address, even
        // if a second one would decrypt.
        if (raw.login->uris && !raw.login->uris->isEmpty()) {
            const std::optional<QString> uri = decryptor.text(raw.login->uris->first().uri);
            if (nonEmpty(uri))
                shell.firstUri = uri;
        }
        // The encrypted texts tell whether there is a value: nothing is decrypted for that.
        shell.hasPassword = nonEmpty(raw.login->password);
        // Either flag can be true for a text that later fails to decrypt, so decryptItem may give
        // no value where the shell announced one.
        shell.hasUsername = nonEmpty(raw.login->username);
    }
    return shell;
}

VaultItem decryptItem(const CipherItemRaw &raw, BatchDecryptor &decryptor, const ListedTexts *listed)
{
    decryptor.beginItem(raw.organizationId, raw.key);
    VaultItem item;
    takeRecordFields(raw, item);
    // The fallback applies only to a name decrypted here. A listed name is taken as it stands, so
    // it must already carry "(unknown)" where needed, as shell.name does.
    item.name = listed ? listed->name : decryptor.text(raw.name).value_or(kUnknownName);
    item.notes = decryptor.text(raw.notes);
    if (raw.login)
        item.login = decryptLogin(*raw.login, decryptor, listed);
    item.card = decryptDetails<CardDetails>(raw.card, decryptor);
    item.identity = decryptDetails<IdentityDetails>(raw.identity, decryptor);
    item.sshKey = decryptDetails<SshKeyDetails>(raw.sshKey, decryptor);
    item.attachments.reserve(raw.attachments.size());
    for (const AttachmentRaw &a : raw.attachments) {
        AttachmentItem attachment;
        attachment.id = a.id;
        attachment.fileName = decryptor.text(a.fileName).value_or(a.id);
        attachment.size = a.size;
        attachment.sizeName = a.sizeName;
        attachment.keyBytes = decryptor.bytes(a.key);
        item.attachments.append(attachment);
    }
    if (raw.fields) {
        item.fields.reserve(raw.fields->size());
        for (const FieldRaw &f : *raw.fields) {
            CustomField field;
            // A field sent without a type counts as wire type 0. The type has to be set before the
            // value, because it decides whether the value is decrypted or copied.
            field.type = customFieldTypeFromWire(f.type.value_or(0));
            field.name = decryptor.text(f.name);
            // A linked field's value names another field; it is never encrypted.
            if (field.type != CustomFieldType::Linked)
                field.value = decryptor.text(f.value);
            else if (f.value)
                field.value = QString::fromUtf8(*f.value);
            field.linkedId = f.linkedId;
            item.fields.append(field);
        }
    }
    return item;
}
