#include "features/auth/data/prelogin_response.h"

#include "core/network/http_response.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

std::optional<int> optionalInt(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw JsonTypeError(QStringLiteral("\"%1\" is not a number").arg(key));
    return int(value.toDouble());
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

QByteArray PreloginResponse::toJsonText() const
{
    // Written by hand: QJsonObject would sort the keys, and the stored form keeps this order.
    return "{\"kdf\":" + QByteArray::number(kdf) + ",\"kdfIterations\":" + QByteArray::number(kdfIterations)
           + ",\"kdfMemory\":" + numberOrNull(kdfMemory) + ",\"kdfParallelism\":"
           + numberOrNull(kdfParallelism) + "}";
}

QJsonObject PreloginResponse::toJson() const
{
    return QJsonDocument::fromJson(toJsonText()).object();
}
