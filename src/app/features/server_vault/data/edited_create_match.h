#pragma once

#include "core/crypto/vault_crypto_service.h"
#include "features/server_vault/data/offline_store/cached_answer_rows.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

// A create kept in the form before the outbox holds only the later edit of the record it sent.
// An edit made before any start had listed the new item encrypts every value anew, so no cipher
// string ties the edit to the server's item that the first record made: the values the edit left
// as they were do, once decrypted.
namespace EditedCreateMatch {

struct Candidate
{
    QString id;
    QString revision;
    int sharedValues = 0;
};

// On a worker. The answer's items, not in the trash and not among `taken`, of the edited
// record's type and owner that share at least one decrypted value with it, most shared first.
QList<Candidate> candidatesFor(const QByteArray &editedRecord, const CachedAnswerRows &answer,
                               const QSet<QString> &taken, const VaultDecryptKeys &keys);

// The item the first record made: the candidate sharing more values than any other among those
// this device did not know before. Empty when there is none or two share as many.
QString chosen(const QList<Candidate> &unknownToThisDevice);

} // namespace EditedCreateMatch
