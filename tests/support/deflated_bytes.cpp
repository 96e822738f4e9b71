/*
 * Packs the input with a single deflate call: deflateBound sizes the buffer for the worst case, so
 * Z_FINISH needs no loop, and the result is then cut to total_out.
 */
#include "support/deflated_bytes.h"

#include <zlib.h>

QByteArray deflatedBytes(const QByteArray &data, int windowBits, int level)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}
