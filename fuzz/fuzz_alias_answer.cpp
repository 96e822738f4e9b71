// The answers of the alias services: any bytes give an address, an empty text or JsonTypeError.

#include "core/network/http_response.h"
#include "features/email_alias/data/alias_answer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        AliasAnswer::addyEmail(body);
    } catch (const JsonTypeError &) {
    }
    try {
        AliasAnswer::simpleLoginEmail(body);
    } catch (const JsonTypeError &) {
    }
    return 0;
}
