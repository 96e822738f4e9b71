// Feeds arbitrary bytes to the KeePass reader. The first byte picks the stage: a whole file
// (opened with the fixtures' password, under small key-derivation limits so that a file asking
// for hours of work is refused quickly), or the stages behind the encryption, which a random
// file never reaches through the integrity checks: the KDBX 4 inner header with its XML, gzip
// with XML, and the XML alone with protected values.
#include "core/crypto/stream_ciphers.h"
#include "features/import/data/keepass/kdbx_payload.h"
#include "features/import/data/keepass/kdbx_reader.h"
#include "features/import/data/keepass/kdbx_xml.h"
#include "platform/platform_error.h"

#include <cstddef>
#include <cstdint>

namespace {

void checkTree(const KeePassGroup &group)
{
    for (const KeePassGroup &child : group.groups)
        checkTree(child);
    for (const KeePassEntry &entry : group.entries) {
        if (entry.uuid.size() > 1 << 20)
            __builtin_trap();
    }
}

KdbxLimits smallLimits()
{
    KdbxLimits limits;
    limits.maxAesRounds = 10'000;
    limits.maxArgon2MemoryKiB = 1024;
    limits.maxArgon2Iterations = 4;
    limits.maxArgon2Work = 4096;
    limits.maxArgon2Parallelism = 2;
    limits.maxContentBytes = 8 * 1024 * 1024;
    return limits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    try {
        switch (data[0] % 4) {
        case 0: checkTree(KdbxReader(smallLimits()).open(input, QStringLiteral("fixture-Pässword 1")).root); break;
        case 1: {
            const KdbxInnerHeader inner = parseKdbxInnerHeader(input);
            const std::unique_ptr<KeyStream> stream = kdbxInnerStream(inner.streamId, inner.streamKey);
            checkTree(parseKdbxXml(input.sliced(inner.length), stream.get()).root);
            break;
        }
        case 2: {
            const QByteArray xml = kdbxGunzip(input, 8 * 1024 * 1024);
            Salsa20Stream stream(QByteArray(32, 'k'), QByteArray(8, 'n'));
            checkTree(parseKdbxXml(xml, &stream).root);
            break;
        }
        case 3: {
            ChaCha20Stream stream(QByteArray(32, 'k'), QByteArray(12, 'n'));
            checkTree(parseKdbxXml(input, &stream).root);
            break;
        }
        }
    } catch (const PlatformError &) {
        // Refused input is the expected outcome for nearly every case.
    }
    return 0;
}
