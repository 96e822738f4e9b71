#pragma once

#include "core/errors.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A server answer that does not have the expected shape (a missing record, a value of the wrong
// JSON type). Shown as "FormatException: <message>".
class JsonFormatError : public FormatError
{
public:
    using FormatError::FormatError;
};

// The form the server's routes take dates in: UTC with milliseconds.
inline QString isoUtcText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Typed look-ups under two spellings of a key. The second spelling is tried only when the first
// is absent or null; null counts as absent. A value of another JSON type throws JsonFormatError.
// Keys are Latin-1 literals: a vault is read with hundreds of thousands of look-ups, which then
// make no strings of their own.
class JsonFields
{
public:
    JsonFields(const QJsonObject &object, bool pascalFirst) : m_object(object), m_pascalFirst(pascalFirst) {}

    // `camel` is the camelCase key; the PascalCase one is derived unless given.
    QJsonValue value(const char *camel, const char *pascal = nullptr) const;

    std::optional<QString> optText(const char *camel, const char *pascal = nullptr) const;
    QString text(const char *camel, const char *pascal = nullptr) const
    {
        return optText(camel, pascal).value_or(QString());
    }
    // Integers may also arrive as a text of decimal digits, as standard servers send some of them.
    std::optional<qint64> optInteger(const char *camel, const char *pascal = nullptr) const;
    std::optional<bool> optBool(const char *camel, const char *pascal = nullptr) const;
    std::optional<QJsonObject> optObject(const char *camel, const char *pascal = nullptr) const;
    // Every element must be an object.
    std::optional<QList<QJsonObject>> optObjects(const char *camel, const char *pascal = nullptr) const;
    std::optional<QStringList> optTexts(const char *camel, const char *pascal = nullptr) const;

    static QString pascalOf(const QString &camel);

private:
    // `suffix` follows the key in the message ("[]" for an array element).
    [[noreturn]] void fail(const char *camel, const char *pascal, const char *expected, const QJsonValue &got,
                           const char *suffix = "") const;
    QString keyUsed(const char *camel, const char *pascal) const;

    QJsonObject m_object;
    bool m_pascalFirst;
};
