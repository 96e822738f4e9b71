#pragma once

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
class JsonFormatError : public std::runtime_error
{
public:
    explicit JsonFormatError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }
    QString displayText() const { return QStringLiteral("FormatException: ") + m_message; }

private:
    QString m_message;
};

// Typed look-ups under two spellings of a key. The second spelling is tried only when the first
// is absent or null; null counts as absent. A value of another JSON type throws JsonFormatError.
class JsonFields
{
public:
    JsonFields(const QJsonObject &object, bool pascalFirst) : m_object(object), m_pascalFirst(pascalFirst) {}

    // `camel` is the camelCase key; the PascalCase one is derived unless given.
    QJsonValue value(const QString &camel, const QString &pascal = {}) const;

    std::optional<QString> optText(const QString &camel, const QString &pascal = {}) const;
    QString text(const QString &camel, const QString &pascal = {}) const
    {
        return optText(camel, pascal).value_or(QString());
    }
    // Integers may also arrive as a text of decimal digits, as standard servers send some of them.
    std::optional<qint64> optInteger(const QString &camel, const QString &pascal = {}) const;
    std::optional<bool> optBool(const QString &camel, const QString &pascal = {}) const;
    std::optional<QJsonObject> optObject(const QString &camel, const QString &pascal = {}) const;
    // Every element must be an object.
    std::optional<QList<QJsonObject>> optObjects(const QString &camel, const QString &pascal = {}) const;
    std::optional<QStringList> optTexts(const QString &camel, const QString &pascal = {}) const;

    static QString pascalOf(const QString &camel);

private:
    [[noreturn]] void fail(const QString &key, const char *expected, const QJsonValue &got) const;
    QString keyUsed(const QString &camel, const QString &pascal) const;

    QJsonObject m_object;
    bool m_pascalFirst;
};
