/*
 * Finds the item in a sync answer that an edited record most likely belongs to, by comparing
 * decrypted values. The edited record is decrypted once; each row is first filtered on what can be
 * read without decrypting it, then decrypted and scored by the values it shares. The scores leave
 * here sorted, highest first, and the final choice depends on that order.
 */
#include "features/server_vault/data/edited_create_match.h"

#include "features/server_vault/data/cipher_item_decryption.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace EditedCreateMatch {

namespace {

template<typename Value>
int sameAndSet(const std::optional<Value> &a, const std::optional<Value> &b)
{
    // Two absent values or two empty ones score 0, so "" against "" adds nothing while "bob"
    // against "bob" adds 1.
    return a && b && *a == *b && *a != Value() ? 1 : 0;
}

// Each value counts once; a value that did not decrypt on either side is absent and never
// counts, nor does the name put in place of one that did not.
int sharedValues(const VaultItem &a, const VaultItem &b)
{
    int shared = 0;
    if (!isUnreadableName(a.name) && !a.name.isEmpty() && a.name == b.name)
        ++shared;
    shared += sameAndSet(a.notes, b.notes);
    if (a.login && b.login) {
        shared += sameAndSet(a.login->username, b.login->username);
        shared += sameAndSet(a.login->password, b.login->password);
        shared += sameAndSet(a.login->totp, b.login->totp);
        // The addresses count as one value: a single address added by the edit costs the whole
        // point.
        if (!a.login->uris.isEmpty() && a.login->uris == b.login->uris)
            ++shared;
    }
    shared += sameAndSet(a.card, b.card);
    shared += sameAndSet(a.identity, b.identity);
    shared += sameAndSet(a.sshKey, b.sshKey);
    if (!a.fields.isEmpty() && a.fields == b.fields)
        ++shared;
    return shared;
}

} // namespace

QList<Candidate> candidatesFor(const QByteArray &editedRecord, const CachedAnswerRows &answer,
                               const QSet<QString> &taken, const VaultDecryptKeys &keys)
{
    BatchDecryptor decryptor(keys.vaultEncKey, keys.vaultMacKey, keys.orgKeys);
    const CipherItemRaw editedRaw = CipherItemRaw::fromJson(QJsonDocument::fromJson(editedRecord).object());
    const VaultItem edited = decryptItem(editedRaw, decryptor);
    QList<Candidate> candidates;
    for (const StoredRow &row : answer.rows) {
        if (row.kind != StoredRowKind::Item || taken.contains(row.id))
            continue;
        const CipherItemRaw raw = CipherItemRaw::fromJson(QJsonDocument::fromJson(row.json).object());
        // These parts compare without decrypting, so a row that cannot match costs no decryption.
        if (raw.type != editedRaw.type || raw.organizationId != editedRaw.organizationId || raw.deletedDate)
            continue;
        const int shared = sharedValues(edited, decryptItem(raw, decryptor));
        if (shared > 0)
            candidates.append({row.id, row.revision, shared});
    }
    // Stable, so candidates with equal scores stay in the answer's row order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.sharedValues > b.sharedValues; });
    return candidates;
}

QString chosen(const QList<Candidate> &unknownToThisDevice)
{
    if (unknownToThisDevice.isEmpty())
        return {};
    // Looking at the first two is enough only because the list is sorted: scores 5, 3 give the
    // first id, while 3, 3, 1 give none.
    if (unknownToThisDevice.size() > 1
        && unknownToThisDevice.at(1).sharedValues == unknownToThisDevice.first().sharedValues)
        return {};
    return unknownToThisDevice.first().id;
}

} // namespace EditedCreateMatch
