// One item of the server's sync answer read straight from its bytes, held against the tree reader,
// and answers made of it read in slices, held against reading them whole. Both readers must agree
// on every input: a disagreement aborts.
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
    compareItemReads(input);
    // The input as a whole answer, and as an item between two others in an answer's list.
    compareAnswerReads(input);
    compareAnswerReads(R"({"object":"sync","profile":{"key":"2.k|k|k"},"folders":[],"ciphers":[)"
                       R"({"id":"a","type":2,"name":"2.a|a|a","revisionDate":"2024-01-01"},)"
                       + input + R"(,{"id":"c","type":1,"login":{"uris":[{"uri":"2.u|u|u","match":0}]}}]})");
    compareStoredRowReads(input);
    return 0;
}
