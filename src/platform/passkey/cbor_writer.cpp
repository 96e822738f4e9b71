/*
 * Appends CBOR items to one buffer through chainable calls. An item starts with a head that holds
 * its type and its value, length or count; the caller must add as many items as announced, since
 * nothing checks it.
 */
#include "platform/passkey/cbor_writer.h"

void CborWriter::head(std::uint8_t majorType, std::uint64_t argument)
{
    const auto initial = std::uint8_t(majorType << 5);
    if (argument < 24) {
        m_data.append(char(initial | argument));
        return;
    }
    int width = 8;
    std::uint8_t info = 27;
    if (argument <= 0xFF) {
        width = 1;
        info = 24;
    } else if (argument <= 0xFFFF) {
        width = 2;
        info = 25;
    } else if (argument <= 0xFFFFFFFFu) {
        width = 4;
        info = 26;
    }
    // The argument follows in big-endian order: a byte string of 500 bytes starts with 59 01 F4.
    m_data.append(char(initial | info));
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        m_data.append(char((argument >> shift) & 0xFF));
}

CborWriter &CborWriter::integer(std::int64_t value)
{
    // A negative n is stored as -1 - n: -7 becomes 6, written as 0x26. Adding 1 before negating
    // keeps the smallest int64 from overflowing.
    if (value >= 0)
        head(0, std::uint64_t(value));
    else
        head(1, std::uint64_t(-(value + 1)));
    return *this;
}

CborWriter &CborWriter::bytes(const QByteArray &value)
{
    head(2, std::uint64_t(value.size()));
    m_data.append(value);
    return *this;
}

CborWriter &CborWriter::text(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // The length counts UTF-8 bytes, not characters.
    head(3, std::uint64_t(utf8.size()));
    m_data.append(utf8);
    return *this;
}

CborWriter &CborWriter::array(std::uint64_t count)
{
    head(4, count);
    return *this;
}

CborWriter &CborWriter::map(std::uint64_t count)
{
    // The count is of key-value pairs, so twice as many items follow.
    head(5, count);
    return *this;
}

CborWriter &CborWriter::encoded(const QByteArray &item)
{
    m_data.append(item);
    return *this;
}
