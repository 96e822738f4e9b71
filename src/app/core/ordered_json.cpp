/*
 * Builds JSON trees that remember the order of their keys, and turns them into text or Qt values.
 * Each node carries a kind that says which of its fields counts; both conversions switch on it and
 * recurse into elements and members. Strings and verbatim values are written by Qt itself, the
 * rest by hand.
 */
#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Qt's own string escaping, so that both writers agree byte for byte.
void writeText(QByteArray &out, const QString &text)
{
    // The text is wrapped in an array to make a document, then the brackets are cut off: ["a"]
    // becomes "a" with its quotes. This needs the compact form, which adds no whitespace around
    // the value.
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out.append(wrapped.constData() + 1, wrapped.size() - 2);
}

} // namespace

OrderedJson::OrderedJson(const std::optional<QString> &text)
{
    // Without a value the node keeps its default kind, Null, and is written as null rather than
    // left out.
    if (text) {
        m_kind = Kind::Text;
        m_text = *text;
    }
}

OrderedJson::OrderedJson(const std::optional<int> &value)
{
    if (value) {
        m_kind = Kind::Integer;
        m_integer = *value;
    }
}

OrderedJson OrderedJson::object()
{
    OrderedJson o;
    o.m_kind = Kind::Object;
    return o;
}

OrderedJson OrderedJson::array()
{
    OrderedJson a;
    a.m_kind = Kind::Array;
    return a;
}

OrderedJson OrderedJson::texts(const QStringList &texts)
{
    OrderedJson a = array();
    for (const QString &text : texts)
        a.append(text);
    return a;
}

OrderedJson OrderedJson::verbatim(const QJsonValue &value)
{
    OrderedJson v;
    v.m_kind = Kind::Verbatim;
    v.m_verbatim = value;
    return v;
}

OrderedJson &OrderedJson::insert(const QString &key, OrderedJson value)
{
    Q_ASSERT(m_kind == Kind::Object);
    // A linear search, so keys stay unique. Replacing keeps the first position: inserting a, b and
    // then a again still writes a before b.
    for (auto &member : m_members) {
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    m_members.emplace_back(key, std::move(value));
    return *this;
}

OrderedJson &OrderedJson::append(OrderedJson value)
{
    Q_ASSERT(m_kind == Kind::Array);
    // The kind must be Array: write() and toJsonValue() look at the elements for that kind alone.
    m_elements.push_back(std::move(value));
    return *this;
}

QByteArray OrderedJson::toJson() const
{
    QByteArray out;
    write(out);
    return out;
}

// Appends to one shared buffer, so nested values need no byte array of their own to be joined
// afterwards.
void OrderedJson::write(QByteArray &out) const
{
    switch (m_kind) {
    case Kind::Null: out.append("null"); break;
    case Kind::Bool: out.append(m_bool ? "true" : "false"); break;
    case Kind::Integer: out.append(QByteArray::number(m_integer)); break;
    case Kind::Text: writeText(out, m_text); break;
    case Kind::Array:
        out.append('[');
        for (size_t i = 0; i < m_elements.size(); ++i) {
            // The comma goes before every element but the first, so an empty array comes out as
            // [].
            if (i)
                out.append(',');
            m_elements[i].write(out);
        }
        out.append(']');
        break;
    case Kind::Object:
        out.append('{');
        for (size_t i = 0; i < m_members.size(); ++i) {
            if (i)
                out.append(',');
            writeText(out, m_members[i].first);
            out.append(':');
            m_members[i].second.write(out);
        }
        out.append('}');
        break;
    case Kind::Verbatim: {
        // The same wrapping as in writeText(), here for a value of whatever type was received.
        const QByteArray wrapped = QJsonDocument(QJsonArray{m_verbatim}).toJson(QJsonDocument::Compact);
        out.append(wrapped.constData() + 1, wrapped.size() - 2);
        break;
    }
    }
}

QJsonValue OrderedJson::toJsonValue() const
{
    switch (m_kind) {
    case Kind::Null: return QJsonValue(QJsonValue::Null);
    case Kind::Bool: return m_bool;
    case Kind::Integer: return m_integer;
    case Kind::Text: return m_text;
    case Kind::Array: {
        QJsonArray a;
        for (const OrderedJson &e : m_elements)
            a.append(e.toJsonValue());
        return a;
    }
    case Kind::Object: {
        // The insertion order ends here, as QJsonObject sorts its keys; use toJson() where the
        // order matters.
        QJsonObject o;
        for (const auto &member : m_members)
            o.insert(member.first, member.second.toJsonValue());
        return o;
    }
    case Kind::Verbatim: return m_verbatim;
    }
    // Every kind returns inside the switch; this only gives the path after it a value.
    return {};
}
