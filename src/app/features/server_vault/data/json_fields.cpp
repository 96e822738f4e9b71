/*
 * Reads typed values out of a JSON object whose keys may be spelled in camelCase or PascalCase.
 * Every typed reader goes through one look-up that tries the preferred spelling, then the other,
 * and reports null as undefined, so the readers test for absence in one way. A value of the wrong
 * type ends in an exception whose message names the spelling that held it; that spelling is worked
 * out only on failure.
 */
#include "features/server_vault/data/json_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char *typeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return "a boolean";
    case QJsonValue::Double: return "a number";
    case QJsonValue::String: return "a text";
    case QJsonValue::Array: return "an array";
    case QJsonValue::Object: return "an object";
    // Covers undefined as well as null, so an error about a null array element reads "got null".
    default: return "null";
    }
}

bool isAbsent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// The PascalCase spelling of a camelCase key, on the stack.
class PascalKey
{
public:
    explicit PascalKey(const char *camel)
    {
        const qsizetype n = qsizetype(std::strlen(camel));
        // Keys of up to 47 characters fit the buffer. The view carries its length, so no
        // terminator is copied.
        if (n >= qsizetype(sizeof m_buffer)) {
            // The bytes must stay in a member, as the view only points at them.
            m_long = JsonFields::pascalOf(QLatin1StringView(camel)).toLatin1();
            m_view = QLatin1StringView(m_long);
            return;
        }
        std::memcpy(m_buffer, camel, size_t(n));
        // Only an ASCII lower-case letter is raised: "revisionDate" becomes "RevisionDate", and a
        // key that starts otherwise stays as it is.
        if (n > 0 && m_buffer[0] >= 'a' && m_buffer[0] <= 'z')
            m_buffer[0] = char(m_buffer[0] - 'a' + 'A');
        m_view = QLatin1StringView(m_buffer, n);
    }
    PascalKey(const PascalKey &) = delete; // the view points into this object
    PascalKey &operator=(const PascalKey &) = delete;
    QLatin1StringView view() const { return m_view; }

private:
    char m_buffer[48];
    QByteArray m_long;
    QLatin1StringView m_view;
};

} // namespace

QString JsonFields::pascalOf(const QString &camel)
{
    if (camel.isEmpty())
        return camel;
    return camel.left(1).toUpper() + camel.mid(1);
}

QString JsonFields::keyUsed(const char *camel, const char *pascal) const
{
    const QString c = QLatin1StringView(camel);
    const QString p = pascal ? QString(QLatin1StringView(pascal)) : pascalOf(c);
    const QString &first = m_pascalFirst ? p : c;
    const QString &second = m_pascalFirst ? c : p;
    // Must follow the same order as value(), or a message would name a key other than the one
    // read. With neither spelling present it gives the second.
    return isAbsent(m_object.value(first)) ? second : first;
}

QJsonValue JsonFields::value(const char *camel, const char *pascal) const
{
    // Most records carry the spelling tried first: look that up once, and derive the other
    // spelling only when it is needed.
    const auto other = [&] {
        // The view is used only while this local key lives, within the same look-up.
        const PascalKey derived(camel);
        return m_object.value(pascal ? QLatin1StringView(pascal) : derived.view());
    };
    QJsonValue v;
    if (m_pascalFirst) {
        v = other();
        if (isAbsent(v))
            v = m_object.value(QLatin1StringView(camel));
    } else {
        v = m_object.value(QLatin1StringView(camel));
        if (isAbsent(v))
            v = other();
    }
    // Turns null into undefined, which lets callers check isUndefined() alone.
    return v.isNull() ? QJsonValue(QJsonValue::Undefined) : v;
}

void JsonFields::fail(const char *camel, const char *pascal, const char *expected, const QJsonValue &got,
                      const char *suffix) const
{
    // A number under "Name" gives: Expected a text under "Name", got a number. The texts are
    // filled in by one arg() call, so a percent sign in one of them is not taken for a
    // placeholder.
    throw JsonFormatError(QStringLiteral("Expected %1 under \"%2\", got %3")
                              .arg(QLatin1String(expected), keyUsed(camel, pascal) + QLatin1String(suffix),
                                   QLatin1String(typeName(got))));
}

std::optional<QString> JsonFields::optText(const char *camel, const char *pascal) const
{
    const QJsonValue v = value(camel, pascal);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        fail(camel, pascal, "a text", v);
    return v.toString();
}

std::optional<qint64> JsonFields::optInteger(const char *camel, const char *pascal) const
{
    const QJsonValue v = value(camel, pascal);
    if (v.isUndefined())
        return std::nullopt;
    if (v.isDouble()) {
        // Only a whole number within qint64's range converts: any other, from a server's answer,
        // would make the conversion undefined.
        const double d = v.toDouble();
        // The upper bound is excluded because 2^63 itself does not fit qint64. 3.0 gives 3; 3.5
        // and 2^63 fall through to the failure below, as would NaN, for which every comparison is
        // false.
        if (d >= -0x1p63 && d < 0x1p63 && d == std::trunc(d))
            return qint64(d);
    } else if (v.isString()) {
        const QString s = v.toString();
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        // toLongLong also takes a plus sign and surrounding space, which this refuses: "-12"
        // passes, "+5" and " 5" do not. A lone "-" passes here but has already failed the
        // conversion.
        const bool digitsOnly = !s.isEmpty()
                                && std::all_of(s.begin() + (s.startsWith('-') ? 1 : 0), s.end(),
                                               [](QChar c) { return c >= '0' && c <= '9'; });
        if (ok && digitsOnly)
            return n;
    }
    fail(camel, pascal, "an integer", v);
}

std::optional<bool> JsonFields::optBool(const char *camel, const char *pascal) const
{
    const QJsonValue v = value(camel, pascal);
    if (v.isUndefined())
        return std::nullopt;
    // Nothing is converted: 1 or "true" throws rather than reading as true.
    if (!v.isBool())
        fail(camel, pascal, "a boolean", v);
    return v.toBool();
}

std::optional<QJsonObject> JsonFields::optObject(const char *camel, const char *pascal) const
{
    const QJsonValue v = value(camel, pascal);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isObject())
        fail(camel, pascal, "an object", v);
    return v.toObject();
}

std::optional<QList<QJsonObject>> JsonFields::optObjects(const char *camel, const char *pascal) const
{
    const QJsonValue v = value(camel, pascal);
    // An absent list gives no value, whereas "[]" gives an empty list, so callers can tell them
    // apart.
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isArray())
        fail(camel, pascal, "an array", v);
    QList<QJsonObject> result;
    const QJsonArray array = v.toArray();
    result.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One wrong element fails the whole list, and the message marks the key as in "fields[]".
        if (!element.isObject())
            fail(camel, pascal, "an object", element, "[]");
        result.append(element.toObject());
    }
    return result;
}

std::optional<QStringList> JsonFields::optTexts(const char *camel, const char *pascal) const
{
    const QJsonValue v = value(camel, pascal);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isArray())
        fail(camel, pascal, "an array", v);
    QStringList result;
    const QJsonArray array = v.toArray();
    result.reserve(array.size());
    for (const QJsonValue &element : array) {
        // A null among the texts is refused too, not skipped.
        if (!element.isString())
            fail(camel, pascal, "a text", element, "[]");
        result.append(element.toString());
    }
    return result;
}
