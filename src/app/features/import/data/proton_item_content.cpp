/*
 * Decodes the protobuf message of one Proton Pass item field by field. decodeProtonItem walks the
 * outer fields with a ProtoWireReader and hands each metadata or login message to its own decoder,
 * which runs a new reader over just those bytes. Each loop reads a key and then has to consume the
 * whole value, by readBytes or skipField, since the reader's position is all that marks the next
 * field.
 */
#include "features/import/data/proton_item_content.h"

#include "core/errors.h"

#include <QByteArrayView>

namespace {

// Reads protobuf's wire format: varints, length-delimited fields, and skipping by wire type.
class ProtoWireReader
{
public:
    explicit ProtoWireReader(QByteArrayView data) : m_data(data) {}

    bool atEnd() const { return m_position >= m_data.size(); }

    // Base-128, least significant group first; bits beyond 63 are dropped and a varint cut off by
    // the end of the data ends there.
    quint64 readVarint()
    {
        // The octets 0xAC 0x02 give 44 + (2 << 7) = 300.
        quint64 value = 0;
        int shift = 0;
        while (m_position < m_data.size()) {
            const std::uint8_t byte = std::uint8_t(m_data[m_position++]);
            // Shifting a 64-bit value by 64 or more is undefined, so groups past the tenth are
            // consumed without being used.
            if (shift < 64)
                value |= quint64(byte & 0x7F) << shift;
            shift += 7;
            if ((byte & 0x80) == 0)
                break;
        }
        return value;
    }

    QByteArrayView readBytes()
    {
        const quint64 length = readVarint();
        // Compared as unsigned before the cast, so a huge length cannot turn into a negative
        // qsizetype; m_position stays within the data, so the difference is not negative.
        if (length > quint64(m_data.size() - m_position))
            throw FormatError(QStringLiteral("Data ends early"));
        const QByteArrayView bytes = m_data.sliced(m_position, qsizetype(length));
        m_position += qsizetype(length);
        return bytes;
    }

    void skipField(int wireType)
    {
        switch (wireType) {
        case 0: readVarint(); return;
        case 1: skip(8); return;
        case 2: readBytes(); return;
        case 5: skip(4); return;
        }
        throw FormatError(QStringLiteral("Unknown wire type: %1").arg(wireType));
    }

private:
    void skip(qsizetype count)
    {
        if (count > m_data.size() - m_position)
            throw FormatError(QStringLiteral("Data ends early"));
        m_position += count;
    }

    QByteArrayView m_data;
    qsizetype m_position = 0;
};

struct ProtoFieldKey
{
    quint64 number;
    int wireType;
};

ProtoFieldKey readFieldKey(ProtoWireReader &reader)
{
    const quint64 key = reader.readVarint();
    // Key 26 is field 3 with wire type 2: 26 >> 3 = 3 and 26 & 7 = 2.
    return {key >> 3, int(key & 7)};
}

QString protoText(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

void decodeProtonMetadata(QByteArrayView bytes, ProtonItemContent &content)
{
    ProtoWireReader reader(bytes);
    while (!reader.atEnd()) {
        const ProtoFieldKey field = readFieldKey(reader);
        if (field.number == 1)
            content.name = protoText(reader.readBytes());
        else if (field.number == 2)
            content.note = protoText(reader.readBytes());
        else
            reader.skipField(field.wireType);
    }
}

ProtonLoginContent decodeProtonLogin(QByteArrayView bytes)
{
    ProtonLoginContent login;
    ProtoWireReader reader(bytes);
    while (!reader.atEnd()) {
        const ProtoFieldKey field = readFieldKey(reader);
        switch (field.number) {
        case 1: login.email = protoText(reader.readBytes()); break;
        case 2: login.password = protoText(reader.readBytes()); break;
        case 3: login.urls.append(protoText(reader.readBytes())); break;
        case 4: {
            const QString totp = protoText(reader.readBytes());
            // A later empty code also clears an earlier one.
            login.totp = totp.isEmpty() ? std::nullopt : std::optional<QString>(totp);
            break;
        }
        case 6: login.username = protoText(reader.readBytes()); break;
        default: reader.skipField(field.wireType);
        }
    }
    return login;
}

} // namespace

ProtonItemContent decodeProtonItem(QByteArrayView bytes)
{
    ProtonItemContent content;
    ProtoWireReader reader(bytes);
    while (!reader.atEnd()) {
        const ProtoFieldKey field = readFieldKey(reader);
        // A known number with another wire type falls through to skipField, which steps over it by
        // the type it has.
        if (field.number == 1 && field.wireType == 2) {
            // The last metadata message read gives both texts, absent ones as empty.
            content.name.clear();
            content.note.clear();
            decodeProtonMetadata(reader.readBytes(), content);
        } else if (field.number == 2 && field.wireType == 2) {
            // Replaces the whole login, so nothing of an earlier login message is merged in; even
            // an empty message makes the item a login.
            content.login = decodeProtonLogin(reader.readBytes());
        } else {
            reader.skipField(field.wireType);
        }
    }
    return content;
}
