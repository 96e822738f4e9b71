/*
 * Decodes little-endian numbers byte by byte, so the result does not depend on the machine's byte
 * order. The reading methods of `KdbxBytes` all go through `take`, which holds the one bounds
 * check and moves the position.
 */
#include "features/import/data/keepass/kdbx_bytes.h"

#include "features/import/data/keepass/kdbx_failure.h"

#include <QByteArray>

std::uint64_t kdbxLe64(QByteArrayView bytes)
{
    std::uint64_t value = 0;
    // Starts at the highest byte: 01 02 gives 0x0201, or 513. Shorter input counts as
    // zero-extended, and an empty view gives 0.
    for (qsizetype i = std::min<qsizetype>(bytes.size(), 8) - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[i]);
    return value;
}

std::uint32_t kdbxLe32(QByteArrayView bytes)
{
    return std::uint32_t(kdbxLe64(bytes.first(std::min<qsizetype>(bytes.size(), 4))));
}

QByteArray kdbxLe64Bytes(std::uint64_t value)
{
    QByteArray out(8, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        out[i] = char(std::uint8_t(value >> (8 * i)));
    return out;
}

QByteArrayView KdbxBytes::take(qsizetype count)
{
    if (count < 0 || count > remaining())
        KdbxFailure::corrupt(QStringLiteral("unexpected end of data"));
    // The result is a view, not a copy, so the underlying bytes must outlive it.
    const QByteArrayView part = m_data.sliced(m_pos, count);
    m_pos += count;
    return part;
}

std::uint8_t KdbxBytes::u8()
{
    return std::uint8_t(take(1)[0]);
}

std::uint16_t KdbxBytes::u16()
{
    return std::uint16_t(kdbxLe64(take(2)));
}

std::uint32_t KdbxBytes::u32()
{
    return std::uint32_t(kdbxLe64(take(4)));
}

std::uint64_t KdbxBytes::u64()
{
    return kdbxLe64(take(8));
}
