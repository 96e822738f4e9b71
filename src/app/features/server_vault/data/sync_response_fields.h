#pragma once

#include "features/server_vault/data/heap_optional.h"
#include "features/server_vault/data/json_fields.h"
#include "features/vault/domain/item_details_schema.h"

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

// A record of the sync answer described as data: the spelling it tries first and its fields in
// reading order, which matters because the first value of a wrong type names the failure. The
// member's type says how a value is read. An absent or null value leaves the member as a new
// record has it: empty, zero, false, or no part or list at all for an optional one.

template<typename Record>
struct SyncField
{
    const char *camel;
    const char *pascal; // nullptr: derived from `camel`
    void (*read)(const JsonFields &fields, const char *camel, const char *pascal, Record &record);
};

template<typename Record, std::size_t Count>
struct SyncRecord
{
    bool pascalFirst;
    std::array<SyncField<Record>, Count> fields;

    Record read(const QJsonObject &json) const
    {
        const JsonFields f(json, pascalFirst);
        Record record;
        for (const SyncField<Record> &field : fields)
            field.read(f, field.camel, field.pascal, record);
        return record;
    }
};

template<typename Record, typename... More>
constexpr SyncRecord<Record, 1 + sizeof...(More)> syncRecord(bool pascalFirst, SyncField<Record> first, More... more)
{
    return {pascalFirst, {first, more...}};
}

namespace SyncFieldRead {

// A text as a record keeps it: a cipher string as its UTF-8 bytes, anything else as a QString.
template<typename Text>
std::optional<Text> optTextAs(const JsonFields &f, const char *camel, const char *pascal = nullptr)
{
    if constexpr (std::is_same_v<Text, QByteArray>) {
        const std::optional<QString> text = f.optText(camel, pascal);
        return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
    } else {
        return f.optText(camel, pascal);
    }
}

// The text values a table of details fields names, in its order.
template<typename T, std::size_t Count>
void texts(const JsonFields &f, const DetailsField<T> (&table)[Count], T &details)
{
    for (const DetailsField<T> &field : table) {
        auto &value = details.*field.member;
        value = optTextAs<typename T::Text>(f, field.name, field.pascal);
        // A server's own spelling of a key with one, "Ssn", is tried last.
        if (!value && field.pascal)
            value = optTextAs<typename T::Text>(f, field.name);
    }
}

// A record with a reader of its own, or a kind of details read by its field table.
template<typename T>
T record(const QJsonObject &json)
{
    if constexpr (requires { T::fromJson(json); }) {
        return T::fromJson(json);
    } else {
        T details;
        texts(JsonFields(json, false), detailsFields<T>(), details);
        return details;
    }
}

template<typename T>
QList<T> records(const std::optional<QList<QJsonObject>> &objects)
{
    QList<T> result;
    if (objects) {
        result.reserve(objects->size());
        for (const QJsonObject &o : *objects)
            result.append(record<T>(o));
    }
    return result;
}

inline void into(const JsonFields &f, const char *c, const char *p, QString &out)
{
    out = f.text(c, p);
}
inline void into(const JsonFields &f, const char *c, const char *p, std::optional<QString> &out)
{
    out = f.optText(c, p);
}
inline void into(const JsonFields &f, const char *c, const char *p, QByteArray &out)
{
    out = optTextAs<QByteArray>(f, c, p).value_or(QByteArray());
}
inline void into(const JsonFields &f, const char *c, const char *p, std::optional<QByteArray> &out)
{
    out = optTextAs<QByteArray>(f, c, p);
}
inline void into(const JsonFields &f, const char *c, const char *p, std::optional<qint64> &out)
{
    out = f.optInteger(c, p);
}
inline void into(const JsonFields &f, const char *c, const char *p, qint64 &out)
{
    out = f.optInteger(c, p).value_or(0);
}
inline void into(const JsonFields &f, const char *c, const char *p, std::optional<int> &out)
{
    const std::optional<qint64> v = f.optInteger(c, p);
    out = v ? std::optional<int>(int(*v)) : std::nullopt;
}
inline void into(const JsonFields &f, const char *c, const char *p, int &out)
{
    out = int(f.optInteger(c, p).value_or(0));
}
inline void into(const JsonFields &f, const char *c, const char *p, bool &out)
{
    out = f.optBool(c, p).value_or(false);
}
inline void into(const JsonFields &f, const char *c, const char *p, QStringList &out)
{
    out = f.optTexts(c, p).value_or(QStringList());
}
template<typename T>
void into(const JsonFields &f, const char *c, const char *p, QList<T> &out)
{
    out = records<T>(f.optObjects(c, p));
}
template<typename T>
void into(const JsonFields &f, const char *c, const char *p, std::optional<QList<T>> &out)
{
    if (const auto objects = f.optObjects(c, p))
        out = records<T>(objects);
}
template<typename T>
void into(const JsonFields &f, const char *c, const char *p, HeapOptional<T> &out)
{
    if (const auto object = f.optObject(c, p))
        out = record<T>(*object);
}

template<typename>
struct MemberOf;
template<typename Record, typename Value>
struct MemberOf<Value Record::*>
{
    using RecordType = Record;
};

} // namespace SyncFieldRead

// A field kept in `member`, read as the member's type. `Record` is named where the member is
// one of a base record's.
template<auto member, typename Record = typename SyncFieldRead::MemberOf<decltype(member)>::RecordType>
constexpr auto syncField(const char *camel, const char *pascal = nullptr)
{
    return SyncField<Record>{camel, pascal, [](const JsonFields &f, const char *c, const char *p, Record &r) {
                                 SyncFieldRead::into(f, c, p, r.*member);
                             }};
}

// The text values of a table of details fields, read in its place among the record's fields.
template<typename Record, const auto &table>
constexpr SyncField<Record> syncTextFields()
{
    return {"", nullptr,
            [](const JsonFields &f, const char *, const char *, Record &r) { SyncFieldRead::texts(f, table, r); }};
}

// A field the server sends that nothing keeps: its type is still checked, as a wrong one means
// the answer is not the one expected.
template<typename Record, typename Value>
constexpr SyncField<Record> syncCheckedField(const char *camel)
{
    return {camel, nullptr, [](const JsonFields &f, const char *c, const char *p, Record &) {
                Value ignored{};
                SyncFieldRead::into(f, c, p, ignored);
            }};
}
