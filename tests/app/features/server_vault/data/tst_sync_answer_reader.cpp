/*
 * Checks that the different ways into SyncAnswerReader agree with each other: an answer read in
 * slices against the same answer read whole, a spaced answer against its compact form, and stored
 * rows against the text assembled from them. The helpers build answers as bytes, item by item, so
 * that a case can put whitespace, escapes or broken syntax right where a slice might be cut
 * wrongly. readOutcome turns a read into a value, either an answer or a failure text, so good and
 * bad input go through the same comparison. Slices are two items long, so a handful of items
 * already spans several of them.
 */
#include "features/server_vault/data/json_fields.h"
#include "features/server_vault/data/sync_answer_reader.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

#include <functional>

namespace {

// JSON text written with single quotes, to keep the cases readable.
QByteArray singleQuotedJson(const char *text)
{
    // Replaces every single quote, so {'id':'x'} becomes {"id":"x"} and no text can hold an
    // apostrophe. A single quote after a backslash becomes \", an escaped quote inside a JSON
    // string.
    return QByteArray(text).replace('\'', '"');
}

QByteArray answerFixtureText(const QString &name)
{
    QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/sync/") + name);
    // qFatal ends the whole test program, so a missing fixture cannot pass for an answer that
    // fails to read.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// A small answer whose item list is `items`, the text between its brackets.
QByteArray answerWithItems(const QByteArray &items, const QByteArray &listKey = "ciphers")
{
    // Only the fixed parts go through singleQuotedJson; items and listKey are spliced in as they
    // are, so callers pass them with double quotes already in place. listKey lands between the
    // quotes of the key, which lets a case spell the key with an escape.
    return singleQuotedJson(
               "{'object':'sync','profile':{'key':'2.k|k|k','organizations':[]},'folders':[{'id':'f1','name':'2.f|f|f'}],"
               "'collections':[],'")
           + listKey + singleQuotedJson("':[") + items + "]}";
}

// The extra text goes in right before the closing brace, so it has to start with a comma, as in
// ,'favorite':true after singleQuotedJson.
QByteArray answerItem(int n, const QByteArray &extra = {})
{
    return singleQuotedJson("{'id':'item-") + QByteArray::number(n)
           + singleQuotedJson("','type':1,'name':'2.n|n|n','revisionDate':'2024-01-01'")
           + singleQuotedJson(",'login':{'uris':[{'uri':'2.u|u|u','match':2}]}") + extra + "}";
}

// An item with a value nested `depth` lists deep.
QByteArray deepItem(int depth)
{
    // A depth of 2 gives {"id":"deep","type":2,"extra":[[]]}. The item's own object adds one level
    // to the depth, and the answer's object and item list add two more around it.
    return singleQuotedJson("{'id':'deep','type':2,'extra':") + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

// The ids run from item-0 to item-(count - 1). Commas stand between the items but not at either
// end, so a caller adds its own before a further item.
QByteArray answerItems(int count)
{
    QList<QByteArray> list;
    for (int n = 0; n < count; ++n)
        list.append(answerItem(n));
    return list.join(',');
}

// The text with `gap` after every opening bracket, colon and comma and before every closing
// bracket, outside strings: how a JSON writer that lays its text out spaces it.
QByteArray spacedOut(const QByteArray &compact, const QByteArray &gap)
{
    // Walks the bytes once and tracks whether it is inside a string. With a gap of one space,
    // {"a":[1,2]} becomes { "a": [ 1, 2 ] }; an empty list gets the gap twice, once for each
    // bracket.
    QByteArray spaced;
    bool inString = false;
    for (qsizetype i = 0; i < compact.size(); ++i) {
        const char c = compact.at(i);
        if (inString) {
            spaced.append(c);
            // An escape is copied as a pair, so the quote in \" does not end the string. This
            // relies on well-formed text, where a backslash in a string is followed by another
            // byte.
            if (c == '\\')
                spaced.append(compact.at(++i));
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '}' || c == ']')
            spaced.append(gap);
        spaced.append(c);
        if (c == '{' || c == '[' || c == ':' || c == ',')
            spaced.append(gap);
        // Reached only outside strings, so a quote here opens one.
        inString = c == '"';
    }
    return spaced;
}

// After a read that returns, answer is set and failure is empty; after one that throws, answer has
// no value and failure holds the message. The tests take an empty failure as success.
struct ReadOutcome
{
    std::optional<ParsedSyncAnswer> answer;
    QString failure;
};

// FormatError is caught first so that its own message() becomes the failure text; what() serves
// for other standard exceptions. Holding the failure as text lets two reads be compared by what
// they report, not just by whether they threw.
ReadOutcome readOutcome(const std::function<ParsedSyncAnswer()> &read)
{
    ReadOutcome outcome;
    try {
        outcome.answer = read();
    } catch (const FormatError &e) {
        outcome.failure = e.message();
    } catch (const std::exception &e) {
        outcome.failure = QString::fromUtf8(e.what());
    }
    return outcome;
}

} // namespace

// Each slot runs once per row of the _data slot that shares its name. The reads under test are
// given a slice size of 2, while the other side of each comparison is the whole read, the compact
// text or the assembled text.
class TestSyncAnswerReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Read in slices of two items, any answer reads as it reads whole: the same records in the same
    // order, the same stored rows, or the same failure.
    void slicedReadEqualsWholeRead_data()
    {
        // The table says only whether an answer must fail. The failure text is not listed, because
        // the slot takes it from the whole read.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        QTest::newRow("camel fixture") << answerFixtureText("sync_camel.json") << false;
        QTest::newRow("pascal fixture") << answerFixtureText("sync_pascal.json") << false;
        // Going through QJsonDocument drops the whitespace and writes the keys in sorted order, so
        // the same content arrives as different bytes.
        QTest::newRow("compact")
            << QJsonDocument::fromJson(answerFixtureText("sync_camel.json")).toJson(QJsonDocument::Compact) << false;
        QTest::newRow("spaced") << answerWithItems(" \n" + answerItems(3) + " ,\t" + answerItem(3) + " \r\n") << false;
        QTest::newRow("spaced inside items") << answerWithItems(
            answerItems(2) + "," + answerItem(2, singleQuotedJson(", 'notes' :\n'2.a b|c|d'")) + "," + answerItem(3))
                                             << false;
        QTest::newRow("escapes and non-ASCII") << answerWithItems(
            answerItems(2) + "," + answerItem(2, singleQuotedJson(",'notes':'2.\\u00e9\\/x|\xc3\xa9|\\n'")) + ","
            + answerItem(3)) << false;
        // The third item's successor holds the text 2.]}"{[\|,|} in its notes. Counting brackets
        // or looking for commas without regard to strings and escapes would end that item too
        // early.
        QTest::newRow("brackets and quotes in texts")
            << answerWithItems(answerItems(3) + "," + answerItem(3, singleQuotedJson(",'notes':'2.]}\\'{[\\\\|,|}'"))
                               + "," + answerItem(4))
            << false;
        QTest::newRow("nested lists") << answerWithItems(
            answerItems(2) + "," + answerItem(2, singleQuotedJson(",'collectionIds':['a','b']")))
                                      << false;
        QTest::newRow("pascal list key") << answerWithItems(answerItems(5), "Ciphers") << false;
        QTest::newRow("items without id")
            << answerWithItems(answerItems(2) + singleQuotedJson(",{'type':1,'name':'2.a|a|a'},") + answerItem(5))
            << false;
        // item-1 stands at positions 1 and 3, so its two copies fall into different slices.
        QTest::newRow("duplicate ids") << answerWithItems(answerItems(3) + "," + answerItem(1)) << false;
        QTest::newRow("empty list") << answerWithItems("") << false;
        // The two lists differ in length, 3 items against 4, so a sliced read that picks another
        // list than the whole read shows up in the comparison. The same holds for the list named
        // twice below.
        QTest::newRow("both spellings") << QByteArray(singleQuotedJson("{'profile':{},'ciphers':[") + answerItems(3)
                                                      + singleQuotedJson("],'Ciphers':[") + answerItems(4) + "]}")
                                        << false;
        QTest::newRow("list named twice") << QByteArray(singleQuotedJson("{'profile':{},'ciphers':[") + answerItems(3)
                                                        + singleQuotedJson("],'ciphers':[") + answerItems(4) + "]}")
                                          << false;
        QTest::newRow("escaped list key")
            << answerWithItems(answerItems(5), singleQuotedJson("c\\u0069phers")) << false;
        QTest::newRow("list first") << QByteArray(singleQuotedJson("{'ciphers':[") + answerItems(5)
                                                  + singleQuotedJson("],'profile':{'key':'2.k|k|k'}}"))
                                    << false;
        // The replacement hits both places where []} occurs: the profile's organizations and the
        // item list both become null.
        QTest::newRow("list null") << answerWithItems("").replace("[]}", "null}") << false;
        QTest::newRow("items read from their text and as trees") << answerWithItems(
            answerItems(2) + "," + answerItem(2, singleQuotedJson(",'passwordHistory':[{'a':1}]"))
            + singleQuotedJson(",{'Id':'p','Type':2,'Name':'2.p|p|p','Fields':[{'Name':'2.f|f|f'}]},")
            + answerItem(3, singleQuotedJson(",'card':{'number':'2.c|c|c'}")))
                                                                 << false;

        // 200 levels are well within the nesting limit, so this item has to read; the case with
        // 1022 lists further down is the one beyond it.
        QTest::newRow("item nested deep") << answerWithItems(answerItems(3) + "," + deepItem(200)) << false;

        QTest::newRow("not an object") << QByteArray("[" + answerItems(5) + "]") << true;
        QTest::newRow("no profile") << QByteArray(singleQuotedJson("{'ciphers':[") + answerItems(5) + "]}") << true;
        QTest::newRow("element not an object") << answerWithItems(answerItems(3) + ",7," + answerItem(3)) << true;
        QTest::newRow("list not a list") << answerWithItems(answerItems(3))
                                                .replace(singleQuotedJson("'ciphers':["),
                                                         singleQuotedJson("'ciphers':{'a':["))
                                         << true;
        QTest::newRow("broken item text")
            << answerWithItems(answerItems(3) + singleQuotedJson(",{'id':'x' 'type':1},") + answerItem(4)) << true;
        // The brackets of {'id':'x','a':[1}] even out in number but close in the wrong order, so
        // counting them is not enough to find the fault.
        QTest::newRow("unbalanced item") << answerWithItems(answerItems(3) + singleQuotedJson(",{'id':'x','a':[1}],")
                                                            + answerItem(4))
                                         << true;
        QTest::newRow("wrong type in a compact item")
            << answerWithItems(answerItems(3) + "," + answerItem(3, singleQuotedJson(",'favorite':1"))) << true;
        // The wrong values sit at positions 2 and 4, in the second and third slice, under
        // different keys. Reporting the later one would give another text than the whole read
        // does.
        QTest::newRow("wrong types in two slices")
            << answerWithItems(answerItems(2) + singleQuotedJson(",{'id':'x','type':'one'},") + answerItem(3)
                               + singleQuotedJson(",{'id':'y','name':7}"))
            << true;
        QTest::newRow("number beyond any integer")
            << answerWithItems(answerItems(3) + singleQuotedJson(",{'id':'x','type':2666666666666666666666666666}"))
            << true;
        // Read alone, the item would be within the decoder's nesting limit; in the answer it is not.
        QTest::newRow("item nested beyond the answer's limit")
            << answerWithItems(answerItems(3) + "," + deepItem(1022)) << true;
        QTest::newRow("trailing text") << answerWithItems(answerItems(5)) + "x" << true;
        // The text ends in }]}, so chopping three bytes leaves the last item, the list and the
        // answer all unclosed.
        QTest::newRow("cut short") << answerWithItems(answerItems(5)).chopped(3) << true;
    }
    void slicedReadEqualsWholeRead()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        for (const bool withRows : {true, false}) {
            const ReadOutcome whole = readOutcome([&] { return SyncAnswerReader::readWhole(json, withRows); });
            const ReadOutcome sliced = readOutcome([&] { return SyncAnswerReader::read(json, withRows, 2); });
            // The whole read is held against the table first, then the sliced read against the
            // whole one. Two reads that both wrongly succeed are caught here, not by the next
            // line.
            QCOMPARE(whole.failure.isEmpty(), !fails);
            QCOMPARE(sliced.failure, whole.failure);
            // A failed read leaves no answer to look into. The loop goes on so that the failure is
            // also compared without rows.
            if (fails)
                continue;
            QVERIFY(sliced.answer->response == whole.answer->response);
            QCOMPARE(sliced.answer->writeExtras, whole.answer->writeExtras);
            QCOMPARE(sliced.answer->rows.rest, whole.answer->rows.rest);
            // A row holds the item's text as the server sent it, or as the tree writes it out again:
            // the same object either way.
            const QList<StoredRow> &slicedRows = sliced.answer->rows.rows;
            const QList<StoredRow> &wholeRows = whole.answer->rows.rows;
            // QCOMPARE leaves the slot on a mismatch, so the indexing below stays within both
            // lists.
            QCOMPARE(slicedRows.size(), wholeRows.size());
            for (qsizetype i = 0; i < wholeRows.size(); ++i) {
                // Works on a copy whose JSON is rewritten in compact form, so {"id": "a"} matches
                // {"id":"a"}. The row's other values are compared as the sliced read gave them.
                StoredRow row = slicedRows.at(i);
                const QJsonDocument text = QJsonDocument::fromJson(row.json);
                QVERIFY(text.isObject());
                row.json = text.toJson(QJsonDocument::Compact);
                QCOMPARE(row, wholeRows.at(i));
            }
        }
    }

    // An answer spaced out between its tokens reads exactly as the same answer without spaces:
    // the same records, and rows holding the same bytes, the strings' own spaces kept.
    void spacedAnswerReadsAsCompact_data()
    {
        QTest::addColumn<QByteArray>("gap");
        QTest::newRow("spaces") << QByteArray(" ");
        QTest::newRow("tabs") << QByteArray("\t\t");
        QTest::newRow("newlines and indents") << QByteArray("\n    ");
        QTest::newRow("CRLF") << QByteArray("\r\n");
        QTest::newRow("all kinds") << QByteArray(" \t\r\n ");
    }
    void spacedAnswerReadsAsCompact()
    {
        QFETCH(QByteArray, gap);
        // The strings hold spaces, commas, colons, braces and escaped quotes that must survive,
        // while null, true and -1 are bare values that end up with a gap next to them.
        const QByteArray compact = answerWithItems(
            answerItems(3) + "," + answerItem(3, singleQuotedJson(",'notes':'2.a b, c|\\'{ x }\\'|d : e'")) + ","
            + answerItem(4, singleQuotedJson(",'passwordHistory':[{'password':'2.p q|p|p'}]")) + ","
            + answerItem(5, singleQuotedJson(",'fields':[{'name':'2. f|f|f','type':0,'value':null}],'favorite':true"))
            + "," + answerItem(6, singleQuotedJson(",'card':{'number':'2.c|c|c'},'reprompt':-1")));
        const QByteArray spaced = spacedOut(compact, gap);
        // Even a gap of one byte has to be added more than 100 times. Without this check, a helper
        // that left the text unchanged would make every comparison below pass.
        QVERIFY(spaced.size() > compact.size() + 100);
        for (const bool withRows : {true, false}) {
            const ParsedSyncAnswer fromCompact = SyncAnswerReader::read(compact, withRows, 2);
            const ParsedSyncAnswer fromSpaced = SyncAnswerReader::read(spaced, withRows, 2);
            QVERIFY(fromSpaced.response == fromCompact.response);
            QCOMPARE(fromSpaced.writeExtras, fromCompact.writeExtras);
            QCOMPARE(fromSpaced.rows.rest, fromCompact.rows.rest);
            // Compared byte for byte, with no reparsing as in the sliced test: whitespace left
            // between tokens in a row is a failure here.
            QCOMPARE(fromSpaced.rows.rows, fromCompact.rows.rows);
        }
        const QList<StoredRow> rows = SyncAnswerReader::read(spaced, true, 2).rows.rows;
        // The answer holds seven items and one folder, so more than 7 rows are due, and the loop
        // below cannot pass by having nothing to check.
        QVERIFY(rows.size() > 7);
        for (const StoredRow &row : rows) {
            // Looks the row up in the text that went in, so an error shared by both reads above
            // would still be found.
            if (row.kind == StoredRowKind::Item)
                QVERIFY2(compact.contains(row.json), row.json.constData());
        }
    }

    // The offline store's rows read as the text they make reads: the same records in the same
    // order, or the same failure.
    void storedRowsReadAsTheirText_data()
    {
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QByteArrayList>("items");
        QTest::addColumn<bool>("fails");
        // Splits a fixture the way the store holds it and keeps the item rows only; the slot adds
        // a folder row of its own.
        const auto fixture = [](const QString &name) {
            const CachedAnswerRows split = CachedAnswerRows::split(
                QJsonDocument::fromJson(answerFixtureText(name)).object());
            QByteArrayList items;
            for (const StoredRow &row : split.rows) {
                if (row.kind == StoredRowKind::Item)
                    items.append(row.json);
            }
            return std::make_pair(split.rest, items);
        };
        const QByteArray rest = singleQuotedJson("{'object':'sync','profile':{'key':'2.k|k|k','organizations':[]}}");
        const auto [camelRest, camelItems] = fixture(QStringLiteral("sync_camel.json"));
        QTest::newRow("camel fixture") << camelRest << camelItems << false;
        const auto [pascalRest, pascalItems] = fixture(QStringLiteral("sync_pascal.json"));
        QTest::newRow("pascal fixture") << pascalRest << pascalItems << false;
        QByteArrayList plain;
        QByteArrayList items;
        // The two lists differ in item 2 alone, which gets an empty passwordHistory in the second
        // one.
        for (int n = 0; n < 5; ++n) {
            plain.append(answerItem(n));
            items.append(answerItem(n, n == 2 ? singleQuotedJson(",'passwordHistory':[]") : QByteArray()));
        }
        QTest::newRow("items") << rest << plain << false;
        QTest::newRow("items read as trees") << rest << items << false;
        QTest::newRow("no items") << rest << QByteArrayList() << false;
        QTest::newRow("no profile") << QByteArray("{}") << items << true;
        // [1] is valid JSON on its own, so this fails on the kind of value and not on the syntax,
        // unlike the broken item after it.
        QTest::newRow("item not an object") << rest << (items + QByteArrayList{"[1]"}) << true;
        QTest::newRow("broken item") << rest << (items + QByteArrayList{singleQuotedJson("{'id':'x' 'type':1}")})
                                     << true;
        // Alone, the row's text nests 1023 levels deep: 1022 lists and the item's object.
        // Assembled into an answer it reaches 1025, and readRows has to fail just as the assembled
        // text does.
        QTest::newRow("item nested beyond the answer's limit")
            << rest << (items + QByteArrayList{deepItem(1022)}) << true;
        QTest::newRow("wrong type") << rest << (items + QByteArrayList{singleQuotedJson("{'id':'x','type':'one'}")})
                                    << true;
    }
    void storedRowsReadAsTheirText()
    {
        QFETCH(QByteArray, rest);
        QFETCH(QByteArrayList, items);
        QFETCH(bool, fails);
        CachedAnswerRows stored{rest, {}};
        for (qsizetype i = 0; i < items.size(); ++i)
            stored.rows.append({StoredRowKind::Item, QString::number(i), QString(), items.at(i)});
        // A row of another kind follows the items, so readRows gets a mixed list and must not take
        // the folder for an item.
        stored.rows.append({StoredRowKind::Folder, "f1", QString(), singleQuotedJson("{'id':'f1','name':'2.f|f|f'}")});
        // The reference goes the long way round: the rows are assembled into one answer text,
        // which is then read like an answer from the server.
        const ReadOutcome text = readOutcome(
            [&] { return SyncAnswerReader::read(CachedAnswerRows::assemble(stored.rest, stored.rows), false); });
        const ReadOutcome rows = readOutcome([&] { return SyncAnswerReader::readRows(stored, 2); });
        QCOMPARE(text.failure.isEmpty(), !fails);
        QCOMPARE(rows.failure, text.failure);
        if (fails)
            return;
        QVERIFY(rows.answer->response == text.answer->response);
        QCOMPARE(rows.answer->writeExtras, text.answer->writeExtras);
        // Both reads could lose the same item and still agree, so the count is also held against
        // the input.
        QCOMPARE(rows.answer->response.ciphers.size(), items.size());
    }
};

OLVARIN_TEST_GUILESS(TestSyncAnswerReader)
#include "tst_sync_answer_reader.moc"
