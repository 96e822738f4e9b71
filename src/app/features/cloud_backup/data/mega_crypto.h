#pragma once

// The pure functions of MEGA's client-side cryptography: its base64 form, 32-bit word arrays,
// the password key and user hash of the sign-in, unwrapping of the account keys and the session,
// node keys, node attributes and file encryption. Each takes copies and keeps no state, so any
// of them may run on a worker thread. Malformed input throws (FormatError, CryptoError, or
// CodedException for a private key without its numbers); nothing here catches.

#include "core/crypto/secure_bytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace MegaCrypto {

using A32 = std::vector<std::uint32_t>;

// URL-safe base64 without padding; decoding accepts text with or without its padding.
QString megaBase64Encode(QByteArrayView bytes);
QByteArray megaBase64Decode(const QString &text);

// Four bytes per word, big-endian; missing bytes of the last word are zero.
A32 bytesToA32(QByteArrayView bytes);
A32 strToA32(const QString &text);
QByteArray a32ToBytes(const A32 &words);

// AES-128 on one 16-byte block.
QByteArray aesEcbEncrypt(QByteArrayView key, QByteArrayView block);
SecureBytes aesEcbDecrypt(QByteArrayView key, QByteArrayView block);

// The password key: 65536 rounds of AES over the password's 16-byte blocks.
SecureBytes prepareKey(const QString &password);
// The user hash that signs in: the e-mail (already lower-cased) folded into four words and
// encrypted 16384 times under the password key; words 0 and 2 in MEGA's base64.
QString stringHash(const QString &text, QByteArrayView key);

SecureBytes decryptMasterKey(const QString &k, QByteArrayView passwordKey);
// Four numbers (p, q, d, u) in MEGA's length-prefixed form, followed by filler.
SecureBytes decryptPrivateKey(const QString &privk, QByteArrayView masterKey);

// A number in MEGA's form at `position`: a 16-bit big-endian bit count, then the bytes.
struct Mpi
{
    QByteArrayView value; // big-endian, a view into the bytes given
    qsizetype bytesRead = 0;
};
Mpi readMpi(QByteArrayView bytes, qsizetype position);

// The session challenge decrypted with the account's RSA key.
QString decryptSessionId(const QString &csid, QByteArrayView privateKey);

SecureBytes generateFileKey();
QByteArray generateNonce();

QByteArray encryptNodeKey(QByteArrayView key, QByteArrayView masterKey);

// Counter mode with the nonce's first 8 bytes and a 64-bit block counter from zero; the same
// call encrypts and decrypts.
QByteArray aesCtrEncrypt(QByteArrayView key, QByteArrayView nonce, QByteArrayView data);

// "MEGA" and the compact JSON, zero-filled to whole blocks, AES-128-CBC with a zero IV.
QByteArray encryptAttributes(const QJsonObject &attributes, QByteArrayView key);
// The reverse; throws FormatError("Invalid MEGA attr") when no JSON object follows.
QJsonObject decryptAttributes(QByteArrayView bytes, QByteArrayView key);

} // namespace MegaCrypto
