#include "features/ssh_key/data/ssh_wire_buffer.h"

#include <algorithm>
#include <cstring>

void SshWireBuffer::append(const std::uint8_t *data, std::size_t count)
{
    if (m_size + count > m_bytes.size()) {
        SecureBytes grown(std::max<std::size_t>(64, std::max(m_size + count, m_bytes.size() * 2)));
        if (m_size > 0)
            std::memcpy(grown.data(), m_bytes.data(), m_size);
        m_bytes = std::move(grown); // the old bytes are wiped
    }
    if (count > 0)
        std::memcpy(m_bytes.data() + m_size, data, count);
    m_size += count;
}

void SshWireBuffer::writeUint32(std::uint32_t value)
{
    const std::uint8_t bytes[4] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
                                   std::uint8_t(value)};
    append(bytes, 4);
}

void SshWireBuffer::writeString(QByteArrayView bytes)
{
    writeUint32(std::uint32_t(bytes.size()));
    writeRaw(bytes);
}

void SshWireBuffer::writeMpint(QByteArrayView magnitude)
{
    qsizetype start = 0;
    while (start < magnitude.size() && magnitude[start] == 0)
        ++start;
    const QByteArrayView digits = magnitude.sliced(start);
    const bool highBit = !digits.isEmpty() && (std::uint8_t(digits[0]) & 0x80);
    writeUint32(std::uint32_t(digits.size() + (highBit ? 1 : 0)));
    if (highBit) {
        const std::uint8_t zero = 0;
        append(&zero, 1);
    }
    writeRaw(digits);
}

void SshWireBuffer::writeRaw(QByteArrayView bytes)
{
    append(reinterpret_cast<const std::uint8_t *>(bytes.data()), std::size_t(bytes.size()));
}
