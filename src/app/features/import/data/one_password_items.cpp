/*
 * Turns a JSON array of items into login items, one per element and in the same order. The bytes
 * are parsed first, then itemOf builds each item from small readers that treat an absent or null
 * value as nothing and throw through badType for a value of another JSON type. One bad value
 * therefore ends the whole conversion, and the caller never receives a partial list.
 */
#include "features/import/data/one_password_items.h"

#include "core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

[[noreturn]] void badType(const QString &key)
{
    throw FormatError(QStringLiteral("1Password item list: \"%1\" has an unexpected type").arg(key));
}

// A text value: absent (or null) gives nothing; any other type fails the whole list.
std::optional<QString> textOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        badType(key);
    return value.toString();
}

// An array of objects: absent (or null) gives an empty list.
QList<QJsonObject> objectsOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        badType(key);
    QList<QJsonObject> objects;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            badType(key);
        objects.append(element.toObject());
    }
    return objects;
}

// The value of the last field with the purpose; nothing when none has it.
std::optional<QString> fieldFor(const QList<QJsonObject> &fields, const QString &purpose)
{
    // The outer optional tells whether a field with the purpose was seen, the inner one whether
    // that field had a value. A later matching field without a value therefore replaces an earlier
    // one that had a value, and the result is nothing.
    std::optional<std::optional<QString>> found;
    for (const QJsonObject &field : fields) {
        // A field without a purpose gives nothing here, which equals no purpose, so it is passed
        // over and its value is not type-checked.
        if (textOf(field, QStringLiteral("purpose")) == purpose)
            found = textOf(field, QStringLiteral("value"));
    }
    return found.value_or(std::nullopt);
}

VaultItem itemOf(const QJsonObject &object, const QDateTime &now)
{
    VaultItem item;
    item.id = textOf(object, QStringLiteral("id")).value_or(QString());
    item.type = CipherType::Login;
    item.name = textOf(object, QStringLiteral("title")).value_or(QString());
    const QList<QJsonObject> fields = objectsOf(object, QStringLiteral("fields"));
    LoginDetails login;
    login.username = fieldFor(fields, QStringLiteral("USERNAME"));
    login.password = fieldFor(fields, QStringLiteral("PASSWORD"));
    const QList<QJsonObject> urls = objectsOf(object, QStringLiteral("urls"));
    // Just the first address is used, and an empty one leaves the login without addresses instead
    // of with one blank entry.
    if (!urls.isEmpty()) {
        const std::optional<QString> href = textOf(urls.first(), QStringLiteral("href"));
        if (href && !href->isEmpty())
            login.uris = {*href};
    }
    item.login = login;
    const std::optional<QString> notes = textOf(object, QStringLiteral("notes"));
    // Absent and empty notes both leave the item without notes, whereas an empty username or
    // password stays an empty text.
    if (notes && !notes->isEmpty())
        item.notes = notes;
    // The revision date is the time handed in by the caller, so the items of one conversion share
    // it.
    item.revisionDate = now;
    return item;
}

} // namespace

QList<VaultItem> onePasswordItemsFromJson(const QByteArray &json, const QDateTime &now)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("1Password item list: %1").arg(error.errorString()));
    if (!document.isArray())
        throw FormatError(QStringLiteral("1Password item list is not a JSON array"));
    QList<VaultItem> items;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            throw FormatError(QStringLiteral("1Password item list holds an element that is not an object"));
        items.append(itemOf(element.toObject(), now));
    }
    return items;
}
