#pragma once

#include "features/server_vault/data/json_fields.h"

// A field of a server's JSON object under either spelling of its key, camelCase first.
inline QJsonValue look(const QJsonObject &object, const char *camel, const char *pascal = nullptr)
{
    return JsonFields(object, false).value(camel, pascal);
}
