#pragma once

// The packet layer of OpenPGP (RFC 4880): ASCII armor and the framing of packets. Only what
// reading a secret key and an encrypted message needs.

#include "core/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// One packet: its tag and its body without the header.
struct PgpPacket
{
    int tag = 0;
    QByteArray body;
};

// Where a packet's body lies in the data that was split.
struct PgpPacketSpan
{
    int tag = 0;
    qsizetype offset = 0;
    qsizetype length = 0;
};

namespace PgpTag {
constexpr int kPublicKeyEncryptedSessionKey = 1;
constexpr int kSecretKey = 5;
constexpr int kSecretSubkey = 7;
constexpr int kCompressedData = 8;
constexpr int kLiteralData = 11;
constexpr int kEncryptedIntegrityProtectedData = 18;
} // namespace PgpTag

// The bytes inside the first armored block ("-----BEGIN PGP …"): the armor headers skipped, the
// checksum line not checked; Windows line ends read like line feeds. Not base64: FormatError.
QByteArray pgpDearmor(const QString &text);

// The packets in order. Throws FormatError "Not a PGP packet" for a header octet without its top
// bit, "Partial body length not supported" for a new-format partial length, and "Data ends
// early" for a header or body that runs past the end.
QList<PgpPacket> parsePgpPackets(QByteArrayView bytes);
QList<PgpPacketSpan> pgpPacketSpans(QByteArrayView bytes);

// Reads big-endian numbers and MPIs from a packet body; every read past the end throws
// FormatError "Data ends early".
class PgpReader
{
public:
    explicit PgpReader(QByteArrayView data, qsizetype offset = 0) : m_data(data), m_offset(offset) {}

    qsizetype offset() const { return m_offset; }
    qsizetype remaining() const { return m_data.size() - m_offset; }
    int octet();
    quint32 bigEndian(int octets);
    QByteArrayView take(qsizetype count);
    // An MPI: a two-octet bit count, then (bits + 7) / 8 octets of a big-endian number.
    QByteArrayView mpi();

private:
    QByteArrayView m_data;
    qsizetype m_offset;
};

[[noreturn]] void throwPgpDataEndsEarly();
