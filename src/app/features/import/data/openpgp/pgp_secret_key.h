#pragma once

// Secret keys of OpenPGP version 4 (RFC 4880 section 5.5.3, RFC 6637 for ECDH): the public
// part's fingerprint and key id, and the secret numbers unlocked with the passphrase.

#include "core/crypto/key_pair_generation.h"
#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// An RSA key: n and e of the public part, d, p and q of the secret part.
struct PgpRsaSecretKey
{
    RsaKeyNumbers numbers;
};

// An ECDH key over Curve25519: the secret as the key packet stores it (a big-endian number,
// left-padded to 32 octets), the curve OID and the KDF parameter field (its length octet and
// the octets it counts), as the key derivation needs them.
struct PgpCurve25519SecretKey
{
    SecureBytes secret;
    QByteArray curveOid;
    QByteArray kdfParams;
};

struct PgpSecretKey
{
    QByteArray keyId;       // 8 octets
    QByteArray fingerprint; // 20 octets
    std::variant<PgpRsaSecretKey, PgpCurve25519SecretKey> material;
};

// SHA-1 over 0x99, the two-octet length and the public part of a version 4 key packet.
QByteArray pgpV4Fingerprint(QByteArrayView publicPart);
// The last 8 octets of the fingerprint.
QByteArray pgpKeyId(QByteArrayView publicPart);

// The key of one secret-key or secret-subkey packet body. Nothing for a version other than 4, an
// algorithm other than RSA (1) and ECDH (18) (EdDSA, 22, is read and gives nothing), or a
// protection other than none (0) and CFB (254, 255). A wrong passphrase is not detected here: it
// gives a key whose numbers open nothing. Throws FormatError "Unsupported sym algo <id>",
// "S2K unsupported hash algo <id>", "S2K unsupported type <id>" or "Data ends early".
// `maxS2kCount` bounds the octets a type-3 string-to-key hashes (the format allows about 65
// million); a packet asking for more throws FormatError "S2K count too large".
inline constexpr qint64 kPgpMaxS2kCount = qint64(31) << 21;
std::optional<PgpSecretKey> decryptSecretKeyPacket(QByteArrayView body, const SecureBytes &passphrase,
                                                   qint64 maxS2kCount = kPgpMaxS2kCount);

// Every key that the secret-key and secret-subkey packets of an armored block give, in order.
// Throws as pgpDearmor, parsePgpPackets and decryptSecretKeyPacket do.
QList<PgpSecretKey> unlockPgpSecretKeys(const QString &armored, const SecureBytes &passphrase,
                                        qint64 maxS2kCount = kPgpMaxS2kCount);
