#include "platform/autofill/fill_request.h"

#include <QVariantHash>
#include <QVariantMap>

namespace {

std::optional<QString> nonEmptyText(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<FillCredentials> fillCredentialsFrom(const QVariant &arguments)
{
    QVariantMap map;
    if (arguments.typeId() == QMetaType::QVariantMap)
        map = arguments.toMap();
    else if (arguments.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = arguments.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            map.insert(it.key(), it.value());
    } else {
        return std::nullopt;
    }
    return FillCredentials{nonEmptyText(map.value(QStringLiteral("username"))),
                           nonEmptyText(map.value(QStringLiteral("password")))};
}
