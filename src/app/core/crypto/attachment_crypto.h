#pragma once

// Encrypted attachment files. Written layout:
//   0x02 | IV length (2 bytes BE, 16) | IV | MAC length (2 bytes BE, 32) | MAC | ciphertext
// Also read: the legacy layout IV(16) | ciphertext | MAC(32), and the common server layout
// 0x02 | IV(16) | MAC(32) | ciphertext. The MAC is HMAC-SHA256 over IV || ciphertext; the
// ciphertext is AES-256-CBC/PKCS#7. The key is 64 bytes: encryption key, then MAC key.

#include <QByteArray>
#include <QByteArrayView>

constexpr qsizetype kAttachmentKeySize = 64;

QByteArray encryptAttachmentFile(QByteArrayView plain, QByteArrayView attachmentKey);
// Throws CodedException "Attachment HMAC verification failed" when no layout's MAC matches,
// CryptoError for a short key, a truncated file or bad padding.
QByteArray decryptAttachmentFile(QByteArrayView encrypted, QByteArrayView attachmentKey);
