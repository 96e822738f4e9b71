#pragma once

#include <QByteArray>
#include <QString>

// The attestation object that answers a credential's creation: CBOR {"fmt", "attStmt",
// "authData"}, keys in the canonical order CTAP2 asks for (the shorter key first), definite
// lengths and the shortest heads. `statement` is the attestation statement as the authenticator
// encoded it; empty: none, written as an empty map. Throws PasskeyAuthenticatorError (Other)
// when the statement is not one CBOR item.
QByteArray passkeyAttestationObject(const QString &format, const QByteArray &statement, const QByteArray &authData);
