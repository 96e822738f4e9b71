// Dates, numbers, shares, sizes and key names in the window's language: what a German or French user
// reads where an English build would show "3/5/27", "1.5 kB" or "Ctrl".
#include "core/l10n/locale_format.h"
#include "core/l10n/toolkit_translator.h"
#include "l10n/app_localizations.h"
#include "test_main/olvarin_test.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QKeySequence>
#include <QTranslator>
#include <QtTest>

#include <memory>

// Each table row switches Qt's translator and looks up the catalogue of the same language, because
// a formatted text can draw on both. m_qt owns the translator that is installed at the moment.
class TestLocaleFormat : public QObject
{
    Q_OBJECT

    // Qt's own words (units, key names) come from its translations, as the scope installs them.
    std::unique_ptr<QTranslator> m_qt;

    // The old translator is taken out while it still exists, since the assignment to m_qt destroys
    // it. A null result installs nothing, and Qt then shows its source texts.
    void useLanguage(const QString &language)
    {
        if (m_qt)
            QCoreApplication::removeTranslator(m_qt.get());
        m_qt = loadToolkitTranslator(language);
        if (m_qt)
            QCoreApplication::installTranslator(m_qt.get());
    }

private Q_SLOTS:
    // Qt Test calls this after each row, also after a failed one, so no row's language reaches the
    // next test.
    void cleanup() { useLanguage(QStringLiteral("en")); }

    // Qt Test runs texts() once per row of this table. A row's values fill the columns in the
    // order they are added here, so a new column needs a value at the same place in each row.
    void texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("farDate");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("withSeconds");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("smallSize");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("bigSize");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("help");
        // 1536 bytes are "1.5 kB" because a step is 1024: 1536 / 1024 = 1.5.
        QTest::newRow("en") << "en"
                            << "3/5/2027"
                            << "11/30/2099"
                            << "3/5/2027 2:07 PM"
                            << "3/5/2027 2:07:09 PM"
                            << "1,234,567"
                            << "58%"
                            << "512 bytes"
                            << "1.5 kB"
                            << "2.0 GB"
                            << "Ctrl+F"
                            << "Shift+?";
        QTest::newRow("de") << "de"
                            << "05.03.2027"
                            << "30.11.2099"
                            << "05.03.2027 14:07"
                            << "05.03.2027 14:07:09"
                            << "1.234.567"
                            << "58\u00a0%"
                            << "512 Byte"
                            << "1,5 kB"
                            << "2,0 GB"
                            << "Strg+F"
                            << "Umschalt+?";
        // Two different spaces occur here: the narrow U+202F between groups of digits and U+00A0
        // before the percent sign. A plain space would fail the comparison.
        QTest::newRow("fr") << "fr"
                            << "05/03/2027"
                            << "30/11/2099"
                            << "05/03/2027 14:07"
                            << "05/03/2027 14:07:09"
                            << "1\u202f234\u202f567"
                            << "58\u00a0%"
                            << "512 octets"
                            << "1,5 ko"
                            << "2,0 Go"
                            << "Ctrl+F"
                            << "Maj+?";
    }
    void texts()
    {
        QFETCH(QString, language);
        useLanguage(language);
        const auto l = lookupAppLocalizations(language);
        // The single-digit day, month, minute and second show the padding, and an hour after noon
        // tells the 12-hour clock from the 24-hour one.
        const QDateTime afternoon(QDate(2027, 3, 5), QTime(14, 7, 9), Qt::LocalTime);

        QTEST(LocaleFormat::date(*l, afternoon.date()), "date");
        QTEST(LocaleFormat::date(*l, QDate(2099, 11, 30)), "farDate");
        QTEST(LocaleFormat::dateTime(*l, afternoon), "dateTime");
        // A time from a server (UTC) shows in local time.
        QTEST(LocaleFormat::dateTime(*l, afternoon.toUTC()), "dateTime");
        QTEST(LocaleFormat::dateTimeWithSeconds(*l, afternoon), "withSeconds");
        QTEST(LocaleFormat::number(*l, 1234567), "number");
        QTEST(LocaleFormat::percent(*l, 58), "percent");
        QTEST(LocaleFormat::dataSize(*l, 512), "smallSize");
        QTEST(LocaleFormat::dataSize(*l, 1536), "size");
        // qint64 comes first so that the whole product is 64-bit: 2 * 1024 * 1024 * 1024 is
        // 2147483648, one more than a 32-bit int holds.
        QTEST(LocaleFormat::dataSize(*l, qint64(2) * 1024 * 1024 * 1024), "bigSize");
        // keys() gets no catalogue. Names such as "Strg" come from the translator that
        // useLanguage() installed, so that call has to come first.
        QTEST(LocaleFormat::keys(QKeySequence(Qt::CTRL | Qt::Key_F)), "search");
        QTEST(LocaleFormat::keys(QKeySequence(Qt::SHIFT | Qt::Key_Question)), "help");
    }

    // Below a kilobyte the count is the language's plural of its unit: German's plural of "Byte"
    // is "Byte" ("705 Byte"), not Qt's "705 Bytes".
    void bytesBelowAKilobyte_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // The counts are wrapped in qint64 because Qt Test checks each value against its column's
        // type, and a plain 705 is an int.
        QTest::newRow("de 705") << "de" << qint64(705) << "705 Byte";
        QTest::newRow("de 1") << "de" << qint64(1) << "1 Byte";
        QTest::newRow("en 1") << "en" << qint64(1) << "1 byte";
        // French counts zero as singular, so 0 gives "octet" while 512 gives "octets".
        QTest::newRow("fr 0") << "fr" << qint64(0) << "0 octet";
        // The last count before the unit changes: 1024 would be a full kilobyte.
        QTest::newRow("it 1023") << "it" << qint64(1023) << "1023 byte";
        QTest::newRow("es 2") << "es" << qint64(2) << "2 bytes";
        QTest::newRow("pt 0") << "pt" << qint64(0) << "0 byte";
    }
    void bytesBelowAKilobyte()
    {
        QFETCH(QString, language);
        QFETCH(qint64, bytes);
        useLanguage(language);
        QTEST(LocaleFormat::dataSize(*lookupAppLocalizations(language), bytes), "expected");
    }

    // Nothing to show is zero, never a negative size.
    void negativeSizeIsZero()
    {
        const auto l = lookupAppLocalizations(QStringLiteral("en"));
        QCOMPARE(LocaleFormat::dataSize(*l, -3), LocaleFormat::dataSize(*l, 0));
    }
};

OLVARIN_TEST(TestLocaleFormat)
#include "tst_locale_format.moc"
