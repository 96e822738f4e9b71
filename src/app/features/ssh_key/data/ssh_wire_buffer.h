#pragma once

#include "platform/memory/secure_bytes.h"

#include <QByteArrayView>

#include <cstdint>

// Bytes in the SSH wire encoding (RFC 4251, section 5). The bytes may be key material: they are
// wiped when the buffer grows or goes.
class SshWireBuffer
{
public:
    void writeUint32(std::uint32_t value);
    // A uint32 length, then the bytes.
    void writeString(QByteArrayView bytes);
    // A non-negative integer given as its big-endian magnitude (leading zeros allowed): zero is
    // an empty string; otherwise the magnitude without leading zeros, with one 0x00 in front
    // when its top bit is set, so that it does not read as negative.
    void writeMpint(QByteArrayView magnitude);
    void writeRaw(QByteArrayView bytes);

    std::size_t size() const { return m_size; }
    SecureBytes bytes() const { return m_bytes.mid(0, m_size); }

private:
    void append(const std::uint8_t *data, std::size_t count);

    SecureBytes m_bytes;
    std::size_t m_size = 0;
};
