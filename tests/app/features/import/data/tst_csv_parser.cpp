/*
 * Checks the low-level CSV functions in the order in which a text passes through them.
 * normalizeCsvInput strips the ends, splitCsvLinesRespectingQuotes cuts the text into records,
 * parseCsvLine cuts a record into fields, and csvHeaderIndex with csvCellOrEmpty finds a cell by
 * its column name. The tables also pin down the lenient handling of malformed quotes, which an
 * importer sees as ordinary fields, not as errors.
 */
#include "features/import/data/csv_parser.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

class TestCsvParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalizeRemovesOuterWhiteSpaceAndByteOrderMark()
    {
        const QString text = QStringLiteral("\uFEFFname,url,password\r\na,b,c\n\n \u3000");
        QCOMPARE(normalizeCsvInput(text), QStringLiteral("name,url,password\r\na,b,c"));
        // Normalizing comes first: a byte order mark left in place would stick to the first column
        // name, and "name" would not be found.
        const QStringList records = splitCsvLinesRespectingQuotes(normalizeCsvInput(text));
        QCOMPARE(parseCsvLine(records.first()).first(), QStringLiteral("name"));
        QCOMPARE(normalizeCsvInput(QStringLiteral(" \t\n")), QString());
    }

    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("records");
        // CR LF is a single break; counted as two, it would put an empty record between c and d.
        QTest::newRow("CR, LF and CR LF alike") << QStringLiteral("a\rb\nc\r\nd") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("CR LF in quotes stays")
            << QStringLiteral("h1,h2\r\nx,\"one\r\ntwo\"\r\ny,z") << QStringList{"h1,h2", "x,\"one\r\ntwo\"", "y,z"};
        // After the first record an empty line is a record of its own, and so is the empty rest
        // behind a final break.
        QTest::newRow("blank lines before first record dropped, later kept")
            << QStringLiteral("\n\r\nh\n\nr\n") << QStringList{"h", "", "r", ""};
        // A doubled quote closes and reopens the quoted state, so the break after it still belongs
        // to the field.
        QTest::newRow("doubled quote keeps quotes open")
            << QStringLiteral("\"a\"\"\nb\"\nc") << QStringList{"\"a\"\"\nb\"", "c"};
        // The splitter toggles on a quote even in the middle of an unquoted field, so the break
        // after c is kept. parseCsvLine treats such a quote as plain text.
        QTest::newRow("lone quote in unquoted field flips")
            << QStringLiteral("ab\"c\nd\"\ne") << QStringList{"ab\"c\nd\"", "e"};
        QTest::newRow("unclosed quote runs to the end")
            << QStringLiteral("h\n\"open\nrest\nmore") << QStringList{"h", "\"open\nrest\nmore"};
        QTest::newRow("no final break") << QStringLiteral("a\nb") << QStringList{"a", "b"};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, records);
        QCOMPARE(splitCsvLinesRespectingQuotes(text), records);
    }

    void splitStopsAfterMaxRecords()
    {
        // The limit counts records, so the blank lines before the header don't use it up.
        QCOMPARE(splitCsvLinesRespectingQuotes(QStringLiteral("\n\nh\nr1\nr2"), 1), QStringList{"h"});
    }

    void parseLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("plain") << QStringLiteral("a,b,c") << QStringList{"a", "b", "c"};
        QTest::newRow("doubled quotes undone")
            << QStringLiteral("\"say \"\"hi\"\"\",x") << QStringList{"say \"hi\"", "x"};
        // Of the four quotes the outer two delimit the field, and the inner two stand for one
        // quote.
        QTest::newRow("only a doubled quote") << QStringLiteral("\"\"\"\"") << QStringList{"\""};
        QTest::newRow("quoted comma and CR LF")
            << QStringLiteral("\"a,b\",\"l1\r\nl2\"") << QStringList{"a,b", "l1\r\nl2"};
        // An empty last cell is lost this way, so a row can have fewer fields than the header;
        // reading it by column must allow for that.
        QTest::newRow("trailing comma adds nothing") << QStringLiteral("a,b,") << QStringList{"a", "b"};
        QTest::newRow("leading comma") << QStringLiteral(",a") << QStringList{"", "a"};
        QTest::newRow("empty between commas") << QStringLiteral("a,,b") << QStringList{"a", "", "b"};
        // Text right after a closing quote starts a new field although there is no comma between
        // them.
        QTest::newRow("text after closing quote") << QStringLiteral("\"ab\"cd,e") << QStringList{"ab", "cd", "e"};
        QTest::newRow("unquoted keeps spaces and quotes") << QStringLiteral("  a ,b\"c") << QStringList{"  a ", "b\"c"};
        QTest::newRow("unclosed quoted field") << QStringLiteral("x,\"abc") << QStringList{"x", "abc"};
        QTest::newRow("empty quoted") << QStringLiteral("\"\",b") << QStringList{"", "b"};
        QTest::newRow("empty record") << QString() << QStringList{};
    }
    void parseLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QCOMPARE(parseCsvLine(line), fields);
    }

    void headerIndexAndCells()
    {
        // Column names are trimmed and put in lower case. Of the two url columns the later wins,
        // index 2, and the blank name is left out, so two entries remain.
        const QHash<QString, int> header = csvHeaderIndex(
            {QStringLiteral(" Name "), QStringLiteral("URL"), QStringLiteral("url"), QStringLiteral("  ")});
        QCOMPARE(header.value("name"), 0);
        QCOMPARE(header.value("url"), 2);
        QCOMPARE(header.size(), 2);
        const QStringList row{QStringLiteral(" n "), QStringLiteral("u1")};
        // Cells come back as they stand; trimming is up to the caller.
        QCOMPARE(csvCellOrEmpty(header, row, "name"), QStringLiteral(" n "));
        QCOMPARE(csvCellOrEmpty(header, row, "url"), QString()); // the row is short
        QCOMPARE(csvCellOrEmpty(header, row, "password"), QString());
    }

    void whiteSpaceSet()
    {
        for (const char16_t c : {u'\t', u'\v', u'\f', u' ', u'\u0085', u'\u00A0', u'\u1680', u'\u2000', u'\u200A',
                                 u'\u2028', u'\u2029', u'\u202F', u'\u205F', u'\u3000', u'\uFEFF'})
            QVERIFY2(isCsvWhiteSpace(QChar(c)), qPrintable(QString::number(c, 16)));
        // Near misses: the zero width space, the Mongolian vowel separator and the neighbour of
        // U+0085 look or sit close to white space but don't count.
        for (const char16_t c : {u'a', u'\u200B', u'\u180E', u'\u0084', u'"'})
            QVERIFY(!isCsvWhiteSpace(QChar(c)));
    }
};

OLVARIN_TEST_GUILESS(TestCsvParser)
#include "tst_csv_parser.moc"
