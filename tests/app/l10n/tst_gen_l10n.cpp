/*
 * Starts the Python generator as a separate process on a temporary copy of the message files, and
 * judges it by exit code, error text and the files it leaves behind. Each data row changes one
 * entry in one language file, so the expected message can only come from that change. A further
 * test runs the untouched data, which shows that the refusals are not caused by the data itself.
 * The source tree is only read.
 */
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Runs the catalogue generator on a copy of the real data with one fault put in, and checks that
// it refuses the data (so the build fails) and names the message at fault.
class TestGenL10n : public QObject
{
    Q_OBJECT
private:
    // Outcome of one generator run. The exit code is -1 when the process crashed, which keeps a
    // crash apart from the deliberate refusal with code 1.
    struct Result
    {
        int exitCode;
        QString errors;
    };

    // Set once by initTestCase(), before any run.
    QString m_python;

    // A file that cannot be opened reads as an empty object, the same as a file that holds no
    // valid JSON object.
    static QJsonObject read(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // QVERIFY leaves only the function it stands in. When opening fails the test is marked as
    // failed, but the caller goes on after this call.
    static void write(const QString &path, const QJsonObject &object)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(object).toJson());
    }

    // Paths are passed as separate arguments and no shell is involved, so spaces in them need no
    // quoting.
    Result run(const QString &input, const QString &output)
    {
        QProcess process;
        process.start(m_python, {QStringLiteral(OLVARIN_SOURCE_DIR "/tools/gen_l10n.py"), QStringLiteral("--input"),
                                 input, QStringLiteral("--output"), output});
        process.waitForFinished(60000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardError())};
    }

private Q_SLOTS:
    // A skip here skips every test of the class, so a machine without Python reports no failure.
    void initTestCase()
    {
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (m_python.isEmpty())
            QSKIP("python3 is not installed");
    }

    // The error column holds only a part of the expected message: file, entry and the start of the
    // reason. The remaining wording can change without breaking the test.
    void rejectsInconsistentData_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonValue>("value"); // undefined: remove the entry
        QTest::addColumn<QString>("error");
        QTest::newRow("missing name") << "it"
                                      << "lockScreenTitle" << QJsonValue(QJsonValue::Undefined)
                                      << "app_it.json: lockScreenTitle: missing";
        QTest::newRow("unknown name") << "es"
                                      << "lockScreenTitel" << QJsonValue("Vault bloqueado")
                                      << "app_es.json: lockScreenTitel: unknown message";
        QTest::newRow("missing placeholder")
            << "fr"
            << "connectivityLatency" << QJsonValue("{1} : ms") << "app_fr.json: connectivityLatency: placeholders";
        QTest::newRow("extra placeholder") << "de"
                                           << "connectivityUnavailable" << QJsonValue("{1}: {2} N/V")
                                           << "app_de.json: connectivityUnavailable: placeholders";
        QTest::newRow("changed punctuation")
            << "de"
            << "lanDiscoveryUnsupported" << QJsonValue("LAN-Erkennung nicht unterstützt")
            << "app_de.json: lanDiscoveryUnsupported: ends with";
        // The text still ends in a full stop, but in one and not in an ellipsis, so checking the
        // last character's presence alone would not find it.
        QTest::newRow("ellipsis lost") << "pt"
                                       << "loginInProgress" << QJsonValue("A iniciar sessão.")
                                       << "app_pt.json: loginInProgress: ends with a full stop";
        QTest::newRow("product name dropped") << "it"
                                              << "lockScreenBiometricReason" << QJsonValue("Sblocca l'app")
                                              << "app_it.json: lockScreenBiometricReason: drops";
        // Portuguese needs both "one" and "other"; here only "other" is given.
        QJsonObject oneFormOnly{{"other", "Expira em {1} dias"}};
        QTest::newRow("missing plural form") << "pt"
                                             << "loginPasswordExpirySoon" << QJsonValue(oneFormOnly)
                                             << "app_pt.json: loginPasswordExpirySoon: missing form";
        QJsonObject forms{{"one", "{1} x"}, {"other", "{1} y"}};
        QTest::newRow("forms without a count")
            << "fr"
            << "connectivityBestUrl" << QJsonValue(forms) << "app_fr.json: connectivityBestUrl: plural forms";
        // The entry declares two arguments, but its text uses only {1}, so "port" would be passed
        // and never shown.
        QJsonObject english{{"args", QJsonArray{"url:text", "port:int"}}, {"text", "Recommended URL: {1}"}};
        QTest::newRow("english argument unused")
            << "en"
            << "connectivityBestUrl" << QJsonValue(english) << "app_en.json: connectivityBestUrl: arguments";
        // "count" must repeat the name of a declared argument. The one meant for the entries is
        // "entryCount", so "entries" matches none of the three.
        QJsonObject countedByText{
            {"args", QJsonArray{"page:int", "pageCount:int", "entryCount:int"}},
            {"count", "entries"},
            {"plural", QJsonObject{{"one", "Page {1}/{2} · {3} entry"}, {"other", "Page {1}/{2} · {3} entries"}}}};
        QTest::newRow("plural counted by an unknown argument")
            << "en"
            << "auditLogPageInfo" << QJsonValue(countedByText)
            << "app_en.json: auditLogPageInfo: \"count\" must name an int argument";
    }
    void rejectsInconsistentData()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QJsonValue, value);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString data = QStringLiteral(OLVARIN_SOURCE_DIR "/src/app/l10n/");
        // All languages are copied, because the generator needs the complete set and refuses when
        // a file is missing.
        for (const QString &file : QDir(data).entryList({QStringLiteral("app_*.json")}))
            QVERIFY(QFile::copy(data + file, dir.filePath(file)));
        const QString path = dir.filePath(QStringLiteral("app_%1.json").arg(language));
        QJsonObject object = read(path);
        // An undefined value stands for removal; any other value replaces the entry or, for a
        // misspelt name, adds it.
        if (value.isUndefined())
            object.remove(name);
        else
            object.insert(name, value);
        write(path, object);

        const Result result = run(dir.path(), dir.filePath(QStringLiteral("out")));
        // Asks for exactly 1: a crash is reported as -1 and would not pass as a refusal.
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains(error), qPrintable(result.errors));
        // The header must not be written for refused data, or a build could go on with it.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out/app_localizations.h"))));
    }

    void rejectsAMissingLanguageAndAcceptsTheRealData()
    {
        QTemporaryDir dir;
        const QString data = QStringLiteral(OLVARIN_SOURCE_DIR "/src/app/l10n/");
        for (const QString &file : QDir(data).entryList({QStringLiteral("app_*.json")}))
            QVERIFY(QFile::copy(data + file, dir.filePath(file)));
        // The untouched copy has to pass first. Otherwise the refusal below could have a cause
        // other than the removed file.
        Result result = run(dir.path(), dir.filePath(QStringLiteral("out")));
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("out/app_localizations.cpp"))));

        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("app_pt.json"))));
        // Writes to a second directory, so the files of the successful run are not mixed with this
        // one.
        result = run(dir.path(), dir.filePath(QStringLiteral("out2")));
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains(QStringLiteral("app_pt.json: missing")), qPrintable(result.errors));
    }
};

// As the Q_OBJECT class is declared in a .cpp file, its generated .moc file must be included after
// it.
OLVARIN_TEST_GUILESS(TestGenL10n)
#include "tst_gen_l10n.moc"
