#pragma once

#include "platform/memory/secure_bytes.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// A uniform integer in [0, bound) from any source of uniform 32-bit words, by rejection: words at
// or above the largest multiple of bound that fits in 32 bits are drawn again, so that no value
// is favoured (a plain word % bound would favour the low values).
template<typename NextWord>
std::uint32_t uniformBelow(std::uint32_t bound, NextWord &&nextWord)
{
    if (bound == 0)
        throw std::invalid_argument("uniformBelow: bound must be at least 1");
    constexpr std::uint64_t kWords = std::uint64_t(1) << 32;
    const std::uint64_t limit = kWords - kWords % bound;
    for (;;) {
        const std::uint32_t word = nextWord();
        if (word < limit)
            return word % bound;
    }
}

// Draws from the operating system's CSPRNG (OpenSSL's DRBG), fetched a block at a time so that
// thousands of small draws stay cheap. Not shared between threads; unused bytes are wiped when
// it goes.
class SecureRandom
{
public:
    std::uint32_t nextWord();
    std::uint32_t below(std::uint32_t bound)
    {
        return uniformBelow(bound, [this] { return nextWord(); });
    }

private:
    static constexpr std::size_t kBlockSize = 512;
    SecureBytes m_block;
    std::size_t m_used = 0;
};
