// Feeds arbitrary bytes to the OpenPGP reader. The first byte picks the stage: an armored text
// of secret keys (unlocked with a fixed passphrase, the string-to-key work bounded so that a
// packet asking for 65 million hashed octets does not stall the run), an encrypted message
// tried with an RSA and a Curve25519 key made at start, or the packet stream behind the
// encryption (literal and compressed data), which a random message never reaches through the
// integrity check.
#include "core/crypto/key_pair_generation.h"
#include "core/errors.h"
#include "features/import/data/openpgp/pgp_message.h"
#include "features/import/data/openpgp/pgp_packets.h"
#include "features/import/data/openpgp/pgp_secret_key.h"

#include <cstddef>
#include <cstdint>

namespace {

QList<PgpSecretKey> fuzzKeys()
{
    PgpSecretKey rsa;
    rsa.keyId = QByteArray(8, '\0');
    rsa.fingerprint = QByteArray(20, 'f');
    rsa.material = PgpRsaSecretKey{generateRsaKeyPair(1024, 65537)};
    PgpSecretKey curve;
    curve.keyId = QByteArray(8, 'c');
    curve.fingerprint = QByteArray(20, 'g');
    curve.material = PgpCurve25519SecretKey{SecureBytes::fromByteArray(QByteArray(32, 'x')),
                                            QByteArray::fromHex("2b060104019755010501"),
                                            QByteArray::fromHex("03010807")};
    return {rsa, curve};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QList<PgpSecretKey> keys = fuzzKeys();
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        switch (data[0] % 3) {
        case 0: {
            const QList<PgpSecretKey> unlocked = unlockPgpSecretKeys(QString::fromUtf8(input),
                                                                     SecureBytes::fromByteArray("passphrase"), 1 << 16);
            for (const PgpSecretKey &key : unlocked)
                if (key.fingerprint.size() != 20 || key.keyId.size() != 8)
                    __builtin_trap();
            break;
        }
        case 1: decryptPgpMessage(input, keys); break;
        default: pgpLiteralData(SecureBytes::fromByteArray(input), 1 << 16); break;
        }
    } catch (const FormatError &) {
        // malformed input is refused with a format error: the expected outcome
    }
    return 0;
}
