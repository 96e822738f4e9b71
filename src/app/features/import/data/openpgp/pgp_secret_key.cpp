/*
 * Unlocks the RSA and ECDH secret keys of an armored OpenPGP block. unlockPgpSecretKeys finds the
 * key packets and passes each body to decryptSecretKeyPacket, where one PgpReader moves through
 * the public fields, the protection settings and the encrypted rest, so the order of the reads is
 * the packet layout. The passphrase becomes a cipher key in derivePgpS2kKey, and a second reader
 * takes the secret numbers from the decrypted octets. Nothing is kept between calls.
 */
#include "features/import/data/openpgp/pgp_secret_key.h"

#include "core/crypto/aes_modes.h"
#include "core/crypto/crypto_primitives.h"
#include "core/crypto/message_digest.h"
#include "features/import/data/openpgp/pgp_packets.h"

namespace {

constexpr int kPgpRsa = 1;
constexpr int kPgpEcdh = 18;
constexpr int kPgpEdDsa = 22;

struct PgpS2k
{
    int type = 0;
    int hashAlgorithm = 0;
    QByteArray salt;
    qint64 count = 0;
};

int pgpSymmetricKeySize(int algorithm)
{
    switch (algorithm) {
    case 7: return 16;
    case 8: return 24;
    case 9: return 32;
    }
    throw FormatError(QStringLiteral("Unsupported sym algo %1").arg(algorithm));
}

DigestAlgorithm pgpS2kDigest(int id)
{
    switch (id) {
    case 1: return DigestAlgorithm::Md5;
    case 2: return DigestAlgorithm::Sha1;
    case 3: return DigestAlgorithm::Ripemd160;
    case 8: return DigestAlgorithm::Sha256;
    case 9: return DigestAlgorithm::Sha384;
    case 10: return DigestAlgorithm::Sha512;
    case 11: return DigestAlgorithm::Sha224;
    }
    throw FormatError(QStringLiteral("S2K unsupported hash algo %1").arg(id));
}

// Reads only as many octets as the type has: 2 for type 0, 10 for type 1, 11 for type 3. Another
// type is let through here and refused by derivePgpS2kKey.
PgpS2k parsePgpS2k(PgpReader &reader)
{
    PgpS2k s2k;
    s2k.type = reader.octet();
    s2k.hashAlgorithm = reader.octet();
    if (s2k.type == 1 || s2k.type == 3)
        s2k.salt = reader.take(8).toByteArray();
    if (s2k.type == 3) {
        const int c = reader.octet();
        // The low 4 bits are a mantissa and the high 4 an exponent: 0x60 gives 16 << 12 = 65536,
        // and 0xFF gives 31 << 21 = 65011712.
        s2k.count = qint64(16 + (c & 15)) << ((c >> 4) + 6);
    }
    return s2k;
}

// RFC 4880 section 3.7.1: as many digests as the key needs, the i-th over i zero octets and
// then the (salted, for type 3 repeated up to `count` octets) passphrase. The repeated input is
// hashed in pieces: the largest count is about 65 million octets.
SecureBytes derivePgpS2kKey(const PgpS2k &s2k, const SecureBytes &passphrase, int length)
{
    if (s2k.type != 0 && s2k.type != 1 && s2k.type != 3)
        throw FormatError(QStringLiteral("S2K unsupported type %1").arg(s2k.type));
    const DigestAlgorithm algorithm = pgpS2kDigest(s2k.hashAlgorithm);
    SecureBytes input = SecureBytes::fromByteArray(s2k.salt);
    SecureBytes joined(input.size() + passphrase.size());
    std::copy(input.data(), input.data() + input.size(), joined.data());
    std::copy(passphrase.data(), passphrase.data() + passphrase.size(), joined.data() + input.size());
    input = std::move(joined);
    // The count covers salt and passphrase together; a count below one copy is raised, so that the
    // whole passphrase is hashed at least once.
    const qint64 total = s2k.type == 3 ? std::max<qint64>(s2k.count, qint64(input.size())) : qint64(input.size());

    // A run of whole copies of the input, so that long counts take few library calls.
    SecureBytes run;
    // Type 0 with an empty passphrase leaves no input, and the division below needs a size above
    // zero.
    if (!input.isEmpty()) {
        // A 20-octet input gives 409 copies, 8180 octets; one longer than 8192 octets still gets
        // one copy.
        const std::size_t copies = std::max<std::size_t>(1, 8192 / input.size());
        run = SecureBytes(copies * input.size());
        for (std::size_t i = 0; i < copies; ++i)
            std::copy(input.data(), input.data() + input.size(), run.data() + i * input.size());
    }
    SecureBytes key{std::size_t(length)};
    std::size_t filled = 0;
    MessageDigest digest(algorithm);
    // A 32-octet key from SHA-1 takes two rounds: 20 octets from round 0, then the first 12 of
    // round 1, whose digest starts with one zero octet. The same digest object serves each round,
    // so finishSecret has to leave it ready for new input.
    for (int round = 0; filled < key.size(); ++round) {
        digest.update(QByteArray(round, '\0'));
        qint64 left = run.isEmpty() ? 0 : total;
        while (left > 0) {
            // A full run ends on a copy boundary, so the next piece starts a fresh copy; only the
            // last may cut one short. For 65536 octets and a run of 8180 that is 8 full runs and
            // 96 octets.
            const qint64 piece = std::min<qint64>(left, qint64(run.size()));
            digest.update(run.view().first(piece));
            left -= piece;
        }
        const SecureBytes block = digest.finishSecret();
        const std::size_t take = std::min(block.size(), key.size() - filled);
        std::copy(block.data(), block.data() + take, key.data() + filled);
        filled += take;
    }
    return key;
}

RsaKeyNumbers rsaNumbersFrom(QByteArrayView n, QByteArrayView e, PgpReader &secret)
{
    RsaKeyNumbers numbers;
    numbers.n = n.toByteArray();
    numbers.e = e.toByteArray();
    numbers.d = SecureBytes::fromView(secret.mpi());
    numbers.p = SecureBytes::fromView(secret.mpi());
    numbers.q = SecureBytes::fromView(secret.mpi());
    return numbers;
}

// The number as exactly 32 octets, zeros on the left, higher octets dropped.
SecureBytes curveSecretOf(QByteArrayView number)
{
    SecureBytes out(32);
    // A stored number can be short of 32 octets: 31 go to positions 1 to 31 of the result, while
    // of 33 the first is dropped.
    const qsizetype used = std::min<qsizetype>(number.size(), 32);
    const QByteArrayView low = number.last(used);
    std::copy(low.begin(), low.end(), out.data() + (32 - used));
    return out;
}

} // namespace

QByteArray pgpV4Fingerprint(QByteArrayView publicPart)
{
    QByteArray framed;
    framed.reserve(publicPart.size() + 3);
    framed.append(char(0x99));
    framed.append(char((publicPart.size() >> 8) & 0xFF));
    framed.append(char(publicPart.size() & 0xFF));
    framed.append(publicPart);
    return sha1(framed);
}

QByteArray pgpKeyId(QByteArrayView publicPart)
{
    return pgpV4Fingerprint(publicPart).last(8);
}

std::optional<PgpSecretKey> decryptSecretKeyPacket(QByteArrayView body, const SecureBytes &passphrase,
                                                   qint64 maxS2kCount)
{
    PgpReader reader(body);
    if (reader.octet() != 4)
        return std::nullopt;
    reader.take(4); // creation time
    const int algorithm = reader.octet();
    QByteArrayView n, e, curveOid, kdfParams;
    switch (algorithm) {
    case kPgpRsa:
        n = reader.mpi();
        e = reader.mpi();
        break;
    case kPgpEcdh:
        curveOid = reader.take(reader.octet());
        reader.mpi(); // the public point
        {
            // The slice starts before the length octet, so a length of 3 gives 4 octets.
            const qsizetype start = reader.offset();
            reader.take(reader.octet());
            kdfParams = body.sliced(start, reader.offset() - start);
        }
        break;
    case kPgpEdDsa:
        reader.take(reader.octet());
        reader.mpi();
        break;
    default: return std::nullopt;
    }
    // Has to be cut before the usage octet is read, because the fingerprint covers the public
    // fields alone.
    const QByteArrayView publicPart = body.first(reader.offset());
    PgpSecretKey key;
    key.fingerprint = pgpV4Fingerprint(publicPart);
    key.keyId = key.fingerprint.last(8);

    const int usage = reader.octet();
    SecureBytes secretData;
    if (usage == 0) {
        secretData = SecureBytes::fromView(reader.take(reader.remaining()));
    } else if (usage == 254 || usage == 255) {
        const int symmetric = reader.octet();
        const int keySize = pgpSymmetricKeySize(symmetric);
        const PgpS2k s2k = parsePgpS2k(reader);
        // Checked before the costly hashing. The default limit equals the largest count an octet
        // can encode, so only a lower limit refuses a packet.
        if (s2k.count > maxS2kCount)
            throw FormatError(QStringLiteral("S2K count too large"));
        const QByteArrayView iv = reader.take(16);
        const SecureBytes cipherKey = derivePgpS2kKey(s2k, passphrase, keySize);
        secretData = aesCfbDecrypt(cipherKey.view(), iv, reader.take(reader.remaining()));
    } else {
        return std::nullopt;
    }
    // The checksum or hash at the end is not checked: a wrong passphrase shows when the key
    // opens nothing.
    PgpReader secret(secretData.view());
    switch (algorithm) {
    case kPgpRsa: key.material = PgpRsaSecretKey{rsaNumbersFrom(n, e, secret)}; return key;
    case kPgpEcdh:
        key.material = PgpCurve25519SecretKey{curveSecretOf(secret.mpi()), curveOid.toByteArray(),
                                              kdfParams.toByteArray()};
        return key;
    // EdDSA ends here, after its protection was read, so an unsupported cipher or S2K in such a
    // packet still throws.
    default: return std::nullopt;
    }
}

QList<PgpSecretKey> unlockPgpSecretKeys(const QString &armored, const SecureBytes &passphrase, qint64 maxS2kCount)
{
    QList<PgpSecretKey> keys;
    const QByteArray bytes = pgpDearmor(armored);
    for (const PgpPacketSpan &span : pgpPacketSpans(bytes)) {
        if (span.tag != PgpTag::kSecretKey && span.tag != PgpTag::kSecretSubkey)
            continue;
        // A packet that gives nothing is skipped, but an exception leaves the loop and the keys
        // gathered so far are lost with it.
        std::optional<PgpSecretKey> key = decryptSecretKeyPacket(QByteArrayView(bytes).sliced(span.offset, span.length),
                                                                 passphrase, maxS2kCount);
        if (key)
            keys.append(std::move(*key));
    }
    return keys;
}
