/*
 * Turns a password into the 32-byte transformed key from which the reader derives its cipher and
 * HMAC keys. The password is first hashed to a composite key; then the function the header names,
 * made slow by its rounds or passes, stretches it. The parameters come from the file itself, so
 * presence, type and cost are checked against the format and KdbxLimits before any of the slow
 * work starts.
 */
#include "features/import/data/keepass/kdbx_key.h"

#include "core/crypto/crypto_primitives.h"
#include "features/import/data/keepass/kdbx_bytes.h"
#include "features/import/data/keepass/kdbx_failure.h"
#include "features/import/data/keepass/kdbx_header.h"

namespace {

const QByteArray kAesKdf = QByteArray::fromBase64("ydnzmmKKRGC/dA0IwYpP6g==");
const QByteArray kArgon2d = QByteArray::fromBase64("72Nt34wpREuR96mkA+MKDA==");
const QByteArray kArgon2id = QByteArray::fromBase64("nimLGVbbR3OyPfw+xvCh5g==");

constexpr std::uint8_t kUInt32 = 0x04;
constexpr std::uint8_t kUInt64 = 0x05;
constexpr std::uint8_t kBytes = 0x42;

// The result refers into the map, so it is valid only while the map lives unchanged. A missing
// key, another type byte or a wrong length is corrupt; the default size of -1 accepts any length,
// as the salt needs.
const KdbxVariant &parameter(const KdbxVariantMap &map, const char *key, std::uint8_t type, qsizetype size = -1)
{
    const auto it = map.constFind(QString::fromLatin1(key));
    if (it == map.cend() || it->type != type || (size >= 0 && it->bytes.size() != size))
        KdbxFailure::corrupt(QStringLiteral("bad key derivation parameter %1").arg(QLatin1String(key)));
    return *it;
}

SecureBytes aesKdf(QByteArrayView seed, std::uint64_t rounds, const SecureBytes &compositeKey, const KdbxLimits &limits)
{
    if (seed.size() != 32)
        KdbxFailure::corrupt(QStringLiteral("bad AES key derivation seed"));
    // The limit itself is still allowed. The check must come before the rounds run, since their
    // number is read from the file.
    if (rounds > limits.maxAesRounds)
        KdbxFailure::kdfOutOfRange();
    const SecureBytes transformed = aes256EcbRounds(seed, compositeKey.view(), rounds);
    return SecureBytes::fromByteArray(sha256(transformed.view()));
}

} // namespace

SecureBytes kdbxCompositeKey(const QString &password)
{
    SecureBytes utf8 = SecureBytes::fromByteArray(password.toUtf8());
    // The outer hash is taken over the joined hashes of all key parts. A password is the only part
    // here, hence the hash of a single hash.
    return SecureBytes::fromByteArray(sha256(sha256(utf8.view())));
}

SecureBytes kdbxTransformedKey(const KdbxHeader &header, const SecureBytes &compositeKey, const KdbxLimits &limits)
{
    // KDBX 3.1 has no parameter dictionary: its seed and round count are header fields of their
    // own, and AES-KDF is its one function.
    if (header.majorVersion < 4)
        return aesKdf(header.transformSeed, header.transformRounds, compositeKey, limits);

    const KdbxVariantMap &p = header.kdfParameters;
    const QByteArray uuid = parameter(p, "$UUID", kBytes, 16).bytes;
    if (uuid == kAesKdf)
        return aesKdf(parameter(p, "S", kBytes).bytes, kdbxLe64(parameter(p, "R", kUInt64, 8).bytes), compositeKey,
                      limits);
    if (uuid != kArgon2d && uuid != kArgon2id)
        KdbxFailure::unsupported(QStringLiteral("key derivation %1").arg(QString::fromLatin1(uuid.toBase64())));

    const QByteArray salt = parameter(p, "S", kBytes).bytes;
    const std::uint64_t memoryBytes = kdbxLe64(parameter(p, "M", kUInt64, 8).bytes);
    const std::uint64_t iterations = kdbxLe64(parameter(p, "I", kUInt64, 8).bytes);
    const std::uint32_t parallelism = kdbxLe32(parameter(p, "P", kUInt32, 4).bytes);
    const std::uint32_t version = kdbxLe32(parameter(p, "V", kUInt32, 4).bytes);
    // The argon2 call below passes neither value. Leaving them out silently would derive another
    // key, and a correct password would then be reported as wrong.
    if (p.contains(QStringLiteral("K")) || p.contains(QStringLiteral("A")))
        KdbxFailure::unsupported(QStringLiteral("Argon2 with a secret or associated data"));
    // The file gives bytes, Argon2 wants KiB, and the division rounds down: 8191 bytes become 7
    // KiB and are refused as less than 8.
    const std::uint64_t memoryKiB = memoryBytes / 1024;
    if (memoryKiB < 8 || iterations < 1 || parallelism < 1)
        KdbxFailure::corrupt(QStringLiteral("bad Argon2 parameters"));
    // The product comes last on purpose: by then both factors are within their own limits, so with
    // the default limits it cannot overflow 64 bits. 65536 KiB with 256 passes gives exactly
    // 16777216 and is allowed; 257 passes are not.
    if (memoryKiB > limits.maxArgon2MemoryKiB || iterations > limits.maxArgon2Iterations
        || parallelism > limits.maxArgon2Parallelism || memoryKiB * iterations > limits.maxArgon2Work)
        KdbxFailure::kdfOutOfRange();
    try {
        return argon2(uuid == kArgon2d ? Argon2Type::D : Argon2Type::Id, version, compositeKey.view(), salt,
                      std::uint32_t(iterations), std::uint32_t(memoryKiB), parallelism, 32);
    } catch (const CryptoError &error) {
        // An odd version or a salt libargon2 refuses.
        KdbxFailure::unsupported(error.code());
    }
}
