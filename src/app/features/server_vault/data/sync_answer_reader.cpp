#include "features/server_vault/data/sync_answer_reader.h"

#include "features/server_vault/data/cipher_write_extras.h"
#include "features/server_vault/data/compact_item_reader.h"
#include "features/server_vault/data/json_fields.h"
#include "features/server_vault/data/parallel_slices.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace {

struct TextSpan
{
    qsizetype begin = 0;
    qsizetype end = 0;    // one past the last byte
    bool compact = false; // no space between its tokens
};

// Where the answer's item list sits in its text: the list from its "[" to its "]", and each item
// object in it.
struct CipherListText
{
    TextSpan list;
    QList<TextSpan> items;
};

// Finds the item list's place without decoding anything. It only needs to be right for texts
// that decode; for any other, a slice fails to decode or the whole text is read instead.
class CipherListFinder
{
public:
    explicit CipherListFinder(const QByteArray &json) : m_text(json.constData()), m_size(json.size()) {}

    // None when the answer has no item list, has two (under either spelling), or is not laid out
    // as one object of members.
    std::optional<CipherListText> find()
    {
        std::optional<CipherListText> found;
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        skipSpace();
        if (take('}'))
            return std::nullopt;
        for (;;) {
            const qsizetype keyBegin = m_at + 1;
            if (!at('"') || !skipString())
                return std::nullopt;
            const QByteArrayView key(m_text + keyBegin, m_at - 1 - keyBegin);
            if (key.contains('\\'))
                return std::nullopt; // an escaped key might spell the list's name
            skipSpace();
            if (!take(':'))
                return std::nullopt;
            skipSpace();
            if (key == "ciphers" || key == "Ciphers") {
                if (found)
                    return std::nullopt;
                found = readItemList();
                if (!found)
                    return std::nullopt;
            } else if (!skipValue()) {
                return std::nullopt;
            }
            skipSpace();
            if (take(','))
                skipSpace();
            else if (take('}'))
                break;
            else
                return std::nullopt;
        }
        skipSpace();
        return m_at == m_size ? found : std::nullopt;
    }

private:
    bool at(char c) const { return m_at < m_size && m_text[m_at] == c; }
    bool take(char c)
    {
        if (!at(c))
            return false;
        ++m_at;
        return true;
    }
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    static bool endsScalar(char c) { return isSpace(c) || c == ',' || c == '}' || c == ']'; }
    void skipSpace()
    {
        while (m_at < m_size && isSpace(m_text[m_at]))
            ++m_at;
    }
    // From the opening quote to past the closing one.
    bool skipString()
    {
        for (++m_at; m_at < m_size;) {
            const char c = m_text[m_at++];
            if (c == '\\')
                ++m_at;
            else if (c == '"')
                return true;
        }
        return false;
    }
    bool skipValue()
    {
        if (at('"'))
            return skipString();
        if (at('{') || at('[')) {
            int depth = 0;
            m_spaced = false;
            while (m_at < m_size) {
                const char c = m_text[m_at];
                if (c == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++m_at;
                if (isSpace(c))
                    m_spaced = true;
                else if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        const qsizetype begin = m_at;
        while (m_at < m_size && !endsScalar(m_text[m_at]))
            ++m_at;
        return m_at > begin;
    }
    std::optional<CipherListText> readItemList()
    {
        CipherListText list;
        list.list.begin = m_at;
        if (!take('['))
            return std::nullopt;
        skipSpace();
        if (!take(']')) {
            for (;;) {
                if (!at('{'))
                    return std::nullopt; // not an object: the whole read names the fault
                const qsizetype begin = m_at;
                if (!skipValue())
                    return std::nullopt;
                list.items.append({begin, m_at, !m_spaced});
                skipSpace();
                if (take(','))
                    skipSpace();
                else if (take(']'))
                    break;
                else
                    return std::nullopt;
            }
        }
        list.list.end = m_at;
        return list;
    }

    const char *m_text;
    qsizetype m_size;
    qsizetype m_at = 0;
    bool m_spaced = false; // the last list or object skipped had space between its tokens
};

// What a row takes from its object besides the text: its id and revision.
QJsonObject rowKeysOf(const QJsonObject &object)
{
    QJsonObject keys;
    for (const QLatin1StringView key : {QLatin1StringView("id"), QLatin1StringView("Id"),
                                        QLatin1StringView("revisionDate"), QLatin1StringView("RevisionDate")}) {
        if (const auto value = object.constFind(key); value != object.constEnd())
            keys.insert(key, *value);
    }
    return keys;
}

// An item's text that does not decode into one object, or that only the whole read can judge: the
// whole text names the fault, if there is one.
struct UnreadableItem
{
};

// The whole answer's reader refuses a text nested deeper than a limit of its own, and an item read
// alone sits two levels higher than it does in the answer: an item nested anywhere near that deep
// is left to the whole read. Servers nest an item a few levels deep.
constexpr int kMaxItemDepth = 64;

bool nestsDeeperThan(QByteArrayView text, int limit)
{
    int depth = 0;
    bool inText = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inText) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

QJsonObject itemObject(QByteArrayView text)
{
    if (nestsDeeperThan(text, kMaxItemDepth))
        throw UnreadableItem();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw UnreadableItem();
    return doc.object();
}

// The item straight from its compact text, and its row when `row` is given, holding `rowText`
// (the text itself where that is null); false where the text is left to the tree.
bool readCompact(QByteArrayView text, CipherItemRaw &record, QByteArray &extras, StoredRow *row,
                 const QByteArray &rowText = {})
{
    std::optional<CompactItem> item = CompactItemReader::read(text);
    if (!item)
        return false;
    record = std::move(item->record);
    extras = std::move(item->writeExtras);
    if (row)
        *row = StoredRow{StoredRowKind::Item, std::move(item->rowId), std::move(item->rowRevision),
                         rowText.isNull() ? text.toByteArray() : rowText};
    return true;
}

} // namespace

ParsedSyncAnswer SyncAnswerReader::readWhole(const QByteArray &json, bool withRows)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw JsonFormatError(QStringLiteral("Sync answer is not a JSON object"));
    ParsedSyncAnswer answer;
    QList<QJsonObject> cipherObjects;
    answer.response = SyncResponse::fromJson(doc.object(), cipherObjects);
    answer.writeExtras.reserve(cipherObjects.size());
    for (const QJsonObject &cipher : std::as_const(cipherObjects))
        answer.writeExtras.append(CipherWriteExtras::of(cipher));
    if (withRows)
        answer.rows = CachedAnswerRows::split(doc.object());
    return answer;
}

ParsedSyncAnswer SyncAnswerReader::read(const QByteArray &json, bool withRows, qsizetype sliceSize)
{
    const std::optional<CipherListText> list = CipherListFinder(json).find();
    if (!list || list->items.size() <= sliceSize)
        return readWhole(json, withRows);
    // Everything but the items is read as before, from the text with an empty list in their place.
    ParsedSyncAnswer answer;
    try {
        QByteArray rest;
        rest.reserve(json.size() - (list->list.end - list->list.begin) + 2);
        rest.append(QByteArrayView(json).first(list->list.begin))
            .append("[]")
            .append(QByteArrayView(json).sliced(list->list.end));
        answer = readWhole(rest, withRows);
    } catch (const std::exception &) {
        return readWhole(json, withRows);
    }

    const QList<TextSpan> &spans = list->items;
    const qsizetype count = spans.size();
    QList<CipherItemRaw> ciphers(count);
    QList<QByteArray> extras(count);
    QList<StoredRow> itemRows(withRows ? count : 0);
    try {
        runInSlices(count, sliceSize, [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i) {
                const TextSpan &span = spans.at(i);
                // The server's own compact text is the row as it is: writing a tree out again
                // would cost as much as decoding it did. A text with spaces between its tokens is
                // read and kept without them, as the same item sent compact would be.
                QByteArrayView text = QByteArrayView(json).sliced(span.begin, span.end - span.begin);
                QByteArray compactText;
                bool compact = span.compact;
                if (!compact) {
                    if (std::optional<QByteArray> dropped = CompactItemReader::compacted(text)) {
                        compactText = std::move(*dropped);
                        text = compactText;
                        compact = true;
                    }
                }
                if (compact && readCompact(text, ciphers[i], extras[i], withRows ? &itemRows[i] : nullptr, compactText))
                    continue;
                const QJsonObject object = itemObject(text);
                ciphers[i] = CipherItemRaw::fromJson(object);
                extras[i] = CipherWriteExtras::of(object);
                if (!withRows)
                    continue;
                if (compact) {
                    itemRows[i] = CachedAnswerRows::row(StoredRowKind::Item, rowKeysOf(object));
                    itemRows[i].json = compactText.isNull() ? text.toByteArray() : compactText;
                } else {
                    itemRows[i] = CachedAnswerRows::row(StoredRowKind::Item, object);
                }
            }
        });
    } catch (...) {
        // The first fault in the items' order, worded as the whole read words it.
        return readWhole(json, withRows);
    }
    answer.response.ciphers = std::move(ciphers);
    answer.writeExtras = std::move(extras);
    if (withRows) {
        // The store's rows: the items first, those without an id left out, then the others as read.
        QList<StoredRow> rows;
        rows.reserve(count + answer.rows.rows.size());
        for (StoredRow &row : itemRows) {
            if (!row.id.isEmpty())
                rows.append(std::move(row));
        }
        rows.append(std::move(answer.rows.rows));
        answer.rows.rows = std::move(rows);
    }
    return answer;
}

ParsedSyncAnswer SyncAnswerReader::readRows(const CachedAnswerRows &stored, qsizetype sliceSize)
{
    QList<StoredRow> others;
    QList<const StoredRow *> items;
    for (const StoredRow &row : stored.rows) {
        if (row.kind == StoredRowKind::Item)
            items.append(&row);
        else
            others.append(row);
    }
    ParsedSyncAnswer answer;
    try {
        // Everything but the items is read as before, from its text with no items in it.
        answer = readWhole(CachedAnswerRows::assemble(stored.rest, others), false);
        const qsizetype count = items.size();
        QList<CipherItemRaw> ciphers(count);
        QList<QByteArray> extras(count);
        runInSlices(count, sliceSize, [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i) {
                const QByteArray &text = items.at(i)->json;
                if (readCompact(text, ciphers[i], extras[i], nullptr))
                    continue;
                const QJsonObject object = itemObject(text);
                ciphers[i] = CipherItemRaw::fromJson(object);
                extras[i] = CipherWriteExtras::of(object);
            }
        });
        answer.response.ciphers = std::move(ciphers);
        // As the rows' text put together would read: a list without rows is left out of it.
        answer.response.present.ciphers = count > 0;
        answer.writeExtras = std::move(extras);
    } catch (...) {
        // The failure, worded as the answer's whole text names it.
        return read(CachedAnswerRows::assemble(stored.rest, stored.rows), false, sliceSize);
    }
    return answer;
}
