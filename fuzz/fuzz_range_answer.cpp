// The password range API's answer: "SUFFIX:COUNT" lines from a server we do not control.
#include "features/password_health/data/range_answer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first line is the suffix looked for, the rest the answer.
    const qsizetype newline = input.indexOf('\n');
    const QString suffix = QString::fromLatin1(newline < 0 ? input : input.left(newline));
    const QByteArray answer = newline < 0 ? QByteArray() : input.mid(newline + 1);
    rangeAnswerListsSuffix(answer, suffix);
    rangeAnswerListsSuffix(answer, sha1Hex(suffix).mid(5));
    return 0;
}
