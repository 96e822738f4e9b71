#pragma once

// The pure functions of MEGA's client-side cryptography: its base64 form, 32-bit word arrays,
// the password key and user hash of the sign-in, unwrapping of the account keys and the session,
// node keys, node attributes and file encryption. Each takes copies and keeps no state, so any
// of them may run on a worker thread. Malformed input throws (FormatError, CryptoError, or
// CodedException for a private key without its numbers); nothing here catches.

#include "platform/memory/secure_bytes.h"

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

// The numbers of an unwrapped private key, views into its bytes; u is empty when the key ends
// after d.
struct PrivateKeyNumbers
{
    QByteArrayView p, q, d, u;
};
PrivateKeyNumbers privateKeyNumbers(QByteArrayView privateKey);

// The public exponent of the unwrapped private key once its numbers are shown to form one RSA
// key. The key is wrapped without an integrity check: one that was altered on the server must
// not decrypt anything, since what it gives back tells about the real key. Throws
// a cloud_unexpected_answer failure otherwise.
std::uint32_t checkedPublicExponent(QByteArrayView privateKey);
// True when the account's public key (MEGA's form: n, then e) is the one of the private key.
bool publicKeyMatches(const QString &pubk, QByteArrayView privateKey);

// The session challenge decrypted with the account's RSA key.
QString decryptSessionId(const QString &csid, QByteArrayView privateKey);
// A session id has MEGA's form: 43 bytes in MEGA's base64.
bool isSessionId(const QString &text);

SecureBytes generateFileKey();
QByteArray generateNonce();

QByteArray encryptNodeKey(QByteArrayView key, QByteArrayView masterKey);

// Counter mode with the nonce's first 8 bytes and a 64-bit block counter from zero; the same
// call encrypts and decrypts.
QByteArray aesCtrEncrypt(QByteArrayView key, QByteArrayView nonce, QByteArrayView data);

// The file's condensed MAC as MEGA keeps it in the node key (8 bytes): a CBC-MAC of every chunk
// (128 KiB, 256 KiB, ... up to 1 MiB, then 1 MiB each; the IV the nonce twice) under the file
// key, those MACs chained through AES, and the result's halves folded by XOR.
QByteArray condensedMac(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext);

// "MEGA" and the compact JSON, zero-filled to whole blocks, AES-128-CBC with a zero IV.
QByteArray encryptAttributes(const QJsonObject &attributes, QByteArrayView key);
// The reverse; throws FormatError("Invalid MEGA attr") when no JSON object follows.
QJsonObject decryptAttributes(QByteArrayView bytes, QByteArrayView key);

} // namespace MegaCrypto
