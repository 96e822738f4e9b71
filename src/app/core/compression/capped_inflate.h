#pragma once

#include "platform/memory/secure_bytes.h"

#include <QByteArrayView>

// The three framings of a deflate stream that files we read use.
enum class DeflateFraming {
    Gzip, // KDBX payloads
    Zlib, // OpenPGP compressed data, algorithm 2
    Raw,  // OpenPGP compressed data, algorithm 1
};

struct InflateResult
{
    enum class Status { Complete, Corrupt, TooLarge };
    Status status = Status::Corrupt;
    SecureBytes bytes; // empty unless Complete
};

// Unpacks untrusted data without ever holding more than maxBytes + 64 KiB of output, so that a
// small file cannot expand into all of memory. The output may be secret: every buffer it passes
// through is zero-filled. A stream that ends early is Corrupt.
InflateResult inflateCapped(QByteArrayView data, DeflateFraming framing, qsizetype maxBytes);
