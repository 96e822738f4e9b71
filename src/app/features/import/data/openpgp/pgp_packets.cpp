/*
 * Splits OpenPGP data into packets and reads the numbers inside them. PgpReader walks a view that
 * it does not own, and its other reads all go through take, where the bounds are checked.
 * pgpPacketSpans uses it to locate each packet body, and parsePgpPackets copies those bodies out.
 * Removing the armor is a separate step that comes first for text input.
 */
#include "features/import/data/openpgp/pgp_packets.h"

#include <QStringList>

void throwPgpDataEndsEarly()
{
    throw FormatError(QStringLiteral("Data ends early"));
}

// The cast matters where char is signed: 0xD3 would otherwise come back negative.
int PgpReader::octet()
{
    return int(std::uint8_t(take(1)[0]));
}

// Takes at most four octets meaningfully, as more would shift the first ones out of the 32 bits.
quint32 PgpReader::bigEndian(int octets)
{
    const QByteArrayView bytes = take(octets);
    quint32 value = 0;
    for (char c : bytes)
        value = (value << 8) | std::uint8_t(c);
    return value;
}

QByteArrayView PgpReader::take(qsizetype count)
{
    // The check comes before the offset moves, so a failed read leaves the position unchanged.
    if (count < 0 || count > remaining())
        throwPgpDataEndsEarly();
    const QByteArrayView part = m_data.sliced(m_offset, count);
    m_offset += count;
    return part;
}

QByteArrayView PgpReader::mpi()
{
    const quint32 bits = bigEndian(2);
    // Rounds up to whole octets: 263 bits take (263 + 7) / 8 = 33.
    return take(qsizetype((bits + 7) / 8));
}

QByteArray pgpDearmor(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype i = 0;
    // Without a BEGIN line each of these loops runs to the end and the result is empty, not an
    // error.
    while (i < lines.size() && !lines[i].trimmed().startsWith(QLatin1String("-----BEGIN PGP")))
        ++i;
    if (i < lines.size())
        ++i;
    // Armor headers ("Version: …", "Comment: …") end at the first empty line.
    while (i < lines.size() && !lines[i].trimmed().isEmpty())
        ++i;
    if (i < lines.size())
        ++i;
    QByteArray base64;
    for (; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('=')) || line.startsWith(QLatin1String("-----END PGP")))
            break;
        base64 += line.toLatin1();
    }
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError(QStringLiteral("Invalid armor"));
    return *decoded;
}

QList<PgpPacketSpan> pgpPacketSpans(QByteArrayView bytes)
{
    QList<PgpPacketSpan> spans;
    PgpReader reader(bytes);
    while (reader.remaining() > 0) {
        const int header = reader.octet();
        if ((header & 0x80) == 0)
            throw FormatError(QStringLiteral("Not a PGP packet"));
        PgpPacketSpan span;
        qsizetype length = 0;
        if (header & 0x40) {
            span.tag = header & 0x3F;
            const int first = reader.octet();
            // One octet covers lengths up to 191, two octets those up to 8383: 193 followed by 10
            // gives (1 << 8) + 10 + 192 = 458.
            if (first < 192)
                length = first;
            else if (first < 224)
                length = qsizetype((first - 192) << 8) + reader.octet() + 192;
            else if (first == 255)
                length = qsizetype(reader.bigEndian(4));
            else
                throw FormatError(QStringLiteral("Partial body length not supported"));
        } else {
            // The old format keeps the tag in four middle bits and the length's kind in the lowest
            // two: 0x85 is tag 1 with a two-octet length.
            span.tag = (header >> 2) & 0x0F;
            switch (header & 0x03) {
            case 0: length = reader.octet(); break;
            case 1: length = qsizetype(reader.bigEndian(2)); break;
            case 2: length = qsizetype(reader.bigEndian(4)); break;
            // This kind states no length, so the body takes everything that is left and the packet
            // is the last one.
            default: length = reader.remaining(); break;
            }
        }
        // Taken after the length octets have been read, so it points at the body and not at the
        // header.
        span.offset = reader.offset();
        span.length = length;
        // Moves on to the next header and also proves that the body fits, so callers can slice the
        // same data by this span.
        reader.take(length);
        spans.append(span);
    }
    return spans;
}

// The bodies are copies and outlive `bytes`, whereas spans mean something only together with the
// data that was split.
QList<PgpPacket> parsePgpPackets(QByteArrayView bytes)
{
    QList<PgpPacket> packets;
    for (const PgpPacketSpan &span : pgpPacketSpans(bytes))
        packets.append({span.tag, bytes.sliced(span.offset, span.length).toByteArray()});
    return packets;
}
