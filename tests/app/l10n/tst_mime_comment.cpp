// The kind of a file in the window's language, whatever the system's: what the type column of the
// file dialog shows under a German window on a French desktop.
#include "core/l10n/mime_comment.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One kind's file as the shared MIME database installs it.
void writeMimeFile(const QString &dataDir, const QString &name, const QByteArray &comments)
{
    QDir(dataDir).mkpath(QStringLiteral("mime/") + name.section(u'/', 0, 0));
    QFile file(dataDir + QStringLiteral("/mime/") + name + QStringLiteral(".xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<mime-type xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\" type=\""
               + name.toUtf8() + "\">\n  <!--Created automatically by update-mime-database. DO NOT EDIT!-->\n"
               + comments + "\n  <glob pattern=\"*.csv\"/>\n</mime-type>\n");
}

} // namespace

class TestMimeComment : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commentInTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("comment");
        QTest::newRow("English: the untranslated text") << "en"
                                                        << "CSV document";
        QTest::newRow("German") << "de"
                                << "CSV-Dokument";
        QTest::newRow("Portuguese before the Brazilian variant") << "pt"
                                                                 << "documento CSV";
        QTest::newRow("Spanish from its only regional variant") << "es"
                                                                << "documento CSV (España)";
        QTest::newRow("region of the catalogue locale ignored") << "de_CH"
                                                                << "CSV-Dokument";
        QTest::newRow("language the database lacks: nothing, never English") << "it"
                                                                             << "";
    }
    void commentInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, comment);
        QTemporaryDir local;
        QTemporaryDir system;
        writeMimeFile(system.path(), QStringLiteral("text/csv"),
                      "<comment>CSV document</comment>\n"
                      "  <comment xml:lang=\"pt_BR\">Documento CSV</comment>\n"
                      "  <comment xml:lang=\"pt\">documento CSV</comment>\n"
                      "  <comment xml:lang=\"es_ES\">documento CSV (España)</comment>\n"
                      "  <comment xml:lang=\"de\">CSV-Dokument</comment>\n"
                      "  <sub-class-of type=\"text/plain\"/>");
        // The first data folder without the kind's file does not hide the next one's.
        QCOMPARE(mimeComment(QStringLiteral("text/csv"), language, {local.path(), system.path()}), comment);
    }

    void unknownOrUnsafeNamesGiveNothing_data()
    {
        QTest::addColumn<QString>("mimeName");
        QTest::newRow("no file for the kind") << "application/x-unheard-of";
        QTest::newRow("empty") << "";
        QTest::newRow("climbs out of the database") << "../../secret";
    }
    void unknownOrUnsafeNamesGiveNothing()
    {
        QFETCH(QString, mimeName);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("data/mime"));
        QFile secret(dir.path() + QStringLiteral("/secret.xml"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("<mime-type><comment>leaked</comment></mime-type>");
        secret.close();
        QCOMPARE(mimeComment(mimeName, QStringLiteral("en"), {dir.path() + QStringLiteral("/data")}), QString());
    }
};

OLVARIN_TEST(TestMimeComment)

#include "tst_mime_comment.moc"
