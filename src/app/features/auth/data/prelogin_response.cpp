#include "features/auth/data/prelogin_response.h"

#include "core/crypto/kdf_bounds.h"
#include "core/network/http_response.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

std::optional<int> optionalInt(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw JsonTypeError(QStringLiteral("\"%1\" is not a number").arg(key));
    // A fraction or a number beyond the integers is refused rather than converted: converting a
    // huge double to int is undefined, and no sound parameter set holds one.
    const double number = value.toDouble();
    if (number != std::trunc(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        throw KdfOutOfRangeException();
    return int(number);
}

int requiredInt(const QJsonObject &json, const QString &key)
{
    const std::optional<int> value = optionalInt(json, key);
    if (!value)
        throw JsonTypeError(QStringLiteral("\"%1\" is missing").arg(key));
    return *value;
}

QByteArray numberOrNull(const std::optional<int> &value)
{
    return value ? QByteArray::number(*value) : QByteArray("null");
}

} // namespace

PreloginResponse PreloginResponse::fromJson(const QJsonObject &json)
{
    PreloginResponse response;
    response.kdf = requiredInt(json, QStringLiteral("kdf"));
    response.kdfIterations = requiredInt(json, QStringLiteral("kdfIterations"));
    response.kdfMemory = optionalInt(json, QStringLiteral("kdfMemory"));
    response.kdfParallelism = optionalInt(json, QStringLiteral("kdfParallelism"));
    return response;
}

bool PreloginResponse::isWithinBounds() const
{
    switch (kdf) {
    case kKdfPbkdf2Sha256: return KdfBounds::pbkdf2Allowed(kdfIterations);
    case kKdfArgon2id:
        return KdfBounds::argon2Allowed(kdfIterations, qint64(kdfMemory.value_or(kDefaultArgon2MemoryMiB)) * 1024,
                                        kdfParallelism.value_or(kDefaultArgon2Parallelism));
    default: return true; // refused as unsupported where it is used
    }
}

QByteArray PreloginResponse::toJsonText() const
{
    // Written by hand: QJsonObject would sort the keys, and the stored form keeps this order.
    return "{\"kdf\":" + QByteArray::number(kdf) + ",\"kdfIterations\":" + QByteArray::number(kdfIterations)
           + ",\"kdfMemory\":" + numberOrNull(kdfMemory) + ",\"kdfParallelism\":" + numberOrNull(kdfParallelism) + "}";
}

QJsonObject PreloginResponse::toJson() const
{
    return QJsonDocument::fromJson(toJsonText()).object();
}
