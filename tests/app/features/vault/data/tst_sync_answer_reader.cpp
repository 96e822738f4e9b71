/*
 * Checks that a sync answer read in slices of two items gives what reading it whole gives. The
 * helpers assemble answers as JSON text, the data table pairs each text with whether reading must
 * fail, and the test runs both readers over it, once with stored rows and once without.
 * readOutcome() turns a result or an exception into a plain value, so failures compare like
 * answers. The whole read is the yardstick: the table holds no expected records, just the pass or
 * fail flag.
 */
#include "features/vault/data/json_fields.h"
#include "features/vault/data/sync_answer_reader.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

#include <functional>

namespace {

// JSON text written with single quotes, to keep the cases readable.
QByteArray q(const char *text)
{
    // Every apostrophe is replaced, so a case can't contain a literal one; an escaped \' in the
    // case becomes the JSON escape \".
    return QByteArray(text).replace('\'', '"');
}

QByteArray answerFixtureText(const QString &name)
{
    QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/sync/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// A small answer whose item list is `items`, the text between its brackets.
QByteArray answerWithItems(const QByteArray &items, const QByteArray &listKey = "ciphers")
{
    // `items` and `listKey` go in as given: callers pass them through q() where needed, and
    // malformed pieces reach the reader unchanged.
    return q("{'object':'sync','profile':{'key':'2.k|k|k','organizations':[]},'folders':[{'id':'f1','name':'2.f|f|f'}],"
             "'collections':[],'")
           + listKey + q("':[") + items + "]}";
}

// `extra` lands just before the item's closing brace, so it has to begin with its own comma.
QByteArray item(int n, const QByteArray &extra = {})
{
    return q("{'id':'item-") + QByteArray::number(n) + q("','type':1,'name':'2.n|n|n','revisionDate':'2024-01-01'")
           + q(",'login':{'uris':[{'uri':'2.u|u|u','match':2}]}") + extra + "}";
}

QByteArray items(int count)
{
    QList<QByteArray> list;
    // Ids run from item-0 to item-(count - 1), so items(3) followed by item(3) gives four
    // different ids.
    for (int n = 0; n < count; ++n)
        list.append(item(n));
    return list.join(',');
}

struct ReadOutcome
{
    // Stays empty when the read threw, so it may be dereferenced only after a read that succeeded.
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
    }
    return outcome;
}

} // namespace

class TestSyncAnswerReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Read in slices of two items, any answer reads as it reads whole: the same records in the same
    // order, the same stored rows, or the same failure.
    void slicedReadEqualsWholeRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        QTest::newRow("camel fixture") << answerFixtureText("sync_camel.json") << false;
        QTest::newRow("pascal fixture") << answerFixtureText("sync_pascal.json") << false;
        QTest::newRow("compact") << QJsonDocument::fromJson(answerFixtureText("sync_camel.json"))
                                        .toJson(QJsonDocument::Compact)
                                 << false;
        QTest::newRow("spaced") << answerWithItems(" \n" + items(3) + " ,\t" + item(3) + " \r\n") << false;
        QTest::newRow("spaced inside items")
            << answerWithItems(items(2) + "," + item(2, q(", 'notes' :\n'2.a b|c|d'")) + "," + item(3)) << false;
        QTest::newRow("escapes and non-ASCII")
            << answerWithItems(items(2) + "," + item(2, q(",'notes':'2.\\u00e9\\/x|\xc3\xa9|\\n'")) + "," + item(3))
            << false;
        // Brackets, commas and an escaped quote inside a text must not end the item. The escaped
        // backslash must not be taken as escaping what follows it.
        QTest::newRow("brackets and quotes in texts")
            << answerWithItems(items(3) + "," + item(3, q(",'notes':'2.]}\\'{[\\\\|,|}'")) + "," + item(4)) << false;
        QTest::newRow("nested lists") << answerWithItems(items(2) + "," + item(2, q(",'collectionIds':['a','b']")))
                                      << false;
        QTest::newRow("pascal list key") << answerWithItems(items(5), "Ciphers") << false;
        QTest::newRow("items without id") << answerWithItems(items(2) + q(",{'type':1,'name':'2.a|a|a'},") + item(5))
                                          << false;
        // In slices of two the ids fall as 0, 1 | 2, 1, so the repeated item-1 is in a different
        // slice from the first.
        QTest::newRow("duplicate ids") << answerWithItems(items(3) + "," + item(1)) << false;
        QTest::newRow("empty list") << answerWithItems("") << false;
        QTest::newRow("both spellings")
            << QByteArray(q("{'profile':{},'ciphers':[") + items(3) + q("],'Ciphers':[") + items(4) + "]}") << false;
        QTest::newRow("list named twice")
            << QByteArray(q("{'profile':{},'ciphers':[") + items(3) + q("],'ciphers':[") + items(4) + "]}") << false;
        QTest::newRow("escaped list key") << answerWithItems(items(5), q("c\\u0069phers")) << false;
        QTest::newRow("list first") << QByteArray(q("{'ciphers':[") + items(5) + q("],'profile':{'key':'2.k|k|k'}}"))
                                    << false;
        // replace() changes every match, so the profile's organizations become null along with the
        // item list.
        QTest::newRow("list null") << answerWithItems("").replace("[]}", "null}") << false;

        QTest::newRow("not an object") << QByteArray("[" + items(5) + "]") << true;
        QTest::newRow("no profile") << QByteArray(q("{'ciphers':[") + items(5) + "]}") << true;
        // The 7 is the fourth element, so it fails in the second slice, after one slice of good
        // items.
        QTest::newRow("element not an object") << answerWithItems(items(3) + ",7," + item(3)) << true;
        QTest::newRow("list not a list") << answerWithItems(items(3)).replace(q("'ciphers':["), q("'ciphers':{'a':["))
                                         << true;
        QTest::newRow("broken item text") << answerWithItems(items(3) + q(",{'id':'x' 'type':1},") + item(4)) << true;
        // The item opens and closes as many brackets as it should, but in the wrong order, so
        // counting alone would accept it.
        QTest::newRow("unbalanced item") << answerWithItems(items(3) + q(",{'id':'x','a':[1}],") + item(4)) << true;
        // The slices are 0, 1 | x, 3 | y: two of them hold an error, and the sliced read must
        // report the same one as the whole read.
        QTest::newRow("wrong types in two slices")
            << answerWithItems(items(2) + q(",{'id':'x','type':'one'},") + item(3) + q(",{'id':'y','name':7}"))
            << true;
        QTest::newRow("trailing text") << answerWithItems(items(5)) + "x" << true;
        // Cuts off the closing braces of the last item and of the answer, and the list's bracket
        // between them.
        QTest::newRow("cut short") << answerWithItems(items(5)).chopped(3) << true;
    }
    void slicedReadEqualsWholeRead()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        for (const bool withRows : {true, false}) {
            const ReadOutcome whole = readOutcome([&] { return SyncAnswerReader::readWhole(json, withRows); });
            const ReadOutcome sliced = readOutcome([&] { return SyncAnswerReader::read(json, withRows, 2); });
            // Checked against the table first; otherwise both readers failing alike would pass a
            // case that should read well.
            QCOMPARE(whole.failure.isEmpty(), !fails);
            QCOMPARE(sliced.failure, whole.failure);
            if (fails)
                continue;
            QVERIFY(sliced.answer->response == whole.answer->response);
            QCOMPARE(sliced.answer->writeExtras, whole.answer->writeExtras);
            QCOMPARE(sliced.answer->rows.rest, whole.answer->rows.rest);
            // A row holds the item's text as the server sent it, or as the tree writes it out again:
            // the same object either way.
            const QList<StoredRow> &slicedRows = sliced.answer->rows.rows;
            const QList<StoredRow> &wholeRows = whole.answer->rows.rows;
            QCOMPARE(slicedRows.size(), wholeRows.size());
            for (qsizetype i = 0; i < wholeRows.size(); ++i) {
                StoredRow row = slicedRows.at(i);
                // Parsing and writing compactly drops the whitespace and key order of the sliced
                // row. The whole read's row is compared as it stands, so its text must already be
                // in this form.
                const QJsonDocument text = QJsonDocument::fromJson(row.json);
                QVERIFY(text.isObject());
                row.json = text.toJson(QJsonDocument::Compact);
                QCOMPARE(row, wholeRows.at(i));
            }
        }
    }
};

OLVARIN_TEST_GUILESS(TestSyncAnswerReader)
#include "tst_sync_answer_reader.moc"
