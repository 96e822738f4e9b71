#pragma once

// Reading an OpenPGP message encrypted to one of our secret keys: the session key from a
// public-key encrypted session-key packet (RSA, or ECDH over Curve25519 per RFC 6637), the
// data from a symmetrically encrypted integrity-protected packet, and the literal data inside.
// Ours rather than a library's: Debian's RNP (0.16) opens no message whose session-key packet
// hides its recipient (the key id of zeros that gpg --throw-keyids writes), and it would open a
// message to several recipients with the key of any packet, where only the last one counts here.

#include "features/import/data/openpgp/pgp_secret_key.h"
#include "platform/memory/secure_bytes.h"

#include <QByteArrayView>
#include <QList>

#include <optional>

// The literal data that the message holds for one of `keys`: the last session-key packet is
// opened with the first key that can (a key id of zeros matches every RSA key; ECDH keys are
// tried without comparing ids), the last integrity-protected packet is decrypted with it, and a
// compressed packet inside is expanded. Nothing when a packet is missing, no key opens the
// session key, the integrity check fails or no literal data is found. Throws FormatError for a
// malformed packet stream or a truncated session-key packet.
std::optional<SecureBytes> decryptPgpMessage(QByteArrayView message, const QList<PgpSecretKey> &keys);

// The session key and its algorithm octet (carried, not used: the key's length chooses AES).
struct PgpSessionKey
{
    int algorithm = 0;
    SecureBytes key;
};

std::optional<PgpSessionKey> decryptPgpSessionKey(QByteArrayView pkeskBody, const QList<PgpSecretKey> &keys);

// The content of a version 1 integrity-protected packet (RFC 4880 section 5.13): AES in CFB
// with a zero IV and no resynchronisation, the 18-octet prefix and the 22-octet modification
// detection packet removed. Nothing when the ciphertext is too short, the key is not 16, 24 or
// 32 octets, or the SHA-1 of the modification detection packet does not match.
std::optional<SecureBytes> decryptPgpIntegrityProtected(QByteArrayView body, const SecureBytes &sessionKey);

// The data of the first literal-data packet in a decrypted packet stream, looking inside a
// compressed-data packet (uncompressed, ZIP or ZLIB; at most `maxExpanded` octets expanded).
// Nothing when there is none or the stream is malformed.
std::optional<SecureBytes> pgpLiteralData(const SecureBytes &packets, qsizetype maxExpanded = qsizetype(1) << 20);
