// MEGA's answers: any bytes as a command answer, a node list searched for the backup folder and
// its backups, as encrypted attributes, and as an account's private and public keys give results
// or the parsers' own failures.

#include "core/crypto/crypto_primitives.h"
#include "core/errors.h"
#include "features/cloud_backup/data/mega_answer.h"
#include "features/cloud_backup/data/mega_crypto.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray masterKey(16, 'm');
    try {
        const QJsonValue first = MegaAnswer::firstResult(body);
        MegaAnswer::loginErrorCode(first);
        const QJsonObject result = MegaAnswer::resultObject(first);
        MegaAnswer::optionalSize(result, "s");
        const std::vector<MegaAnswer::MegaNode> nodes = MegaAnswer::nodes(result);
        if (const auto root = MegaAnswer::rootHandle(nodes)) {
            const auto folder = MegaAnswer::findFolder(nodes, *root, QStringLiteral("Olvarin Backups"), masterKey);
            MegaAnswer::backupNodes(nodes, folder.value_or(*root), QStringLiteral("olvarin_backup_"), masterKey);
        }
        MegaAnswer::unwrapFileKey(MegaAnswer::keyBytesOf(MegaAnswer::requiredText(result, "k")), masterKey);
    } catch (const CodedException &) {
    } catch (const FormatError &) {
    }
    // The same bytes as attributes, and as a private key and session challenge.
    try {
        MegaCrypto::decryptAttributes(body, masterKey);
    } catch (const FormatError &) {
    } catch (const CryptoError &) {
    }
    try {
        MegaCrypto::decryptSessionId(QString::fromLatin1(body.left(64)), body);
    } catch (const CodedException &) {
    } catch (const FormatError &) {
    }
    // As an unwrapped private key, checked on its own and against a public key.
    try {
        MegaCrypto::checkedPublicExponent(body);
    } catch (const CodedException &) {
    } catch (const FormatError &) {
    }
    try {
        MegaCrypto::publicKeyMatches(QString::fromLatin1(body.left(96)), body.mid(96));
    } catch (const CodedException &) {
    } catch (const FormatError &) {
    }
    MegaCrypto::isSessionId(QString::fromLatin1(body));
    return 0;
}
