#pragma once

#include <QByteArray>

// Bytes packed as a deflate encoder packs them, for a test to unpack. `windowBits` picks the
// framing as zlib's deflateInit2 does (15 zlib, 15 + 16 gzip, -15 raw); `level` is zlib's.
QByteArray deflatedBytes(const QByteArray &data, int windowBits, int level);
