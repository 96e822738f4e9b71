#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <vector>

// Owning byte buffer for key material and other secrets: zero-filled whenever its bytes are dropped
// (destruction, assignment, clear). Copies are explicit deep copies.
class SecureBytes
{
public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size) : m_bytes(size, 0) {}
    SecureBytes(const std::uint8_t *data, std::size_t size) : m_bytes(data, data + size) {}
    static SecureBytes fromByteArray(const QByteArray &bytes)
    {
        return SecureBytes(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    }

    SecureBytes(const SecureBytes &other) : m_bytes(other.m_bytes) {}
    SecureBytes(SecureBytes &&other) noexcept : m_bytes(std::move(other.m_bytes)) { other.m_bytes.clear(); }
    SecureBytes &operator=(const SecureBytes &other)
    {
        if (this != &other) {
            wipe();
            m_bytes = other.m_bytes;
        }
        return *this;
    }
    SecureBytes &operator=(SecureBytes &&other) noexcept
    {
        if (this != &other) {
            wipe();
            m_bytes = std::move(other.m_bytes);
            other.m_bytes.clear();
        }
        return *this;
    }
    ~SecureBytes() { wipe(); }

    void clear() { wipe(); }
    bool isEmpty() const { return m_bytes.empty(); }
    std::size_t size() const { return m_bytes.size(); }
    std::uint8_t *data() { return m_bytes.data(); }
    const std::uint8_t *data() const { return m_bytes.data(); }
    std::uint8_t &operator[](std::size_t i) { return m_bytes[i]; }
    std::uint8_t operator[](std::size_t i) const { return m_bytes[i]; }

    // A slice as a new buffer; the caller owns the copy.
    SecureBytes mid(std::size_t offset, std::size_t length) const
    {
        return SecureBytes(m_bytes.data() + offset, length);
    }
    // Leaves the secure world: only for values that must cross an API taking QByteArray.
    QByteArray toByteArray() const
    {
        return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), qsizetype(m_bytes.size()));
    }
    // A read-only view for APIs taking bytes; valid while this buffer is alive and unchanged.
    QByteArrayView view() const { return QByteArrayView(m_bytes.data(), qsizetype(m_bytes.size())); }
    static SecureBytes fromView(QByteArrayView bytes)
    {
        return SecureBytes(reinterpret_cast<const std::uint8_t *>(bytes.data()), std::size_t(bytes.size()));
    }
    bool operator==(const SecureBytes &other) const { return m_bytes == other.m_bytes; }

private:
    void wipe()
    {
        if (!m_bytes.empty()) {
            volatile std::uint8_t *p = m_bytes.data();
            for (std::size_t i = 0; i < m_bytes.size(); ++i)
                p[i] = 0;
        }
        m_bytes.clear();
    }

    std::vector<std::uint8_t> m_bytes;
};
