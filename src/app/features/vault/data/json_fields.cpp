/*
 * Reads typed values out of a JSON object whose keys may be spelled in camelCase or PascalCase,
 * trying first the spelling the flag m_pascalFirst names. The opt readers share one look-up that
 * turns null into undefined, so a missing field comes back as nullopt while a value of the wrong
 * type throws. The error names the spelling under which the value was found, which is worked out
 * again only on that failing path.
 */
#include "features/vault/data/json_fields.h"

#include <algorithm>

namespace {

const char *typeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return "a boolean";
    case QJsonValue::Double: return "a number";
    case QJsonValue::String: return "a text";
    case QJsonValue::Array: return "an array";
    case QJsonValue::Object: return "an object";
    // Undefined ends up here as well as null. A null inside an array can reach this, because
    // value() filters out only the field's own null.
    default: return "null";
    }
}

bool isAbsent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

} // namespace

QString JsonFields::pascalOf(const QString &camel)
{
    if (camel.isEmpty())
        return camel;
    return camel.left(1).toUpper() + camel.mid(1);
}

// Repeats the choice value() made, for use in error messages. With neither spelling present it
// would name the second, but the readers call it only once a value was found.
QString JsonFields::keyUsed(const QString &camel, const QString &pascal) const
{
    const QString p = pascal.isEmpty() ? pascalOf(camel) : pascal;
    const QString &first = m_pascalFirst ? p : camel;
    const QString &second = m_pascalFirst ? camel : p;
    return isAbsent(m_object.value(first)) ? second : first;
}

QJsonValue JsonFields::value(const QString &camel, const QString &pascal) const
{
    // Most records carry the spelling tried first: look that up once, and derive the other
    // spelling only when it is needed.
    QJsonValue v;
    if (m_pascalFirst) {
        v = m_object.value(pascal.isEmpty() ? pascalOf(camel) : pascal);
        if (isAbsent(v))
            v = m_object.value(camel);
    } else {
        v = m_object.value(camel);
        if (isAbsent(v))
            v = m_object.value(pascal.isEmpty() ? pascalOf(camel) : pascal);
    }
    // A null left after both look-ups becomes Undefined, so the readers need only the one
    // isUndefined() test.
    return v.isNull() ? QJsonValue(QJsonValue::Undefined) : v;
}

void JsonFields::fail(const QString &key, const char *expected, const QJsonValue &got) const
{
    // The three texts are filled in by a single arg() call, so a percent sign inside a key is not
    // taken for another placeholder.
    throw JsonFormatError(QStringLiteral("Expected %1 under \"%2\", got %3")
                              .arg(QLatin1String(expected), key, QLatin1String(typeName(got))));
}

std::optional<QString> JsonFields::optText(const QString &camel, const QString &pascal) const
{
    const QJsonValue v = value(camel, pascal);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        fail(keyUsed(camel, pascal), "a text", v);
    return v.toString();
}

std::optional<qint64> JsonFields::optInteger(const QString &camel, const QString &pascal) const
{
    const QJsonValue v = value(camel, pascal);
    if (v.isUndefined())
        return std::nullopt;
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Only whole numbers pass: 3.0 gives 3, while 1.5 is cut to 1, no longer compares equal
        // and falls through to fail().
        if (d == double(qint64(d)))
            return qint64(d);
    } else if (v.isString()) {
        const QString s = v.toString();
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        // toLongLong() by itself also takes surrounding spaces and a leading plus, so the
        // characters are checked too: "-12" passes, " 12" and "+12" do not. A lone "-" gets
        // through this check but fails the conversion, as does a number too large for 64 bits.
        const bool digitsOnly = !s.isEmpty()
            && std::all_of(s.begin() + (s.startsWith('-') ? 1 : 0), s.end(),
                           [](QChar c) { return c >= '0' && c <= '9'; });
        if (ok && digitsOnly)
            return n;
    }
    fail(keyUsed(camel, pascal), "an integer", v);
}

std::optional<bool> JsonFields::optBool(const QString &camel, const QString &pascal) const
{
    const QJsonValue v = value(camel, pascal);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isBool())
        fail(keyUsed(camel, pascal), "a boolean", v);
    return v.toBool();
}

std::optional<QJsonObject> JsonFields::optObject(const QString &camel, const QString &pascal) const
{
    const QJsonValue v = value(camel, pascal);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isObject())
        fail(keyUsed(camel, pascal), "an object", v);
    return v.toObject();
}

std::optional<QList<QJsonObject>> JsonFields::optObjects(const QString &camel, const QString &pascal) const
{
    const QJsonValue v = value(camel, pascal);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isArray())
        fail(keyUsed(camel, pascal), "an array", v);
    QList<QJsonObject> result;
    const QJsonArray array = v.toArray();
    result.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One wrong element fails the whole list. The "[]" after the key shows that an element was
        // at fault, not the field itself.
        if (!element.isObject())
            fail(keyUsed(camel, pascal) + "[]", "an object", element);
        result.append(element.toObject());
    }
    return result;
}

// An empty array gives an empty list, which callers can tell from the nullopt of an absent field.
// A null element throws; it is not skipped.
std::optional<QStringList> JsonFields::optTexts(const QString &camel, const QString &pascal) const
{
    const QJsonValue v = value(camel, pascal);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isArray())
        fail(keyUsed(camel, pascal), "an array", v);
    QStringList result;
    const QJsonArray array = v.toArray();
    result.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isString())
            fail(keyUsed(camel, pascal) + "[]", "a text", element);
        result.append(element.toString());
    }
    return result;
}
