/*
 * Opens an encrypted OpenPGP message in three stages, each feeding the next: a session key is
 * recovered with one of the secret keys, the data packet is decrypted and its digest checked, and
 * the literal data is dug out of the resulting packets. The RSA and ECDH paths differ only in how
 * they reach the decoded block that sessionKeyFrom splits. Failure has two forms: an empty result
 * when something does not fit or open, and a FormatError from the packet reader when data is cut
 * short, which only pgpLiteralData turns into an empty result.
 */
#include "features/import/data/openpgp/pgp_message.h"

#include "core/compression/capped_inflate.h"
#include "core/crypto/aes_modes.h"
#include "core/crypto/crypto_primitives.h"
#include "core/crypto/message_digest.h"
#include "core/crypto/public_key_decrypt.h"
#include "features/import/data/openpgp/pgp_packets.h"

#include <algorithm>

namespace {

constexpr int kPkeskRsa = 1;
constexpr int kPkeskEcdh = 18;
// One version octet and eight key id octets come first, so the algorithm sits at offset 9 and its
// own fields start at 10.
constexpr qsizetype kPkeskAlgorithmOffset = 9;
// Two header octets and the 20 octets of a SHA-1 digest.
constexpr qsizetype kMdcPacketSize = 22;
// One AES block of 16 random octets followed by a repeat of its last two.
constexpr qsizetype kCfbPrefixSize = 18;

// A session key as it comes out of the public-key step: the algorithm octet, the key and a
// two-octet checksum (not checked; the integrity check of the data catches a wrong key).
std::optional<PgpSessionKey> sessionKeyFrom(const SecureBytes &m)
{
    // Three octets are the algorithm and the checksum alone. For an AES-256 key the block has 35
    // octets, and mid(1, 32) leaves the key. An empty key gets through here but is turned down by
    // the size check in decryptPgpIntegrityProtected.
    if (m.size() < 3)
        return std::nullopt;
    return PgpSessionKey{m[0], m.mid(1, m.size() - 3)};
}

std::optional<PgpSessionKey> rsaSessionKey(QByteArrayView body, const PgpRsaSecretKey &rsa)
{
    PgpReader reader(body, kPkeskAlgorithmOffset + 1);
    const QByteArrayView number = reader.mpi();
    const qsizetype modulusSize = rsa.numbers.n.size();
    // A longer number cannot belong to this modulus and would make the padding count below
    // negative.
    if (number.size() > modulusSize)
        return std::nullopt;
    // An MPI drops its leading zero octets, while the RSA step is given a ciphertext as long as
    // the modulus: with a 256-octet modulus, a 255-octet number gets one zero in front.
    QByteArray ciphertext(modulusSize - number.size(), '\0');
    ciphertext.append(number);
    const std::optional<SecureBytes> m = rsaPkcs1v15Decrypt(rsa.numbers, ciphertext);
    return m ? sessionKeyFrom(*m) : std::nullopt;
}

// RFC 6637 section 7: the key-encryption key from the shared point. The KDF field names the hash
// and the key-wrap algorithm; keys made by common tools use SHA-256 with AES-128 or SHA-512
// with AES-256, so every pair the RFC allows is accepted.
std::optional<SecureBytes> ecdhKeyEncryptionKey(const SecureBytes &shared, const PgpSecretKey &key,
                                                const PgpCurve25519SecretKey &curve)
{
    const QByteArray &kdf = curve.kdfParams;
    // The field holds its length 3, a reserved 1, the hash and the wrap algorithm, in that order.
    if (kdf.size() < 4 || kdf[0] != 3 || kdf[1] != 1)
        return std::nullopt;
    DigestAlgorithm hash;
    switch (kdf[2]) {
    case 8: hash = DigestAlgorithm::Sha256; break;
    case 9: hash = DigestAlgorithm::Sha384; break;
    case 10: hash = DigestAlgorithm::Sha512; break;
    default: return std::nullopt;
    }
    const int wrapAlgorithm = kdf[3];
    if (wrapAlgorithm < 7 || wrapAlgorithm > 9)
        return std::nullopt;
    // Algorithms 7, 8 and 9 are AES-128, AES-192 and AES-256, which gives 16, 24 and 32 octets; 9
    // gives 16 + 8 * 2 = 32.
    const std::size_t kekSize = std::size_t(16 + 8 * (wrapAlgorithm - 7));
    // The sender hashed these same octets, so their order and lengths are fixed: a change to any
    // of them yields another key and the unwrap fails. The sender text is 16 characters plus four
    // spaces, and the fingerprint must be that of the key being tried.
    QByteArray param;
    param.append(char(curve.curveOid.size()));
    param.append(curve.curveOid);
    param.append(char(kPkeskEcdh));
    param.append(kdf);
    param.append("Anonymous Sender    ", 20);
    param.append(key.fingerprint);
    MessageDigest digest(hash);
    // The round counter, a big-endian 1. One round is enough, since the shortest hash allowed
    // gives 32 octets and the longest key needed is 32.
    digest.update(QByteArrayView("\0\0\0\1", 4));
    digest.update(shared.view());
    digest.update(param);
    const SecureBytes block = digest.finishSecret();
    return block.mid(0, kekSize);
}

std::optional<PgpSessionKey> ecdhSessionKey(QByteArrayView body, const PgpSecretKey &key,
                                            const PgpCurve25519SecretKey &curve)
{
    PgpReader reader(body, kPkeskAlgorithmOffset + 1);
    const QByteArrayView point = reader.mpi();
    // The wrapped key follows the point directly, preceded by a single octet with its length.
    const QByteArrayView wrapped = reader.take(reader.octet());
    // The point is 0x40 followed by the 32-octet u-coordinate; shorter numbers lost leading zeros.
    QByteArray ephemeral(std::max<qsizetype>(0, 33 - point.size()), '\0');
    ephemeral.append(point.last(std::min<qsizetype>(point.size(), 33)));
    // OpenPGP stores the secret as a big-endian number; X25519 reads its scalar little-endian.
    SecureBytes scalar(32);
    for (std::size_t i = 0; i < 32; ++i)
        scalar[i] = curve.secret.size() == 32 ? curve.secret[31 - i] : 0;
    // The usual X25519 clamping, done after the reversal: the low three bits and the top bit are
    // cleared and bit 254 is set.
    scalar[0] &= 0xF8;
    scalar[31] = std::uint8_t((scalar[31] & 0x7F) | 0x40);
    const std::optional<SecureBytes> shared = x25519SharedSecret(scalar, QByteArrayView(ephemeral).sliced(1));
    if (!shared)
        return std::nullopt;
    const std::optional<SecureBytes> kek = ecdhKeyEncryptionKey(*shared, key, curve);
    if (!kek)
        return std::nullopt;
    // AES key wrap carries its own check value, so a key that does not fit normally ends here and
    // the caller goes on to the next one.
    const std::optional<SecureBytes> m = aesKeyUnwrap(kek->view(), wrapped);
    if (!m || m->isEmpty())
        return std::nullopt;
    // PKCS#5 padding to whole 8-octet blocks, each padding octet holding the padding's length.
    const std::size_t padding = (*m)[m->size() - 1];
    // The length must be 1 to 8 and no more than the block itself, or the subtraction below would
    // wrap around.
    if (padding < 1 || padding > 8 || padding > m->size())
        return std::nullopt;
    // A 32-octet key makes 35 octets with its algorithm and checksum, padded with five octets of
    // value 5 to 40; removing them leaves the 35 that sessionKeyFrom expects.
    return sessionKeyFrom(m->mid(0, m->size() - padding));
}

// Writes `out` only when it returns true. The limit holds for stored data as well as for inflated
// data.
bool expandCompressed(int algorithm, QByteArrayView data, qsizetype maxExpanded, SecureBytes &out)
{
    if (algorithm == 0) {
        if (data.size() > maxExpanded)
            return false;
        out = SecureBytes::fromView(data);
        return true;
    }
    if (algorithm != 1 && algorithm != 2)
        return false; // BZip2 and others are not read
    // ZIP is a raw deflate stream, ZLIB the same with its header and checksum.
    InflateResult unpacked = inflateCapped(data, algorithm == 1 ? DeflateFraming::Raw : DeflateFraming::Zlib,
                                           maxExpanded);
    if (unpacked.status != InflateResult::Status::Complete)
        return false;
    out = std::move(unpacked.bytes);
    return true;
}

std::optional<SecureBytes> literalDataIn(const SecureBytes &packets, qsizetype maxExpanded, int depth)
{
    const QByteArrayView bytes = packets.view();
    // The whole stream is split before the first packet is looked at, so a malformed packet after
    // the literal data also makes the call fail.
    for (const PgpPacketSpan &span : pgpPacketSpans(bytes)) {
        PgpReader reader(bytes.sliced(span.offset, span.length));
        if (span.tag == PgpTag::kLiteralData) {
            reader.octet();              // format
            reader.take(reader.octet()); // file name
            reader.take(4);              // date
            return SecureBytes::fromView(reader.take(reader.remaining()));
        }
        // The outer stream has depth 0, so two nested layers of compression are opened and a third
        // is skipped, which bounds the recursion. The first compressed packet opened decides the
        // result: packets after it are not searched, even when it holds no literal data.
        if (span.tag == PgpTag::kCompressedData && depth < 2) {
            const int algorithm = reader.octet();
            SecureBytes expanded;
            if (!expandCompressed(algorithm, reader.take(reader.remaining()), maxExpanded, expanded))
                return std::nullopt;
            return literalDataIn(expanded, maxExpanded, depth + 1);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<PgpSessionKey> decryptPgpSessionKey(QByteArrayView pkeskBody, const QList<PgpSecretKey> &keys)
{
    PgpReader reader(pkeskBody);
    if (reader.octet() != 3)
        return std::nullopt;
    const QByteArray keyId = reader.take(8).toByteArray();
    const int algorithm = reader.octet();
    // A sender that hides the recipient writes eight zero octets as its key id.
    const bool anyRecipient = keyId == QByteArray(8, '\0');
    // A key that yields nothing does not end the search, but a FormatError from a truncated packet
    // does, because later keys would read the same octets.
    for (const PgpSecretKey &key : keys) {
        std::optional<PgpSessionKey> session;
        if (algorithm == kPkeskRsa && std::holds_alternative<PgpRsaSecretKey>(key.material)) {
            if (anyRecipient || keyId == key.keyId)
                session = rsaSessionKey(pkeskBody, std::get<PgpRsaSecretKey>(key.material));
        } else if (algorithm == kPkeskEcdh && std::holds_alternative<PgpCurve25519SecretKey>(key.material)) {
            session = ecdhSessionKey(pkeskBody, key, std::get<PgpCurve25519SecretKey>(key.material));
        }
        if (session)
            return session;
    }
    return std::nullopt;
}

std::optional<SecureBytes> decryptPgpIntegrityProtected(QByteArrayView body, const SecureBytes &sessionKey)
{
    if (body.isEmpty() || body[0] != 1)
        return std::nullopt;
    const QByteArrayView ciphertext = body.sliced(1);
    const std::size_t keySize = sessionKey.size();
    // The minimum of 18 + 22 = 40 octets keeps mdcAt at 18 or more, so the indexing and the final
    // length below stay in range.
    if (ciphertext.size() < kCfbPrefixSize + kMdcPacketSize || (keySize != 16 && keySize != 24 && keySize != 32))
        return std::nullopt;
    const SecureBytes plain = aesCfbDecrypt(sessionKey.view(), QByteArray(kAesBlockSize, '\0'), ciphertext);
    const QByteArrayView p = plain.view();
    // CFB keeps the length: 100 octets put the detection packet at 78. Its header 0xD3 0x14 means
    // tag 19 with 20 octets of body, so the digest runs over the first 80 octets.
    const qsizetype mdcAt = p.size() - kMdcPacketSize;
    // The digest covers the prefix, the content and the modification detection packet's header.
    if (std::uint8_t(p[mdcAt]) != 0xD3 || std::uint8_t(p[mdcAt + 1]) != 0x14
        || !constantTimeEquals(sha1(p.first(mdcAt + 2)), p.sliced(mdcAt + 2)))
        return std::nullopt;
    // In the same example the content is the 60 octets from 18 up to 78. It is handed out only
    // after the digest has matched.
    return plain.mid(std::size_t(kCfbPrefixSize), std::size_t(mdcAt - kCfbPrefixSize));
}

std::optional<SecureBytes> pgpLiteralData(const SecureBytes &packets, qsizetype maxExpanded)
{
    try {
        return literalDataIn(packets, maxExpanded, 0);
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

std::optional<SecureBytes> decryptPgpMessage(QByteArrayView message, const QList<PgpSecretKey> &keys)
{
    const QList<PgpPacketSpan> spans = pgpPacketSpans(message);
    // Returns a pointer into `spans`, so the list must stay alive and unchanged while the result
    // is used.
    const auto lastOf = [&spans](int tag) -> const PgpPacketSpan * {
        for (auto it = spans.crbegin(); it != spans.crend(); ++it)
            if (it->tag == tag)
                return &*it;
        return nullptr;
    };
    const PgpPacketSpan *pkesk = lastOf(PgpTag::kPublicKeyEncryptedSessionKey);
    const PgpPacketSpan *data = lastOf(PgpTag::kEncryptedIntegrityProtectedData);
    if (!pkesk || !data)
        return std::nullopt;
    const std::optional<PgpSessionKey> session = decryptPgpSessionKey(message.sliced(pkesk->offset, pkesk->length),
                                                                      keys);
    if (!session)
        return std::nullopt;
    const std::optional<SecureBytes> content = decryptPgpIntegrityProtected(message.sliced(data->offset, data->length),
                                                                            session->key);
    if (!content)
        return std::nullopt;
    return pgpLiteralData(*content);
}
