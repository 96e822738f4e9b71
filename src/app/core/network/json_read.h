#pragma once

#include "core/network/http_response.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Typed reads of one key of an answer's object, where JSON null counts as absent. A value of
// another type throws JsonTypeError naming the key.
namespace JsonRead {

std::optional<QString> optText(const QJsonObject &json, const char *key);
inline QString text(const QJsonObject &json, const char *key)
{
    return optText(json, key).value_or(QString());
}
bool flag(const QJsonObject &json, const char *key, bool absent);
QJsonArray list(const QJsonObject &json, const char *key);     // absent: empty
QJsonObject object(const QJsonValue &value, const char *what); // the value itself must be one

// The value under the PascalCase key, else under the same key in camelCase; null counts as
// absent (undefined), as the product's own routes spell their keys either way.
QJsonValue pascalOrCamel(const QJsonObject &json, const QString &pascalKey);
// The same, camelCase first.
QJsonValue camelOrPascal(const QJsonObject &json, const QString &camelKey);

// An identifier in its text form: servers send some ids as numbers. Undefined gives "".
QString idText(const QJsonValue &value);

} // namespace JsonRead
