/*
 * Turns MEGA's JSON answers into results, nodes and keys, and throws coded exceptions for answers
 * it cannot use. A body goes through firstResult and resultObject to nodes, which gives a flat
 * list that rootHandle, findFolder and backupNodes search by type and parent handle. Names are
 * stored encrypted, so the searches by name decrypt each candidate with nodeName and the master
 * key. wrapFileKey and unwrapFileKey convert between a file's key and nonce and the node key kept
 * at MEGA.
 */
#include "features/cloud_backup/data/mega_answer.h"

#include "core/coded_failures.h"
#include "core/crypto/aes128.h"
#include "core/crypto/crypto_primitives.h"
#include "features/cloud_backup/data/mega_crypto.h"
#include "features/cloud_backup/domain/cloud_backup_logging.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace MegaAnswer {

namespace {

[[noreturn]] void failMegaAnswer(const char *member)
{
    // The member's name goes to the log only; the exception carries just the service's name.
    qCWarning(lcMEGA, "unexpected answer (no \"%s\")", member);
    throw DetailedException(QStringLiteral("cloud_unexpected_answer"), QStringLiteral("MEGA"));
}

// MEGA's codes are small whole numbers; anything else is shown as JSON writes it.
QString megaErrorNumber(double value)
{
    // The bound keeps the cast within qint64 and the number exact: -9.0 is shown as "-9".
    // Fractions, huge values and infinities take the other way.
    if (std::isfinite(value) && std::abs(value) < 1.0e15 && std::floor(value) == value)
        return QString::number(qint64(value));
    return QString::number(value);
}

// The AES-128 key that wraps node keys: the master key's first 16 bytes.
QByteArrayView masterKeyBlock(QByteArrayView masterKey)
{
    // Must come before first(), which requires that many bytes to be there. A longer master key is
    // cut, not refused.
    if (masterKey.size() < kAes128KeySize)
        throw CryptoError(QStringLiteral("AES-128 key must be 16 bytes"));
    return masterKey.first(kAes128KeySize);
}

} // namespace

QJsonValue firstResult(const QByteArray &body)
{
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (!json.isArray() || json.array().isEmpty()) {
        // A whole answer of one negative number is MEGA's form of a request it refused.
        bool isNumber = false;
        const double code = body.trimmed().toDouble(&isNumber);
        if (isNumber && code < 0 && std::isfinite(code))
            throw ServiceAnswerException(QStringLiteral("mega_error"), QStringLiteral("MEGA"), megaErrorNumber(code));
        throw DetailedException(QStringLiteral("cloud_unexpected_answer"), QStringLiteral("MEGA"));
    }
    return json.array().first();
}

QJsonObject resultObject(const QJsonValue &result)
{
    // Zero or a positive number is no refusal here; it falls through to the object test and fails
    // as unexpected.
    if (result.isDouble() && result.toDouble() < 0)
        throw ServiceAnswerException(QStringLiteral("mega_error"), QStringLiteral("MEGA"),
                                     megaErrorNumber(result.toDouble()));
    if (!result.isObject())
        throw DetailedException(QStringLiteral("cloud_unexpected_answer"), QStringLiteral("MEGA"));
    return result.toObject();
}

std::optional<QString> loginErrorCode(const QJsonValue &result)
{
    // Unlike resultObject, this takes a number of either sign, and zero, as a code, and returns it
    // instead of throwing.
    if (result.isDouble())
        return megaErrorNumber(result.toDouble());
    // toObject gives an empty object for a text, null or array, so such a result carries no code.
    const QJsonValue e = result.toObject().value(QLatin1String("e"));
    if (e.isUndefined())
        return std::nullopt;
    if (e.isDouble())
        return megaErrorNumber(e.toDouble());
    if (e.isString())
        return e.toString();
    // For another JSON type the code is its JSON text: true is encoded as [true], and the brackets
    // are cut off.
    return QString::fromUtf8(QJsonDocument(QJsonArray{e}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QString requiredText(const QJsonObject &result, const char *member)
{
    const QJsonValue value = result.value(QLatin1String(member));
    if (!value.isString())
        failMegaAnswer(member);
    return value.toString();
}

QJsonArray requiredArray(const QJsonObject &result, const char *member)
{
    const QJsonValue value = result.value(QLatin1String(member));
    if (!value.isArray())
        failMegaAnswer(member);
    return value.toArray();
}

std::optional<qint64> optionalSize(const QJsonObject &result, const char *member)
{
    const QJsonValue value = result.value(QLatin1String(member));
    if (!value.isDouble())
        return std::nullopt;
    const double size = value.toDouble();
    // Written as a negation so that NaN is refused too. The limit lies below 2^53, up to which a
    // double holds every whole number exactly.
    if (!(size >= 0) || size > 9.0e15 || std::floor(size) != size)
        return std::nullopt;
    return qint64(size);
}

std::vector<MegaNode> nodes(const QJsonObject &fetchResult)
{
    std::vector<MegaNode> out;
    // A missing "f" fails the whole fetch, while a single odd entry is only passed over.
    for (const QJsonValue entry : requiredArray(fetchResult, "f")) {
        const QJsonObject node = entry.toObject();
        const QJsonValue handle = node.value(QLatin1String("h"));
        if (!handle.isString())
            continue;
        const QJsonValue type = node.value(QLatin1String("t"));
        const QJsonValue ts = node.value(QLatin1String("ts"));
        const double seconds = ts.toDouble(0);
        // A type that is missing or not whole, such as 1.5, becomes -1 and matches none of the
        // kMega values, so the searches ignore that node. The bound on ts keeps the cast within
        // qint64; a time outside it becomes 0.
        out.push_back({
            .handle = handle.toString(),
            .parent = node.value(QLatin1String("p")).toString(),
            .type = type.isDouble() ? type.toInt(-1) : -1,
            .attributes = node.value(QLatin1String("a")).toString(),
            .key = node.value(QLatin1String("k")).toString(),
            .ts = std::isfinite(seconds) && std::abs(seconds) < 1.0e12 ? qint64(seconds) : 0,
        });
    }
    return out;
}

std::optional<QString> rootHandle(const std::vector<MegaNode> &nodes)
{
    for (const MegaNode &node : nodes)
        if (node.type == kMegaRoot)
            return node.handle;
    return std::nullopt;
}

QByteArray keyBytesOf(const QString &keyText)
{
    // Without a ":" lastIndexOf gives -1, so the text is taken from position 0, the whole of it.
    return MegaCrypto::megaBase64Decode(keyText.mid(keyText.lastIndexOf(QLatin1Char(':')) + 1));
}

std::optional<QString> nodeName(const MegaNode &node, QByteArrayView masterKey)
{
    try {
        // Everything that can throw stays inside the try, so one unreadable node does not end a
        // search through the list. A master key that is too short also throws in here and reads as
        // an absent name.
        const QByteArray wrapped = keyBytesOf(node.key);
        if (wrapped.size() < kAes128KeySize)
            return std::nullopt;
        const SecureBytes nodeKey = MegaCrypto::aesEcbDecrypt(masterKeyBlock(masterKey),
                                                              QByteArrayView(wrapped).first(kAes128KeySize));
        const QJsonObject attributes = MegaCrypto::decryptAttributes(MegaCrypto::megaBase64Decode(node.attributes),
                                                                     nodeKey.view());
        return attributes.value(QLatin1String("n")).toString();
    } catch (const std::exception &) {
        // Another client's key layout, a share key we do not hold, or damaged attributes.
        return std::nullopt;
    }
}

std::optional<QString> findFolder(const std::vector<MegaNode> &nodes, const QString &parent, const QString &name,
                                  QByteArrayView masterKey)
{
    for (const MegaNode &node : nodes) {
        // Type and parent are compared first, so only real candidates cost a decryption.
        if (node.type != kMegaFolder || node.parent != parent)
            continue;
        // An absent name equals no text, so an unreadable folder is never a match.
        if (nodeName(node, masterKey) == name)
            return node.handle;
    }
    return std::nullopt;
}

std::vector<MegaBackupNode> backupNodes(const std::vector<MegaNode> &nodes, const QString &folder,
                                        const QString &prefix, QByteArrayView masterKey)
{
    std::vector<MegaBackupNode> out;
    for (const MegaNode &node : nodes) {
        if (node.type != kMegaFile || node.parent != folder)
            continue;
        const std::optional<QString> name = nodeName(node, masterKey);
        if (name && name->startsWith(prefix))
            out.push_back({node.handle, *name, node.ts});
    }
    return out;
}

QByteArray wrapFileKey(QByteArrayView fileKey, QByteArrayView nonce, QByteArrayView masterKey)
{
    if (nonce.size() < 8)
        throw CryptoError(QStringLiteral("MEGA nonce must be 8 bytes"));
    // Eight nonce bytes and eight zeros fill one AES block. With the wrapped file key before it,
    // the node key comes to 16 + 16 = 32 bytes.
    QByteArray nonceBlock = nonce.first(8).toByteArray();
    nonceBlock.append(QByteArray(8, '\0'));
    return MegaCrypto::encryptNodeKey(fileKey, masterKey)
           + MegaCrypto::aesEcbEncrypt(masterKeyBlock(masterKey), nonceBlock);
}

MegaFileKey unwrapFileKey(QByteArrayView nodeKey, QByteArrayView masterKey)
{
    if (nodeKey.size() < kAes128KeySize)
        throw DetailedException(QStringLiteral("cloud_unexpected_answer"), QStringLiteral("MEGA"));
    MegaFileKey out;
    out.key = MegaCrypto::aesEcbDecrypt(masterKeyBlock(masterKey), nodeKey.first(kAes128KeySize));
    if (nodeKey.size() >= 2 * kAes128KeySize) {
        // Bytes 16 to 31 of the node key; later ones are ignored. Decrypted, the first eight are
        // the nonce and the last eight the MAC, or the zeros wrapFileKey puts there.
        const QByteArray second =
            MegaCrypto::aesEcbDecrypt(masterKeyBlock(masterKey), nodeKey.sliced(16, 16)).toByteArray();
        out.nonce = second.first(8);
        if (second.last(8) != QByteArray(8, '\0'))
            out.condensedMac = second.last(8);
    } else {
        // Full length even when unknown, since aesCtrEncrypt and condensedMac refuse a nonce of
        // fewer than eight bytes.
        out.nonce = QByteArray(8, '\0');
    }
    return out;
}

} // namespace MegaAnswer
