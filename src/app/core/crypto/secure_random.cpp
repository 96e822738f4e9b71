#include "core/crypto/secure_random.h"

#include "core/crypto/crypto_primitives.h"

std::uint32_t SecureRandom::nextWord()
{
    if (m_used + 4 > m_block.size()) {
        m_block = randomKey(kBlockSize);
        m_used = 0;
    }
    std::uint8_t *b = m_block.data() + m_used;
    m_used += 4;
    const std::uint32_t word = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8
                               | std::uint32_t(b[3]);
    // A drawn word leaves no trace behind: a password is made of them.
    volatile std::uint8_t *used = b;
    for (int i = 0; i < 4; ++i)
        used[i] = 0;
    return word;
}
