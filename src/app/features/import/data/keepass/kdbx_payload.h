#pragma once

#include "core/crypto/stream_ciphers.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>

// The stages between the outer header and the XML of a KDBX file. Each fails with
// keepass_corrupt (or keepass_unsupported) and never reads past the data given.

// KDBX 3.1: the hashed block stream (index, SHA-256, size, data; a block of size 0 ends it).
QByteArray kdbxReadHashedBlocks(QByteArrayView data, qsizetype maxBytes);
// KDBX 4: the HMAC block stream, each block authenticated under a key derived from the
// 64-byte HMAC base key and its index.
QByteArray kdbxReadHmacBlocks(QByteArrayView data, QByteArrayView hmacBaseKey, qsizetype maxBytes);
// The key of the HMAC of block `index` (UINT64_MAX for the header).
QByteArray kdbxBlockHmacKey(QByteArrayView hmacBaseKey, std::uint64_t index);

// The outer cipher: AES-256-CBC with PKCS#7 padding, or ChaCha20.
QByteArray kdbxDecrypt(QByteArrayView cipherId, QByteArrayView key, QByteArrayView iv, QByteArrayView data);

// A gzip member, at most maxBytes once unpacked.
QByteArray kdbxGunzip(QByteArrayView data, qsizetype maxBytes);

// KDBX 4: the inner header in front of the XML.
struct KdbxInnerHeader
{
    std::uint32_t streamId = 0;
    QByteArray streamKey;
    qsizetype length = 0;
};
KdbxInnerHeader parseKdbxInnerHeader(QByteArrayView data);

// The stream that hides protected values: 2 Salsa20, 3 ChaCha20; 0 (none) gives nullptr.
std::unique_ptr<KeyStream> kdbxInnerStream(std::uint32_t id, QByteArrayView key);
