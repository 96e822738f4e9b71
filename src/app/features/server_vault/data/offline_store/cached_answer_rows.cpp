/*
 * Takes a sync answer apart into one row per listed object plus the remaining members, and joins
 * such parts into one JSON text again. One table ties each kind of row to its two key spellings
 * and drives both directions. Joining works on the text alone: the stored JSON is copied in
 * without being parsed, so it has to be well formed already.
 */
#include "features/server_vault/data/offline_store/cached_answer_rows.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

struct ListKey
{
    StoredRowKind kind;
    const char *camel;
    const char *pascal;
};

// The order here is also the order of the lists in the assembled text.
constexpr ListKey kLists[] = {{StoredRowKind::Item, "ciphers", "Ciphers"},
                              {StoredRowKind::Folder, "folders", "Folders"},
                              {StoredRowKind::Collection, "collections", "Collections"}};

QString textOf(const QJsonObject &object, const char *camel, const char *pascal)
{
    // A camelCase key that is present wins even when its value is null; the other spelling is not
    // tried then.
    const QJsonValue value = object.contains(QLatin1String(camel)) ? object.value(QLatin1String(camel))
                                                                   : object.value(QLatin1String(pascal));
    // A number becomes its text, so an id of 7 gives "7"; null or a missing key gives an empty
    // text.
    return value.isString() ? value.toString() : value.toVariant().toString();
}

} // namespace

StoredRow CachedAnswerRows::row(StoredRowKind kind, const QJsonObject &object)
{
    return {kind, textOf(object, "id", "Id"), textOf(object, "revisionDate", "RevisionDate"),
            QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

CachedAnswerRows CachedAnswerRows::split(const QJsonObject &answer)
{
    CachedAnswerRows result;
    QJsonObject rest = answer;
    for (const ListKey &list : kLists) {
        for (const char *key : {list.camel, list.pascal}) {
            // take() removes the key whatever it holds, so neither spelling stays in the rest. If
            // both hold lists, the rows of both are kept.
            const QJsonValue value = rest.take(QLatin1String(key));
            if (!value.isArray())
                continue;
            for (const QJsonValue &element : value.toArray()) {
                if (!element.isObject())
                    continue;
                StoredRow stored = row(list.kind, element.toObject());
                if (!stored.id.isEmpty())
                    result.rows.append(std::move(stored));
            }
        }
    }
    result.rest = QJsonDocument(rest).toJson(QJsonDocument::Compact);
    return result;
}

QByteArray CachedAnswerRows::assemble(const QByteArray &rest, const QList<StoredRow> &rows)
{
    // The braces, list keys, brackets and commas between members need at most 45 bytes, so 64
    // covers them; each row adds one for its comma.
    qsizetype size = rest.size() + 64;
    for (const StoredRow &stored : rows)
        size += stored.json.size() + 1;
    QByteArray text;
    text.reserve(size);
    text.append('{');
    bool firstMember = true;
    for (const ListKey &list : kLists) {
        bool first = true;
        // Every list goes through all rows, so kinds may come mixed: item A, folder F, item B give
        // {"ciphers":[A,B],"folders":[F]}.
        for (const StoredRow &stored : rows) {
            if (stored.kind != list.kind)
                continue;
            if (first) {
                // A list without rows is left out, as absent and empty lists read the same.
                if (!firstMember)
                    text.append(',');
                firstMember = false;
                text.append('"').append(list.camel).append("\":[");
            } else {
                text.append(',');
            }
            first = false;
            text.append(stored.json);
        }
        if (!first)
            text.append(']');
    }
    // The other parts follow as they were: "{}" adds nothing, "{…}" adds its members.
    const QByteArray object = rest.trimmed();
    // An empty rest, or one not in braces, adds nothing. Its members are not checked against the
    // lists above, so it must not hold those keys itself.
    if (object.size() > 2 && object.startsWith('{') && object.endsWith('}')) {
        if (!firstMember)
            text.append(',');
        text.append(object.mid(1, object.size() - 2));
    }
    text.append('}');
    return text;
}
