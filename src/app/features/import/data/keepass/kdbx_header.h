#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <cstdint>

// One value of a KDBX 4 variant dictionary (the key-derivation parameters): its type byte and
// its raw little-endian bytes.
struct KdbxVariant
{
    std::uint8_t type = 0;
    QByteArray bytes;
};
using KdbxVariantMap = QHash<QString, KdbxVariant>;

// The outer (unencrypted) header of a KDBX 3.1 or 4 file.
struct KdbxHeader
{
    int majorVersion = 0;
    QByteArray cipherId;
    std::uint32_t compression = 0; // 0 none, 1 gzip
    QByteArray masterSeed;
    QByteArray encryptionIv;
    // KDBX 3.1 only.
    QByteArray transformSeed;
    std::uint64_t transformRounds = 0;
    QByteArray protectedStreamKey;
    QByteArray streamStartBytes;
    std::uint32_t innerStreamId = 0;
    // KDBX 4 only.
    KdbxVariantMap kdfParameters;
    // Where the header ends in the file (KDBX 4: before its hash and HMAC).
    qsizetype length = 0;
};

// Reads the signature, the version and the header fields; fails with keepass_not_a_database,
// keepass_unsupported (other versions) or keepass_corrupt.
KdbxHeader parseKdbxHeader(QByteArrayView file);

// A KDBX 4 variant dictionary (version 1.x).
KdbxVariantMap parseKdbxVariantMap(QByteArrayView bytes);
