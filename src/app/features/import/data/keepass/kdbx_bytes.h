#pragma once

#include <QByteArrayView>

#include <cstdint>

// Little-endian reads from a byte view that never run past its end: every read checks the
// remaining length first and fails the file as damaged otherwise.
class KdbxBytes
{
public:
    explicit KdbxBytes(QByteArrayView data) : m_data(data) {}

    qsizetype position() const { return m_pos; }
    qsizetype remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    QByteArrayView take(qsizetype count);

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

std::uint32_t kdbxLe32(QByteArrayView bytes);
std::uint64_t kdbxLe64(QByteArrayView bytes);
QByteArray kdbxLe64Bytes(std::uint64_t value);
