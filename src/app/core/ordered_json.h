#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// A JSON value whose objects keep their keys in the order they were inserted. QJsonObject sorts
// its keys, but the records sent to the server and kept in the write queue have a fixed key order.
class OrderedJson
{
public:
    OrderedJson() = default; // null
    OrderedJson(std::nullptr_t) {}
    OrderedJson(bool value) : m_kind(Kind::Bool), m_bool(value) {}
    OrderedJson(int value) : m_kind(Kind::Integer), m_integer(value) {}
    OrderedJson(qint64 value) : m_kind(Kind::Integer), m_integer(value) {}
    OrderedJson(const QString &text) : m_kind(Kind::Text), m_text(text) {}
    OrderedJson(const char *text) : OrderedJson(QString::fromUtf8(text)) {}
    // Null when absent.
    OrderedJson(const std::optional<QString> &text);
    OrderedJson(const std::optional<int> &value);

    static OrderedJson object();
    static OrderedJson array();
    static OrderedJson texts(const QStringList &texts);
    // A value passed on as received: written as Qt writes it, its objects' keys sorted.
    static OrderedJson verbatim(const QJsonValue &value);

    // Objects: appends the key, or replaces its value where it already stands.
    OrderedJson &insert(const QString &key, OrderedJson value);
    // Arrays.
    OrderedJson &append(OrderedJson value);

    // Compact JSON text, keys in their order.
    QByteArray toJson() const;
    // The same value as Qt's JSON types (their objects sort the keys).
    QJsonValue toJsonValue() const;

private:
    enum class Kind { Null, Bool, Integer, Text, Array, Object, Verbatim };

    void write(QByteArray &out) const;

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    qint64 m_integer = 0;
    QString m_text;
    QJsonValue m_verbatim;
    std::vector<OrderedJson> m_elements;
    std::vector<std::pair<QString, OrderedJson>> m_members;
};
