/*
 * Undoes the layers around the XML of a KDBX file: block framing, outer cipher, gzip and the inner
 * header, and builds the key stream for protected values. The functions share no state; the caller
 * chains them in the order its format version needs. For KDBX 3.1 that is decrypt, unblock,
 * unpack; for KDBX 4 it is unblock, decrypt, unpack, inner header. Sizes read from the data are
 * compared with what remains before they are used, and growing output is held to a limit.
 */
#include "features/import/data/keepass/kdbx_payload.h"

#include "core/compression/capped_inflate.h"
#include "core/crypto/crypto_primitives.h"
#include "features/import/data/keepass/kdbx_bytes.h"
#include "features/import/data/keepass/kdbx_failure.h"

namespace {

const QByteArray kAes256 = QByteArray::fromBase64("McHy5r9xQ1C+WAUhavxa/w==");
const QByteArray kChaCha20 = QByteArray::fromBase64("1gOKK4tvTLWlJDOaMdu1mg==");
const QByteArray kSalsa20Nonce = QByteArray::fromHex("e830094b97205d2a");

// Written as a subtraction so that no sum can overflow. It relies on `have` being within the limit
// already, which holds because each earlier block passed this check: with a limit of 256 and 200
// bytes present, 56 more pass and 57 fail.
void checkGrowth(qsizetype have, qsizetype adding, qsizetype maxBytes)
{
    if (adding > maxBytes - have)
        KdbxFailure::corrupt(QStringLiteral("content larger than allowed"));
}

} // namespace

QByteArray kdbxReadHashedBlocks(QByteArrayView data, qsizetype maxBytes)
{
    KdbxBytes in(data);
    QByteArray out;
    // Blocks are numbered from 0 without gaps, and the closing empty block carries the next number
    // too.
    for (std::uint32_t expected = 0;; ++expected) {
        if (in.u32() != expected)
            KdbxFailure::corrupt(QStringLiteral("blocks out of order"));
        const QByteArrayView hash = in.take(32);
        const std::uint32_t size = in.u32();
        if (size == 0) {
            // The closing block has no data to hash, so its hash field must be 32 zero bytes.
            // Whatever follows it is not read.
            if (hash != QByteArray(32, '\0'))
                KdbxFailure::corrupt(QStringLiteral("bad final block"));
            return out;
        }
        if (size > std::uint32_t(in.remaining()))
            KdbxFailure::corrupt(QStringLiteral("block longer than the data"));
        const QByteArrayView block = in.take(qsizetype(size));
        // This finds damage only: the hash uses no key. Blocks are appended after the check, so
        // the output holds verified data alone.
        if (sha256(block) != hash)
            KdbxFailure::corrupt(QStringLiteral("block hash mismatch"));
        checkGrowth(out.size(), block.size(), maxBytes);
        out.append(block);
    }
}

QByteArray kdbxBlockHmacKey(QByteArrayView hmacBaseKey, std::uint64_t index)
{
    // The index goes in front of the base key as eight little-endian bytes, so each block gets a
    // key of its own and a block moved to another position fails its check.
    return sha512(QByteArray(kdbxLe64Bytes(index) + hmacBaseKey.toByteArray()));
}

QByteArray kdbxReadHmacBlocks(QByteArrayView data, QByteArrayView hmacBaseKey, qsizetype maxBytes)
{
    KdbxBytes in(data);
    QByteArray out;
    for (std::uint64_t index = 0;; ++index) {
        const QByteArrayView mac = in.take(32);
        const QByteArrayView sizeBytes = in.take(4);
        const std::uint32_t size = kdbxLe32(sizeBytes);
        if (size > std::uint32_t(in.remaining()))
            KdbxFailure::corrupt(QStringLiteral("block longer than the data"));
        const QByteArrayView block = in.take(qsizetype(size));
        // The MAC covers the index, the size field and the data in this order. The index is not
        // stored in the stream; it is the loop's own count.
        const QByteArray signedPart = kdbxLe64Bytes(index) + sizeBytes.toByteArray() + block.toByteArray();
        if (!constantTimeEquals(hmacSha256(kdbxBlockHmacKey(hmacBaseKey, index), signedPart), mac))
            KdbxFailure::corrupt(QStringLiteral("block authentication failed"));
        // Tested only after the MAC: the end marker must be authentic as well, or a stream cut
        // short could pass for a complete one.
        if (size == 0)
            return out;
        checkGrowth(out.size(), block.size(), maxBytes);
        out.append(block);
    }
}

QByteArray kdbxDecrypt(QByteArrayView cipherId, QByteArrayView key, QByteArrayView iv, QByteArrayView data)
{
    if (cipherId == kAes256) {
        if (iv.size() != kAesBlockSize)
            KdbxFailure::corrupt(QStringLiteral("bad encryption IV"));
        return aes256CbcDecrypt(key, iv, data);
    }
    if (cipherId == kChaCha20) {
        if (iv.size() != 12)
            KdbxFailure::corrupt(QStringLiteral("bad encryption IV"));
        ChaCha20Stream stream(key, iv);
        // A stream cipher has no padding, so a wrong key raises no error here; the caller has to
        // detect it by other means.
        return stream.apply(data);
    }
    KdbxFailure::unsupported(QStringLiteral("cipher %1").arg(QString::fromLatin1(cipherId.toByteArray().toBase64())));
}

QByteArray kdbxGunzip(QByteArrayView data, qsizetype maxBytes)
{
    const InflateResult unpacked = inflateCapped(data, DeflateFraming::Gzip, maxBytes);
    // Told apart from damaged data so that the message names the size limit as the reason.
    if (unpacked.status == InflateResult::Status::TooLarge)
        KdbxFailure::corrupt(QStringLiteral("content larger than allowed"));
    if (unpacked.status != InflateResult::Status::Complete)
        KdbxFailure::corrupt(QStringLiteral("cannot unpack"));
    return unpacked.bytes.toByteArray();
}

KdbxInnerHeader parseKdbxInnerHeader(QByteArrayView data)
{
    KdbxBytes in(data);
    KdbxInnerHeader header;
    for (;;) {
        const std::uint8_t id = in.u8();
        const std::uint32_t size = in.u32();
        if (size > std::uint32_t(in.remaining()))
            KdbxFailure::corrupt(QStringLiteral("inner header field longer than the data"));
        // The value is taken before the id is looked at, so the end field's own bytes are consumed
        // too and the position then stands on the first byte of the XML. Fields with other ids are
        // stepped over; a repeated field overwrites the earlier one.
        const QByteArrayView value = in.take(qsizetype(size));
        if (id == 0)
            break;
        if (id == 1) {
            if (value.size() != 4)
                KdbxFailure::corrupt(QStringLiteral("bad inner stream field"));
            header.streamId = kdbxLe32(value);
        } else if (id == 2) {
            header.streamKey = value.toByteArray();
        }
        // 3: attachments, which the import does not read.
    }
    header.length = in.position();
    return header;
}

std::unique_ptr<KeyStream> kdbxInnerStream(std::uint32_t id, QByteArrayView key)
{
    switch (id) {
    // Without a stream the XML parser returns protected values as they are written.
    case 0: return nullptr;
    case 2: return std::make_unique<Salsa20Stream>(sha256(key), kSalsa20Nonce);
    case 3: {
        const QByteArray hash = sha512(key);
        // The 64-byte hash is split: bytes 0 to 31 are the key, bytes 32 to 43 the nonce, and the
        // last 20 are not used.
        return std::make_unique<ChaCha20Stream>(hash.first(32), hash.sliced(32, 12));
    }
    default: KdbxFailure::unsupported(QStringLiteral("inner stream %1").arg(id));
    }
}
