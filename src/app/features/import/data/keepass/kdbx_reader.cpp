/*
 * Opens a KDBX file with a password: parses the outer header, derives the keys, checks them, peels
 * off the payload layers and hands the XML to the parser with the key stream for protected values.
 * Versions 3 and 4 take separate paths because they order the layers differently and prove the
 * password differently. Nothing is kept between calls but the limits.
 */
#include "features/import/data/keepass/kdbx_reader.h"

#include "core/crypto/crypto_primitives.h"
#include "features/import/data/keepass/kdbx_bytes.h"
#include "features/import/data/keepass/kdbx_failure.h"
#include "features/import/data/keepass/kdbx_header.h"
#include "features/import/data/keepass/kdbx_payload.h"
#include "features/import/data/keepass/kdbx_xml.h"

namespace {

// Any compression value but 1 leaves the content as it is.
QByteArray unpacked(const KdbxHeader &header, const QByteArray &content, qsizetype maxBytes)
{
    return header.compression == 1 ? kdbxGunzip(content, maxBytes) : content;
}

// The order of seed, key and tail is part of the key derivation, so changing it yields other keys.
// The buffer is sized once for all three: a 32-byte seed, a 32-byte key and a one-byte tail make
// 65 bytes.
SecureBytes joined(const QByteArray &seed, const SecureBytes &key, QByteArrayView tail = {})
{
    SecureBytes out(std::size_t(seed.size()) + key.size() + std::size_t(tail.size()));
    std::copy(seed.begin(), seed.end(), out.data());
    std::copy(key.data(), key.data() + key.size(), out.data() + seed.size());
    std::copy(tail.begin(), tail.end(), out.data() + seed.size() + key.size());
    return out;
}

} // namespace

KeePassDatabase KdbxReader::open(QByteArrayView file, const QString &password) const
{
    const KdbxHeader header = parseKdbxHeader(file);
    return header.majorVersion == 3 ? openVersion3(file, header, password) : openVersion4(file, header, password);
}

KeePassDatabase KdbxReader::openVersion3(QByteArrayView file, const KdbxHeader &header, const QString &password) const
{
    const SecureBytes transformed = kdbxTransformedKey(header, kdbxCompositeKey(password), m_limits);
    const SecureBytes masterKey = SecureBytes::fromByteArray(sha256(joined(header.masterSeed, transformed).view()));
    QByteArray plain;
    try {
        plain = kdbxDecrypt(header.cipherId, masterKey.view(), header.encryptionIv, file.sliced(header.length));
    } catch (const CryptoError &) {
        // Bad padding is what a wrong key gives most of the time.
        KdbxFailure::wrongPassword();
    }
    // A wrong key can still produce valid padding by chance, and ChaCha20 has none, so the first
    // 32 decrypted bytes must match the copy in the header. The size is tested first because
    // first(32) needs that many bytes.
    if (plain.size() < 32 || !constantTimeEquals(QByteArrayView(plain).first(32), header.streamStartBytes))
        KdbxFailure::wrongPassword();
    const QByteArray content = kdbxReadHashedBlocks(QByteArrayView(plain).sliced(32), m_limits.maxContentBytes);
    const QByteArray xml = unpacked(header, content, m_limits.maxContentBytes);
    const std::unique_ptr<KeyStream> stream = kdbxInnerStream(header.innerStreamId, header.protectedStreamKey);
    return parseKdbxXml(xml, stream.get());
}

KeePassDatabase KdbxReader::openVersion4(QByteArrayView file, const KdbxHeader &header, const QString &password) const
{
    // Two 32-byte values follow the header: its SHA-256 and its HMAC. The slices below rely on
    // both being there.
    if (file.size() - header.length < 64)
        KdbxFailure::corrupt(QStringLiteral("no header hash"));
    const QByteArrayView headerBytes = file.first(header.length);
    // This hash needs no key, so a damaged header is reported as such, before the slow key
    // derivation and without blaming the password.
    if (sha256(headerBytes) != file.sliced(header.length, 32))
        KdbxFailure::corrupt(QStringLiteral("header hash mismatch"));

    const SecureBytes transformed = kdbxTransformedKey(header, kdbxCompositeKey(password), m_limits);
    const SecureBytes cipherKey = SecureBytes::fromByteArray(sha256(joined(header.masterSeed, transformed).view()));
    // The added 0x01 byte and SHA-512 make this 64-byte key differ from the cipher key, though
    // both come from the same seed and transformed key.
    const SecureBytes hmacBaseKey = SecureBytes::fromByteArray(
        sha512(joined(header.masterSeed, transformed, QByteArrayView("\x01", 1)).view()));
    // The header uses the highest index as its number, which keeps its HMAC key apart from those
    // of the data blocks, counted from 0.
    const QByteArray headerMac = hmacSha256(kdbxBlockHmacKey(hmacBaseKey.view(), UINT64_MAX), headerBytes);
    // The header hash has already matched, so a mismatch here points to the derived key and thus
    // to the password.
    if (!constantTimeEquals(headerMac, file.sliced(header.length + 32, 32)))
        KdbxFailure::wrongPassword();

    const QByteArray encrypted = kdbxReadHmacBlocks(file.sliced(header.length + 64), hmacBaseKey.view(),
                                                    m_limits.maxContentBytes);
    QByteArray plain;
    try {
        plain = kdbxDecrypt(header.cipherId, cipherKey.view(), header.encryptionIv, encrypted);
    } catch (const CryptoError &) {
        // The password was proved by the header HMAC, so unlike in version 3 a failure here means
        // bad content.
        KdbxFailure::corrupt(QStringLiteral("cannot decrypt"));
    }
    const QByteArray content = unpacked(header, plain, m_limits.maxContentBytes);
    const KdbxInnerHeader inner = parseKdbxInnerHeader(content);
    const std::unique_ptr<KeyStream> stream = kdbxInnerStream(inner.streamId, inner.streamKey);
    // The inner header sits in front of the XML inside the unpacked content, so parsing starts
    // after it.
    return parseKdbxXml(QByteArrayView(content).sliced(inner.length), stream.get());
}
