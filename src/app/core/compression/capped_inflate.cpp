/*
 * Unpacks a deflate stream into a buffer that grows to at most one byte past the limit.
 * InflateStream owns the zlib state, and inflateCapped feeds it input, enlarges the buffer when it
 * is full and settles the status. The result starts as Corrupt with no bytes, so an early return
 * reports that unless the status was set first.
 */
#include "core/compression/capped_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

// zlib reads the framing from this number: with MAX_WBITS at 15, 31 means gzip, 15 means zlib and
// -15 means no header or checksum at all.
int windowBits(DeflateFraming framing)
{
    switch (framing) {
    case DeflateFraming::Gzip: return 16 + MAX_WBITS;
    case DeflateFraming::Zlib: return MAX_WBITS;
    case DeflateFraming::Raw: return -MAX_WBITS;
    }
    return MAX_WBITS;
}

class InflateStream
{
public:
    // The zeroed m_stream makes zlib use its default allocators. m_ready keeps the destructor from
    // ending a stream that was never opened.
    explicit InflateStream(DeflateFraming framing) { m_ready = inflateInit2(&m_stream, windowBits(framing)) == Z_OK; }
    ~InflateStream()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    // A copy would point at the same zlib state and free it a second time.
    InflateStream(const InflateStream &) = delete;
    InflateStream &operator=(const InflateStream &) = delete;

    bool ready() const { return m_ready; }
    z_stream &stream() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

constexpr std::size_t kChunk = 64 * 1024;

} // namespace

InflateResult inflateCapped(QByteArrayView data, DeflateFraming framing, qsizetype maxBytes)
{
    InflateResult result;
    InflateStream inflater(framing);
    if (!inflater.ready() || maxBytes < 0)
        return result;
    z_stream &z = inflater.stream();
    const auto *input = reinterpret_cast<const Bytef *>(data.data());
    qsizetype inputLeft = data.size();
    // The byte past the limit tells output of exactly maxBytes from output that is too long.
    SecureBytes buffer(std::min<std::size_t>(kChunk, std::size_t(maxBytes) + 1));
    std::size_t produced = 0;
    for (;;) {
        if (z.avail_in == 0 && inputLeft > 0) {
            // zlib counts in uInt: hand over a very large input in pieces.
            z.next_in = const_cast<Bytef *>(input);
            z.avail_in = uInt(std::min<qsizetype>(inputLeft, UINT_MAX));
            input += z.avail_in;
            inputLeft -= z.avail_in;
        }
        // With maxBytes 100000 the buffer goes from 65536 to 100001 bytes; filling that too means
        // the limit is passed.
        if (produced == buffer.size()) {
            if (qsizetype(produced) > maxBytes) {
                result.status = InflateResult::Status::TooLarge;
                return result;
            }
            SecureBytes bigger(std::min<std::size_t>(buffer.size() * 2, std::size_t(maxBytes) + 1));
            std::copy(buffer.data(), buffer.data() + produced, bigger.data());
            buffer = std::move(bigger);
        }
        z.next_out = buffer.data() + produced;
        z.avail_out = uInt(std::min<std::size_t>(buffer.size() - produced, UINT_MAX));
        const uInt room = z.avail_out;
        const int status = inflate(&z, Z_NO_FLUSH);
        produced += room - z.avail_out;
        // Input after the end of the stream is ignored.
        if (status == Z_STREAM_END)
            break;
        // No progress with room left means the input ended before the stream did.
        if ((status != Z_OK && status != Z_BUF_ERROR) || (status == Z_BUF_ERROR && z.avail_out > 0 && inputLeft == 0))
            return result;
    }
    if (qsizetype(produced) > maxBytes) {
        result.status = InflateResult::Status::TooLarge;
        return result;
    }
    result.status = InflateResult::Status::Complete;
    result.bytes = buffer.mid(0, produced);
    return result;
}
