#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Writes the few CBOR items (RFC 8949) that WebAuthn objects are made of, in definite lengths.
// A map or an array is announced with its item count; its items follow.
class CborWriter
{
public:
    CborWriter &integer(std::int64_t value);
    CborWriter &bytes(const QByteArray &value);
    CborWriter &text(const QString &value);
    CborWriter &array(std::uint64_t count);
    CborWriter &map(std::uint64_t count);
    // An item already encoded elsewhere, copied as it is.
    CborWriter &encoded(const QByteArray &item);

    const QByteArray &data() const { return m_data; }

private:
    void head(std::uint8_t majorType, std::uint64_t argument);

    QByteArray m_data;
};
