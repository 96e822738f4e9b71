#pragma once

#include "features/import/data/keepass/kdbx_key.h"
#include "features/import/data/keepass/keepass_database_reader.h"

// Our reader of KeePass database files: KDBX 3.1 (AES-KDF; AES-256 or ChaCha20; Salsa20 for
// protected values; gzip) and KDBX 4 (AES-KDF, Argon2d or Argon2id; HMAC block stream; inner
// header; ChaCha20 or Salsa20 for protected values), opened with a password alone.
class KdbxReader : public KeePassDatabaseReader
{
public:
    explicit KdbxReader(KdbxLimits limits = {}) : m_limits(limits) {}

    KeePassDatabase open(QByteArrayView file, const QString &password) const override;

private:
    KeePassDatabase openVersion3(QByteArrayView file, const struct KdbxHeader &header, const QString &password) const;
    KeePassDatabase openVersion4(QByteArrayView file, const struct KdbxHeader &header, const QString &password) const;

    KdbxLimits m_limits;
};
