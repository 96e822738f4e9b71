/*
 * Encrypts attachments into one self-describing layout and reads that layout and two others.
 * Reading splits the file into IV, MAC and ciphertext by a guessed layout, lets the MAC confirm
 * the guess, and falls back to the common layout when it does not. Decryption starts only once a
 * MAC has matched. The first half of the 64-byte key encrypts, the second authenticates.
 */
#include "core/crypto/attachment_crypto.h"

#include "core/coded_failures.h"
#include "core/crypto/crypto_primitives.h"

#include <optional>

namespace {

constexpr char kVersionByte = 0x02;
constexpr qsizetype kIvSize = kAesBlockSize;
constexpr qsizetype kMacSize = kHmacSha256Size;

// Views into the caller's file, not copies: they are valid only as long as that buffer is.
struct Parts
{
    QByteArrayView iv;
    QByteArrayView mac;
    QByteArrayView ciphertext;
};

quint16 readBigEndian16(QByteArrayView bytes, qsizetype offset)
{
    return quint16(quint8(bytes[offset]) << 8 | quint8(bytes[offset + 1]));
}

std::optional<Parts> splitVersioned(QByteArrayView file)
{
    // Reads bytes 1 and 2 unchecked, so the caller must already have made sure the file is long
    // enough.
    const qsizetype ivLength = readBigEndian16(file, 1);
    if (3 + ivLength + 2 > file.size())
        return std::nullopt;
    const qsizetype macLength = readBigEndian16(file, 3 + ivLength);
    // With a 16-byte IV and a 32-byte MAC, the IV is at 3 to 18, the MAC length at 19, the MAC
    // from 21 and the ciphertext from 53.
    const qsizetype macOffset = 5 + ivLength;
    if (macOffset + macLength > file.size())
        return std::nullopt;
    return Parts{file.sliced(3, ivLength), file.sliced(macOffset, macLength), file.sliced(macOffset + macLength)};
}

std::optional<Parts> splitLegacy(QByteArrayView file)
{
    if (file.size() < kIvSize + kMacSize)
        return std::nullopt;
    return Parts{file.first(kIvSize), file.last(kMacSize), file.sliced(kIvSize, file.size() - kIvSize - kMacSize)};
}

// 0x02 | IV | MAC | ciphertext, as written by the common server clients.
std::optional<Parts> splitCommon(QByteArrayView file)
{
    // The size test comes first so that an empty file is never indexed.
    if (file.size() < 1 + kIvSize + kMacSize || file[0] != kVersionByte)
        return std::nullopt;
    return Parts{file.sliced(1, kIvSize), file.sliced(1 + kIvSize, kMacSize), file.sliced(1 + kIvSize + kMacSize)};
}

bool macMatches(const std::optional<Parts> &parts, QByteArrayView macKey)
{
    // A true result therefore also promises that the parts are present, which lets
    // decryptAttachmentFile dereference them.
    if (!parts)
        return false;
    QByteArray signedBytes;
    signedBytes.reserve(parts->iv.size() + parts->ciphertext.size());
    signedBytes.append(parts->iv).append(parts->ciphertext);
    return constantTimeEquals(hmacSha256(macKey, signedBytes), parts->mac);
}

void checkKey(QByteArrayView key)
{
    // A longer key passes, but only its first 64 bytes are used.
    if (key.size() < kAttachmentKeySize)
        throw CryptoError(QStringLiteral("Attachment key must be 64 bytes"));
}

} // namespace

QByteArray encryptAttachmentFile(QByteArrayView plain, QByteArrayView attachmentKey)
{
    checkKey(attachmentKey);
    if (!attachmentFileFits(plain.size()))
        throw CodedException(QStringLiteral("attachment_too_large"));
    const QByteArrayView encKey = attachmentKey.first(32);
    const QByteArrayView macKey = attachmentKey.sliced(32, 32);
    const QByteArray iv = randomBytes(kIvSize);
    const QByteArray ciphertext = aes256CbcEncrypt(encKey, iv, plain);
    // The MAC covers the IV and ciphertext but not the version byte or the lengths, which is why
    // one check serves every layout.
    const QByteArray mac = hmacSha256(macKey, QByteArray(iv + ciphertext));

    QByteArray out;
    out.reserve(5 + kIvSize + kMacSize + ciphertext.size());
    // Both lengths are below 256, so the high byte is zero: the IV length is written as 00 10 in
    // hex, the MAC length as 00 20.
    out.append(kVersionByte).append('\0').append(char(kIvSize)).append(iv);
    out.append('\0').append(char(kMacSize)).append(mac).append(ciphertext);
    return out;
}

QByteArray decryptAttachmentFile(QByteArrayView encrypted, QByteArrayView attachmentKey)
{
    checkKey(attachmentKey);
    // The ciphertext part must fit the int that OpenSSL takes.
    if (encrypted.size() > std::numeric_limits<int>::max())
        throw CodedException(QStringLiteral("attachment_too_large"));
    const QByteArrayView encKey = attachmentKey.first(32);
    const QByteArrayView macKey = attachmentKey.sliced(32, 32);

    const bool versioned = encrypted.size() >= 54 && encrypted[0] == kVersionByte;
    std::optional<Parts> parts = versioned ? splitVersioned(encrypted) : splitLegacy(encrypted);
    // The common layout also starts with 0x02, so the first byte cannot tell it from the versioned
    // one. There the versioned split takes two IV bytes for a length, and the bounds or the MAC
    // then reject it.
    if (!macMatches(parts, macKey)) {
        parts = splitCommon(encrypted);
        if (!macMatches(parts, macKey))
            throw DetailedException(QStringLiteral("mac_mismatch"), QStringLiteral("attachment"));
    }
    return aes256CbcDecrypt(encKey, parts->iv, parts->ciphertext);
}
