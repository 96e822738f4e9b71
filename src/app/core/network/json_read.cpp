/*
 * Reads single values from JSON answers with strict type checks. The keyed readers fetch through
 * present(), which folds null into undefined, so each needs just one test for absence before its
 * type check; a mismatch ends in wrongType(), which throws.
 */
#include "core/network/json_read.h"

#include <QVariant>

#include <cmath>

namespace {

QJsonValue present(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

[[noreturn]] void wrongType(const char *key, const char *expected)
{
    // Both texts go into one arg() call, so a "%2" inside the key is not taken for a placeholder.
    throw JsonTypeError(QStringLiteral("%1 is not %2").arg(QLatin1String(key), QLatin1String(expected)));
}

} // namespace

namespace JsonRead {

std::optional<QString> optText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = present(json, key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        wrongType(key, "a text");
    return value.toString();
}

bool flag(const QJsonObject &json, const char *key, bool absent)
{
    const QJsonValue value = present(json, key);
    if (value.isUndefined())
        return absent;
    if (!value.isBool())
        wrongType(key, "a flag");
    return value.toBool();
}

QJsonArray list(const QJsonObject &json, const char *key)
{
    const QJsonValue value = present(json, key);
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        wrongType(key, "a list");
    return value.toArray();
}

QJsonObject object(const QJsonValue &value, const char *what)
{
    // There is no absent case here: null and undefined throw too.
    if (!value.isObject())
        wrongType(what, "an object");
    return value.toObject();
}

QJsonValue pascalOrCamel(const QJsonObject &json, const QString &pascalKey)
{
    QJsonValue value = json.value(pascalKey);
    // A null under the first spelling also falls through to the second: "RevisionDate", then
    // "revisionDate". The key must not be empty, as its first character is indexed.
    if (value.isUndefined() || value.isNull()) {
        QString camel = pascalKey;
        camel[0] = camel[0].toLower();
        value = json.value(camel);
    }
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

QString idText(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers are printed as integers, so 1234567 does not turn into exponent form.
        // Below 1e15 a double holds every integer exactly and the cast to qint64 cannot overflow.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
    }
    return value.isUndefined() ? QString() : value.toVariant().toString();
}

} // namespace JsonRead
