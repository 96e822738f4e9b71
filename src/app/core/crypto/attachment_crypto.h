#pragma once

// Encrypted attachment files. Written layout:
//   0x02 | IV length (2 bytes BE, 16) | IV | MAC length (2 bytes BE, 32) | MAC | ciphertext
// Also read: the legacy layout IV(16) | ciphertext | MAC(32), and the common server layout
// 0x02 | IV(16) | MAC(32) | ciphertext. The MAC is HMAC-SHA256 over IV || ciphertext; the
// ciphertext is AES-256-CBC/PKCS#7. The key is 64 bytes: encryption key, then MAC key.

#include <QByteArray>
#include <QByteArrayView>

#include <limits>

constexpr qsizetype kAttachmentKeySize = 64;

// OpenSSL takes every length as an int: a file whose padded ciphertext would not fit one cannot
// be encrypted whole, and a larger length would be cut short without a word.
constexpr qint64 kMaxAttachmentFileBytes = std::numeric_limits<int>::max() - 16;
constexpr bool attachmentFileFits(qint64 size)
{
    return size >= 0 && size <= kMaxAttachmentFileBytes;
}

// Throws CodedException "attachment_too_large" for a file that does not fit.
QByteArray encryptAttachmentFile(QByteArrayView plain, QByteArrayView attachmentKey);
// Throws CodedException "Attachment HMAC verification failed" when no layout's MAC matches,
// "attachment_too_large" for a file beyond what encryptAttachmentFile writes, CryptoError for a
// short key, a truncated file or bad padding.
QByteArray decryptAttachmentFile(QByteArrayView encrypted, QByteArrayView attachmentKey);
