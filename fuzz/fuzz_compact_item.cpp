// One item of the server's sync answer read straight from its bytes, held against the tree reader,
// and answers made of it read in slices, held against reading them whole; and each of them spaced
// out between its tokens, held against the text as it came. The readers must agree on every
// input: a disagreement aborts.
// Seeds: fuzz/corpus/compact_item (one item each), with -dict=fuzz/compact_item.dict; the answers
// in tests/data/sync also work (run with -max_len=240000 so that they stay whole).
#include "features/server_vault/data/offline_store/cached_answer_rows.h"
#include "features/server_vault/data/cipher_write_extras.h"
#include "features/server_vault/data/compact_item_reader.h"
#include "features/server_vault/data/json_fields.h"
#include "features/server_vault/data/sync_answer_reader.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>

namespace {

[[noreturn]] void disagree(const char *what)
{
    std::fprintf(stderr, "The readers disagree: %s\n", what);
    std::abort();
}

// Where the compact reader takes the item, the tree must read it, and read it the same way.
void compareItemReads(const QByteArray &text)
{
    const std::optional<CompactItem> item = CompactItemReader::read(text);
    if (!item)
        return;
    const QJsonDocument tree = QJsonDocument::fromJson(text);
    if (!tree.isObject())
        disagree("an item the tree does not decode was read");
    CipherItemRaw record;
    try {
        record = CipherItemRaw::fromJson(tree.object());
    } catch (const std::exception &) {
        disagree("an item the tree refuses was read");
    }
    if (!(item->record == record))
        disagree("the item's record");
    if (item->writeExtras != CipherWriteExtras::of(tree.object()))
        disagree("what an update sends back of the item");
    const StoredRow row = CachedAnswerRows::row(StoredRowKind::Item, tree.object());
    if (item->rowId != row.id || item->rowRevision != row.revision)
        disagree("the item's row keys");
}

struct ReadOutcome
{
    std::optional<ParsedSyncAnswer> answer;
    QString failure;
};

ReadOutcome readOutcome(const std::function<ParsedSyncAnswer()> &read)
{
    ReadOutcome outcome;
    try {
        outcome.answer = read();
    } catch (const FormatError &e) {
        outcome.failure = e.message();
    } catch (const std::exception &e) {
        outcome.failure = QString::fromUtf8(e.what());
        if (outcome.failure.isEmpty())
            outcome.failure = QStringLiteral("?");
    }
    return outcome;
}

// A row keeps the item's text as the server sent it or as the tree writes it out: compared as the
// object it holds.
bool sameRows(const QList<StoredRow> &sliced, const QList<StoredRow> &whole)
{
    if (sliced.size() != whole.size())
        return false;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        StoredRow row = sliced.at(i);
        const QJsonDocument text = QJsonDocument::fromJson(row.json);
        if (!text.isObject())
            return false;
        row.json = text.toJson(QJsonDocument::Compact);
        if (!(row == whole.at(i)))
            return false;
    }
    return true;
}

void compareOutcomes(const ReadOutcome &sliced, const ReadOutcome &whole, bool withRows)
{
    if (sliced.failure != whole.failure)
        disagree("whether the answer reads, or the failure's words");
    if (!whole.answer)
        return;
    if (!(sliced.answer->response == whole.answer->response))
        disagree("the answer's records");
    if (sliced.answer->writeExtras != whole.answer->writeExtras)
        disagree("what an update sends back of the items");
    if (withRows && sliced.answer->rows.rest != whole.answer->rows.rest)
        disagree("the stored answer without its lists");
    if (withRows && !sameRows(sliced.answer->rows.rows, whole.answer->rows.rows))
        disagree("the stored rows");
}

// The text with a space, tab, newline or CRLF (as the byte before asks) after every opening
// bracket, colon and comma and before every closing bracket, outside strings: the same JSON, if it
// is JSON, laid out as writers lay it out.
QByteArray spacedOut(const QByteArray &text)
{
    static const char *const gaps[] = {" ", "\t", "\n  ", "\r\n"};
    QByteArray spaced;
    spaced.reserve(text.size() * 2);
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        const char *const gap = gaps[(i > 0 ? uchar(text.at(i - 1)) : 0) % 4];
        if (inString) {
            spaced.append(c);
            if (c == '\\' && i + 1 < text.size())
                spaced.append(text.at(++i));
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '}' || c == ']')
            spaced.append(gap);
        spaced.append(c);
        if (c == '{' || c == '[' || c == ':' || c == ',')
            spaced.append(gap);
        inString = c == '"';
    }
    return spaced;
}

// The spaced item, where its text without the spaces is read straight, reads as its tree.
void compareSpacedItemReads(const QByteArray &spaced)
{
    const std::optional<QByteArray> compact = CompactItemReader::compacted(spaced);
    if (!compact) {
        if (QJsonDocument::fromJson(spaced).isObject())
            disagree("a spaced item was not made compact");
        return;
    }
    if (QJsonDocument::fromJson(*compact) != QJsonDocument::fromJson(spaced))
        disagree("the spaced item's text without the spaces");
    compareItemReads(*compact);
}

// Slices of one item, so that any answer with two items or more is read in slices.
constexpr qsizetype kSliceSize = 1;

void compareAnswerReads(const QByteArray &json)
{
    for (const bool withRows : {true, false}) {
        const ReadOutcome whole = readOutcome([&] { return SyncAnswerReader::readWhole(json, withRows); });
        const ReadOutcome sliced = readOutcome([&] { return SyncAnswerReader::read(json, withRows, kSliceSize); });
        compareOutcomes(sliced, whole, withRows);
    }
}

// The answer spaced out reads as it came: the same failure, or the same records and stored rows.
void compareSpacedAnswerReads(const QByteArray &json, const QByteArray &spaced)
{
    const ReadOutcome asCame = readOutcome([&] { return SyncAnswerReader::read(json, true, kSliceSize); });
    const ReadOutcome fromSpaced = readOutcome([&] { return SyncAnswerReader::read(spaced, true, kSliceSize); });
    if (fromSpaced.failure != asCame.failure)
        disagree("whether the answer reads spaced out, or the failure's words");
    if (!asCame.answer)
        return;
    if (!(fromSpaced.answer->response == asCame.answer->response))
        disagree("the spaced answer's records");
    if (fromSpaced.answer->writeExtras != asCame.answer->writeExtras)
        disagree("what an update sends back of the spaced answer's items");
    if (fromSpaced.answer->rows.rest != asCame.answer->rows.rest)
        disagree("the spaced answer stored without its lists");
    // Rows as the objects they hold: the text as it came may have had spaces of its own.
    QList<StoredRow> rows = asCame.answer->rows.rows;
    for (StoredRow &row : rows)
        row.json = QJsonDocument::fromJson(row.json).toJson(QJsonDocument::Compact);
    if (!sameRows(fromSpaced.answer->rows.rows, rows))
        disagree("the spaced answer's stored rows");
}

// The offline store's rows, one of them `item`, read as the text they make together.
void compareStoredRowReads(const QByteArray &item)
{
    // The store only ever keeps one whole object per row.
    if (!QJsonDocument::fromJson(item).isObject())
        return;
    CachedAnswerRows stored{R"({"object":"sync","profile":{"key":"2.k|k|k"}})", {}};
    stored.rows.append({StoredRowKind::Item, "a", QString(), R"({"id":"a","type":2,"name":"2.a|a|a"})"});
    stored.rows.append({StoredRowKind::Item, "b", QString(), item});
    stored.rows.append({StoredRowKind::Folder, "f", QString(), R"({"id":"f","name":"2.f|f|f"})"});
    stored.rows.append({StoredRowKind::Item, "c", QString(), R"({"id":"c","type":1,"login":{}})"});
    const ReadOutcome whole = readOutcome(
        [&] { return SyncAnswerReader::readWhole(CachedAnswerRows::assemble(stored.rest, stored.rows), false); });
    const ReadOutcome rows = readOutcome([&] { return SyncAnswerReader::readRows(stored, kSliceSize); });
    compareOutcomes(rows, whole, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray spaced = spacedOut(input);
    compareItemReads(input);
    compareSpacedItemReads(spaced);
    // The input as a whole answer, and as an item between two others in an answer's list; each
    // spaced out too.
    compareAnswerReads(input);
    const QByteArray answer = R"({"object":"sync","profile":{"key":"2.k|k|k"},"folders":[],"ciphers":[)"
                              R"({"id":"a","type":2,"name":"2.a|a|a","revisionDate":"2024-01-01"},)"
                              + input + R"(,{"id":"c","type":1,"login":{"uris":[{"uri":"2.u|u|u","match":0}]}}]})";
    compareAnswerReads(answer);
    const QByteArray spacedAnswer = spacedOut(answer);
    compareAnswerReads(spacedAnswer);
    compareSpacedAnswerReads(input, spaced);
    compareSpacedAnswerReads(answer, spacedAnswer);
    compareStoredRowReads(input);
    return 0;
}
